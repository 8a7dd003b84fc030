// The super mosaic: a mosaic too large for one picture, made once at a small cell size and then
// rendered part by part. For now this module holds the split into parts that the main window's
// handlers show and change; the run itself comes with the rest of the module.
#pragma once
#include <cstdint>

namespace SuperMosaic {

// Parts across and down; set by the split check and by the fine-tune panel.
extern int32_t SuperPartsH, SuperPartsV;

}  // namespace SuperMosaic

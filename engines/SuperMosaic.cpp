#include "engines/SuperMosaic.h"

namespace SuperMosaic {

int32_t SuperPartsH = 1, SuperPartsV = 1;

}  // namespace SuperMosaic

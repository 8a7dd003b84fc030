// Project files (.mpr in PrjPath): the main window's mosaic settings, the built-in default project
// DefaultZel.mpr, the randomizer and the stress test.
#pragma once
#include <cstdint>

namespace Projects {

// Mode 1 loads the listed project at FileIO::ProjectIndex; mode 2 writes PrjPath + "/DefaultZel.mpr"
// from the built-in default project (overwriting any edited copy) and loads it.
// The project scan calls it through a weak reference while this module may be absent from a build,
// so keep exactly this signature.
void LoadProject(int32_t mode);

}  // namespace Projects

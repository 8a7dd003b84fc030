// The second half of the rectangular run: blend source, mask and shade, placement order, reports
// and layout files, the assembly of the tiles and the result.
// The assembly is not built yet: the run ends after the stored layout and says so.
#include "engines/Engine.h"
#include "foundation/Support.h"

namespace Engine {

bool AssembleMosaic() {
  Support::AddLogLine("CreateMosaic: tile assembly not built yet, no mosaic made");
  return false;
}

}  // namespace Engine

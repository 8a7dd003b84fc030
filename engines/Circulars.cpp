#include "engines/Circulars.h"

namespace Circulars {

float CircCenterX = 0.5f, CircCenterY = 0.5f;

}  // namespace Circulars

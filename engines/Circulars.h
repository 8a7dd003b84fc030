// The circular layouts (rings, spiral, hexagons, diamonds). For now this module holds the centre of
// the rings and the spiral, which the main window's pattern handlers reset; the patterns themselves
// come with the rest of the module.
#pragma once

namespace Circulars {

// Centre of the rings and the spiral as fractions of the picture's width and height.
extern float CircCenterX, CircCenterY;

}  // namespace Circulars

// The program's own pictures, read by name like the entries of a resource library. They stand in
// where a folder the user keeps is empty: "Emergency" (the backup source picture, a small landscape
// in gradients), "aMask" (a soft round tile mask: white inside, black outside), "tMask" (a
// paper-like canvas texture), the default texture set and the default mask shapes. Drawn in code, so the program never
// depends on a file beside it.
#pragma once
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace Artwork {

// The names that LoadResourcePicture knows.
std::vector<std::string> ResourceNames();

// The textures a new installation starts with: the resource and the file name it is saved as in
// the textures folder ("tMask" as "t_Canvas.jpg" first). Papers, fabrics and stones over the whole
// range of hues and brightness, so the emergency library made of them gives a recognisable mosaic.
struct TDefaultTexture {
  std::string Resource, FileName;
};
std::vector<TDefaultTexture> DefaultTextures();
// The tile masks a new installation starts with, in the same form: "aMask" as "a_Circle.jpg" first,
// then a few more shapes (white where the tile shows).
std::vector<TDefaultTexture> DefaultMasks();
// The picture of the about panel: a strip of mosaic tiles, for the video program on a film strip.
TBitmap32 AboutPicture(bool videoProgram);
// Draws the named picture into bitmap (opaque). False, bitmap unchanged, for an unknown name.
bool LoadResourcePicture(const std::string& name, TBitmap32& bitmap);

}  // namespace Artwork

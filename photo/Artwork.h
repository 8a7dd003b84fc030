// The program's own pictures, read by name like the entries of a resource library. They stand in
// where a folder the user keeps is empty: "Emergency" (the backup source picture, a small landscape
// in gradients), "aMask" (a soft round tile mask: white inside, black outside) and "tMask" (a
// paper-like canvas texture). Drawn in code, so the program never depends on a file beside it.
#pragma once
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace Artwork {

// The names that LoadResourcePicture knows.
std::vector<std::string> ResourceNames();
// Draws the named picture into bitmap (opaque). False, bitmap unchanged, for an unknown name.
bool LoadResourcePicture(const std::string& name, TBitmap32& bitmap);

}  // namespace Artwork

// Program-wide state that both programs and every module share: the folder paths derived once at
// start-up and the work bitmaps made by the main window's creation handler.
#pragma once
#include <string>

#include "platform/Bitmap32.h"

// Folder paths, each without a trailing '/'.
extern std::string AppPath;   // the program's folder (resources, manual)
extern std::string TmpPath;   // temporary folder
extern std::string HomPath;   // settings folder: <common app data>/Orv/Vantrell Zel
extern std::string DocPath;   // <documents>/Vantrell Zel
extern std::string SavPath;   // where results are saved
extern std::string DeskPath;  // the desktop
extern std::string LanPath;   // languages shipped with the program (may be read-only)
// The user's languages folder of this program, where its built-in English is written; empty: the
// folder both programs share (HomPath + "/Languages").
extern std::string LanUserPath;
extern std::string LibPath;   // tile libraries
extern std::string TxtPath;   // textures
extern std::string PrjPath;   // projects
extern std::string MskPath;   // masks
extern std::string SmtPath;   // smart (density) masks
extern std::string SrcPath;   // source pictures

// The current source picture (full path): entry 1 of the recent sources, or the one being loaded.
extern std::string SourceFileName;

// Work bitmaps.
extern TBitmap32 SourceBitmap;      // the source as loaded
extern TBitmap32 WorkBitmap;        // the corrected working source the engines read
extern TBitmap32 CellColourBitmap;  // one pixel per cell
extern TBitmap32 SingleCellBitmap;
extern TBitmap32 PreviewBitmap;
extern TBitmap32 ChromaBitmap;      // the chroma-key swatch

namespace Globals {
// Every value above as at program start: no paths, no source, empty bitmaps.
void ResetState();
}  // namespace Globals

/*
 * Defines the shared folder paths, the current source name and the work bitmaps.
 * Globals::ResetState empties each path and the name and replaces each bitmap with a newly
 * constructed one.
 */
#include "foundation/Globals.h"

std::string AppPath, TmpPath, HomPath, DocPath, SavPath, DeskPath, LanPath, LanUserPath, LibPath, TxtPath, PrjPath,
    MskPath, SmtPath, SrcPath;
std::string SourceFileName;

TBitmap32 SourceBitmap, WorkBitmap, CellColourBitmap, SingleCellBitmap, PreviewBitmap, ChromaBitmap;

namespace Globals {

void ResetState() {
  for (std::string* path : {&AppPath, &TmpPath, &HomPath, &DocPath, &SavPath, &DeskPath, &LanPath, &LanUserPath, &LibPath,
                            &TxtPath, &PrjPath, &MskPath, &SmtPath, &SrcPath, &SourceFileName})
    path->clear();
  for (TBitmap32* bitmap : {&SourceBitmap, &WorkBitmap, &CellColourBitmap, &SingleCellBitmap, &PreviewBitmap,
                            &ChromaBitmap})
    *bitmap = TBitmap32();
}

}  // namespace Globals

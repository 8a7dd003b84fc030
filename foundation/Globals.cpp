#include "foundation/Globals.h"

std::string AppPath, TmpPath, HomPath, DocPath, SavPath, DeskPath, LanPath, LibPath, TxtPath, PrjPath, MskPath,
    SmtPath, SrcPath;
std::string SourceFileName;

TBitmap32 SourceBitmap, WorkBitmap, CellColourBitmap, SingleCellBitmap, PreviewBitmap, ChromaBitmap;

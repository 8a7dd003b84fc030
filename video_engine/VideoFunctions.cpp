/*
 * Gives the video program its own versions of several shared view and tile helpers: the cell grid,
 * the size texts, tile colorizing, the zoom label, the pattern preview and the selected-image
 * info. Each one either fills the shared CellPositions from XCells, YCells, CellWidth and
 * CellHeight, or checks VideoForm1 and the cell counts before passing the work to the matching
 * Functions or LibraryIO routine with fixed video settings.
 */
#include "video_engine/VideoFunctions.h"

#include <algorithm>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"

namespace VideoFunctions {

void BuildCellPositions() {
  const int32_t cols = std::max(0, XCells), rows = std::max(0, YCells);
  // Entry 0 stays default so that cell n is CellPositions[n]. Negative counts clamp to 0 and leave
  // one entry. For example, XCells 2 and YCells 3 give 7 entries, and cell 4 is column 1, row 0 at
  // (CellWidth, 0).
  CellPositions.assign(size_t(cols) * size_t(rows) + 1, TCellPosition{});
  size_t n = 1;
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t k = 0; k < rows; ++k) CellPositions[n++] = TCellPosition{j * CellWidth, k * CellHeight};
}

void CalculateAndShowSize() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  // Example: xpix 1920 and ypix 1080 give 1.92 × 1.0546875 × 4 ≈ 8.1.
  MosaicSizeMB = float(xpix / 1000.0 * ypix / 1024.0 * 4.0);
  f->StatusBar->SetPanelText(3, Functions::MosaicSizeText(Interactive(306)));
  // The figure, and the grey while the cells are fewer than the tiles, follow every change of the
  // cells and the library.
  Functions::ShowLibraryRatio();
  // SourceAspect is height over width, so 40 cells across at aspect 0.75 give 30 rows and 1200
  // cells.
  const int64_t rows = Round(XCells * double(SourceAspect));
  f->Label15->SetCaption(Format("%s: %d x %lld = %lld", Interactive(314).c_str(), int(XCells),
                                static_cast<long long>(rows), static_cast<long long>(XCells * rows)));
  // Without cells there is no cell size to show (and nothing to divide by).
  if (XCells > 0 && YCells > 0)
    f->CellsizeLbl->SetCaption(Format("%s: %lld x %lld px", Interactive(303).c_str(),
                                      static_cast<long long>(Round(double(f->vidw) / XCells)),
                                      static_cast<long long>(Round(double(f->vidh) / YCells))));
  f->VideoSizeLbl->SetCaption(Format("%s: %d x %d px", Interactive(314).c_str(), int(f->vidw), int(f->vidh)));
}

void ColorizeTile(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile) {
  // The two trailing true arguments are fixed for every video call.
  Functions::ColorizeTile(sourcePart, tile, resultToTile, true, true);
}

void UpdateZoomLabel() {
  // With no form or an empty result picture, the shared routine is not reached.
  if (VideoForm1 == nullptr || VideoForm1->Viewer32->Picture.Height() == 0) return;
  Functions::UpdateZoomLabel();
}

void DrawPatternPreviewLayer() {
  // Only exactly zero columns is caught here.
  if (XCells == 0) return;
  Functions::DrawPatternPreviewLayer(1, false);
}

void ShowSelectedImagesInfo() { LibraryIO::ShowSelectedImagesInfo(true); }

}  // namespace VideoFunctions

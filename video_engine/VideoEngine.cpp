/*
 * Holds the video engine's settings and fills them from the video form. SetMosaicGeometry reads
 * the sliders and combos and computes the grid through the shared geometry routines. It also sets
 * the match method, candidate pool and brightness window, and hands the colour strengths to the
 * shared engine. ResetState restores the start values. PasteTile and LogMosaicStatistics forward
 * to the shared engine.
 */
#include "video_engine/VideoEngine.h"

#include <algorithm>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/Support.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/VideoFormBase.h"

namespace VideoEngine {

int32_t MatchMethod = vmNeighbourDuplicates;
int32_t TopX = 12;
int32_t BrightnessTolerance = 8;
std::vector<int32_t> CellFlipped;

void ResetState() {
  MatchMethod = vmNeighbourDuplicates;
  TopX = 12;
  BrightnessTolerance = 8;
  CellFlipped.clear();
  CellTiles.clear();
  CellNumbers.clear();
}

void SetMosaicGeometry() {
  TVideoFormBase* f = VideoForm1;
  // Without the video form nothing changes, and nothing is logged.
  if (!f) return;
  const int32_t w = f->vidw, h = f->vidh;
  TGridControls controls;
  controls.Shape = f->ShapeBar->Position();
  controls.Amount = f->AmountBar->Position();
  controls.PreBlur = f->PreBlurBar->Position();
  controls.SourceWidth = w;
  controls.SourceHeight = h;
  controls.FitOutput = true;
  ApplyGridGeometry(GridGeometry(controls));
  MatchMethod = f->MethodCombo->ItemIndex();
  f->ResampleQuality = f->ResizeQCombo->ItemIndex();
  // The pool is twice the slider, so DistBar 6 gives 12. With the use-all-tiles method it becomes
  // the whole library.
  TopX = 2 * f->DistBar->Position();
  BrightnessTolerance = f->QBar->Position();
  if (MatchMethod == vmUseAllTiles) TopX = LibraryIO::TileCount;

  Engine::SetColourPassStrengths(CellShape, f->BlendBar->Position(), f->ColBar->Position(),
                                 f->PreBlurBar->Position(), f->BlurBar->Position());
  // The colour pass shrinks the picture to ColBlurRadius x ColBlurScaled pixels: never to nothing.
  ColBlurScaled = std::max(ColBlurScaled, 1);

  f->BackColour = WinColorToColor32(f->BackShape->BrushColor());
  Support::AddLogLine(Format("size: %d,%d %d,%d %d,%d %d,%d", XCells, YCells, CellWidth, CellHeight, xpix, ypix, w, h));
}

void PasteTile(TBitmap32& canvas, const TBitmap32& tile, const TRect& rect) {
  Engine::CopyOpaquePixels(canvas, tile, rect);
}

void LogMosaicStatistics(const std::vector<int32_t>& tiles) {
  Engine::LogMosaicStatistics(tiles, CellFlipped, 344, 345);
}

}  // namespace VideoEngine

/*
 * Captures the settings of a mosaic run in the single LayoutInfo record at the run's start,
 * clearing CellEditReady. LayoutFinished re-enables the editor afterwards only while that stored
 * grid still matches the current one. ResetState returns every field to its default.
 */
#include "video_engine/VideoLayout.h"

#include "foundation/Geometry.h"
#include "foundation/LayoutInfo.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"

namespace VideoLayout {

TLayoutInfo LayoutInfo;

void StoreMosaicLayoutInfo(int32_t width, int32_t height, int32_t colorizePct, int32_t blendPct) {
  CellEditReady = false;
  TLayoutInfo& r = LayoutInfo;
  r.CellWidth = CellWidth;
  r.CellHeight = CellHeight;
  r.XCells = XCells;
  r.YCells = YCells;
  r.Width = width;
  r.Height = height;
  r.ColorizePct = colorizePct;
  r.BlendPct = blendPct;
  r.FrameRate = CameraPath::MovieFrameRate;
  const TVideoFormBase* f = VideoForm1;
  // Without the window, only the arguments, geometry and frame rate are refreshed; the control
  // fields keep their earlier values.
  if (f == nullptr) return;
  r.Variety = f->DistBar->Position();
  r.PreBlur = f->PreBlurBar->Position();
  r.Blur = f->BlurBar->Position();
  r.Sensitivity = f->SensBar->Position();
  r.FirstFrame = f->FirstFrameBar->Position();
  r.FrameCount = f->MovieCountBar->Position();
  r.Colorize = f->CBColorize->Checked();
  r.Blend = f->CBBlend->Checked();
  r.UseLum = f->CBUseLum->Checked();
  r.SelfTiles = f->SWVantrell->IsOn();
  r.ClearBackground = f->CBBackCol->Checked();
  r.SaveFrames = f->CBSaveFrames->Checked();
}

void LayoutFinished() {
  // For example, a stored 10 x 8 grid with a current grid of 12 x 8 leaves the editor off, as does
  // a stored grid with zero cells.
  CellEditReady = LayoutInfo.XCells > 0 && LayoutInfo.YCells > 0 && LayoutInfo.XCells == XCells &&
                  LayoutInfo.YCells == YCells;
}

void ResetState() {
  // This also clears the selection and animation fields, which StoreMosaicLayoutInfo leaves
  // untouched.
  LayoutInfo = TLayoutInfo{};
}

}  // namespace VideoLayout

// The video program's layout record: the geometry the tile editor needs and the settings that the
// movie analysis and the fly-in animation read after a mosaic has been made. The flag that lets the
// editor work is the shared CellEditReady (foundation/LayoutInfo.h).
#pragma once
#include <cstdint>

namespace VideoLayout {

struct TLayoutInfo {
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t Variety = 0;  // DistBar at the run: the editor offers 2 x Variety substitutes
  int32_t XCells = 0, YCells = 0;
  int32_t SelectedCell = 0;  // 1-based, column by column
  int32_t ShownCell = 0;
  int32_t CellColumn = 0, CellRow = 0;
  int32_t SelectedSubstitute = 0;
  int32_t Width = 0, Height = 0;  // xpix, ypix of the run
  int32_t ColorizePct = 0, BlendPct = 0;
  bool Colorize = false, Blend = false;  // the animation overwrites both (Blend: CBBlendToOrig)
  bool UseLum = false;
  bool SelfTiles = false;  // SWVantrell on: the tiles were cut from the source
  bool ClearBackground = false;
  bool AnimQuick = false, AnimProduction = false, AnimLeadIn = false, AnimLeadOut = false;
  int32_t PreBlur = 0;
  int32_t Blur = 0;
  int32_t AnimSizeVar = 0, AnimRotation = 0, AnimCycles = 0, AnimPath = 0, AnimSeconds = 0;
  bool AnimSyncSize = false, AnimSizeOn = false, AnimRotateOn = false, AnimImplode = false, AnimCyclic = false;
  int32_t Sensitivity = 0;  // SensBar: change threshold of the movie analysis
  int32_t FirstFrame = 0;   // FirstFrameBar
  int32_t FrameCount = 0;   // MovieCountBar
  bool SaveFrames = false;
  float FrameRate = 0;      // MovieFrameRate of the opened movie
};

extern TLayoutInfo LayoutInfo;

// Fills the run fields from the arguments, the shared geometry, the controls of VideoForm1 and the
// opened movie's frame rate (CameraPath::MovieFrameRate). The selection and animation fields keep
// their values. A run that stores its layout at its start is not finished yet: CellEditReady is cleared here and set by LayoutFinished.
void StoreMosaicLayoutInfo(int32_t width, int32_t height, int32_t colorizePct, int32_t blendPct);

// The run whose layout was stored has placed every cell: the editor may work when the stored grid is
// the current grid and not empty.
void LayoutFinished();

void ResetState();

}  // namespace VideoLayout

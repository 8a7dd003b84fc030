// The video main window's handlers of the adaptive-grid switch and bars, the density-mask page and the
// output frame size. They route the user's actions to the routines that do the work and return at once.
#pragma once
#include <cstdint>
#include <functional>

class TObject;

namespace VideoPanels {

// ---- Adaptive grid ----
// SWSmart and CBRedraw (and a project's values): on, the shape goes square and the matching methods
// lose the gray method; off, the amount bar is reset, the source size and crop come back and the gray
// method returns. MethodCombo never holds the gray method twice or loses it for good.
void ActivateSmartGrid();
// NestBar, NestBar2, FuzzyBar, AccuBar: off, the amount bar is reset; on with live redraw, the grid is
// computed again.
void SmartBarChange();
// AdaptiveBtn ("Generate pattern"): the adaptive grid over whole cells of the working source.
void GenerateSmartPattern();
// The adaptive grid's computation; the window may put the video variant in its place.
extern std::function<void()> BuildSmartGrid;

// ---- Density mask ----
void DensMouseDown(int32_t X, int32_t Y);
void DensMouseMove(int32_t X, int32_t Y);
void DensMouseUp();
bool PaintDragging();

// ---- Output size ----
// RBAsOriginal, RBManSize, RBPreset: selectVideoSize sets vidw x vidh; a new size means the tile
// animation needs a new mosaic.
void SelectFrameSize(const std::function<void()>& selectVideoSize);

void ResetState();

}  // namespace VideoPanels

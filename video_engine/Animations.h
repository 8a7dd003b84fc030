// The tile fly-in animation of the video program. The record of a placed tile is written by the video
// engines while they paste (rectangular and adaptive grids) and read by the animation, which flies
// every tile from a start position to its place. The encoder's frame callback asks for the frames
// one by one; a test run renders them all as numbered JPEG pictures instead.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "video_engine/AnimationTiles.h"

namespace Animations {

using AnimationTiles::AnimMosaicHeight;
using AnimationTiles::AnimMosaicWidth;
using AnimationTiles::PlacedTiles;
using AnimationTiles::TPlaced;

// Per tile: X, Y = start position; Width, Height = cell size; Value, Rand as above. Same length.
extern std::vector<TPlaced> StartPlacements;
extern TBitmap32 AnimationCanvas;      // the frame being drawn
// The finished mosaic every tile's picture is cut from. Between the frames of one run only
// BlendBackgroundToOriginal writes it: RenderAnimationFrame takes it as unchanged otherwise.
extern TBitmap32 AnimationBackground;
extern float AnimationFPS;
extern int32_t ExplosionRangeX, ExplosionRangeY;  // largest random start offset across and down

// Path types, the item index of PathBox.
enum TAnimPath : int32_t {
  apLinear = 0, apSpiral = 1, apWave = 2, apCurve = 3, apBigBang = 4, apRain = 5, apNone = 6, apVibrate = 7
};

// The production background of an adaptive-grid mosaic (the adaptive grid's own renderer at twice
// the shown size). Set by the module that owns the adaptive grid; unset, a production run of an
// adaptive mosaic does not start.
extern std::function<void(TBitmap32&)> SmartMosaic2xRenderer;

void ResetState();
// Lets go of the pictures a run draws from and on (background, canvas, the tiles cut from it): the
// next run makes them again at its own size, and until then they would only hold memory.
void FreeRunPictures();

// Copies the animation controls into the layout record, takes the shown mosaic's size and, for a
// rectangular mosaic, fills PlacedTiles from LayoutCopy and CellPositions grouped by tile number.
void ReadAnimationSettings();
// Asks for the output file and prepares a run: frame counts, start positions, output size, canvas
// and background. True when the encoder may start; bgo is set to the result.
bool InitAnimation();
// Output frame n (1-based, counting the lead-in) into VideoInput::FrameBitmap, opaque.
void RenderAnimationFrame(int32_t n);
// The test run: every frame as TestFramesFolder()/w_frame_%4.4d.jpg, then shown in TestView.
void RenderTestAnimation();
// The fly-in frames between the lead-in and the lead-out: nframe - LeadInFrames - LeadOutFrames.
int32_t FlyInFrames();

// All tiles at time t of T (20 steps per fly-in frame) at the shown size, or at twice it; both leave
// the canvas at xpix x ypix.
void DrawAnimationStep(TBitmap32& canvas, const TBitmap32& background, int32_t t, int32_t T);
void DrawAnimationStepFine(TBitmap32& canvas, const TBitmap32& background, int32_t t, int32_t T);

// Offset of tile i from its final place at time t of T.
void LinearPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
void SpiralPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
void WavePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
void CurvePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
void RainPathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
void VibratePathOffset(int32_t i, int32_t t, int32_t T, int32_t& dx, int32_t& dy);
// +1 when Random(100) <= 50, else -1 (one draw).
int16_t RandomDirection();

// Start positions of every placed tile by the path type (its draws in a fixed order per tile).
void MakeStartPlacements();

// The rectangular-grid mosaic rendered again at twice its size (the production background).
void RenderMosaic2x(TBitmap32& picture);
// Blends AnimationBackground a step toward the original for fly-in frame h of R.
void BlendBackgroundToOriginal(int32_t h, int32_t R);
// Turns the tile by angle degrees about its centre onto a transparent square that holds it.
void RotateTile(TBitmap32& tile, float angle);
// Draws the tile over the canvas by its alpha inside place (clipped to both).
void PasteTileAlpha(TBitmap32& canvas, const TBitmap32& tile, const TRect& place);

// Where the test-run view goes in a panel of panelWidth x panelHeight for pictures of w x h; also
// sizes TestView's thumbnails, resets TestBar to its pictures and selects the first one.
struct TTestViewPlace {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t BarTop = 0;  // TestBar directly below the view, same left edge and width
};
TTestViewPlace FitTestView(int32_t w, int32_t h, int32_t panelWidth, int32_t panelHeight);
// The client size of TestPanel, kept by the window (the control models carry no geometry), and
// where the window puts TestView and TestBar after a test run.
extern int32_t TestPanelWidth, TestPanelHeight;
extern std::function<void(const TTestViewPlace&)> PlaceTestView;
// The folder of the test-run pictures: "frames" in the program's folder for its scratch files
// (VideoSupport::PrivateTempFolder, never the shared temporary folder itself). Created when missing;
// "" when it cannot be had safely.
std::string TestFramesFolder();

// After the window's first activation: with "As original" the largest centred selection of the output
// aspect on PreViewer, otherwise none; then the source crop and the grid follow it.
void ShowVideoCropSelection();
// The estimated size of the raw frames into VidSizLbl: "<text>: 12 - 890 MB".
void ShowEstimatedVideoSize();
// A media time in units of 100 ns as "mm.ss,hh" (minutes not limited to two digits).
std::string FormatMediaTime(int64_t position);

// The encoding side of "Create animation": prepares the run and starts the encoder in animation
// mode. False when nothing was started (cancelled dialog, failed set-up).
bool StartAnimationEncoding();
// The animation branch of the encoder's frame callback for output frame frameCounter (1..nframe):
// renders the frames of the fly-in (and frame 1), keeps the last picture for the hold frames, and
// draws it on the canvas at (0, 0).
void DrawAnimationOutputFrame(int32_t frameCounter, TBitmap32& canvas);

}  // namespace Animations

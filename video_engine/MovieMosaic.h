// Movie mosaics: the analysis of an opened movie into a table of tiles per frame and cell, and the
// rendering of one output frame from it through the camera window of the path. A cell keeps its
// tile from frame to frame while its colour stays within the sensitivity threshold, so only cells
// that changed are matched again. Everything runs on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace MovieMosaic {

// ---- Module state (1-based by cell n = (column - 1) x YCells + row) ----
// Per cell: 1 when it kept its colour in the current frame, 0 when it changed.
extern std::vector<int32_t> CellUnchanged;
// Rows 0..analysed frames, each with an entry per cell: the tile of that cell in that frame
// (0 = no tile). Row 0 stays 0.
extern std::vector<std::vector<int32_t>> FrameTiles;
// The cell size at zoom 100, taken when the run starts.
extern int32_t wid0, hgt0;
// The first movie frame of the analysed range (as ReadAndDrawFrame numbers them).
extern int32_t FirstAnalysedFrame;
// Analysed frames that hold tiles (the analysis stops early when cancelled).
extern int32_t AnalysedFrames;
// Tile pictures of more pixels than this at a frame's cell size are not made whole: only the part
// that the frame shows is drawn, from the tile's picture. A deep zoom makes tiles many times the
// size of the frame.
constexpr int64_t DefaultLargestWholeTile = int64_t(4) << 20;
extern int64_t LargestWholeTile;

// Makes the movie's first frame the source picture, telling the user nothing when it cannot be one
// (false); set by the window (the source-picture routine belongs to it). Unset, the picture is only
// saved.
extern std::function<bool()> LoadSourcePicture;

void ResetState();

// ---- Numbers ----
// Distance of a and b (0..1) on a circle of circumference 1: 0.98 and 0.02 are 0.04 apart.
float CircularDistance(float a, float b);
// The change threshold of sensitivity s (SensBar 0..50): (49 - s) / 200.
float ChangeThreshold(int32_t s);
// "mm:ss,zzz" of a time in microseconds, the video kit's time base.
std::string CounterToTimeText(int64_t ticks);

// ---- The opened movie ----
// The frame range bars, labels and output rate for the opened movie; its first frame becomes the
// source picture. false (with the "cannot be read" message) for a movie without frames; false, with
// the size message naming the movie, for frames whose sides differ too much for a source picture;
// false, with the "cannot be read" message naming the movie, for a movie whose first frame cannot be
// the source picture otherwise (too small, too large). A refused movie is closed again.
bool ReadVideoDataEx();
// The labels of the analysed range (after the window's first activation).
void ShowMovieRangeLabels();

// ---- A run ----
// Checks the key points, builds the camera path and the grid, rounds the output size down to
// multiples of 16, asks for the output file and analyses the movie. true when the encoder may start.
bool InitiateDecoding();
// Hands the encoder the movie run's part (InitiateDecoding, the analysed range, the frame rendering);
// the reset and the window call it.
void ConnectEncoder();
// Analyses movie frames a..b - 1 into FrameTiles rows 1..b - a; stops when bgo is cleared.
void AnalyzeMovieColours(int32_t a, int32_t b);
// Marks the cells of WorkBitmap whose colour moved beyond the threshold in analysed frame i.
void DetectChangedCells(int32_t i);
// Matches the changed cells of WorkBitmap and fills FrameTiles[i].
void ChooseFrameTiles(int32_t i);

// ---- Pictures ----
// Centre crop to the output aspect vidw : vidh.
void CropToVideoAspect(TBitmap32& bitmap);
// The movie frame cut to the camera window of output frame n and resampled back to its size.
void CropToCameraWindow(TBitmap32& frame, int32_t n);
// Output frame n (vidw x vidh) from the camera-cropped frame and the tiles of analysed frame n.
void RenderMosaicFrame(TBitmap32& frame, int32_t n);
// The most the run's store of tile pictures (cut to the cell shape, and at the cell size of the last
// frame) held during the last or the running run, and the most it may hold; in bytes.
size_t TileStoreBytes();
size_t TileStoreBudget();
// The entry of the camera path that output frame n uses: the path counts movie frames from 1, the
// output from the first analysed frame.
int32_t PathFrameOf(int32_t n);

}  // namespace MovieMosaic

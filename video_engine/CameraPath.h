// The camera path of a movie mosaic: the key points (movie frame, window centre X and Y in percent of
// the frame, zoom in percent, remark), their validation, the per-frame camera `frames` built from
// them (linear or a natural cubic spline, optionally at constant speed), the drawing of the path over
// a movie frame, the preview of a frame through the camera window and the .pth path files.
//
// The key-point table `KeyPoints` is the master copy of what the window's grid shows: the grid
// mirrors it (through its Sync hook) and hands the user's edits back with SetCell.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace CameraPath {

constexpr int32_t MaxKeyPoints = 63;  // key point k lives in column k of PathPoints (1..63)
constexpr int32_t PathGridColumns = 6;  // ID, frame, X ("Hor"), Y ("Ver"), zoom, remark
constexpr int32_t PathGridRows = 11;    // as designed: one header row and ten key-point rows
// The zoom given to a key point that leaves no room for a window (a click on the frame's edge, X or Y
// of 0 or 100): a window of 1 % of the frame.
constexpr int32_t MaxPathZoom = 10000;

using Tvect = std::vector<std::vector<float>>;

// The key points as texts: row 0 is the header, row r key point r; cells outside the table read "".
class TKeyPointTable {
 public:
  TKeyPointTable();
  int32_t RowCount() const { return int32_t(rows_.size()); }
  void SetRowCount(int32_t rows);  // at least 2 (the header and one key point); new rows are empty
  const std::string& Cell(int32_t col, int32_t row) const;
  void SetCell(int32_t col, int32_t row, const std::string& text);  // outside the table: ignored
  void ClearCells(int32_t row, int32_t firstCol, int32_t lastCol);
  int32_t ColWidth(int32_t col) const { return colWidths_.at(size_t(col)); }
  void SetColWidth(int32_t col, int32_t width);
  void Clear();  // 11 empty rows, default column widths
  uint64_t Revision() const { return revision_; }  // counts changes (the grid's cache key)
  // Installed by the grid: called after every change so the grid mirrors the table.
  std::function<void()> Sync;

 private:
  void Changed();
  std::vector<std::array<std::string, PathGridColumns>> rows_;
  std::array<int32_t, PathGridColumns> colWidths_{};
  uint64_t revision_ = 0;
};

// ---- Module state ----
extern TKeyPointTable KeyPoints;
// Rows 1..4: frame, X, Y, zoom of key point k in column k (the integers last validated);
// PathPoints[1][0]: the number of samples FitPathSpline last produced. Row 0 unused.
extern std::array<std::array<int32_t, MaxKeyPoints + 1>, 5> PathPoints;
extern int32_t ipad;  // number of key points
extern int32_t mfr;   // frame count of the opened movie; 0 when none is open
extern float MovieFrameRate;  // frames per second of the opened movie (written when a movie opens)
extern int32_t SelectedPathRow, SelectedPathCol;  // the grid cell last selected or edited
extern bool PathChanged;  // the key points were edited since the spline was last computed
extern TBitmap32 PathFrameBitmap;  // the movie frame shown under the path, at the path view's size
// Per output frame n (1-based, mfr + 6 entries per row): row 0 the zoom, row 1 X, row 2 Y.
extern Tvect frames;
// The spline samples last drawn: per sample [X, Y, zoom], X and Y in pixels of the path view.
extern Tvect PathSamples;
extern std::string PathFileName;  // the path file last saved or loaded
// The movie input (which builds on this module) sets these when it makes its components: stopping its
// player, and decoding movie frame fr (1 is the first) into the picture answered (empty when none decodes).
extern std::function<void()> StopMoviePlayer;
extern std::function<TBitmap32(int32_t fr)> ReadMovieFrame;
// Where the last validation failed: the key point (grid row) and the cell text that failed the test
// of its code; 0 and "" when it passed.
extern int32_t PathErrorRow;
extern std::string PathErrorValue;

void ResetState();

// ---- Key-point table ----
// A table cell read as a decimal integer of 32 bits (blanks around it and a sign allowed).
bool CellInteger(int32_t col, int32_t row, int32_t& value);
// Header, column widths, key point 1 = (1, 50, 50, 100) with its remark, row numbers.
void InitPathGrid();
// The values of a key point added by a click at (x, y) on a view of viewWidth x viewHeight showing a
// frame bitmap of frameWidth x frameHeight: X and Y in percent, and the zoom at which a window
// centred there just fits with a 4 % margin (MaxPathZoom at the edge).
struct TClickPoint {
  int32_t X, Y, Zoom;
  float bx, by;  // the relative distances to the nearest edges
};
TClickPoint KeyPointFromClick(int32_t x, int32_t y, int32_t viewWidth, int32_t viewHeight, int32_t frameWidth,
                              int32_t frameHeight);
// Appends key point ipad + 1 at the given frame with the click's values to the table and PathPoints;
// false (nothing changed) when the table already holds MaxKeyPoints.
bool AppendKeyPoint(int32_t frame, const TClickPoint& p);
// 0 clears all key points but the first, 1 deletes the selected row, 2 inserts an empty row at the
// selection (never above key point 1). Only the table changes; callers redraw.
void EditKeyPointRows(uint8_t mode);

// ---- Validation ----
// Checks rows 1..ipad, reads them into PathPoints, writes the remarks and corrects zooms too small for
// the point on a view of viewWidth x viewHeight. 0 valid (also for a single key point), 99 no movie,
// otherwise the code of the last error found: 1 frame < 0, 2 X < 0, 3 Y < 0, 4 X > 100, 5 Y > 100,
// 6 duplicate frame, 7 frame order, 9 frame beyond the movie, 10 first frame not 1 (corrected),
// 11 zoom < 100, 13 not a number.
int16_t ValidateKeyPoints(int32_t viewWidth, int32_t viewHeight);

// ---- Camera path ----
// frames for 1..mfr from PathPoints, linear between key points.
void BuildLinearPath();
// frames for 1..mfr as a natural cubic spline through the table's key points.
void BuildSmoothPath(bool constantSpeed);
// Samples [X, Y, zoom] 1..frameCount (frameCount + 3 rows) of the spline through points (rows
// [frame, X, Y, zoom] for key points 1..n, index 0 unused or the first). unscaled: X, Y in percent;
// otherwise in pixels of a view of viewWidth x viewHeight. constantSpeed: equal arc-length steps along
// the X-Y curve; otherwise sample m belongs to movie frame m. Zooms stay at 100 or above.
Tvect FitPathSpline(const Tvect& points, int32_t n, int32_t frameCount, bool unscaled, bool constantSpeed,
                    int32_t viewWidth = 0, int32_t viewHeight = 0);

// ---- Drawing (canvas: the path view's picture; it first becomes PathFrameBitmap) ----
void RedrawLinearPath(TBitmap32& canvas);
// Recomputes PathSamples while PathChanged is set and the last row reads as numbers.
void RedrawSmoothPath(TBitmap32& canvas, bool constantSpeed);

// ---- Frame preview through the camera ----
struct TCameraWindow {
  float Zoom, X, Y;   // from frames
  int32_t Left, Top;  // the window's offset at zoom scale
};
// The camera of output frame n on a picture of width x height; false when n is 0 or beyond frames,
// or its zoom is 0.
bool CameraWindowAt(int32_t n, int32_t width, int32_t height, TCameraWindow& cam);
// The picture resized to PathFrameBitmap's size with the wire pattern of xCells x yCells (when wire)
// and the camera window's outline and centre cross (when border) drawn on it.
TBitmap32 SimulatedFramePicture(const TBitmap32& frame, const TCameraWindow& cam, bool wire, int32_t xCells,
                                int32_t yCells, bool border);

// The time of movie frame n (1 is the first, at 00:00,000) at the given frame rate, as the player's
// time label shows times ("mm:ss,zzz"); "" when the rate rounds to less than 1.
std::string FrameTimeText(int32_t n, float frameRate);

// ---- Path files (.pth) ----
// Writes key points 1..ipad; false when the file could not be written.
bool WriteMoviePath(const std::string& fileName);
// Replaces the key points by the file's (at most MaxKeyPoints); false, and nothing changed, when the
// file does not exist.
bool ReadMoviePath(const std::string& fileName);

// ---- The video main window (VideoForm1) ----
// Copies the key-point table into PathGrid (InitPathGrid makes it the table's Sync hook).
void MirrorPathGrid();
// ValidateKeyPoints on PathImg's size; with two or more key points and a movie, PlayBtn is enabled and
// WarningBtn hidden when the path is valid, else PlayBtn disabled and WarningBtn shows the code's text.
int16_t ValidatePathGrid();
// Validates and, when valid, draws the path on PathImg: the spline when CBSmooth is checked and there
// are more than two key points, else straight lines.
void RedrawPath();
// BuildSmoothPath at constant speed when CBForce is checked.
void BuildSmoothPath();
// EditKeyPointRows, then RedrawPath after a clear or a delete; an insert into a full table is refused
// with a message.
void EditPathRows(uint8_t mode);
// A click at (x, y) on PathImg adds a key point: frame (ipad + 1) x IntervalBar (at most mfr), the
// click's X, Y and fitting zoom; the movie goes to that frame and it becomes the picture under the
// path, which is redrawn. Once the table holds MaxKeyPoints the user is told and nothing changes.
void AddPathPoint(int32_t x, int32_t y);
// The movie frame of the row's key point (when its frame cell is a number) under the path: the
// movie goes there, the frame is fitted to PathImg's width and the video's aspect, the time shown
// and the path redrawn.
void ShowPathRowFrame(int32_t row);
// TimingLbl := FrameTimeText(n, MovieFrameRate); left as it is while no frame rate is known.
void ShowFrameTime(int32_t n);
// The first movie frame (FirstMovieFrameFile) as PathFrameBitmap: fitted with its aspect
// into the movie panel (the size of the VideoPlayer view; its own size while that is unknown), then
// cut to the output video's aspect (vidw x vidh); PathImg shows it. false when it cannot be read.
bool LoadFirstMovieFrame();
// Where the opened movie's first frame is kept: in the program's private temporary folder, so that
// another user of the machine is not in the way ("" when that folder cannot be used).
std::string FirstMovieFrameFile();
// A new movie: the player stops, the first-frame picture is deleted, the key points go back to the first one, frames
// to 1 x 1, mfr to 0.
void ResetMovie();
// The save half of the movie-path menu: asks for a .pth file in PrjPath (SavePathDialog) and writes
// key points 1..ipad to it; PathFileName takes the file. Answers the file written, "" when cancelled
// or when it could not be written (the user is told). The caller lists it under the movie paths.
std::string SaveMoviePathAs();
// The load half: PathFileName := name; when PrjPath/name exists the key points are read from it and
// the path redrawn (true); a missing file changes nothing else.
bool LoadMoviePath(const std::string& name);
// Shows the decoded frame in Movie32 through the camera of output frame n (nothing for n = 0 or a
// zoom of 0): zoomed to the window, or whole with the window's outline when CameraBorderOn.
void SimulateFrame(const TBitmap32& bitmap, int32_t n);

// ---- Pictures ----
// The centre part of (x1 - x0) x (y1 - y0) pixels of a bitmap.
TBitmap32 CenterCropped(const TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same into out, whose memory is reused when it holds enough.
void CenterCropInto(const TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TBitmap32& out);
// The rectangle CenterCropInto copies w x h from, when it is a plain cut inside the picture (no
// squeeze, no black border); false otherwise.
bool PlainCenterCut(const TBitmap32& bitmap, int32_t w, int32_t h, TRect& part);
// The bitmap becomes its centre part of (x1 - x0) x (y1 - y0) pixels.
void CenterCropBitmap32(TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Window bitmaps are 32-bit bitmaps here, so both forms are one.
inline void CenterCropBitmap(TBitmap32& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  CenterCropBitmap32(bitmap, x0, y0, x1, y1);
}

}  // namespace CameraPath

#include "video_engine/MovieMosaic.h"

#include <algorithm>
#include <any>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "engines/Engine.h"
#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Parallel.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/VideoSupport.h"

namespace MovieMosaic {

using Support::AddLogLine;

std::vector<int32_t> CellUnchanged;
std::vector<std::vector<int32_t>> FrameTiles;
int32_t wid0 = 0, hgt0 = 0;
int32_t FirstAnalysedFrame = 1;
int32_t AnalysedFrames = 0;
int64_t LargestWholeTile = DefaultLargestWholeTile;
std::function<bool()> LoadSourcePicture;

namespace {

// Tiles kept across frames: a movie shows mostly the same tiles frame after frame, and loading a
// tile picture costs far more than drawing it. Sized holds them at the cell size of the last frame
// (emptied when the zoom changes it); Sources holds them decoded and cut to the cell shape, so a new
// zoom only resamples. Both stay within a memory budget; a run starts them afresh.
struct TTileMemo {
  static constexpr size_t kSizedBudget = size_t(256) << 20;
  static constexpr size_t kSourceBudget = size_t(512) << 20;
  int32_t Width = -1, Height = -1;
  size_t SizedBytes = 0, SourceBytes = 0;
  size_t MostBytes = 0;  // the most both held since the run started
  std::unordered_map<int32_t, TBitmap32> Sized, Sources;
  void Clear() {
    Release();
    MostBytes = 0;
  }
  // At the end of a run: the pictures go, the figure of the run stays.
  void Release() {
    Sized.clear();
    Sources.clear();
    SizedBytes = SourceBytes = 0;
    Width = Height = -1;
  }
  void UseSize(int32_t w, int32_t h) {
    if (w == Width && h == Height) return;
    Sized.clear();
    SizedBytes = 0;
    Width = w;
    Height = h;
  }
  static size_t BytesOf(const TBitmap32& b) { return size_t(b.Width()) * size_t(b.Height()) * 4; }
  // The library tiles of a frame (distinct, in drawing order) at the current size (whole) or only
  // cut to the cell shape into pictures[k]: nullptr for a picture that cannot be loaded. The
  // pictures missing here are loaded, cut to the cell shape and resampled on worker threads; what
  // the budgets cannot keep stays in spare for this frame only.
  void Prepare(const std::vector<int32_t>& tiles, int32_t quality, bool whole, std::vector<const TBitmap32*>& pictures,
               std::deque<TBitmap32>& spare) {
    struct TMissing {
      int32_t Index = 0, Tile = 0;
      const TBitmap32* Source = nullptr;  // kept in Sources
      TBitmap32 Loaded, Sized;
      Support::TPictureLoad Result = Support::TPictureLoad::Loaded;
      int64_t EstimatedMB = 0;
      std::string Error;
    };
    pictures.assign(tiles.size(), nullptr);
    std::vector<TMissing> missing;
    for (size_t k = 0; k < tiles.size(); ++k) {
      const int32_t t = tiles[k];
      if (auto sized = Sized.find(t); whole && sized != Sized.end()) {
        pictures[k] = &sized->second;
        continue;
      }
      if (t > LibraryIO::TileCount || size_t(t) >= LibraryIO::TileFiles.size()) continue;
      TMissing m;
      m.Index = int32_t(k);
      m.Tile = t;
      if (auto source = Sources.find(t); source != Sources.end()) m.Source = &source->second;
      if (!whole && m.Source != nullptr) {
        pictures[k] = m.Source;
        continue;
      }
      missing.push_back(std::move(m));
    }
    Parallel::ForBands(int32_t(missing.size()), 1, [&](int32_t from, int32_t to) {
      for (int32_t j = from; j < to; ++j) {
        TMissing& m = missing[size_t(j)];
        try {
          if (m.Source == nullptr) {
            m.Result = Support::LoadPictureQuiet(LibraryIO::TileFiles[size_t(m.Tile)], m.Loaded, nullptr,
                                                 &m.EstimatedMB, &m.Error);
            if (m.Result != Support::TPictureLoad::Loaded) continue;
            Functions::CropToCellShape(m.Loaded);
          }
          if (!whole) continue;
          m.Sized = m.Source != nullptr ? *m.Source : m.Loaded;
          Support::ResampleBitmap32(m.Sized, Width, Height, quality);
        } catch (const std::exception& e) {  // nothing may leave a worker: the cell shows the background
          m.Result = Support::TPictureLoad::Unreadable;
          m.Error = e.what();
        }
      }
    });
    // In drawing order, so the budgets keep the same tiles as drawing them one after another would.
    for (TMissing& m : missing) {
      const std::string& file = LibraryIO::TileFiles[size_t(m.Tile)];
      if (m.Result == Support::TPictureLoad::TooLarge) Support::WarnPictureTooLarge(m.EstimatedMB);
      if (!m.Error.empty()) AddLogLine(Format("LoadPictureChecked: %s: %s", file.c_str(), m.Error.c_str()));
      if (m.Result != Support::TPictureLoad::Loaded) continue;
      if (m.Source == nullptr && SourceBytes + BytesOf(m.Loaded) <= kSourceBudget) {
        SourceBytes += BytesOf(m.Loaded);
        m.Source = &Sources.emplace(m.Tile, std::move(m.Loaded)).first->second;
      }
      if (!whole) {
        if (m.Source == nullptr) m.Source = &spare.emplace_back(std::move(m.Loaded));
        pictures[size_t(m.Index)] = m.Source;
        continue;
      }
      if (SizedBytes + BytesOf(m.Sized) <= kSizedBudget) {
        SizedBytes += BytesOf(m.Sized);
        pictures[size_t(m.Index)] = &(Sized[m.Tile] = std::move(m.Sized));
      } else {
        spare.push_back(std::move(m.Sized));
        pictures[size_t(m.Index)] = &spare.back();
      }
    }
    MostBytes = std::max(MostBytes, SizedBytes + SourceBytes);
  }
} TileMemo;

inline int32_t Cells() { return std::max(0, XCells) * std::max(0, YCells); }

// A cell of the run's size has a colour signature: smaller than its blocks, it reads as empty.
bool CellsShowTiles() {
  if (CellWidth <= 0 || CellHeight <= 0) return false;
  const TBitmap32 cell(CellWidth, CellHeight, clWhite32);
  return LibraryIO::AnalyseBitmapBlocks(cell, 0, 1) && LibraryIO::CellMeanA > 0;
}

// The per-frame optimiser of the video engine's method. The cells that kept their colour keep their
// tiles (a tile that changes without cause flickers), yet the changed cells around them see them.
void OptimiseFrameTiles(std::vector<int32_t>& tiles, int32_t cells) {
  switch (VideoEngine::MatchMethod) {
    case 1:
      VideoEngine::RemoveNeighbourDuplicates(tiles, &CellUnchanged);
      break;
    case 2:
      VideoEngine::SpreadDuplicates(tiles, &CellUnchanged);
      break;
    case 3:
      VideoEngine::UseAllTiles(tiles, &CellUnchanged);
      break;
    case 4: {
      VideoEngine::RandomPermutation(tiles);
      // More cells than tiles: the numbers past the library wrap round into it.
      const int32_t count = std::max(LibraryIO::TileCount, 1);
      for (int32_t n = 1; n <= cells; ++n) tiles[size_t(n)] = (tiles[size_t(n)] - 1) % count + 1;
      break;
    }
    default:
      break;
  }
}

// Pictures of a frame's size kept for the next frames: a 1080p picture made afresh every frame costs
// page faults and zeroing on the thread that draws it, and lets the heap grow. Shared by the
// user-interface thread and the thread that reads the movie ahead.
class TPictureStock {
 public:
  // A picture of width x height; its pixels are whatever it held. The zoom changes the size of some
  // pictures a little from frame to frame: one of the same size, else the largest that holds it.
  TBitmap32 Take(int32_t width, int32_t height) {
    TBitmap32 picture;
    {
      std::lock_guard lock(mutex_);
      const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
      size_t best = stock_.size();
      for (size_t k = 0; k < stock_.size(); ++k) {
        if (stock_[k].Width() == width && stock_[k].Height() == height) {
          best = k;
          break;
        }
        if (stock_[k].PixelCapacity() >= pixels &&
            (best == stock_.size() || stock_[k].PixelCapacity() > stock_[best].PixelCapacity()))
          best = k;
      }
      if (best < stock_.size()) {
        picture = std::move(stock_[best]);
        stock_.erase(stock_.begin() + std::ptrdiff_t(best));
      }
    }
    // A new picture gets room for the sizes of the next frames around this one.
    if (picture.PixelCapacity() < size_t(std::max(width, 0)) * size_t(std::max(height, 0)))
      picture.Reshape(width + width / 16, height + height / 16);
    picture.Reshape(width, height);
    return picture;
  }
  void Give(TBitmap32&& picture) {
    if (picture.Empty()) return;
    std::lock_guard lock(mutex_);
    if (stock_.size() >= kMost) stock_.erase(stock_.begin());  // the oldest: a size no longer used
    stock_.push_back(std::move(picture));
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    stock_.clear();
  }

 private:
  static constexpr size_t kMost = 6;
  std::mutex mutex_;
  std::vector<TBitmap32> stock_;
};

// Never destroyed: a frame read ahead may give its pictures back while the program ends.
TPictureStock& Stock() {
  static TPictureStock* stock = new TPictureStock;
  return *stock;
}

// What drawing the frames of a run reads, taken once, so that the thread reading the movie ahead
// works from its own copy while the user-interface thread goes on.
struct TRunView {
  CameraPath::Tvect Frames;
  int32_t First = 1, Wid0 = 0, Hgt0 = 0, XCells = 0, YCells = 0, VidW = 0, VidH = 0;
  bool ClearBackground = false;
  bool ReadsTheFrame = true;  // the colour passes or self-tiles read the camera-cut frame whole
  TColor32 BackColour = clBlack32;

  static TRunView Now() {
    TRunView v;
    v.Frames = CameraPath::frames;
    v.First = std::max(FirstAnalysedFrame, 1);
    v.Wid0 = wid0;
    v.Hgt0 = hgt0;
    v.XCells = ::XCells;
    v.YCells = ::YCells;
    if (VideoForm1 != nullptr) {
      v.VidW = VideoForm1->vidw;
      v.VidH = VideoForm1->vidh;
      v.BackColour = VideoForm1->BackColour;
    }
    v.ClearBackground = VideoLayout::LayoutInfo.ClearBackground;
    const VideoLayout::TLayoutInfo& run = VideoLayout::LayoutInfo;
    v.ReadsTheFrame = run.Colorize || run.Blend || run.SelfTiles;
    return v;
  }
  // The window of the camera at output frame n; false for a zoom of 0 (zoom is set where the path
  // has the entry).
  bool CameraAt(int32_t n, float& zoom, float& x, float& y) const {
    const int32_t p = First + n - 1;
    if (Frames.size() < 3 || p < 1 || size_t(p) >= Frames[0].size()) return false;
    zoom = Frames[0][size_t(p)];
    x = Frames[1][size_t(p)];
    y = Frames[2][size_t(p)];
    return zoom != 0;
  }
};

// Where the camera of an output frame puts the zoomed mosaic: cells of CW x CH, the whole mosaic
// W2 x H2, the canvas it is drawn on (the output size corrected for the rounding of the cell size)
// and the canvas's offset in the mosaic.
struct TFrameGeometry {
  float Z = 0, X = 0, Y = 0, RW = 0, RH = 0;
  int32_t CW = 0, CH = 0, W2 = 0, H2 = 0, CanvasW = 0, CanvasH = 0, OffX = 0, OffY = 0;
};

// false when frame n shows no mosaic (no camera, no cells, a cell size of 0).
bool GeometryOf(const TRunView& v, int32_t n, TFrameGeometry& g) {
  g = TFrameGeometry{};
  const bool hasCamera = v.CameraAt(n, g.Z, g.X, g.Y);
  g.RW = float(double(v.Wid0) * g.Z / 100.0);
  g.RH = float(double(v.Hgt0) * g.Z / 100.0);
  if (!hasCamera || v.XCells <= 0 || v.YCells <= 0) return false;
  g.CW = int32_t(Round(g.RW));
  g.CH = int32_t(Round(g.RH));
  if (g.CW <= 0 || g.CH <= 0) return false;
  g.W2 = g.CW * v.XCells;
  g.H2 = g.CH * v.YCells;
  g.CanvasW = std::max<int32_t>(1, int32_t(Round(double(v.VidW) * g.W2 / (double(g.RW) * v.XCells))));
  g.CanvasH = std::max<int32_t>(1, int32_t(Round(double(v.VidH) * g.H2 / (double(g.RH) * v.YCells))));
  g.OffX = int32_t(Round(g.W2 * (g.X / 100.0 - 50.0 / g.Z)));
  g.OffY = int32_t(Round(g.H2 * (g.Y / 100.0 - 50.0 / g.Z)));
  return true;
}

void LogFrameGeometry(int32_t n, const TFrameGeometry& g) {
  AddLogLine(Format("frame=%d frames[0,frame]=%f wid0=%d hgt0=%d rw=%f rh=%f", int(n), double(g.Z), int(wid0),
                    int(hgt0), double(g.RW), double(g.RH)));
}

// The camera window of output frame n in a frame: w x h at (left, top), brought back to the frame's
// size.
struct TCameraWindow {
  int32_t Left = 0, Top = 0, W = 0, H = 0;
  bool InsideOf(const TBitmap32& frame) const {
    return Left >= 0 && Top >= 0 && Left + W <= frame.Width() && Top + H <= frame.Height();
  }
};

// false when the window is the whole frame, or there is none.
bool CameraWindowIn(const TRunView& v, const TBitmap32& frame, int32_t n, TCameraWindow& c) {
  float z, x, y;
  if (!v.CameraAt(n, z, x, y) || frame.Empty()) return false;
  const int32_t w0 = frame.Width(), h0 = frame.Height();
  // The offset goes to the zoomed scale in single precision and back, as the path preview does.
  const float leftZ = float(w0 * (x / 100.0 - 50.0 / z) * z / 100.0);
  const float topZ = float(h0 * (y / 100.0 - 50.0 / z) * z / 100.0);
  c.Left = int32_t(Round(double(leftZ) * 100.0 / z));
  c.Top = int32_t(Round(double(topZ) * 100.0 / z));
  c.W = std::max<int32_t>(1, int32_t(Round(100.0 * w0 / z)));
  c.H = std::max<int32_t>(1, int32_t(Round(100.0 * h0 / z)));
  return !(c.Left == 0 && c.Top == 0 && c.W == w0 && c.H == h0);
}

// The camera window of output frame n cut from frame and resampled back to the frame's size, into
// out; false when the window is the whole frame (out untouched).
bool CameraWindowOf(const TRunView& v, const TBitmap32& frame, int32_t n, TBitmap32& out) {
  TCameraWindow c;
  if (!CameraWindowIn(v, frame, n, c)) return false;
  const int32_t w0 = frame.Width(), h0 = frame.Height();
  const int32_t left = c.Left, top = c.Top, w = c.W, h = c.H;
  out = Stock().Take(w0, h0);
  if (c.InsideOf(frame)) {
    // Inside the frame the window is resampled straight from it, band by band: no cut copy.
    Parallel::ForBands(h0, 16, [&](int32_t from, int32_t to) {
      Bitmap32Ops::ResampleWindow(frame, -left, -top, w, h, w0, h0, Rect(0, from, w0, to), TResamplerKind::Linear,
                                  out, 0, from);
    });
    return true;
  }
  // A window that reaches past the frame shows black there.
  TBitmap32 part = Stock().Take(w, h);
  part.Clear(clBlack32);
  frame.DrawTo(part, -left, -top);
  part.StretchDrawTo(out, out.BoundsRect(), TResamplerKind::Linear);
  Stock().Give(std::move(part));
  return true;
}

// The canvas of a frame before its tiles: the camera-cut frame stretched over it, or the run's
// background colour.
void MakeBackground(const TRunView& v, const TBitmap32& frame, const TFrameGeometry& g, TBitmap32& canvas) {
  canvas = Stock().Take(g.CanvasW, g.CanvasH);
  if (v.ClearBackground)
    canvas.Clear(v.BackColour);
  else
    frame.StretchDrawTo(canvas, canvas.BoundsRect(), TResamplerKind::Linear);
}

// What an output frame needs before its tiles, made from the decoded movie frame alone (on the
// thread that reads the movie ahead, or when the frame is drawn).
struct TPreparedFrame {
  int32_t N = 0;
  bool Cut = false, Shown = false;  // the camera cut the frame; the frame shows a mosaic
  TBitmap32 Frame;                  // the camera-cut frame (when Cut)
  TFrameGeometry Geometry;
  TBitmap32 Canvas;  // of the canvas's size, its background still to draw (when Shown)
  bool ClearBackground = false;
  TColor32 BackColour = clBlack32;
  // Nothing reads the camera-cut frame whole: it is not made, and the background takes the parts
  // it shows straight from the movie frame, through the camera window when there is one (Window.W > 0).
  bool FrameLeftUncut = false;
  TCameraWindow Window;
  ~TPreparedFrame() {
    Stock().Give(std::move(Frame));
    Stock().Give(std::move(Canvas));
  }
};

std::shared_ptr<TPreparedFrame> PrepareFrame(const TRunView& v, const TBitmap32& movieFrame, int32_t n) {
  auto p = std::make_shared<TPreparedFrame>();
  p->N = n;
  const bool shows = GeometryOf(v, n, p->Geometry) && !movieFrame.Empty();
  TCameraWindow window;
  const bool windowed = CameraWindowIn(v, movieFrame, n, window);
  if (shows && !v.ReadsTheFrame && (!windowed || window.InsideOf(movieFrame))) {
    p->FrameLeftUncut = true;
    if (windowed) p->Window = window;
  } else {
    p->Cut = CameraWindowOf(v, movieFrame, n, p->Frame);
  }
  const TBitmap32& frame = p->Cut ? p->Frame : movieFrame;
  p->Shown = shows && !frame.Empty();
  // Most of the background lies under opaque tiles: it is drawn with them, only where it shows.
  if (p->Shown) p->Canvas = Stock().Take(p->Geometry.CanvasW, p->Geometry.CanvasH);
  p->ClearBackground = v.ClearBackground;
  p->BackColour = v.BackColour;
  return p;
}

// A background that DrawTiles draws on the canvas where the cells' pictures leave it visible: the
// frame stretched over the canvas, or the run's colour.
struct TPendingBackground {
  const TBitmap32* Frame = nullptr;
  bool Clear = false;
  TColor32 Colour = clBlack32;
  TCameraWindow Window;  // Frame is the movie frame, cut to this window first (when W > 0)
};

void DrawTiles(int32_t n, const TFrameGeometry& g, TBitmap32& canvas, const TPendingBackground* background = nullptr);
void DrawOutput(const TBitmap32& picture, TBitmap32& canvas);

// Output frame n of the movie frame drawn on the encoder's canvas, from what was made ahead when
// there is something.
void DrawMovieFrameOn(const TBitmap32& movieFrame, int32_t n, std::any& made, TBitmap32& canvas) {
  std::shared_ptr<TPreparedFrame> p;
  if (const auto* ahead = std::any_cast<std::shared_ptr<TPreparedFrame>>(&made)) p = *ahead;
  if (!p || p->N != n) p = PrepareFrame(TRunView::Now(), movieFrame, n);
  LogFrameGeometry(n, p->Geometry);
  if (!p->Shown) {
    DrawOutput(p->Cut ? p->Frame : movieFrame, canvas);
    return;
  }
  if (p->FrameLeftUncut) {
    const TPendingBackground background{&movieFrame, p->ClearBackground, p->BackColour, p->Window};
    DrawTiles(n, p->Geometry, p->Canvas, &background);
    DrawOutput(p->Canvas, canvas);
    return;
  }
  // The run's blend and self-tiles read the camera-cut frame.
  if (p->Cut)
    std::swap(WorkBitmap, p->Frame);
  else
    WorkBitmap = movieFrame;
  const TPendingBackground background{&WorkBitmap, p->ClearBackground, p->BackColour, TCameraWindow{}};
  DrawTiles(n, p->Geometry, p->Canvas, &background);
  DrawOutput(p->Canvas, canvas);
}

// What the output is made of, brought to the output size (linear) on the encoder's canvas.
void DrawOutput(const TBitmap32& picture, TBitmap32& canvas) {
  const TVideoFormBase& f = *VideoForm1;
  if (canvas.Width() == f.vidw && canvas.Height() == f.vidh) {
    picture.StretchDrawTo(canvas, canvas.BoundsRect(), TResamplerKind::Linear);
    return;
  }
  const TBitmap32 sized = (picture.Width() == f.vidw && picture.Height() == f.vidh)
                              ? picture
                              : Bitmap32Ops::Resample(picture, f.vidw, f.vidh, TResamplerKind::Linear);
  sized.DrawTo(canvas, 0, 0);
}

// The size of the centre part of a picture that has the output aspect vidw : vidh; false when the
// picture has it already (or there is nothing to cut).
bool VideoAspectCut(const TBitmap32& bitmap, int32_t vidw, int32_t vidh, int32_t& cw, int32_t& ch) {
  if (vidw <= 0 || vidh <= 0 || bitmap.Empty()) return false;
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  cw = w;
  ch = h;
  if (double(w) / h > double(vidw) / vidh)
    cw = int32_t(Round(double(h) * vidw / vidh));
  else
    ch = int32_t(Round(double(w) * vidh / vidw));
  if (cw == w && ch == h) return false;
  cw = std::max(cw, 1);
  ch = std::max(ch, 1);
  return true;
}
bool VideoAspectCut(const TBitmap32& bitmap, int32_t& cw, int32_t& ch) {
  return VideoForm1 != nullptr && VideoAspectCut(bitmap, VideoForm1->vidw, VideoForm1->vidh, cw, ch);
}

// What the analysis takes from a movie frame before comparing its cells with the frames before: the
// part of the output's aspect (the frame itself when nothing is cut) and that part at one pixel per
// cell. Needs only the frame, so the thread that reads the movie ahead makes it.
struct TAnalysisPicture {
  bool Cut = false;
  TBitmap32 Picture;  // the cut part, when Cut and it is not a plain part of the frame
  TRect Area;         // the part of the frame analysed, when Picture is empty
  TBitmap32 Cells;    // XCells x YCells
  // Made in frame order by the thread that reads ahead: CellUnchanged after this frame was compared
  // with the ones before (empty when it was not), and the signatures of its changed cells.
  std::vector<int32_t> Unchanged;
  std::vector<std::array<float, 4>> Colours;  // and the cells' reference colours then
  std::vector<Engine::TCellSignature> Signatures;
  bool Described = false;
  ~TAnalysisPicture();
};
std::shared_ptr<TAnalysisPicture> AnalysisPictureOf(const TBitmap32& frame, int32_t vidw, int32_t vidh,
                                                    int32_t xCells, int32_t yCells);
TBitmap32 AspectCut(const TBitmap32& frame);
bool VideoAspectCut(const TBitmap32& bitmap, int32_t vidw, int32_t vidh, int32_t& cw, int32_t& ch);
TBitmap32 CellColours(const TBitmap32& cut, int32_t xCells, int32_t yCells);
// unchanged and colours: the flags and the reference colours of the frame before, made this frame's.
using TCellColours = std::vector<std::array<float, 4>>;
void DetectChangedCellsIn(int32_t i, const TBitmap32& cellColours, std::vector<int32_t>& unchanged,
                          TCellColours& colours);
// part: the rectangle of source that is the cut picture.
void ChooseFrameTilesIn(int32_t i, const TBitmap32& source, const TRect& part);
std::vector<Engine::TCellSignature> DescribeChangedCells(const TBitmap32& source, const TRect& part,
                                                         const std::vector<int32_t>& unchanged);
void ChooseFrameTilesFrom(int32_t i, std::vector<Engine::TCellSignature>&& signatures);

}  // namespace

void ResetState() {
  CellUnchanged.clear();
  FrameTiles.clear();
  wid0 = hgt0 = 0;
  FirstAnalysedFrame = 1;
  AnalysedFrames = 0;
  LargestWholeTile = DefaultLargestWholeTile;
  TileMemo.Clear();
  Stock().Clear();
  LoadSourcePicture = nullptr;
  ConnectEncoder();
}

void ConnectEncoder() {
  VideoOutput::InitiateMovieDecoding = InitiateDecoding;
  VideoOutput::FreeMovieRunCaches = [] {
    TileMemo.Release();
    Stock().Clear();
  };
  VideoOutput::FirstMovieFrame = [] { return FirstAnalysedFrame; };
  VideoOutput::MovieFrameWork = [](int32_t n) -> VideoInput::TAheadWork {
    auto view = std::make_shared<const TRunView>(TRunView::Now());
    return [view, n](int32_t k, const TBitmap32& picture) -> std::any { return PrepareFrame(*view, picture, n + k); };
  };
  VideoOutput::RenderMovieFrame = DrawMovieFrameOn;
}

// ---- Numbers ----

float CircularDistance(float a, float b) {
  const float lo = std::min(a, b), hi = std::max(a, b);
  return std::min(hi - lo, lo - hi + 1.0f);
}

float ChangeThreshold(int32_t s) { return float(49 - s) / 200.0f; }

std::string CounterToTimeText(int64_t ticks) { return VideoInput::CounterToTimeText(ticks); }

size_t TileStoreBytes() { return TileMemo.MostBytes; }
size_t TileStoreBudget() { return TTileMemo::kSizedBudget + TTileMemo::kSourceBudget; }

// ---- The opened movie ----

bool ReadVideoDataEx() {
  AddLogLine("ReadVideoDataEx");
  TVideoFormBase& f = *VideoForm1;
  const int32_t mfr = CameraPath::mfr;
  try {
    // A frame that no mosaic can be made of is refused with the size message, naming the movie, before
    // the range bars take its figures; nothing after it has more to tell.
    if (!Support::SourceSidesFit(VideoInput::FrameBitmap.Width(), VideoInput::FrameBitmap.Height(),
                                 VideoInput::moviefile)) {
      AddLogLine("ReadVideoDataEx: the frame's sides differ too much for a source picture: " + VideoInput::moviefile);
      VideoInput::CloseMovie();
      return false;
    }
    f.MovieCountBar->SetMax(std::max(mfr, f.MovieCountBar->Min()));
    f.MovieCountBar->SetPosition(mfr);
    f.FirstFrameBar->SetMax(std::max(int32_t(Round(0.9 * mfr)), f.FirstFrameBar->Min()));
    f.Label77->SetCaption(Format("%d", int(mfr)));
    f.Label78->SetCaption(Format("%d x %d", int(VideoInput::wmov), int(VideoInput::hmov)));
    // Two decimals, as the label has always shown a rate ("29.97").
    f.FPSLbl->SetCaption(Format("%.2f", double(CameraPath::MovieFrameRate)));
    switch (Round(double(CameraPath::MovieFrameRate))) {
      case 24: f.FPSMovie->SetItemIndex(0); break;
      case 25: f.FPSMovie->SetItemIndex(1); break;
      case 30: f.FPSMovie->SetItemIndex(2); break;
      case 60: f.FPSMovie->SetItemIndex(4); break;  // the item that reads "60"
      default: break;
    }
    if (mfr > 0) {
      // Without a folder for scratch files the movie opens all the same; only its first frame does not
      // become the source picture.
      const std::string first = CameraPath::FirstMovieFrameFile();
      if (first.empty()) AddLogLine("ReadVideoDataEx: no folder for the first frame of " + VideoInput::moviefile);
      else if (!Pictures::SavePicture(VideoInput::FrameBitmap, first, TPictureFormat::Jpeg, 90, TLinkWrite::Replace))
        throw std::runtime_error("the first frame could not be saved");
      const std::string previousSource = SourceFileName;
      if (!first.empty()) SourceFileName = first;
      f.MovieGauge->SetMaxValue(mfr);
      ShowMovieRangeLabels();
      if (!first.empty() && LoadSourcePicture && !LoadSourcePicture()) {
        // Every run would take the size and pictures of the source shown before: the movie is refused.
        SourceFileName = previousSource;
        const std::string movie = VideoInput::moviefile;
        AddLogLine("ReadVideoDataEx: the first frame cannot be the source picture: " + movie);
        VideoInput::CloseMovie();
        MessageDlg(Interactive(366) + "   \r" + movie + "   ", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
      }
      f.MovieGauge->SetProgress(0);
      AddLogLine(VideoInput::moviefile);
      return true;
    }
  } catch (const std::exception& e) {
    AddLogLine(std::string("ReadVideoDataEx: ") + e.what());
  }
  MessageDlg(Interactive(366), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  return false;
}

void ShowMovieRangeLabels() {
  TVideoFormBase& f = *VideoForm1;
  if (!f.FormActivated) return;
  // Frames count from 1: from the first frame of the range to the movie's last one, both included.
  f.MovieCountBar->SetMax(std::max(CameraPath::mfr - f.FirstFrameBar->Position() + 1, f.MovieCountBar->Min()));
  f.Label81->SetCaption(Format("%s: %d", Interactive(320).c_str(), int(f.FirstFrameBar->Position())));
  f.Label80->SetCaption(Format("%s: %d", Interactive(321).c_str(), int(f.MovieCountBar->Position())));
  f.Label70->SetCaption(Format("%s: %d", Interactive(322).c_str(), int(2 * f.SensBar->Position())) + "%");
}

// ---- A run ----

bool InitiateDecoding() {
  TVideoFormBase& f = *VideoForm1;
  const bool movieThere = FileExists(VideoInput::moviefile);
  AddLogLine(Format("bmosa=%s FileExists(moviefile)=%s", VideoOutput::bmosa ? "True" : "False",
                    movieThere ? "True" : "False"));
  if (VideoOutput::bmosa || CameraPath::ValidatePathGrid() != 0 || !movieThere) return false;

  AddLogLine("InitiateDecoding");
  if (f.CBSmooth->Checked())
    CameraPath::BuildSmoothPath();
  else
    CameraPath::BuildLinearPath();
  VideoEngine::SetMosaicGeometry();
  f.WireFrameOn = f.CBWire->Checked();
  f.CameraBorderOn = f.CBBorder->Checked();
  VideoLayout::StoreMosaicLayoutInfo(xpix, ypix, ColorizePct, BlendPct);

  const int32_t frb = VideoLayout::LayoutInfo.FirstFrame;
  // The analysed range ends at the movie's last frame.
  int32_t fre = VideoInput::ShowableRangeEnd(frb, VideoLayout::LayoutInfo.FrameCount);
  // The frame slider follows every key point touched, so the path may run past the frames to
  // encode: the user is told, and may take the range up to the path's last key point.
  const int32_t lastKey = CameraPath::PathPoints[1][size_t(std::clamp(CameraPath::ipad, 1, CameraPath::MaxKeyPoints))];
  const int32_t reach = VideoInput::ShowableRangeEnd(frb, lastKey - frb + 1);
  if (lastKey > fre - 1 && reach > fre &&
      MessageDlg(Format("The camera path runs to frame %d, but only frames %d to %d are set to be encoded.   \r"
                        "Encode up to frame %d?   ",
                        int(lastKey), int(frb), int(fre - 1), int(reach - 1)),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) {
    fre = reach;
    VideoLayout::LayoutInfo.FrameCount = fre - frb;
    f.MovieCountBar->SetPosition(fre - frb);
  }
  wid0 = CellWidth;
  hgt0 = CellHeight;
  f.vidw = f.vidw / 16 * 16;
  f.vidh = f.vidh / 16 * 16;
  AddLogLine(Format("final sizes: nframe=%d,frb=%d,fre=%d,wid0=%d,hgt0=%d,xpix=%d,ypix=%d,vidw=%d vidh=%d",
                    int(fre - frb), int(frb), int(fre), int(wid0), int(hgt0), int(xpix), int(ypix), int(f.vidw),
                    int(f.vidh)));
  if (fre <= frb) {
    AddLogLine("Error with initialization: nothing to encode");
    return false;
  }
  // Cells too small to describe get no tile: the movie would be the background alone, announced as
  // completed.
  if (f.vidw < 16 || f.vidh < 16 || Cells() == 0 || !CellsShowTiles()) {
    AddLogLine(Format("Error with initialization: cells of %d x %d show no tile", int(CellWidth), int(CellHeight)));
    MessageDlg(Interactive(394) + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }
  // Without a tile every frame is the background alone (a new user has no library yet).
  if (!VideoLayout::LayoutInfo.SelfTiles && LibraryIO::TileCount <= 0) {
    AddLogLine("Error with initialization: the library holds no tiles");
    MessageDlg("The current library holds no tiles.   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  }

  if (!VideoOutput::SelectOutputFile()) return false;
  try {
    VideoOutput::bmosa = true;
    if (Form6 != nullptr) {
      if (Form6->FrameLbl != nullptr) Form6->FrameLbl->SetVisible(false);
      Form6->ShowProgPanel(Interactive(391), Interactive(58), XCells * YCells, 0);
    }
    AnalyzeMovieColours(frb, fre);
    if (!bgo) {
      // Cancelled during the analysis: no video is made.
      AddLogLine("analysis cancelled");
      VideoOutput::bmosa = false;
      if (Form6 != nullptr) Form6->Hide();
      f.StatusBar->SetPanelText(1, VideoOutput::CancelledText);
      return false;
    }
    // The analysis is over: the window now follows the frames being assembled and encoded.
    if (Form6 != nullptr) Form6->SetCaption(Interactive(165));
    SetRunProgressText(Interactive(337) + "...");
    AddLogLine("analysis done");
    f.RunStartTime = Now();
    VideoOutput::FrameCounter = 1;
    VideoOutput::nframe = fre - frb;
    return true;
  } catch (const std::exception& e) {
    AddLogLine("Error with initialization");
    AddLogLine(std::string("Message: ") + e.what());
    // A run that did not start must not block the next one.
    VideoOutput::bmosa = false;
    if (Form6 != nullptr) Form6->Hide();
    return false;
  }
}

void AnalyzeMovieColours(int32_t a, int32_t b) {
  const int32_t cells = Cells();
  const int32_t count = std::max(0, b - a);
  Functions::CellHSL.resize(size_t(cells) + 1);
  CellUnchanged.assign(size_t(cells) + 1, 0);
  FrameTiles.assign(size_t(count) + 1, std::vector<int32_t>(size_t(cells) + 1, 0));
  FirstAnalysedFrame = a;
  AnalysedFrames = 0;
  TileMemo.Clear();

  SetRunProgressText(Interactive(335) + " ...");
  SetRunProgressMax(count);
  VideoFunctions::BuildCellPositions();
  Engine::PrepareLibrarySignatures();
  AddLogLine(Format("AnalyzeMovieColours started (bgo=%s)", bgo ? "True" : "False"));
  const int32_t vidw = VideoForm1 != nullptr ? VideoForm1->vidw : 0, vidh = VideoForm1 != nullptr ? VideoForm1->vidh : 0;
  const int32_t xCells = XCells, yCells = YCells;
  // The following frames are decoded, cut and reduced to their cell colours on one thread, then
  // compared with the frames before and their changed cells described on another, one frame after
  // the other, while this one is analysed. The ranking and the draws stay here. From a frame those
  // threads could not make on, the frames are compared here.
  std::atomic<bool> compareHere{false};
  std::vector<int32_t> unchangedAhead;  // that thread's CellUnchanged and cell colours
  TCellColours coloursAhead;
  // Stopped before what it reads goes.
  ScopeExit stopReading([] { VideoInput::StopReadingAhead(); });
  auto work = [vidw, vidh, xCells, yCells](int32_t, const TBitmap32& frame) -> std::any {
    return AnalysisPictureOf(frame, vidw, vidh, xCells, yCells);
  };
  auto then = [&compareHere, &unchangedAhead, &coloursAhead](int32_t, const TBitmap32& frame, std::any& made) {
    const auto* made1 = std::any_cast<std::shared_ptr<TAnalysisPicture>>(&made);
    if (made1 == nullptr || !*made1) compareHere = true;
    if (compareHere) return;
    TAnalysisPicture& p = **made1;
    DetectChangedCellsIn(2, p.Cells, unchangedAhead, coloursAhead);  // never the first frame
    p.Unchanged = unchangedAhead;
    p.Colours = coloursAhead;
    try {
      p.Signatures = DescribeChangedCells(p.Picture.Empty() ? frame : p.Picture,
                                          p.Picture.Empty() ? p.Area : p.Picture.BoundsRect(), unchangedAhead);
      p.Described = true;
    } catch (...) {  // described here instead
    }
  };
  for (int32_t i = 1; i <= count && bgo; ++i) {
    const int32_t frame = a + i - 1;
    std::any made;
    std::shared_ptr<TAnalysisPicture> picture;
    if (i == 1) {
      VideoInput::ReadAndDrawFrame(a);
      // The first frame is compared before the thread reading ahead compares the next one.
      picture = AnalysisPictureOf(VideoInput::FrameBitmap, vidw, vidh, xCells, yCells);
      DetectChangedCellsIn(1, picture->Cells, CellUnchanged, Functions::CellHSL);
      picture->Unchanged = CellUnchanged;
    } else {
      VideoInput::ReadNextFrameAhead(&made);
      if (const auto* p = std::any_cast<std::shared_ptr<TAnalysisPicture>>(&made)) picture = *p;
    }
    AddLogLine(Format("analyse frame: %d [%d]", int(i), int(frame)));
    if (!picture) picture = AnalysisPictureOf(VideoInput::FrameBitmap, vidw, vidh, xCells, yCells);
    if (picture->Unchanged.empty()) {
      DetectChangedCellsIn(i, picture->Cells, CellUnchanged, Functions::CellHSL);
    } else if (i > 1) {
      CellUnchanged = picture->Unchanged;
      Functions::CellHSL = picture->Colours;
    }
    if (!picture->Described) {
      const bool inFrame = picture->Picture.Empty();
      picture->Signatures = DescribeChangedCells(inFrame ? VideoInput::FrameBitmap : picture->Picture,
                                                 inFrame ? picture->Area : picture->Picture.BoundsRect(), CellUnchanged);
      picture->Described = true;
    }
    if (i == 1 && count > 1) {
      unchangedAhead = CellUnchanged;
      coloursAhead = Functions::CellHSL;
      VideoInput::StartReadingAhead(work, 0, 0, then);
    }
    ChooseFrameTilesFrom(i, std::move(picture->Signatures));
    AnalysedFrames = i;
    AddLogLine(Format("ca: %d (%d-%d)", int(frame), int(a), int(b)));
    SetRunProgress(i);
    if (VideoForm1 != nullptr) VideoForm1->StatusBar->SetPanelText(1, VideoSupport::RemainingTimeText(i, count));
    ProcessMessages();
  }
  // The frame analysed last is the working picture, as when each frame became it in turn.
  if (AnalysedFrames > 0) WorkBitmap = VideoInput::FrameBitmap;
  AddLogLine("AnalyzeMovieColours completed");
}

void DetectChangedCells(int32_t i) {
  DetectChangedCellsIn(i, CellColours(AspectCut(WorkBitmap), XCells, YCells), CellUnchanged, Functions::CellHSL);
}

void ChooseFrameTiles(int32_t i) {
  const TBitmap32 cut = AspectCut(WorkBitmap);
  ChooseFrameTilesIn(i, cut, cut.BoundsRect());
}

namespace {

TBitmap32 AspectCut(const TBitmap32& frame) {
  int32_t cw = 0, ch = 0;
  return VideoAspectCut(frame, cw, ch) ? CameraPath::CenterCropped(frame, 0, 0, cw, ch) : frame;
}

// The cut picture at one pixel per cell (Lanczos); empty when there is nothing to reduce.
TBitmap32 CellColours(const TBitmap32& cut, int32_t xCells, int32_t yCells) {
  if (cut.Empty() || xCells <= 0 || yCells <= 0) return TBitmap32();
  return Bitmap32Ops::Resample(cut, xCells, yCells, TResamplerKind::Lanczos);
}

TAnalysisPicture::~TAnalysisPicture() { Stock().Give(std::move(Picture)); }

std::shared_ptr<TAnalysisPicture> AnalysisPictureOf(const TBitmap32& frame, int32_t vidw, int32_t vidh,
                                                    int32_t xCells, int32_t yCells) {
  auto p = std::make_shared<TAnalysisPicture>();
  int32_t cw = 0, ch = 0;
  p->Cut = VideoAspectCut(frame, vidw, vidh, cw, ch);
  p->Area = frame.BoundsRect();
  // A plain centre cut is read where it lies in the frame; only a squeezed or bordered one is made.
  if (p->Cut && !CameraPath::PlainCenterCut(frame, cw, ch, p->Area)) {
    p->Picture = Stock().Take(cw, ch);
    CameraPath::CenterCropInto(frame, 0, 0, cw, ch, p->Picture);
    p->Cells = CellColours(p->Picture, xCells, yCells);
    return p;
  }
  if (!frame.Empty() && xCells > 0 && yCells > 0)
    p->Cells = Bitmap32Ops::ResampleArea(frame, p->Area, xCells, yCells, TResamplerKind::Lanczos);
  return p;
}

void DetectChangedCellsIn(int32_t i, const TBitmap32& small, std::vector<int32_t>& unchanged, TCellColours& colours) {
  const int32_t cells = Cells();
  if (int32_t(unchanged.size()) < cells + 1) unchanged.assign(size_t(cells) + 1, 0);
  if (int32_t(colours.size()) < cells + 1) colours.resize(size_t(cells) + 1);
  if (small.Empty() || cells == 0) return;
  const float threshold = ChangeThreshold(VideoLayout::LayoutInfo.Sensitivity);
  for (int32_t col = 1, n = 1; col <= XCells; ++col) {
    for (int32_t row = 1; row <= YCells; ++row, ++n) {
      float h, s, l;
      ColorMath::RGBToHSL(small.Pixel(col - 1, row - 1), h, s, l);
      std::array<float, 4>& ref = colours[size_t(n)];
      const bool changed = i == 1 || CircularDistance(h, ref[1]) > threshold ||
                           CircularDistance(s, ref[2]) > threshold || CircularDistance(l, ref[3]) > threshold;
      unchanged[size_t(n)] = 1;
      if (changed) {
        ref[1] = h;
        ref[2] = s;
        ref[3] = l;
        unchanged[size_t(n)] = 0;
      }
    }
  }
}

void ChooseFrameTilesIn(int32_t i, const TBitmap32& source, const TRect& part) {
  ChooseFrameTilesFrom(i, DescribeChangedCells(source, part, CellUnchanged));
}

// Only the changed cells are described (and then ranked); the others read as empty to the matcher. A
// changed cell is the part of the cut picture resampled to xpix x ypix that it covers: only that
// part is resampled, cell by cell on worker threads.
std::vector<Engine::TCellSignature> DescribeChangedCells(const TBitmap32& source, const TRect& part,
                                                         const std::vector<int32_t>& unchanged) {
  const int32_t cells = Cells();
  std::vector<Engine::TCellSignature> signatures(size_t(cells) + 1, Engine::TCellSignature{});
  std::vector<int32_t> changed;
  for (int32_t n = 1; n <= cells && size_t(n) < unchanged.size(); ++n)
    if (unchanged[size_t(n)] != 1) changed.push_back(n);
  if (changed.empty()) return signatures;
  const int32_t cutW = part.Width(), cutH = part.Height();
  const bool any = !source.Empty() && cutW > 0 && cutH > 0;
  const bool windows = any && (cutW != xpix || cutH != ypix);
  // No picture resamples to xpix x ypix pixels of 0.
  TBitmap32 blank;
  if (!any) blank.SetSize(xpix, ypix);
  const TRect picture = Rect(0, 0, xpix, ypix);
  Parallel::ForBands(int32_t(changed.size()), 4, [&](int32_t from, int32_t to) {
    TBitmap32 cellBitmap(CellWidth, CellHeight, clWhite32);
    for (int32_t k = from; k < to; ++k) {
      const int32_t n = changed[size_t(k)];
      const TCellPosition pos = CellPositions[size_t(n)];
      // The next cell's pixels are asked for while this one is made: a cell's rows lie in as many
      // pages, and waiting for each in turn took most of a cell's time.
      if (k + 1 < to && any && xpix > 0 && ypix > 0) {
        const TCellPosition next = CellPositions[size_t(changed[size_t(k) + 1])];
        const int32_t top = part.Top + int32_t(int64_t(next.Y) * cutH / ypix);
        const int32_t left = part.Left + int32_t(int64_t(next.X) * cutW / xpix);
        Bitmap32Ops::FetchAhead(source, Rect(left - 4, top - 4, left + CellWidth * cutW / xpix + 4,
                                             top + CellHeight * cutH / ypix + 4));
      }
      const TRect src = Rect(pos.X, pos.Y, pos.X + CellWidth, pos.Y + CellHeight);
      const TRect inside = IntersectRect(src, picture);
      cellBitmap.Clear(clWhite32);
      if (windows && !inside.IsEmpty())
        Bitmap32Ops::ResampleWindow(source, -part.Left, -part.Top, cutW, cutH, xpix, ypix, inside,
                                    TResamplerKind::Lanczos, cellBitmap, inside.Left - src.Left,
                                    inside.Top - src.Top);
      else if (any && !inside.IsEmpty())  // the cut is the picture at its size
        source.DrawTo(cellBitmap, inside.Left - src.Left, inside.Top - src.Top,
                      Rect(inside.Left + part.Left, inside.Top + part.Top, inside.Right + part.Left,
                           inside.Bottom + part.Top),
                      TDrawMode::dmOpaque);
      else if (!inside.IsEmpty())
        blank.DrawTo(cellBitmap, inside.Left - src.Left, inside.Top - src.Top, inside, TDrawMode::dmOpaque);
      Engine::DescribeCellPicture(cellBitmap, signatures[size_t(n)]);
    }
  });
  return signatures;
}

// The tiles of analysed frame i from the signatures of its changed cells (CellUnchanged says which).
void ChooseFrameTilesFrom(int32_t i, std::vector<Engine::TCellSignature>&& signatures) {
  const int32_t cells = Cells();
  if (i < 1 || i >= int32_t(FrameTiles.size())) return;
  const std::vector<int32_t>& previous = FrameTiles[size_t(i) - 1];
  std::vector<int32_t> tiles(size_t(cells) + 1, 0);
  bool anyChanged = false;
  for (int32_t n = 1; n <= cells; ++n) {
    if (CellUnchanged[size_t(n)] == 1)
      tiles[size_t(n)] = previous[size_t(n)];
    else
      anyChanged = true;
  }
  if (anyChanged) {
    ProcessMessages();
    Engine::CellSignatures = std::move(signatures);
    Engine::CellSignatures.resize(size_t(cells) + 1, Engine::TCellSignature{});
    const int32_t topX = std::max(VideoEngine::TopX, 1);
    Engine::TMatchOptions options;
    options.Quality = VideoEngine::BrightnessTolerance;
    options.Mirror = false;
    options.KeepRows = topX;
    // A narrow brightness window is widened by the nearest tiles up to the pool a draw takes from
    // (the whole library with method 3 would rank every tile for every cell: the plain pool there).
    options.WidenTo = VideoEngine::MatchMethod == VideoEngine::vmUseAllTiles && VideoForm1 != nullptr ? 2 * VideoForm1->DistBar->Position()
                                                                            : topX;
    Engine::RankCandidates(cells, LibraryIO::TileCount + 1, options);
    for (int32_t n = 1; n <= cells; ++n) {
      if (CellUnchanged[size_t(n)] == 1) continue;
      if (Engine::CellSignatures[size_t(n)].Empty) {
        Candidates[0][n] = 1;  // rows read 0: no tile
        tiles[size_t(n)] = 0;
        continue;
      }
      // Rows past a cell's real candidates repeat its ranking from the best, so every draw is one
      // of this cell's own tiles.
      const int32_t k = Random(topX) + 1;
      Candidates[0][n] = k;
      tiles[size_t(n)] = Candidates[k][n];
    }
    if (VideoEngine::MatchMethod >= VideoEngine::vmNeighbourDuplicates && VideoEngine::MatchMethod <= VideoEngine::vmFullRandom) {
      OptimiseFrameTiles(tiles, cells);
      // Cells that kept their colour keep their tile, whatever the optimiser moved.
      for (int32_t n = 1; n <= cells; ++n) {
        if (CellUnchanged[size_t(n)] == 1)
          tiles[size_t(n)] = previous[size_t(n)];
        else if (Engine::CellSignatures[size_t(n)].Empty)
          tiles[size_t(n)] = 0;
      }
    }
  }
  FrameTiles[size_t(i)] = std::move(tiles);
}

}  // namespace

// ---- Pictures ----

int32_t PathFrameOf(int32_t n) { return std::max(FirstAnalysedFrame, 1) + n - 1; }

void CropToVideoAspect(TBitmap32& bitmap) {
  int32_t cw = 0, ch = 0;
  if (VideoAspectCut(bitmap, cw, ch)) CameraPath::CenterCropBitmap32(bitmap, 0, 0, cw, ch);
}

void CropToCameraWindow(TBitmap32& frame, int32_t n) {
  TBitmap32 cut;
  if (!CameraWindowOf(TRunView::Now(), frame, n, cut)) return;
  std::swap(frame, cut);
  Stock().Give(std::move(cut));
}

void RenderMosaicFrame(TBitmap32& frame, int32_t n) {
  const TRunView v = TRunView::Now();
  TFrameGeometry g;
  const bool shown = GeometryOf(v, n, g);
  LogFrameGeometry(n, g);
  if (!shown || frame.Empty()) return;
  WorkBitmap = frame;
  TBitmap32 canvas;
  MakeBackground(v, frame, g, canvas);
  DrawTiles(n, g, canvas);
  const TVideoFormBase& f = *VideoForm1;
  if (canvas.Width() == f.vidw && canvas.Height() == f.vidh) {
    frame = std::move(canvas);
    return;
  }
  frame = Bitmap32Ops::Resample(canvas, f.vidw, f.vidh, TResamplerKind::Linear);
  Stock().Give(std::move(canvas));
}

namespace {

// Every pixel of the picture shows (alpha above 0): pasted, it hides all under it.
bool EveryPixelShows(const TBitmap32& picture) {
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const TColor32* row = picture.ScanLine(y);
    uint32_t hidden = 0;
    for (int32_t x = 0; x < picture.Width(); ++x) hidden |= uint32_t((row[x] >> 24) == 0);
    if (hidden != 0) return false;
  }
  return true;
}

// The background drawn on the canvas except on the cells whose pictures hide it (hides, by cell),
// pixel for pixel as drawing it whole: the frame stretched over the whole canvas, here window by
// window.
void DrawBackgroundAround(const TPendingBackground& background, const std::vector<uint8_t>& hides,
                          const TFrameGeometry& g, TBitmap32& canvas) {
  const int32_t canvasW = canvas.Width(), canvasH = canvas.Height();
  const int32_t cw = g.CW, ch = g.CH, offX = g.OffX, offY = g.OffY;
  std::vector<TRect> shows;
  auto add = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const TRect r = IntersectRect(Rect(left, top, right, bottom), Rect(0, 0, canvasW, canvasH));
    if (!r.IsEmpty()) shows.push_back(r);
  };
  add(0, 0, canvasW, -offY);                                  // above the mosaic
  add(0, YCells * ch - offY, canvasW, canvasH);               // below it
  for (int32_t row = 0; row < YCells; ++row) {
    const int32_t top = row * ch - offY, bottom = top + ch;
    if (bottom <= 0 || top >= canvasH) continue;
    int32_t runFrom = 0;  // the run of visible background that ends at x
    for (int32_t col = 0; col < XCells; ++col) {
      const int32_t left = col * cw - offX;
      if (hides[size_t(col * YCells + row + 1)]) {
        add(runFrom, top, left, bottom);
        runFrom = left + cw;
      }
    }
    add(runFrom, top, canvasW, bottom);
  }
  if (shows.empty()) return;
  const TBitmap32& frame = *background.Frame;
  const int32_t w0 = frame.Width(), h0 = frame.Height();
  const TCameraWindow& c = background.Window;
  Parallel::ForBands(int32_t(shows.size()), 1, [&](int32_t from, int32_t to) {
    TBitmap32 piece;
    for (int32_t k = from; k < to; ++k) {
      const TRect& r = shows[size_t(k)];
      if (background.Clear) {
        canvas.FillRect(r, background.Colour);
      } else if (c.W > 0) {
        // The part of the camera-cut frame this window of the canvas reads, cut as the whole would be.
        const TRect reach = Bitmap32Ops::ResampleReach(w0, h0, canvasW, canvasH, r, TResamplerKind::Linear);
        piece.SetSize(reach.Width(), reach.Height());
        Bitmap32Ops::ResampleWindow(frame, -c.Left, -c.Top, c.W, c.H, w0, h0, reach, TResamplerKind::Linear, piece, 0,
                                    0);
        Bitmap32Ops::ResampleWindow(piece, reach.Left, reach.Top, w0, h0, canvasW, canvasH, r, TResamplerKind::Linear,
                                    canvas, r.Left, r.Top);
      } else {
        Bitmap32Ops::ResampleWindow(frame, 0, 0, w0, h0, canvasW, canvasH, r, TResamplerKind::Linear, canvas, r.Left,
                                    r.Top);
      }
    }
  });
}

// The tiles of output frame n drawn over its background (or with it, when it is still to draw), then
// the run's colour passes.
void DrawTiles(int32_t n, const TFrameGeometry& g, TBitmap32& canvas, const TPendingBackground* background) {
  TVideoFormBase& f = *VideoForm1;
  const int32_t cw = g.CW, ch = g.CH, offX = g.OffX, offY = g.OffY;
  const int32_t canvasW = canvas.Width(), canvasH = canvas.Height();
  const int32_t cells = Cells();

  // Cells by tile, so that equal tiles follow one another.
  std::vector<int32_t> order(size_t(cells) + 1, 0), cellOf(size_t(cells) + 1, 0);
  const bool hasTiles = n >= 1 && n < int32_t(FrameTiles.size()) && int32_t(FrameTiles[size_t(n)].size()) > cells;
  for (int32_t c = 1; c <= cells; ++c) {
    order[size_t(c)] = hasTiles ? FrameTiles[size_t(n)][size_t(c)] : 0;
    cellOf[size_t(c)] = c;
  }
  Support::ShellSortPaired(order, cellOf, cells);
  const VideoLayout::TLayoutInfo& run = VideoLayout::LayoutInfo;

  TileMemo.UseSize(cw, ch);
  // Library tiles larger than that are drawn window by window, each only where the frame shows it.
  const bool whole = run.SelfTiles || int64_t(cw) * ch <= LargestWholeTile;
  // The cells inside the camera window, in tile order: the others cost no tile work.
  std::vector<int32_t> shown;
  shown.reserve(size_t(cells));
  for (int32_t p = 1; p <= cells; ++p) {
    const int32_t cell = cellOf[size_t(p)];
    if (order[size_t(p)] == 0) continue;
    const int32_t cx = ((cell - 1) / YCells) * cw, cy = ((cell - 1) % YCells) * ch;
    if (cx + cw <= offX || cy + ch <= offY || cx >= offX + canvasW || cy >= offY + canvasH) continue;
    shown.push_back(p);
  }
  // Each shown cell's picture; equal tiles follow one another, so each is made once.
  std::vector<const TBitmap32*> pictureOf(shown.size(), nullptr);
  std::deque<TBitmap32> made;
  if (run.SelfTiles) {
    // Self-tiles are cut from the frame itself: they change with every frame.
    int32_t cachedTile = -1;
    for (size_t k = 0; k < shown.size(); ++k) {
      const int32_t t = order[size_t(shown[k])];
      if (t != cachedTile) {
        cachedTile = t;
        TBitmap32& tile = made.emplace_back();
        tile.SetSize(cw, ch);
        Engine::CutSelfTile(tile, t);
        Functions::CropToCellShape(tile);
        Support::ResampleBitmap32(tile, cw, ch, f.ResampleQuality);
      }
      pictureOf[k] = &made.back();
    }
  } else {
    std::vector<int32_t> tiles;
    std::vector<size_t> pictureIndex(shown.size(), 0);
    for (size_t k = 0; k < shown.size(); ++k) {
      const int32_t t = order[size_t(shown[k])];
      if (tiles.empty() || tiles.back() != t) tiles.push_back(t);
      pictureIndex[k] = tiles.size() - 1;
    }
    std::vector<const TBitmap32*> pictures;
    TileMemo.Prepare(tiles, f.ResampleQuality, whole, pictures, made);
    for (size_t k = 0; k < shown.size(); ++k) pictureOf[k] = pictures[pictureIndex[k]];
  }
  // With the background still to draw: the cells whose pictures cover them with pixels that all
  // show hide it, and are copied whole.
  std::vector<uint8_t> hides;
  if (background != nullptr) {
    hides.assign(size_t(cells) + 1, 0);
    std::vector<size_t> firsts;  // the first shown cell of each picture (equal pictures follow one another)
    for (size_t k = 0; k < shown.size(); ++k)
      if (k == 0 || pictureOf[k] != pictureOf[k - 1]) firsts.push_back(k);
    std::vector<uint8_t> opaque(firsts.size(), 0);
    Parallel::ForBands(int32_t(firsts.size()), 8, [&](int32_t from, int32_t to) {
      for (int32_t j = from; j < to; ++j) {
        const TBitmap32* picture = pictureOf[firsts[size_t(j)]];
        opaque[size_t(j)] = picture != nullptr && picture->Width() == cw && picture->Height() == ch &&
                            EveryPixelShows(*picture);
      }
    });
    for (size_t j = 0; j < firsts.size(); ++j) {
      const size_t end = j + 1 < firsts.size() ? firsts[j + 1] : shown.size();
      for (size_t k = firsts[j]; k < end; ++k) hides[size_t(cellOf[size_t(shown[k])])] = opaque[j];
    }
    DrawBackgroundAround(*background, hides, g, canvas);
  }
  // The cells do not overlap: worker threads paste them in any order.
  Parallel::ForBands(int32_t(shown.size()), 16, [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      const TBitmap32* picture = pictureOf[size_t(k)];
      if (picture == nullptr) continue;  // a tile that cannot be loaded leaves the background
      const int32_t cell = cellOf[size_t(shown[size_t(k)])];
      const int32_t cx = ((cell - 1) / YCells) * cw, cy = ((cell - 1) % YCells) * ch;
      const TRect place = Rect(cx - offX, cy - offY, cx - offX + cw, cy - offY + ch);
      if (!hides.empty() && hides[size_t(cell)]) {
        picture->DrawTo(canvas, place.Left, place.Top, TDrawMode::dmOpaque);
        continue;
      }
      if (whole || (picture->Width() == cw && picture->Height() == ch)) {
        VideoEngine::PasteTile(canvas, *picture, place);
        continue;
      }
      const TRect seen = IntersectRect(place, canvas.BoundsRect());
      if (seen.IsEmpty()) continue;
      TBitmap32 part(seen.Width(), seen.Height());
      Bitmap32Ops::ResampleWindow(*picture, 0, 0, picture->Width(), picture->Height(), cw, ch,
                                  Rect(seen.Left - place.Left, seen.Top - place.Top, seen.Right - place.Left,
                                       seen.Bottom - place.Top),
                                  Support::ResamplerOfQuality(f.ResampleQuality), part, 0, 0);
      VideoEngine::PasteTile(canvas, part, seen);
    }
  });
  // The run's colour passes, toward this frame of the movie.
  VideoEngine::ApplyColourPasses(canvas, run.Colorize, run.Blend, f.ResampleQuality, run.PreBlur);
}

}  // namespace


}  // namespace MovieMosaic

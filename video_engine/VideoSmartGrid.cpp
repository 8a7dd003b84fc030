/*
 * Runs the adaptive grid for the video program. SetSmartValues turns the window's bars into the
 * mosaic size and the engine's pool, method and colour strengths. BuildSmartGrid hands SmartGrid
 * options guarded by Busy, with callbacks for those values and the size texts. CreateSmartMosaic
 * walks the levels from the largest cells (level N) down to level 1, halving the cell size each
 * time and matching, then pasting, each level on the growing mosaic. Every pasted tile is appended
 * to AnimationTiles::PlacedTiles, which RenderSmartMosaic2x later redraws at double size. The run
 * overwrites the shared CellWidth, CellHeight, XCells and YCells level by level.
 */
#include "video_engine/VideoSmartGrid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engines/Engine.h"
#include "engines/SmartGrid.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/AnimationTiles.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoSupport.h"

namespace VideoSmartGrid {

std::vector<TSmart> SmartLevelGrid;
int32_t SmartLeafCount = 0;

void ResetState() {
  SmartLevelGrid.clear();
  SmartLeafCount = 0;
}

namespace {

// Gives 1 for n ≤ 0 and caps the shift at 30 so the result stays within int32: Pow2(3) = 8,
// Pow2(40) = 2^30.
int32_t Pow2(int32_t n) { return n <= 0 ? 1 : int32_t(1) << std::min(n, 30); }

}  // namespace

void SetSmartValues() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  SourceWidth = WorkBitmap.Width();
  SourceHeight = WorkBitmap.Height();
  VideoEngine::MatchMethod = f->MethodCombo->ItemIndex();
  f->ResampleQuality = f->ResizeQCombo->ItemIndex();
  VideoEngine::TopX = 2 * f->DistBar->Position();
  // With the use-all-tiles method, the pool is the whole library rather than twice DistBar.
  if (VideoEngine::MatchMethod == VideoEngine::vmUseAllTiles) VideoEngine::TopX = LibraryIO::TileCount;
  Engine::SetColourPassStrengths(CellShape, f->BlendBar->Position(), f->ColBar->Position(),
                                 f->PreBlurBar->Position(), f->BlurBar->Position());
  // The scaled colour blur is floored at 1.
  ColBlurScaled = std::max(ColBlurScaled, 1);
  // NestBar 2 gives p = 4; AmountBar 36 gives q = 72 / 4 = 18, floored at 4; with CellWidth 20,
  // xpix = 18 × 4 × 20 / 2 = 720. ypix keeps the source's aspect and is 0 for a zero-width source.
  const float p = std::pow(2.0f, float(f->NestBar->Position()));
  const int32_t q = (f->AmountBar->Position() * 2) / int32_t(Round(p));
  xpix = int32_t(Round(double(std::max(q, 4)) * double(p) * CellWidth / 2.0));
  ypix = SourceWidth > 0 ? int32_t(Round(double(xpix) * SourceHeight / SourceWidth)) : 0;
  f->BackColour = WinColorToColor32(f->BackShape->BrushColor());
  // Uses 4 bytes per pixel: 720 × 540 gives 0.72 × 0.527 × 4 ≈ 1.52.
  MosaicSizeMB = float(xpix / 1000.0 * ypix / 1024.0 * 4.0);
}

void BuildSmartGrid() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  SmartGrid::TGridOptions options;
  // The build skips while Busy is set and neither pumps messages nor logs. It writes its leaf
  // count into SmartLeafCount, which the assembly's progress text measures against.
  options.Guard = &f->Busy;
  options.Pump = false;
  options.Log = false;
  options.AlwaysShow = true;
  options.LeafCount = &SmartLeafCount;
  options.SetValues = [] { SetSmartValues(); };
  options.ShowSize = [] { VideoFunctions::CalculateAndShowSize(); };
  options.CellFromGeometry = true;
  SmartGrid::BuildSmartGrid(options);
}

void GenerateSmartGrid() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  // The integer form of the same tile check that VideoPanels makes with std::pow.
  if (Pow2(f->NestBar->Position() + 1) > f->AmountBar->Position())
    ShowNotEnoughTiles();
  else
    BuildSmartGrid();
}

void ShowNotEnoughTiles() { SmartGrid::ShowNotEnoughTiles(Interactive(338), Interactive(339)); }

void ResetSmartControls() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  // Loading is raised around the move so that handlers which test it return at once; only the
  // single ParamChangeEvent afterwards reacts.
  f->Loading = true;
  f->ShapeBar->SetPosition(100);
  f->Loading = false;
  if (Functions::ParamChangeEvent) Functions::ParamChangeEvent(nullptr);
}

void MatchSmartLevel(int32_t level, const TBitmap32& picture) {
  SmartGrid::TLevelMatching matching;
  matching.TopX = VideoEngine::TopX;
  matching.MatchMethod = VideoEngine::MatchMethod;
  // The video optimisers walk twice the pool: the cells keep that many ranked rows.
  matching.KeepRows = std::max(1, std::min(2 * std::max(VideoEngine::TopX, 1), LibraryIO::TileCount));
  matching.Text = Interactive(336) + Format(" (level %d) ...", int(level));
  matching.OptimiseText = Interactive(342) + "...";
  matching.ClosesEditPanel = false;
  matching.LogWalk = false;
  // Slots 1 to 4 are filled by matching method; slot 0 keeps whatever TLevelMatching starts with.
  matching.Optimisers[1] = [](std::vector<int32_t>& tiles) { VideoEngine::RemoveNeighbourDuplicates(tiles); };
  matching.Optimisers[2] = [](std::vector<int32_t>& tiles) { VideoEngine::SpreadDuplicates(tiles); };
  matching.Optimisers[3] = [](std::vector<int32_t>& tiles) { VideoEngine::UseAllTiles(tiles); };
  matching.Optimisers[4] = [](std::vector<int32_t>& tiles) {
    VideoEngine::RandomPermutation(tiles);
    const int32_t count = LibraryIO::TileCount;
    // Folds each cell's entry, from index 1 up to XCells × YCells, into 1..count: with 50 tiles,
    // 120 becomes (119 % 50) + 1 = 20; with no tiles it becomes 0.
    for (int32_t n = 1; n <= XCells * YCells; ++n) tiles[size_t(n)] = count > 0 ? (tiles[size_t(n)] - 1) % count + 1 : 0;
  };
  SmartGrid::MatchSmartLevel(level, picture, matching);
}

void AssembleSmartLevel(int32_t level, TBitmap32& mosaic, const TBitmap32& blendSource) {
  SmartGrid::TLevelAssembly assembly;
  assembly.Text = Interactive(337) + Format(" (%s %d) ...", Interactive(353).c_str(), int(level));
  assembly.TileMask = false;
  assembly.GridLines = false;
  // The video program's colorize keeps the tile's saturation and makes the result opaque.
  assembly.KeepSaturation = true;
  assembly.OpaqueColorize = true;
  // Records the rect's top-left with the current level's cell size. Entry 0 is a blank, so count
  // is the number of tiles placed so far. Every third tile updates the remaining-time text and
  // pumps messages.
  assembly.Placed = [](int32_t, int32_t tile, const TRect& rect) {
    AnimationTiles::TPlaced placed;
    placed.Tile = tile;
    placed.X = rect.Left;
    placed.Y = rect.Top;
    placed.Width = CellWidth;
    placed.Height = CellHeight;
    AnimationTiles::PlacedTiles.push_back(placed);
    const int32_t count = int32_t(AnimationTiles::PlacedTiles.size()) - 1;
    if (count % 3 == 0) {
      if (VideoForm1)
        VideoForm1->StatusBar->SetPanelText(1, VideoSupport::RemainingTimeText(count, SmartLeafCount));
      ProcessMessages();
    }
  };
  SmartGrid::AssembleSmartLevel(level, mosaic, blendSource, assembly);
}

void CreateSmartMosaic() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  SetSmartValues();
  BuildSmartGrid();
  Engine::CorrectWorkingSource();

  // The progress panel is sized by the layout's cells; the ScopeExit hides it on every return, the
  // early ones included.
  if (Form6) Form6->ShowProgPanel(Interactive(170), Interactive(58),
                                  VideoLayout::LayoutInfo.XCells * VideoLayout::LayoutInfo.YCells, 0);
  ScopeExit hideProgress([] {
    if (Form6) Form6->Hide();
  });
  // Nothing is drawn when the size is zero or the library signatures cannot be prepared.
  if (xpix <= 0 || ypix <= 0 || !Engine::PrepareLibrarySignatures()) return;

  TBitmap32 mosaic, blendSource;
  // The mosaic starts as the working source stretched over white, and the blend source is made
  // from it. An allocation failure is logged and warned about, and the run ends.
  try {
    mosaic.SetSize(xpix, ypix);
    mosaic.Clear(clWhite32);
    WorkBitmap.StretchDrawTo(mosaic, mosaic.BoundsRect());
    f->Viewer32->Picture = TBitmap32();
    f->Viewer32->Update();
    ProcessMessages();
    SmartGrid::MakeSmartBlendSource(mosaic, blendSource);
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("CreateSmartMosaic: ") + e.what());
    MessageDlg(Interactive(354) + "\r" + Interactive(355), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }

  const int32_t n = f->NestBar->Position();
  const int32_t w0 = CellWidth;
  int32_t c0 = 0, r0 = 0;
  SmartGrid::BaseGrid(c0, r0, CellWidth, CellHeight);
  // One entry per level with index 0 unused; PlacedTiles starts with one blank entry so that real
  // tiles begin at index 1, where RenderSmartMosaic2x starts reading.
  SmartLevelGrid.assign(size_t(n) + 1, TSmart{});
  AnimationTiles::PlacedTiles.assign(1, AnimationTiles::TPlaced{});
  SmartGrid::SmartTileChoice.SetLevels(n);
  for (int32_t level = n; level >= 1; --level) {
    // With N = 3, w0 = 16 and c0 = 10: level 3 has 64-pixel cells in 10 columns, level 2 has 32 in
    // 20, and level 1 has 16 in 40. Cells are always square.
    CellWidth = int32_t(Round(double(Pow2(level - 1)) * w0));
    CellHeight = CellWidth;
    XCells = int32_t(Round(double(c0) * Pow2(n - level)));
    YCells = int32_t(Round(double(r0) * Pow2(n - level)));
    // Matching reads the mosaic as assembled so far, so each level sees the tiles of the larger
    // levels before it.
    MatchSmartLevel(level, mosaic);
    AssembleSmartLevel(level, mosaic, blendSource);
    // The braces fill Ycell then Xcell, in the struct's field order.
    SmartLevelGrid[size_t(level)] = TSmart{YCells, XCells};
  }

  f->Viewer32->Picture = std::move(mosaic);
  f->Viewer32->Update();
  f->MosaicReady = true;
  AnimationTiles::AnimMosaicWidth = xpix;
  AnimationTiles::AnimMosaicHeight = ypix;
  Functions::ShowResultViews(1);
  Functions::UpdateBlendPreviews();
}

void RenderSmartMosaic2x(TBitmap32& bitmap) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  // With SWVantrell on, tiles are cut by Engine::CutSelfTile instead of being loaded from the
  // library's files.
  const bool selfTiles = f->SWVantrell->IsOn();
  const TBitmap32& shown = f->Viewer32->Picture;
  const int32_t width = 2 * shown.Width(), height = 2 * shown.Height();
  bitmap = TBitmap32(width, height, clWhite32);
  SetRunProgressText(Interactive(358) + "...");
  ProcessMessages();

  // The shown mosaic's cell size comes back afterwards: the doubled one is for this drawing only.
  const int32_t keptWidth = CellWidth, keptHeight = CellHeight;
  ScopeExit restore([keptWidth, keptHeight] {
    CellWidth = keptWidth;
    CellHeight = keptHeight;
  });
  const int32_t quality = f->ResampleQuality;
  // A tile is loaded and resampled again only when its number or doubled width differs from the
  // previous record's, so runs of the same tile at one level reuse the picture.
  int32_t lastTile = -1, lastWidth = -1;
  bool havePicture = false;
  TBitmap32 picture;
  const auto& placed = AnimationTiles::PlacedTiles;
  for (size_t i = 1; i < placed.size(); ++i) {
    const AnimationTiles::TPlaced& p = placed[i];
    CellWidth = 2 * p.Width;
    CellHeight = 2 * p.Height;
    if (p.Tile != lastTile || CellWidth != lastWidth) {
      lastTile = p.Tile;
      lastWidth = CellWidth;
      if (selfTiles) {
        picture.SetSize(CellWidth, CellHeight);
        Engine::CutSelfTile(picture, p.Tile);
        havePicture = true;
      } else {
        // An index outside the library or a failed load leaves that cell white.
        havePicture = p.Tile >= 1 && size_t(p.Tile) < LibraryIO::TileFiles.size() &&
                      Support::LoadPictureChecked(LibraryIO::TileFiles[size_t(p.Tile)], picture);
      }
      if (havePicture) {
        Functions::CropToCellShape(picture);
        Support::ResampleBitmap32(picture, CellWidth, CellHeight, quality);
      }
    }
    if (havePicture)
      VideoEngine::PasteTile(bitmap, picture, Rect(2 * p.X, 2 * p.Y, 2 * p.X + CellWidth, 2 * p.Y + CellHeight));
    // Progress and the message pump run every 25 tiles.
    if (i % 25 == 0) {
      SetRunProgress(int32_t(i));
      ProcessMessages();
    }
  }

  const VideoLayout::TLayoutInfo& layout = VideoLayout::LayoutInfo;
  // The colour passes run once over the whole doubled picture after every tile is pasted, not tile
  // by tile.
  VideoEngine::ApplyColourPasses(bitmap, layout.Colorize, layout.Blend, quality, layout.Blur);
}

}  // namespace VideoSmartGrid

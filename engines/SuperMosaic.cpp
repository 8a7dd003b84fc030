#include "engines/SuperMosaic.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/SmartGrid.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace SuperMosaic {

int32_t SuperPartsH = 1, SuperPartsV = 1;

void ResetState() { SuperPartsH = SuperPartsV = 1; }

namespace {

using Support::AddLogLine;

constexpr int32_t kPrimes[] = {5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,
                               61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131,
                               137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199};
static_assert(sizeof(kPrimes) / sizeof(kPrimes[0]) == 44);

// A part (or its blend picture) that could not be written: the file and the system's reason.
class TPartNotWritten : public std::runtime_error {
 public:
  TPartNotWritten(const std::string& file, int error)
      : std::runtime_error(file + (error != 0 ? std::string(": ") + std::strerror(error) : std::string())) {}
};

// The part's picture: a white canvas with the margin on every side and, at (offset, offset), the
// part's window (sx, sy)-(sx + pw, sy + ph) of the whole mosaic's underlay, the working source
// stretched over wholeW x wholeH. Drawn window by window, the parts join as the whole would.
TBitmap32 PartCanvas(int32_t pw, int32_t ph, int32_t margin, int32_t offset, int32_t sx, int32_t sy, int32_t wholeW,
                     int32_t wholeH) {
  TBitmap32 canvas(pw + 2 * margin, ph + 2 * margin, clWhite32);
  Bitmap32Ops::ResampleWindow(WorkBitmap, 0, 0, WorkBitmap.Width(), WorkBitmap.Height(), wholeW, wholeH,
                              Rect(sx, sy, sx + pw, sy + ph), TResamplerKind::Draft, canvas, offset, offset);
  return canvas;
}

// The window of the whole mosaic's blend source that a part reads: the part and `reach` pixels
// around it (as far as a cell that touches the part reads), within the whole mosaic.
TRect BlendWindow(int32_t pw, int32_t ph, int32_t sx, int32_t sy, int32_t wholeW, int32_t wholeH, int32_t reach) {
  return Rect(std::max(0, sx - reach), std::max(0, sy - reach), std::min(wholeW, sx + pw + reach),
              std::min(wholeH, sy + ph + reach));
}

void SavePart(const TBitmap32& part, int32_t i, int32_t j) {
  TMainFormBase* f = Form1;
  // A part that Cancel interrupted is half made: it is not written.
  if (!bgo) {
    AddLogLine(Format("CreateRectangularMosaic: part %d,%d cancelled, not written", int(i), int(j)));
    return;
  }
  if (f->StressTestActive) {
    const std::string file = DeskPath + Format("/temp/test_%2.2d_super_%d%d.bmp", f->StressTestRun, int(i), int(j));
    ForceDirectories(ExtractFileDir(file));
    if (!Pictures::SavePicture(part, file, TPictureFormat::Bmp)) AddLogLine("CreateRectangularMosaic: cannot write " + file);
  }
  const std::string file = SuperPartFileName(i, j);
  if (!Pictures::SavePicture(part, file, TPictureFormat::Bmp)) throw TPartNotWritten(file, errno);
}


// The files an earlier super mosaic of this source left in the output folder: its parts and their
// blend pictures (<name>_Super_i_j.bmp, <name>_Blend_i_j.bmp).
std::vector<std::string> EarlierPartSet() {
  const std::string name = Support::FileNameWithoutExt(ExtractFileName(SourceFileName));
  auto isIndex = [](const std::string& text) {
    return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::string> files;
  for (const std::string& file : ListFiles(SavPath, {".bmp"})) {
    for (const std::string kind : {"_Super_", "_Blend_"}) {
      const std::string prefix = name + kind;
      if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string indices = file.substr(prefix.size(), file.size() - prefix.size() - 4);
      const size_t cut = indices.find('_');
      if (cut != std::string::npos && isIndex(indices.substr(0, cut)) && isIndex(indices.substr(cut + 1)))
        files.push_back(SavPath + "/" + file);
    }
  }
  return files;
}

// The parts in the folder always belong to one run: an earlier set is replaced whole, after asking.
// False when the user keeps it.
bool ReplaceEarlierPartSet() {
  const std::vector<std::string> files = EarlierPartSet();
  if (files.empty()) return true;
  if (!Form1->StressTestActive) {
    const std::string name = Support::FileNameWithoutExt(ExtractFileName(SourceFileName));
    const std::string text = Format("The folder %s already holds parts of a super mosaic of \"%s\" (%d files).",
                                    SavPath.c_str(), name.c_str(), int(files.size())) +
                             "   \r" + "Replace them with the parts of this mosaic?" + "   ";
    if (MessageDlg(text, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes) return false;
  }
  for (const std::string& file : files) {
    if (!DeleteFile(file))
      throw std::runtime_error("The earlier part " + file + " could not be removed: " + std::strerror(errno));
  }
  AddLogLine(Format("CreateRectangularMosaic: %d files of the earlier set removed", int(files.size())));
  return true;
}

}  // namespace

bool IsListedPrime(int32_t n) { return std::find(std::begin(kPrimes), std::end(kPrimes), n) != std::end(kPrimes); }

std::string SuperPartFileName(int32_t i, int32_t j) {
  const std::string name = Support::FileNameWithoutExt(ExtractFileName(SourceFileName));
  return SavPath + Format("/%s_Super_%d_%d.bmp", name.c_str(), int(i), int(j));
}

void ShowSuperParts() {
  if (Form1 == nullptr) return;
  Form1->SuperBtn->SetCaption(Interactive(123) + "\r" +
                              Format("%s: %dH x %dV", Interactive(124).c_str(), int(SuperPartsH), int(SuperPartsV)));
}

bool CheckSuperMosaic() {
  TMainFormBase* f = Form1;
  if (f == nullptr || CellShape == 0.0f || XCells == 0 || TileMultiplier == 0.0f) return false;
  CellWidth = int32_t(Round(double(f->CellsizeBar->Position()) * double(TileMultiplier)));
  CellHeight = int32_t(Round(double(CellWidth) / double(CellShape)));
  const int64_t across = int64_t(XCells) * CellWidth, down = int64_t(YCells) * CellHeight;
  const int64_t sizeMB =
      Round(double(across) / double(TileMultiplier) / 1000.0 * (double(down) / double(TileMultiplier) / 1024.0) * 4.0);
  int64_t n = sizeMB / std::max(f->SuperSizeBar->Position(), 1) + 1;
  if (n <= 200 && IsListedPrime(int32_t(n))) ++n;

  // The split whose parts come closest to the mosaic's own shape; the first of equals wins.
  int32_t h = 1, v = 1;
  float best = 1000.0f;
  const int32_t limit = int32_t(std::min<int64_t>(n, 1 << 20));
  for (int32_t a = 1; a <= limit; ++a) {
    if (n % a != 0) continue;
    const int32_t b = int32_t(n / a);
    const double across1 = double(XCells) / a, down1 = double(YCells) / b;
    if (down1 == 0.0 || across1 == 0.0) continue;
    const float d = float(std::min(std::abs(1.0 - across1 / down1), std::abs(1.0 - down1 / across1)));
    if (d < best) {
      h = a;
      v = b;
      best = d;
    }
  }
  const bool active = !(h <= 1 && v < 2) && n >= 2 && h > 0 && v > 0;
  f->FineH->SetValue(h);
  f->FineV->SetValue(v);
  SuperPartsH = h;
  SuperPartsV = v;
  f->MinDivLbl->SetCaption(IntToStr(n));
  f->SuperBtn->SetImageIndex(active ? 4 : 2);
  if (active) ShowSuperParts();
  f->SuperBtn->SetVisible(active);
  f->SuperInfo->SetVisible(active);
  return active;
}

void RenderSuperPartEngine(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy) {
  TMainFormBase* f = Form1;
  const int32_t wholeW = xpix, wholeH = ypix;
  xpix = pw;
  ypix = ph;
  // The part's own margin and offset (not those of the whole run).
  const int32_t longer = std::max(CellWidth, CellHeight);
  const bool shade = f->SWShade->IsOn();
  int32_t margin = f->CBRandom->Checked() ? int32_t(Round(std::pow(double(RandomIntensity), 0.75))) : 0;
  if (shade) margin += int32_t(Round(std::abs(ShadeDepth) + ShadeSize * 2.5 * double(TileMultiplier)));
  if (TileMultiplier > 1.0f) margin += int32_t(Round(longer * 2.0 * (double(TileMultiplier) - 1.0)));
  int32_t offset = shade ? margin - ShadeDepth : margin;
  if (TileMultiplier > 1.0f)
    offset -= int32_t(Round(longer * double(TileMultiplier) / 8.0));
  else if (TileMultiplier < 1.0f)
    offset += int32_t(Round(longer * double(TileMultiplier) / 2.0));

  Engine::MosaicCanvas = PartCanvas(pw, ph, margin, offset, sx, sy, wholeW, wholeH);
  ScopeExit release([] { Engine::MosaicCanvas = TBitmap32(); });
  if (f->XMLToolsEnabled && f->CBSaveSuperBlend->Checked()) {
    const std::string name = Support::FileNameWithoutExt(ExtractFileName(SourceFileName));
    const std::string file = SavPath + Format("/%s_Blend_%d_%d.bmp", name.c_str(), int(i), int(j));
    if (!Pictures::SavePicture(Engine::MosaicCanvas, file, TPictureFormat::Bmp)) throw TPartNotWritten(file, errno);
  }
  Engine::CanvasOffset = offset;
  // A cell drawn on the canvas lies at most the margin, the offset, its shade and a rotated cell's
  // reach away from the part.
  const int32_t reach = margin + std::abs(offset) + 4 * std::abs(ShadeSize) + 3 * longer + 2;
  const TRect window = BlendWindow(pw, ph, sx, sy, wholeW, wholeH, reach);
  const int32_t quality = f->ResampleQuality;
  Engine::RenderRecordedPlacements(sx, sy, [&](Engine::TBlendWindow& blend, uint8_t blur, int32_t& x, int32_t& y) {
    blend.Make(WorkBitmap, wholeW, wholeH, window, quality, blur);
    x = window.Left - sx;
    y = window.Top - sy;
  });
  // A part that Cancel interrupted is not written: nothing to finish.
  if (bgo) Engine::ApplyTexture(Engine::MosaicCanvas, -sx, -sy, ProcessMessages);
  SavePart(Engine::MosaicCanvas, i, j);
}

void RenderSuperPartSmart(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy) {
  TMainFormBase* f = Form1;
  const int32_t wholeW = xpix, wholeH = ypix;
  xpix = pw;
  ypix = ph;
  TBitmap32 canvas = PartCanvas(pw, ph, 0, 0, sx, sy, wholeW, wholeH);
  const int32_t levels = std::min(f->NestBar->Position(), int32_t(SmartPlacements.size()) - 1);
  const int32_t cellsize = f->CellsizeBar->Position();
  // The part's window of the blend source, read cell by cell: no second picture of the part's size.
  Engine::TBlendWindow blend;
  TRect window{};
  const bool effects = f->CBColorize->Checked() || f->CBBlend->Checked();
  if (effects) {
    // As far as the largest cell that touches the part reads.
    const int32_t largest = int32_t(Round(std::pow(2.0, std::max(levels, 1) - 1) * cellsize));
    const uint8_t blur = uint8_t(std::clamp(f->BlurBar->Position(), 0, 255));
    window = BlendWindow(pw, ph, sx, sy, wholeW, wholeH, largest + 2);
    // In draft the whole mosaic's underlay itself is blurred, not the source.
    if (f->ResampleQuality != 0)
      blend.Make(WorkBitmap, wholeW, wholeH, window, f->ResampleQuality, blur);
    else
      blend.MakeBlurredUnderlay(WorkBitmap, wholeW, wholeH, window, blur);
  }
  const TBitmap32 noBlendSource;
  for (int32_t level = levels; level >= 1; --level) {
    CellWidth = CellHeight = int32_t(Round(std::pow(2.0, level - 1) * cellsize));
    XCells = SmartPlacements[size_t(level)].Xcell;
    YCells = SmartPlacements[size_t(level)].Ycell;
    ProcessMessages();
    if (!bgo) break;  // the part is not written: its finer levels are not begun
    CellPositions.assign(size_t(std::max(XCells * YCells, 0)) + 1, TCellPosition{});
    Functions::BuildCellPositions();
    SetRunProgressText(Interactive(114) + Format("...  %d / %d  (%s %d)", int((i - 1) * SuperPartsV + j),
                                                 int(SuperPartsH * SuperPartsV), Interactive(90).c_str(), int(level)));
    SetRunProgressMax(XCells * YCells);
    SmartGrid::AssembleSmartLevel(level, canvas, noBlendSource, sx, sy, true, window.Left - sx, window.Top - sy,
                                  effects ? &blend : nullptr);
  }
  if (bgo) Engine::ApplyTexture(canvas, -sx, -sy, ProcessMessages);
  SavePart(canvas, i, j);
}

void RenderSuperPartGray(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy) {
  TMainFormBase* f = Form1;
  // The gray engine's plain grid: all its cells at their size.
  const int32_t wholeW = XCells * CellWidth, wholeH = YCells * CellHeight;
  xpix = pw;
  ypix = ph;
  TBitmap32 canvas = PartCanvas(pw, ph, 0, 0, sx, sy, wholeW, wholeH);
  // As the whole run's assembly: cells without a tile show the background colour, not the source.
  if (f->CBBackCol->Checked() && !f->CBStopAfterXML->Checked()) canvas.Clear(f->BackColour);
  // The part's window of the blend source, read cell by cell: no second picture of the part's size.
  Engine::TBlendWindow blend;
  TRect window{};
  const bool effects = (f->CBColorize->Checked() && ColorizePct > 0) || (f->CBBlend->Checked() && BlendPct > 0);
  if (effects) {
    window = BlendWindow(pw, ph, sx, sy, wholeW, wholeH, std::max(CellWidth, CellHeight) + 2);
    blend.Make(WorkBitmap, wholeW, wholeH, window, f->ResampleQuality,
               uint8_t(std::clamp(f->BlurBar->Position(), 0, 255)));
  }
  const int32_t cells = int32_t(Placements.size()) - 1;
  SetRunProgressMax(std::max(cells, 0));
  std::vector<int32_t> tiles(Placements.size(), 0);
  for (size_t n = 1; n < Placements.size(); ++n) tiles[n] = Placements[n].Tile;
  GrayEngine::PlaceGrayCells(canvas, TBitmap32(), tiles, true, sx, sy, true, window.Left - sx, window.Top - sy,
                             effects ? &blend : nullptr);
  SavePart(canvas, i, j);
}

void CreateRectangularMosaic() {
  TMainFormBase* f = Form1;
  if (f == nullptr || !f->RBRectangular->Checked()) return;
  f->SuperMosaicRun = true;
  int32_t wholeX = xpix, wholeY = ypix;
  const int32_t H = std::max(SuperPartsH, 1), V = std::max(SuperPartsV, 1);
  const int32_t userCellsize = f->CellsizeBar->Position();
  // A part's canvas is the one large picture of the run: the tile decoders (in the whole pass too)
  // may hold an eighth of it more.
  const double partBytes = (double(xpix) / H + 2.0 * CellWidth) * (double(ypix) / V + 2.0 * CellHeight) * 4.0;
  Engine::TileDecodeBudget = size_t(std::max(partBytes / 8.0, 1.0));
  // Whatever happens, the program leaves the super mosaic's state behind it.
  ScopeExit finish([&] {
    Engine::TileDecodeBudget = 0;
    f->CellsizeBar->SetMin(24);
    Candidates.Clear();
    SmartGrid::SmartTileChoice.Clear();
    CellEditReady = false;  // the candidate table the editor would read is gone
    bgo = true;
    f->SuperMosaicRun = false;
  });

  if (f->SWVantrell->IsOn()) {
    if (!f->StressTestActive)
      MessageDlg(Interactive(125) + "   " + "\r" + Interactive(126) + "   ", TMsgDlgType::mtInformation,
                 {TMsgDlgBtn::mbOK});
    f->SWVantrell->SetOn(false);
    if (LibraryIO::LibraryInit()) LibraryIO::LoadLibraryData();
  }
  if (!ReplaceEarlierPartSet()) {
    AddLogLine("CreateRectangularMosaic: the earlier parts are kept; nothing is made");
    RunCancelled = true;
    return;
  }
  bgo = true;
  const uint64_t started = GetTickCount();

  // The whole mosaic at a small cell size: placements only (and the low-resolution copy).
  const bool smart = f->SWSmart->IsOn();
  const int32_t method = f->MethodCombo->ItemIndex();
  f->CellsizeBar->SetMin(12);
  const int32_t c = smart ? 12 : 18;
  const double wholeMB = double(XCells) * 3.0 / 1000.0 * YCells / 1024.0 / double(CellShape);
  int32_t t = wholeMB > 0 ? int32_t(Round(std::sqrt(200.0 / wholeMB))) : c;
  t = std::min(t, c);
  f->CellsizeBar->SetPosition(t);
  Engine::SetMosaicGeometry();
  ProcessMessages();
  // A grid too large for the whole pass has no parts either (the adaptive grid checks its own).
  if (!smart && Engine::RefuseOversizedGrid("SuperMosaic")) {
    f->CellsizeBar->SetPosition(userCellsize);
    return;
  }
  if (smart) {
    SmartGrid::SetSmartValues();
    SmartGrid::CreateSmartMosaic();
    f->CellsizeBar->SetPosition(userCellsize);
    SmartGrid::SetSmartValues();
  } else if (method == mmBlackAndWhite) {
    GrayEngine::CreateGrayScaleMosaic();
    f->CellsizeBar->SetPosition(userCellsize);
    Engine::SetMosaicGeometry();
  } else {
    Engine::CreateMosaic();
    f->CellsizeBar->SetPosition(userCellsize);
    Engine::SetMosaicGeometry();
    Functions::BuildCellPositions();
  }
  f->CellsizeBar->SetMin(24);
  if (!bgo) {
    // Cancelled in the whole pass: no part and no half-made low-resolution copy.
    AddLogLine("CreateRectangularMosaic: cancelled in the whole pass");
    Engine::SetMosaicGeometry();
    Engine::AbandonRun();
    return;
  }
  // The grayscale engine's plain grid holds all its cells at their size, also where the random
  // density gives more cells than the picture size counts (its whole pass sets the multiplier too).
  if (!smart && method == mmBlackAndWhite) {
    wholeX = XCells * CellWidth;
    wholeY = YCells * CellHeight;
  }
  const int32_t pw0 = int32_t(Round(double(wholeX) / H)), ph0 = int32_t(Round(double(wholeY) / V));

  if (f->CBLowRes->Checked()) Functions::UpdateZoomLabel();
  f->RenderLbl->SetCaption(Format("%2.1f sec", double(GetTickCount() - started) / 1000.0));
  f->PageControl1->SetActivePage(f->TabResult);
  f->FineH->SetValue(H);
  f->FineV->SetValue(V);
  SuperPartsH = H;
  SuperPartsV = V;

  int32_t saved = 0;
  std::string failure;  // for the log
  std::string told;     // for the user: why the parts stopped
  for (int32_t i = 1; i <= H && failure.empty(); ++i) {
    for (int32_t j = 1; j <= V && failure.empty(); ++j) {
      try {
        Engine::SetMosaicGeometry();
        if (smart) SmartGrid::SetSmartValues();  // the adaptive grid's own size and cell
        if (!bgo) continue;
        // The part in mosaic pixels; it reaches two cells into the next part. Its origin is its
        // own left and top edge, so the parts join exactly where they overlap. The renderers take
        // their window of the whole working source (WorkBitmap) themselves.
        const int32_t left = (i - 1) * pw0, top = (j - 1) * ph0;
        const int32_t right = std::min(wholeX, i * pw0 + 2 * CellWidth);
        const int32_t bottom = std::min(wholeY, j * ph0 + 2 * CellHeight);
        if (right <= left || bottom <= top) throw std::runtime_error("the part lies outside the mosaic");
        const int32_t pw = right - left, ph = bottom - top;

        SetRunProgressText(Interactive(114) + Format("...  %d / %d", int((i - 1) * V + j), int(H * V)));
        ProcessMessages();
        if (smart)
          RenderSuperPartSmart(i, j, pw, ph, left, top);
        else if (method == mmBlackAndWhite)
          RenderSuperPartGray(i, j, pw, ph, left, top);
        else
          RenderSuperPartEngine(i, j, pw, ph, left, top);
        if (bgo) ++saved;  // a cancelled part is not written
      } catch (const TPartNotWritten& e) {
        failure = Format("%d / %d: ", int((i - 1) * V + j), int(H * V)) + e.what();
        told = Format("Part %d / %d could not be written: ", int((i - 1) * V + j), int(H * V)) + e.what();
        AddLogLine("CreateRectangularMosaic: part " + failure);
      } catch (const std::exception& e) {
        // Anything else is the part being too large for the memory left.
        failure = Format("%d / %d: ", int((i - 1) * V + j), int(H * V)) + e.what();
        told = Interactive(134);
        AddLogLine("CreateRectangularMosaic: part " + failure);
      }
    }
  }

  // The parts are done: the closing message stands alone, not over a progress window still at work.
  if (Form6) Form6->Hide();
  if (!failure.empty()) {
    // The parts after the failed one were not made: the user learns which and where the others are.
    Engine::RunFailure = told;
    if (!f->StressTestActive)
      MessageDlg(told + "   " + "\r" + Format("%d / %d", saved, int(H * V)) + " -> " + SavPath + "   ",
                 TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  } else if (!f->StressTestActive && bgo) {
    MessageDlg(Interactive(136) + ":" + "\r" + SavPath + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  }
  Engine::SetMosaicGeometry();
  if (smart) SmartGrid::SetSmartValues();
}

}  // namespace SuperMosaic

// The two layout files of a finished rectangular mosaic: MosaicDetails.xml (INI text with the main
// settings and the tile of every cell, which the program reads back) and MosaicDetails_Ex.xml (an XML
// description of every cell for other programs).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Engine {

namespace {

// A file name inside an element: the characters that would end the element are escaped.
std::string XmlText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += ch;
    }
  }
  return out;
}

void SaveLines(const TStringList& lines, const std::string& file) {
  if (!lines.SaveToFile(file)) throw std::runtime_error("The layout file could not be written: " + file);
}

void RefuseLayoutFile(const std::string& file, const std::string& reason) {
  Support::AddLogLine("ReadMosaicDetails: " + file + ": " + reason);
  if (Form1 != nullptr && Form1->StressTestActive) return;
  MessageDlg("The layout file cannot be used:   \r" + file + "   \r" + reason + "   ", TMsgDlgType::mtWarning,
             {TMsgDlgBtn::mbOK});
}

// A value of a damaged file, short enough for a message.
std::string Quoted(const std::string& s) { return "\"" + (s.size() > 24 ? s.substr(0, 24) + "..." : s) + "\""; }

// A whole number that the key must hold: without it the layout is damaged.
bool ReadWhole(const TIniFile& ini, const std::string& section, const std::string& key, int64_t& value) {
  return ini.ValueExists(section, key) && TryStrToInt(ini.ReadString(section, key, ""), value);
}

// The grid that the controls will give once the amount bar and the shape bar hold these values, over
// the current source picture.
void GridOfControls(const TMainFormBase& f, int32_t amount, int32_t shapeBar, int32_t& xCells, int32_t& yCells) {
  TGridControls controls = GridControlsOf(f, WorkBitmap.Width(), WorkBitmap.Height());
  controls.Amount = amount;
  controls.Shape = shapeBar;
  const TGridGeometry grid = GridGeometry(controls);
  xCells = grid.XCells;
  yCells = grid.YCells;
}

// The amount bar's position whose grid comes closest to xCells columns. The file holds the cells
// across, and with random placement those are the bar's cells times the density factor (66 cells
// at density 40 came from the bar at 30), so the bar cannot simply take the file's count.
int32_t AmountForColumns(const TMainFormBase& f, int32_t xCells, int32_t shapeBar) {
  int32_t best = f.AmountBar->Min();
  int64_t bestGap = -1;
  for (int32_t amount = f.AmountBar->Min(); amount <= f.AmountBar->Max(); ++amount) {
    int32_t x = 0, y = 0;
    GridOfControls(f, amount, shapeBar, x, y);
    const int64_t gap = std::abs(int64_t(x) - xCells);
    if (bestGap < 0 || gap < bestGap) {
      best = amount;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace

void WriteMosaicDetails(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells) {
  const int32_t count = std::max(XCells * YCells, 0);
  const std::vector<int32_t> byCell = Support::TilesInCellOrder(tiles, cells, count);
  TStringList lines;
  lines.Add("[Size]");
  lines.Add(Format("Xcells=%d", XCells));
  lines.Add(Format("Ycells=%d", YCells));
  lines.Add(Format("Shape=%.2f", double(CellShape)));
  lines.Add(Format("Width=%d", CellWidth));
  lines.Add(Format("Engine=%d", MatchMethod));
  lines.Add(Format("Variety=%d", Variety));
  lines.Add(Format("Blend=%d", BlendPct));
  lines.Add(Format("Colorize=%d", ColorizePct));
  lines.Add(Format("ColBlur=%d", ColBlurRadius));
  lines.Add(Format("BlendBlur=%d", BlendBlurRadius));
  lines.Add("[Mosaic]");
  for (int32_t k = 1; k <= count; ++k) lines.Add(Format("%d=%d", k, byCell[size_t(k)]));
  SaveLines(lines, SavPath + "/MosaicDetails.xml");
}

void WriteMosaicDetailsXml(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells) {
  const int32_t count = std::max(XCells * YCells, 0);
  const std::vector<int32_t> byCell = Support::TilesInCellOrder(tiles, cells, count);
  const int32_t shift = Form1 ? Form1->ShiftBar->Position() : 0;
  TStringList lines;
  lines.Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines.Add("<data>");
  lines.Add("\t<settings>");
  lines.Add("\t\t" + Format("<source>%s</source>", XmlText(SourceFileName).c_str()));
  lines.Add("\t\t" + Format("<width>%d</width>", CellWidth));
  lines.Add("\t\t" + Format("<height>%d</height>", CellHeight));
  lines.Add("\t\t" + Format("<shape>%d</shape>", int(Round(double(CellShape) * 100.0))));
  lines.Add("\t\t" + Format("<shift>%4.3f</shift>", shift / 200.0));
  lines.Add("\t</settings>");
  lines.Add("\t<mosaicdata>");
  int32_t k = 0;
  for (int32_t c = 1; c <= XCells; ++c) {
    lines.Add("\t\t<column number=\"" + IntToStr(c) + "\">");
    for (int32_t r = 1; r <= YCells; ++r) {
      ++k;
      const int32_t t = byCell[size_t(k)];
      const std::string file =
          t >= 0 && size_t(t) < LibraryIO::TileFiles.size() ? LibraryIO::TileFiles[size_t(t)] : std::string();
      const TColor32 colour = CellColourBitmap.PixelS(c - 1, r - 1);
      lines.Add("\t\t\t<row number=\"" + IntToStr(r) + "\">");
      lines.Add("\t\t\t\t<file>" + XmlText(file) + "</file>");
      lines.Add("\t\t\t\t<R>" + IntToStr(RedComponent(colour)) + "</R>");
      lines.Add("\t\t\t\t<G>" + IntToStr(GreenComponent(colour)) + "</G>");
      lines.Add("\t\t\t\t<B>" + IntToStr(BlueComponent(colour)) + "</B>");
      lines.Add("\t\t\t</row>");
    }
    lines.Add("\t\t</column>");
  }
  lines.Add("\t</mosaicdata>");
  lines.Add("</data>");
  SaveLines(lines, SavPath + "/MosaicDetails_Ex.xml");
}

bool ReadMosaicDetails() {
  TMainFormBase* f = Form1;
  if (f == nullptr) return false;
  const std::string file = SavPath + "/MosaicDetails.xml";
  if (!FileExists(file)) {
    RefuseLayoutFile(file, "The file does not exist.");
    return false;
  }
  // Its tile numbers name pictures of a library; tiles cut from the source are numbered otherwise.
  if (f->SWVantrell->IsOn() || f->SelfTilesActive) {
    RefuseLayoutFile(file, "A layout cannot be used with tiles cut from the source picture.");
    return false;
  }

  // Everything is checked before anything changes: a refused file leaves the controls and the
  // previous layout as they were.
  const TIniFile ini(file);
  int64_t xRead = 0, yRead = 0;
  if (!ReadWhole(ini, "Size", "Xcells", xRead) || !ReadWhole(ini, "Size", "Ycells", yRead) || xRead < 1 ||
      yRead < 1 || GridTooLarge(xRead, yRead)) {
    RefuseLayoutFile(file, "The grid of the layout is missing or not valid.");
    return false;
  }
  const int32_t xCells = int32_t(xRead), yCells = int32_t(yRead);
  const int32_t cells = xCells * yCells;
  const int32_t shapeBar = std::clamp(int32_t(Round(ini.ReadFloat("Size", "Shape", CellShape) * 100.0)),
                                      f->ShapeBar->Min(), f->ShapeBar->Max());
  const int32_t amount = AmountForColumns(*f, xCells, shapeBar);
  {
    int32_t xGrid = 0, yGrid = 0;
    GridOfControls(*f, amount, shapeBar, xGrid, yGrid);
    // Before a source is loaded only the columns can be compared.
    if (WorkBitmap.Empty()) yGrid = yCells;
    if (xGrid != xCells || yGrid != yCells) {
      RefuseLayoutFile(file, Format("The layout was made for a grid of %d x %d cells; the source picture and "
                                    "the settings give %d x %d cells.",
                                    int(xCells), int(yCells), int(xGrid), int(yGrid)));
      return false;
    }
  }

  const int32_t tileCount = LibraryIO::TileCount;
  // Tile 0 is an empty cell: our runs write it for a transparent cell and the grayscale engine for
  // a cell it gives no tile.
  const int32_t lowestTile = 0;
  std::vector<int32_t> layout(size_t(cells) + 1, 0);
  std::vector<uint8_t> given(size_t(cells) + 1, 0);
  int32_t count = 0;
  for (const auto& [key, value] : ini.ReadSectionValues("Mosaic")) {
    int64_t cell = 0, tile = 0;
    if (!TryStrToInt(key, cell) || cell < 0 || cell > cells) {
      RefuseLayoutFile(file, Format("The layout names cell %s; its grid of %d x %d has %d cells.", Quoted(key).c_str(),
                                    int(xCells), int(yCells), int(cells)));
      return false;
    }
    if (cell == 0) continue;  // no cell 0: the entry is left unused
    if (given[size_t(cell)]) {
      RefuseLayoutFile(file, Format("Cell %d appears twice in the layout.", int(cell)));
      return false;
    }
    if (!TryStrToInt(value, tile) || tile < lowestTile || tile > tileCount) {
      RefuseLayoutFile(file, Format("Cell %d names tile %s; the current library holds %d tiles.", int(cell),
                                    Quoted(value).c_str(), int(tileCount)));
      return false;
    }
    layout[size_t(cell)] = int32_t(tile);
    given[size_t(cell)] = 1;
    ++count;
  }
  if (count != cells) {
    RefuseLayoutFile(file, Format("The layout gives %d of the %d cells of its grid.", int(count), int(cells)));
    return false;
  }

  {
    f->Loading = true;
    ScopeExit loaded([f] { f->Loading = false; });
    XCells = xCells;
    YCells = yCells;
    f->ShapeBar->SetPosition(shapeBar);
    f->CellsizeBar->SetPosition(ini.ReadInteger("Size", "Width", CellWidth));
    const int32_t method = ini.ReadInteger("Size", "Engine", MatchMethod);
    if (method >= 0 && method < f->MethodCombo->Count()) f->MethodCombo->SetItemIndex(method);
    f->DistBar->SetPosition(ini.ReadInteger("Size", "Variety", Variety));
    f->BlendBar->SetPosition(ini.ReadInteger("Size", "Blend", BlendPct));
    f->ColBar->SetPosition(ini.ReadInteger("Size", "Colorize", ColorizePct));
    f->PreBlurBar->SetPosition(ini.ReadInteger("Size", "ColBlur", ColBlurRadius));
    f->BlurBar->SetPosition(ini.ReadInteger("Size", "BlendBlur", BlendBlurRadius));
    XMLLayout = std::move(layout);
  }
  f->AmountBar->SetPosition(amount);
  f->UseXMLBox->SetEnabled(true);
  Support::AddLogLine(Format("Layout read: %d x %d cells from ", int(xCells), int(yCells)) + file);
  return true;
}

}  // namespace Engine

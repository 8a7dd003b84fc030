// The two layout files of a finished rectangular mosaic: MosaicDetails.xml (INI text with the main
// settings and the tile of every cell, which the program reads back) and MosaicDetails_Ex.xml (an XML
// description of every cell for other programs).
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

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
  if (!lines.SaveToFile(file)) throw std::runtime_error("cannot write " + file);
}

}  // namespace

std::vector<int32_t> TilesInCellOrder(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                                      int32_t count) {
  std::vector<int32_t> t(size_t(count) + 1, 0), c(size_t(count) + 1, 0);
  const int32_t given = std::min<int32_t>(count, int32_t(std::min(tiles.size(), cells.size())) - 1);
  for (int32_t k = 1; k <= given; ++k) {
    t[size_t(k)] = tiles[size_t(k)];
    c[size_t(k)] = cells[size_t(k)];
  }
  Support::ShellSortPaired(c, t, count);
  return t;
}

void WriteMosaicDetails(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells) {
  const int32_t count = std::max(XCells * YCells, 0);
  const std::vector<int32_t> byCell = TilesInCellOrder(tiles, cells, count);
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
  const std::vector<int32_t> byCell = TilesInCellOrder(tiles, cells, count);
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

}  // namespace Engine

/*
 * Writes the reports of a mosaic run: a CSV of tile use counts, a CSV of the file at each grid
 * position, and for the tile details a CSV of the used tiles, a landscape sheet of tile thumbnails
 * with use bars, and a layout page that numbers every placed cell. Every save goes through
 * SaveReport or SavePage; a failed write is logged and its path collected in UnwrittenReports.
 * WarnUnwrittenReports then shows all of them in one message, or ForgetUnwrittenReports drops
 * them; both clear the list for the next run. TileHSL holds the mean colour of each tile, which
 * ComputeTileHSL fills from the library's block colours for the layout page's cell shading.
 * IsFileInUse keeps a report that another program has locked from being overwritten.
 */
#include "engines/Reports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/ColorMath.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace Reports {

// Indexed by tile number, with entry 0 unused; each entry is {0, hue, saturation, lightness}, so
// readers take elements 1 to 3.
std::vector<std::array<float, 4>> TileHSL;

namespace {

// The report files of this run that could not be written, for one warning at its end.
std::vector<std::string> UnwrittenReports;

// Each failure is logged every time, but a path enters the list only once.
void NoteUnwritten(const std::string& path) {
  Support::AddLogLine("Reports: cannot write " + path);
  // A run may write the same report twice (stone data and the CSV copy both want the frequencies).
  if (std::find(UnwrittenReports.begin(), UnwrittenReports.end(), path) == UnwrittenReports.end())
    UnwrittenReports.push_back(path);
}

}  // namespace

void ResetState() {
  TileHSL.clear();
  UnwrittenReports.clear();
}

namespace {

// Use counts of the library tiles over the placements of the grid, and the largest count.
struct TUseCounts {
  // Entry 0 is never counted, because tile numbers below 1 are skipped.
  std::vector<int32_t> count;  // 1..TileCount
  int32_t largest = 0;
};

// Only the first min(XCells * YCells, tiles.size() - 1) entries count, and numbers outside
// 1..TileCount are skipped. For example, tiles {x, 3, 3, 5} on a 3-cell grid give count[3] = 2,
// count[5] = 1 and largest = 2. An empty list gives -1 placements and counts nothing.
TUseCounts CountUses(const std::vector<int32_t>& tiles) {
  TUseCounts u;
  const int32_t tileCount = std::max(LibraryIO::TileCount, 0);
  u.count.assign(size_t(tileCount) + 1, 0);
  const int64_t placements = std::min<int64_t>(int64_t(XCells) * YCells, int64_t(tiles.size()) - 1);
  for (int64_t k = 1; k <= placements; ++k) {
    const int32_t t = tiles[size_t(k)];
    if (t < 1 || t > tileCount) continue;
    u.largest = std::max(u.largest, ++u.count[size_t(t)]);
  }
  return u;
}

// Tile 0 and any number past the file list give an empty name, so an empty cell writes an empty
// field.
std::string TileFileName(int32_t t) {
  if (t < 1 || size_t(t) >= LibraryIO::TileFiles.size()) return std::string();
  return ExtractFileName(LibraryIO::TileFiles[size_t(t)]);
}

// The frequency table; only the used tiles when usedOnly is set.
TStringList FrequencyLines(const TUseCounts& u, bool usedOnly) {
  TStringList lines;
  lines.Add("Tile ID,Used,File name");
  int32_t listed = 0;
  // With usedOnly unset every library tile gets a line, so listed then equals the library size
  // rather than the number of used tiles.
  for (int32_t t = 1; t < int32_t(u.count.size()); ++t) {
    if (usedOnly && u.count[size_t(t)] < 1) continue;
    lines.Add(Format("%d,%d x,%s", t, u.count[size_t(t)], TileFileName(t).c_str()));
    ++listed;
  }
  const int64_t cells = int64_t(XCells) * YCells;
  lines.Add("Summary:");
  lines.Add(Format("Mosaic size (HxV): %d x %d", XCells, YCells));
  // This figure is the number of grid cells, not the number of distinct tiles.
  lines.Add(Format("Number of tiles: %lld", static_cast<long long>(cells)));
  lines.Add(Format("Number of unique tiles: %d", listed));
  // The share is the most-used tile's count over the cells, in percent: 30 uses on 1000 cells give
  // 3. A grid without cells gives 0.
  const int64_t share = cells > 0 ? Round(u.largest * 100.0 / double(cells)) : 0;
  lines.Add(Format("Maximum number of a tile: %d (%lld", u.largest, static_cast<long long>(share)) + "%)");
  return lines;
}

void SaveReport(const TStringList& lines, const std::string& path) {
  // A locked file is skipped without being noted, so it produces no warning.
  if (IsFileInUse(path)) return;  // open in another program: left as it is
  if (!lines.SaveToFile(path)) NoteUnwritten(path);
}

// ---- Drawing on a report page ----

// Font sizes are points at 96 dots per inch, as the page was designed.
int32_t PointsToPixels(int32_t points) { return int32_t(Round(points * 96.0 / 72.0)); }

// The pixel size is kept at 1 or more; 14 points give 18.67, rounded to 19 px.
void SetFontSize(QPainter& p, int32_t points) {
  QFont font = p.font();
  font.setPixelSize(std::max(PointsToPixels(points), 1));
  p.setFont(font);
}

// Text with its top-left corner at (x, y); fonts need a GUI application, without one no text.
void TextOut(QPainter& p, int32_t x, int32_t y, const std::string& text) {
  if (qGuiApp == nullptr) return;
  // drawText places text on its baseline, so the ascent is added to make y the top edge.
  p.drawText(x, y + QFontMetrics(p.font()).ascent(), QString::fromStdString(text));
}

int32_t TextWidth(QPainter& p, const std::string& text) {
  if (qGuiApp == nullptr) return 0;
  return QFontMetrics(p.font()).horizontalAdvance(QString::fromStdString(text));
}

// The rectangle of the old canvas: right and bottom exclusive, the pen drawn inside.
void Rectangle(QPainter& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The pen straddles the path, so the rectangle is inset by half the pen width. With pen 2 from
  // (0,0) to (10,10), the path runs from (1,1) with size 8 x 8, and the stroke covers 0 to 10.
  const int32_t w = p.pen().width();
  const int32_t inset = w / 2;
  p.drawRect(QRect(x1 + inset, y1 + inset, std::max(x2 - x1 - w, 0), std::max(y2 - y1 - w, 0)));
}

QPen Pen(const QColor& c, int32_t width) {
  QPen pen(c);
  pen.setWidth(width);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// Red sits in the lowest byte and blue in the third; the top byte is ignored.
QColor FromWinColor(uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)); }

void SavePage(const TBitmap32& page, const std::string& file) {
  if (!Pictures::SavePicture(page, file, TPictureFormat::Jpeg)) NoteUnwritten(file);
}

// The picture of tile t for the sheet. A self-tile has no file behind it: it is cut from the source
// as the assembly cuts it. A library picture that cannot be read leaves its place on the sheet empty
// (logged) rather than costing the whole run its result.
bool TilePicture(int32_t t, TBitmap32& picture, TSelfTilePicture selfTile) {
  // A number outside the file list gives an empty file name. A self-tile is tried only when
  // self-tiles are active and a callback is given; otherwise the empty name goes to the loader,
  // which then fails and is logged.
  const std::string file = size_t(t) < LibraryIO::TileFiles.size() ? LibraryIO::TileFiles[size_t(t)] : "";
  if (file.empty() && Form1 != nullptr && Form1->SelfTilesActive && selfTile != nullptr) return selfTile(t, picture);
  if (Support::LoadPictureAnySize(file, picture)) return true;
  Support::AddLogLine(Format("Reports: the picture of tile %d (\"%s\") cannot be read; the sheet shows none", t,
                             file.c_str()));
  return false;
}

}  // namespace

std::vector<std::string> TileSheetLabel(int32_t t, const std::string& name) {
  // Names shorter than 19 characters fit on one line. Longer ones put their first 19 characters
  // after the number and the rest on a second line. substr uses the byte length of the head, so
  // the cut falls on a character boundary: a 25-character name gives 19 characters, then 6.
  if (Utf8Length(name) < 19) return {Format("%d. %s", t, name.c_str())};
  const std::string head = Utf8Left(name, 19);
  return {Format("%d. %s", t, head.c_str()), name.substr(head.size())};
}

namespace {

void DrawTileSheet(const TUseCounts& u, TSelfTilePicture selfTile) {
  // An A4 landscape page at PrintDPI: at 300 dpi it is 3508 x 2480 pixels.
  const int32_t width = int32_t(Round(PrintDPI * 29.7 / 2.54));
  const int32_t height = int32_t(Round(PrintDPI * 21.0 / 2.54));
  TBitmap32 page(std::max(width, 1), std::max(height, 1), clWhite32);
  {
    // All drawing happens inside this block, so the painter is destroyed before the page is saved.
    QImage image = page.AsQImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The canvas's brush is a white diagonal cross hatch over the white page; text gets an opaque
    // white background as on the old canvas.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setBrush(QBrush(Qt::white, Qt::DiagCrossPattern));
    p.setPen(Pen(Qt::black, 2));
    SetFontSize(p, 28);
    std::string library = LibraryName;
    // Drops the last four characters of the library name; a name of four characters or fewer
    // becomes empty.
    library = library.size() > 4 ? library.substr(0, library.size() - 4) : std::string();
    TextOut(p, 100, 60, Format("Library: %s  (%d tiles)", library.c_str(), LibraryIO::TileCount));
    SetFontSize(p, 14);

    int32_t t = 0;
    // The sheet holds at most 6 x 12 = 72 tiles. After the last tile, the break ends only the
    // column loop, and each later row breaks at once.
    for (int32_t r = 1; r <= 6; ++r) {
      for (int32_t c = 1; c <= 12; ++c) {
        if (t >= LibraryIO::TileCount) break;
        ++t;
        // Column pitch 284, row pitch 380, 224-pixel thumbnails, with the label 232 pixels below
        // the thumbnail's top. For example, row 2, column 3 gives x = 652, y = 568 and textY =
        // 800.
        const int32_t x = (c - 1) * 284 + 84;
        const int32_t y = (r - 1) * 380 + 188;
        const int32_t textY = (r - 1) * 380 + 420;
        TBitmap32 thumb;
        if (TilePicture(t, thumb, selfTile)) {
          Support::ResampleBitmap32(thumb, 224, 224, 2);
          p.drawImage(x, y, thumb.AsQImage());
        }

        const std::vector<std::string> label = TileSheetLabel(t, TileFileName(t));
        TextOut(p, x, textY, label[0]);
        if (label.size() > 1) TextOut(p, x + 32, textY + 24, label[1]);
        const int32_t uses = size_t(t) < u.count.size() ? u.count[size_t(t)] : 0;
        // An unused tile is crossed out in red over its thumbnail area. A used one gets a bar of
        // uses / largest * 200 pixels: 5 of 20 gives 50. largest is at least 1 whenever uses is,
        // so the division is defined.
        if (uses < 1) {
          p.setPen(Pen(Qt::red, 6));
          p.drawLine(x + 10, y + 10, x + 214, y + 214);
          p.drawLine(x + 214, y + 10, x + 10, y + 214);
          p.setPen(Pen(Qt::black, 2));
        } else {
          // The grey hatch brush is never reset, so every later bar on the sheet uses it.
          p.setBrush(QBrush(QColor(192, 192, 192), Qt::DiagCrossPattern));
          const int32_t right = int32_t(Round(x + double(uses) / u.largest * 200.0));
          Rectangle(p, x, y + 300, right, y + 325);
          TextOut(p, right + 10, y + 300, Format("%d", uses));
        }
      }
    }
  }
  SavePage(page, SavPath + "/TileDetails.jpg");
}

// TileHSL is recomputed on each call, so the shading follows the library currently in memory. The
// page gives each cell 24 pixels, with five cells of margin.
void DrawLayoutPage(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells) {
  ComputeTileHSL();
  const int32_t total = XCells * YCells;
  TBitmap32 page(std::max((XCells + 5) * 24, 1), std::max((YCells + 5) * 24, 1), clWhite32);
  {
    QImage image = page.AsQImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setBackgroundMode(Qt::TransparentMode);
    SetFontSize(p, int32_t(Round(24 / 3.0)));

    p.setPen(QColor(0, 0, 255));
    // Column numbers run along the bottom edge and row numbers along the right edge.
    for (int32_t i = 1; i <= XCells; ++i)
      TextOut(p, int32_t(Round(6 + (i + 2) * 24.0)), int32_t(Round((YCells + 3) * 24.0 + 6)), IntToStr(i));
    for (int32_t j = 1; j <= YCells; ++j)
      TextOut(p, int32_t(Round((XCells + 3) * 24.0 + 6)), int32_t(Round(6 + (j + 2) * 24.0)), IntToStr(j));

    // Bounded by the grid and by both lists, so a short list ends the loop early.
    const int64_t placements = std::min<int64_t>(total, int64_t(std::min(tiles.size(), cells.size())) - 1);
    // Progress is reported about 50 times, and only for grids over 200 cells; 1000 cells report
    // every 20th placement.
    const int32_t step = total / 50;
    for (int64_t n = 1; n <= placements; ++n) {
      const int32_t t = tiles[size_t(n)];
      const int32_t cell = cells[size_t(n)];
      if (t != 0 && cell >= 1 && size_t(cell) < CellPositions.size()) {
        // A cell's pixel position is scaled to 24 pixels per cell and shifted by the 72-pixel
        // margin plus 6.
        const double x = Round(6 + double(CellPositions[size_t(cell)].X) / xpix * XCells * 24) + 72;
        const double y = Round(6 + double(CellPositions[size_t(cell)].Y) / ypix * YCells * 24) + 72;
        std::array<float, 4> hsl{};
        if (t >= 1 && size_t(t) < TileHSL.size()) hsl = TileHSL[size_t(t)];
        // Saturation is cut to 60 % and lightness moved 80 % of the way to white, so lightness 0.5
        // becomes 0.9.
        const uint32_t pale = Support::HSLToColor(hsl[1], hsl[2] * 0.6f, hsl[3] + (1 - hsl[3]) * 0.8f);
        p.setPen(Pen(Qt::white, 1));
        p.setBrush(FromWinColor(pale));
        Rectangle(p, int32_t(Round(x - 6)), int32_t(Round(y - 6)), int32_t(Round(x + 18)), int32_t(Round(y + 18)));
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
        TextOut(p, int32_t(x), int32_t(y), IntToStr(t));
      }
      if (total > 200 && step > 0 && n % step == 0) SetRunProgress(int32_t(n));
    }

    p.setPen(Qt::black);
    TextOut(p, 36, 36, "cm");
    // Without a main window, 36 stands in for the cell size bar.
    const int32_t k = Form1 ? Form1->CellsizeBar->Position() : 36;
    // Lines in the grey pen, numbers in the black font.
    const QPen grey = Pen(QColor(0x80, 0x80, 0x80), 1);
    p.setPen(grey);
    // Rulers: a mark per step, a number every ten steps.
    {
      int32_t x = 0;
      for (int32_t i = 0; x < (XCells + 3) * 24; ++i) {
        // Marks are spaced 10 * XCells * 24 / (XCells * (k + 1) + 1) pixels apart. For XCells 10
        // and k 9 that is 2400 / 101, so mark 1 falls at 24 + 72 = 96. The loop tests the previous
        // mark, so the last one drawn can lie past the grid edge.
        x = int32_t(Round(i * 10.0 * XCells * 24 / (XCells * (k + 1.0) + 1))) + 72;
        p.drawLine(x, 50, x, i % 10 == 0 ? 58 : 53);
        if (i % 10 == 0) {
          const std::string number = IntToStr(i);
          p.setPen(Qt::black);
          TextOut(p, x - TextWidth(p, number) / 2, 35, number);
          p.setPen(grey);
        }
      }
      int32_t y = 0;
      for (int32_t j = 0; y < (YCells + 3) * 24; ++j) {
        y = int32_t(Round(j * 10.0 * YCells * 24 / (YCells * (k + 1.0) + 1))) + 72;
        p.drawLine(48, y, j % 10 == 0 ? 55 : 50, y);
        if (j % 10 == 0) {
          p.setPen(Qt::black);
          // -900 tenths of a degree turns the numbers to read upward along the left ruler.
          DrawRotatedText(p, -900, 37, y, false, false, IntToStr(j));
          p.setPen(grey);
        }
      }
    }
    for (int32_t i = 4; i <= XCells + 2; ++i)
      if (i % 4 == 2) p.drawLine(i * 24, 72, i * 24, (YCells + 3) * 24);
    for (int32_t j = 4; j <= YCells + 2; ++j)
      if (j % 4 == 2) p.drawLine(72, j * 24, (XCells + 3) * 24, j * 24);
  }
  SavePage(page, SavPath + "/Mosaic_Layout.jpg");
}

}  // namespace

bool IsFileInUse(const std::string& path) {
  // A missing file is never in use. A file that cannot be opened for reading and writing counts as
  // in use.
  if (!FileExists(path)) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  // The programs that keep a report open lock it, with flock or with a record lock (fcntl, lockf:
  // what office programs take); a lock of either kind held elsewhere means it is in use.
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!locked) {
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // An open-file-description probe also sees the record locks of other descriptions in this process.
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
      probe = {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      // If both probes fail, the file is treated as unlocked.
      if (::fcntl(fd, F_GETLK, &probe) != 0) probe.l_type = F_UNLCK;
    }
    locked = probe.l_type != F_UNLCK;
  }
  ::close(fd);
  return locked;
}

void ComputeTileHSL() {
  const int32_t tileCount = std::max(LibraryIO::TileCount, 0);
  // The grid is kept within 1..MaxGridSize. Tiles past TileR's count keep all zeros.
  const int32_t grid = std::clamp(LibraryIO::GridSize, 1, LibraryIO::MaxGridSize);
  TileHSL.assign(size_t(tileCount) + 1, std::array<float, 4>{});
  for (int32_t t = 1; t <= tileCount && t <= LibraryIO::TileR.Tiles(); ++t) {
    double r = 0, g = 0, b = 0;
    for (int32_t i = 1; i <= grid; ++i)
      for (int32_t j = 1; j <= grid; ++j) {
        r += LibraryIO::TileR[t][i][j];
        g += LibraryIO::TileG[t][i][j];
        b += LibraryIO::TileB[t][i][j];
      }
    // Each channel is the mean of the tile's grid of blocks: reds 10, 20, 30 and 40 on a 2 x 2
    // grid give 25.
    const double blocks = double(grid) * grid;
    const TColor32 colour = Color32(uint8_t(std::clamp<int64_t>(Round(r / blocks), 0, 255)),
                                    uint8_t(std::clamp<int64_t>(Round(g / blocks), 0, 255)),
                                    uint8_t(std::clamp<int64_t>(Round(b / blocks), 0, 255)));
    float h, s, l;
    ColorMath::RGBToHSL(colour, h, s, l);
    TileHSL[size_t(t)] = {0.0f, h, s, l};
  }
}

void DrawRotatedText(QPainter& canvas, int32_t angle, int32_t x, int32_t y, bool bold, bool italic,
                     const std::string& text) {
  if (qGuiApp == nullptr) return;
  // Angles are in tenths of a degree.
  double a = angle;
  // Exact right angles get a tenth of a degree more.
  if ((angle / 10) % 90 == 0) a += 1;
  QFont font = canvas.font();
  font.setWeight(bold ? QFont::ExtraBold : QFont::Normal);
  font.setItalic(italic);
  canvas.save();
  canvas.setFont(font);
  canvas.setBackgroundMode(Qt::TransparentMode);
  const QString s = QString::fromStdString(text);
  const QFontMetrics metrics(font);
  const double w = metrics.horizontalAdvance(s), h = metrics.height();
  const double r = a / 1800.0 * std::numbers::pi;
  // Offsets the start so that the text's centre lands on (x, y). At about -90 degrees, cos is near
  // 0 and sin near -1, so the start is (x - h/2, y + w/2); the text then runs upward to y - w/2.
  const double px = std::trunc(x - (w / 2 * std::cos(r) - h / 2 * std::sin(r)));
  const double py = std::trunc(y - (w / 2 * std::sin(r) + h / 2 * std::cos(r)));
  // The old canvas turns text counter-clockwise by its escapement; Qt turns clockwise.
  const double escapement = -double(Round(a));
  canvas.translate(px, py);
  canvas.rotate(-escapement / 10.0);
  canvas.drawText(0, metrics.ascent(), s);
  canvas.restore();
}

void WarnUnwrittenReports() {
  if (UnwrittenReports.empty()) return;
  std::string text = UnwrittenReports.size() == 1 ? "This report could not be written:   \r"
                                                   : "These reports could not be written:   \r";
  for (const std::string& file : UnwrittenReports) text += file + "   \r";
  text += "The mosaic itself is kept.   ";
  // The list is cleared even in a stress test, where no message is shown.
  UnwrittenReports.clear();
  if (Form1 != nullptr && Form1->StressTestActive) return;
  MessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void ForgetUnwrittenReports() { UnwrittenReports.clear(); }

void SaveFrequencyReport(const std::vector<int32_t>& tiles) {
  // Every library tile is listed, including unused ones.
  SaveReport(FrequencyLines(CountUses(tiles), false), SavPath + "/MosaicFrequencies.csv");
}

void SaveTileDetails(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells, TSelfTilePicture selfTile) {
  SetRunProgressText(Interactive(137) + "...");
  ProcessMessages();
  // Uses are counted once and shared by the CSV and the sheet.
  const TUseCounts uses = CountUses(tiles);
  SaveReport(FrequencyLines(uses, true), SavPath + "/TileDetails.csv");
  DrawTileSheet(uses, selfTile);
  DrawLayoutPage(tiles, cells);
}

void SavePictureLocations(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells) {
  const std::vector<int32_t> t = Support::TilesInCellOrder(tiles, cells, std::max(XCells * YCells, 0));

  TStringList lines;
  std::string header;
  for (int32_t col = 1; col <= XCells; ++col) header += Format(",%d", col);
  lines.Add(header);
  for (int32_t row = 1; row <= YCells; ++row) {
    std::string line = Format("%d,", row);
    for (int32_t col = 1; col <= XCells; ++col) {
      // Column-major cell number: with YCells 4, column 2 and row 3 give 7.
      const int32_t k = (col - 1) * YCells + row;
      // Every line ends with a comma, including after the last column.
      line += TileFileName(t[size_t(k)]) + ",";
    }
    lines.Add(line);
  }
  SaveReport(lines, SavPath + "/Picture_Locations.csv");
}

}  // namespace Reports

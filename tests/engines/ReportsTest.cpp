// The report files and the layout files that describe a finished mosaic.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/Reports.h"
#include "foundation/Functions.h"
#include "foundation/Support.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace EngineTest;

namespace {

// Splits a file on CRLF pairs and gives back its lines, or an empty vector if the file cannot be
// read. A final CRLF adds no empty line because the loop ends once start reaches the end:
// "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"}. A lone "\n" stays inside its line.
std::vector<std::string> FileLines(const std::string& path) {
  std::string text;
  if (!ReadFileText(path, text)) return {};
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A grid, a library of `tiles` tiles named tileN.png in a temporary folder (pictures only when asked
// for) and SavPath in that folder.
class ReportFiles : public EngineFixture {
 protected:
  // The base set-up runs first. SavPath is then pointed into the fresh temporary folder so every
  // report lands there, and the recorder catches dialogs so the tests can count the messages.
  void SetUp() override {
    EngineFixture::SetUp();
    home_ = std::make_unique<TestSupport::TempHome>();
    SavPath = home_->Path();
    recorder_ = InstallDialogRecorder();
  }
  // The dialog handler is cleared before the base tear-down so that no later test sends messages
  // into this fixture's recorder.
  void TearDown() override {
    SetDialogHandler(nullptr);
    EngineFixture::TearDown();
  }
  // Tile t gets the colour ((t * 53) % 256, (t * 97) % 256, (t * 31) % 256); tile 2, for example,
  // is (106, 194, 62). Every tile gets a file name, but a PNG exists only for tiles
  // 1..withPictures, so the tiles above that have a name and no file.
  void MakeLibrary(int32_t tiles, int32_t withPictures = 0) {
    std::vector<Rgb> colours;
    for (int32_t t = 1; t <= tiles; ++t) colours.push_back({(t * 53) % 256, (t * 97) % 256, (t * 31) % 256});
    MakeFlatLibrary(colours);
    for (int32_t t = 1; t <= tiles; ++t) {
      const std::string file = *home_ / ("tile" + std::to_string(t) + ".png");
      LibraryIO::TileFiles[size_t(t)] = file;
      if (t <= withPictures) {
        const Rgb c = colours[size_t(t) - 1];
        TestSupport::WriteUniformPng(file, 20, 20, Color32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)));
      }
    }
  }
  // Cells are numbered down each column: cell n sits in column (n - 1) / yc and row (n - 1) % yc,
  // on a 36-pixel square. With yc = 2, cell 3 is at (36, 0). Slot 0 of CellPositions stays unused.
  void SetGrid(int32_t xc, int32_t yc) {
    XCells = xc;
    YCells = yc;
    CellWidth = CellHeight = 36;
    xpix = xc * 36;
    ypix = yc * 36;
    CellPositions.assign(size_t(xc * yc) + 1, TCellPosition{});
    for (int32_t n = 1; n <= xc * yc; ++n) CellPositions[size_t(n)] = {(n - 1) / yc * 36, (n - 1) % yc * 36};
  }
  // Placement lists 1..cells in a shuffled order.
  static void Shuffle(std::vector<int32_t>& tiles, std::vector<int32_t>& cells, uint32_t seed) {
    // Slot 0 of both vectors is left out of the shuffle and stays 0. The tiles and cells move as
    // pairs, so each tile keeps its cell. The fixed mt19937 seed gives the same order on every
    // run.
    std::vector<size_t> idx(tiles.size() - 1);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i + 1;
    std::shuffle(idx.begin(), idx.end(), std::mt19937(seed));
    std::vector<int32_t> t(tiles.size()), c(cells.size());
    for (size_t i = 0; i < idx.size(); ++i) {
      t[i + 1] = tiles[idx[i]];
      c[i + 1] = cells[idx[i]];
    }
    tiles = t;
    cells = c;
  }

  std::unique_ptr<TestSupport::TempHome> home_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

TEST_F(ReportFiles, FrequencyReportListsEveryTileAndSumsUp) {
  MakeLibrary(30);
  SetGrid(10, 8);
  // There are 80 cells in slots 1..80. Tile 5 fills 20 of them, and the other 60 cycle through the
  // 29 remaining tiles: 60 = 2 * 29 + 2, so tiles 1 and 2 are used 3 times and the rest twice.
  std::vector<int32_t> tiles(81, 0), cells(81, 0);
  int32_t other = 0;
  for (int32_t k = 1; k <= 80; ++k) {
    cells[size_t(k)] = k;
    if (k <= 20) {
      tiles[size_t(k)] = 5;
    } else {
      // The do-while steps through 1..30 in a circle and jumps over 5, so tile 5 is used only in
      // the first 20 cells.
      do other = other % 30 + 1;
      while (other == 5);
      tiles[size_t(k)] = other;
    }
  }
  // Shuffling the pairs shows that the counts do not depend on the order in which tiles were
  // placed.
  Shuffle(tiles, cells, 3);
  Reports::SaveFrequencyReport(tiles);
  const auto lines = FileLines(SavPath + "/MosaicFrequencies.csv");
  // One header, 30 tile rows in tile ID order (tile N on line N), then "Summary:" and four summary
  // lines. The maximum is 20 of 80 cells, which is 25%.
  ASSERT_EQ(lines.size(), 1u + 30u + 5u);
  EXPECT_EQ(lines[0], "Tile ID,Used,File name");
  EXPECT_EQ(lines[5], "5,20 x,tile5.png");
  EXPECT_EQ(lines[1], "1,3 x,tile1.png");
  EXPECT_EQ(lines[31], "Summary:");
  EXPECT_EQ(lines[32], "Mosaic size (HxV): 10 x 8");
  EXPECT_EQ(lines[33], "Number of tiles: 80");
  EXPECT_EQ(lines[34], "Number of unique tiles: 30");
  EXPECT_EQ(lines[35], "Maximum number of a tile: 20 (25%)");
}

TEST_F(ReportFiles, TileDetailsListOnlyUsedTilesAndDrawTheSheetAndLayout) {
  MakeLibrary(100, 72);
  SetGrid(6, 5);
  PrintDPI = 300;
  LibraryName = "Holiday.lst";
  // 30 cells, tiles 2, 4, ..., 60: 30 of the 100 tiles used once each.
  std::vector<int32_t> tiles(31, 0), cells(31, 0);
  for (int32_t k = 1; k <= 30; ++k) {
    tiles[size_t(k)] = 2 * k;
    cells[size_t(k)] = k;
  }
  // Only used tiles get a row, so the rows run 2, 4, ..., 60. One use out of 30 cells is printed
  // as 3%.
  Reports::SaveTileDetails(tiles, cells);

  const auto lines = FileLines(SavPath + "/TileDetails.csv");
  ASSERT_EQ(lines.size(), 1u + 30u + 5u);
  EXPECT_EQ(lines[1], "2,1 x,tile2.png");
  EXPECT_EQ(lines[30], "60,1 x,tile60.png");
  EXPECT_EQ(lines[34], "Number of unique tiles: 30");
  EXPECT_EQ(lines[35], "Maximum number of a tile: 1 (3%)");

  TBitmap32 sheet;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/TileDetails.jpg", sheet));
  EXPECT_EQ(sheet.Width(), 3508);   // A4 across at 300 dpi
  EXPECT_EQ(sheet.Height(), 2480);
  // Tile 1 (unused) is crossed out in red; tile 2 (used) shows its picture.
  const TColor32 cross = sheet.Pixel(84 + 112, 188 + 112);
  EXPECT_GT(RedComponent(cross), 180);
  EXPECT_LT(GreenComponent(cross), 80);
  const TColor32 used = sheet.Pixel(284 + 84 + 60, 188 + 60);
  // The JPEG sheet is compared against tile 2's library colour (106, 194, 62) with a tolerance of
  // 12 per channel.
  const int32_t r2 = (2 * 53) % 256, g2 = (2 * 97) % 256, b2 = (2 * 31) % 256;
  EXPECT_NEAR(RedComponent(used), r2, 12);
  EXPECT_NEAR(GreenComponent(used), g2, 12);
  EXPECT_NEAR(BlueComponent(used), b2, 12);

  TBitmap32 layout;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/Mosaic_Layout.jpg", layout));
  // Each cell is 24 pixels wide, and five extra cells' worth is added on each axis, so the 6 x 5
  // grid gives a 264 x 240 page.
  EXPECT_EQ(layout.Width(), (6 + 5) * 24);
  EXPECT_EQ(layout.Height(), (5 + 5) * 24);
  // Cell 1 (tile 2) sits at (78, 78) with its pale square from (72, 72).
  const auto& hsl = Reports::TileHSL[2];
  // The expected square colour is the tile's HSL with the second value cut to 60% and the third
  // moved 80% of the way toward 1. The returned value holds red in its low byte, then green, then
  // blue.
  const uint32_t pale = Support::HSLToColor(hsl[1], hsl[2] * 0.6f, hsl[3] + (1 - hsl[3]) * 0.8f);
  const TColor32 square = layout.Pixel(74, 92);
  EXPECT_NEAR(RedComponent(square), int(pale & 255), 12);
  EXPECT_NEAR(GreenComponent(square), int((pale >> 8) & 255), 12);
  EXPECT_NEAR(BlueComponent(square), int((pale >> 16) & 255), 12);
  // The OR hides the low four bits of the top three bytes. Those bytes must therefore be at least
  // 240 each, and the lowest byte must be exactly 255: near-white after JPEG.
  EXPECT_EQ(layout.Pixel(5, 200) | 0x0F0F0F00u, 0xFFFFFFFFu) << "the page is white";
}

// The middle of tile t's picture on the sheet.
TColor32 SheetPicturePixel(const TBitmap32& sheet, int32_t t) {
  // Tiles run 12 to a row on the sheet. Tile 13, for example, gives c = 1 and r = 2, which points
  // at (196, 680).
  const int32_t c = (t - 1) % 12 + 1, r = (t - 1) / 12 + 1;
  return sheet.Pixel((c - 1) * 284 + 84 + 112, (r - 1) * 380 + 188 + 112);
}

// The tolerance is 12 per channel because the sheet is stored as JPEG.
void ExpectNear(TColor32 actual, TColor32 expected, const std::string& what) {
  EXPECT_NEAR(RedComponent(actual), RedComponent(expected), 12) << what;
  EXPECT_NEAR(GreenComponent(actual), GreenComponent(expected), 12) << what;
  EXPECT_NEAR(BlueComponent(actual), BlueComponent(expected), 12) << what;
}

TEST_F(ReportFiles, TileDetailsLeaveOutAMissingTilePictureAndLogIt) {
  MakeLibrary(5, 4);  // tile 5 has no picture
  SetGrid(2, 2);
  PrintDPI = 300;
  // Slot 0 is unused. The four used tiles are 1, 2, 3 and 5, so tile 5 is the fourth data row of
  // the CSV even though its picture file does not exist.
  std::vector<int32_t> tiles = {0, 1, 2, 3, 5}, cells = {0, 1, 2, 3, 4};
  ASSERT_NO_THROW(Reports::SaveTileDetails(tiles, cells));

  EXPECT_EQ(FileLines(SavPath + "/TileDetails.csv")[4], "5,1 x,tile5.png");
  TBitmap32 sheet;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/TileDetails.jpg", sheet));
  ExpectNear(SheetPicturePixel(sheet, 3), Color32((3 * 53) % 256, (3 * 97) % 256, (3 * 31) % 256), "tile 3");
  // The box for a tile with no picture stays page-white, and only that tile is named in the log.
  ExpectNear(SheetPicturePixel(sheet, 5), clWhite32, "tile 5 has no picture on the page");
  EXPECT_TRUE(FileExists(SavPath + "/Mosaic_Layout.jpg"));
  EXPECT_TRUE(LogHas("the picture of tile 5"));
  EXPECT_FALSE(LogHas("the picture of tile 4"));
}

TEST_F(ReportFiles, TileDetailsCutSelfTilesFromTheSource) {
  // A 3 x 2 grid of pieces, each its own colour; the self-tile library has no files at all.
  WorkBitmap = TBitmap32(90, 60, clBlack32);
  // Piece colours vary by column c and row r; the piece at c = 1, r = 1 is (110, 110, 170).
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t r = 0; r < 2; ++r)
      WorkBitmap.FillRect(Rect(c * 30, r * 30, c * 30 + 30, r * 30 + 30),
                          Color32(uint8_t(40 + 70 * c), uint8_t(200 - 90 * r), uint8_t(30 + 40 * c + 100 * r)));
  SelfTileWidth = SelfTileHeight = 30;
  SelfTileCols = 3;
  SelfTileRows = 2;
  Functions::CreateSelfTileLibrary();
  ASSERT_EQ(LibraryIO::TileCount, 6);
  SetGrid(3, 2);
  PrintDPI = 300;
  // Tiles are given in reverse cell order. Passing Engine::SelfTilePicture lets the sheet draw
  // pieces of the source, since the self-tile library has no files to read.
  std::vector<int32_t> tiles = {0, 6, 5, 4, 3, 2, 1}, cells = {0, 1, 2, 3, 4, 5, 6};
  ASSERT_NO_THROW(Reports::SaveTileDetails(tiles, cells, Engine::SelfTilePicture));

  TBitmap32 sheet;
  ASSERT_TRUE(Pictures::LoadPicture(SavPath + "/TileDetails.jpg", sheet));
  for (int32_t t = 1; t <= 6; ++t) {
    // Self-tile t is the piece in column (t - 1) / rows, row (t - 1) % rows.
    const TColor32 piece = WorkBitmap.Pixel((t - 1) / 2 * 30 + 15, (t - 1) % 2 * 30 + 15);
    ExpectNear(SheetPicturePixel(sheet, t), piece, "self-tile " + std::to_string(t));
  }
  EXPECT_TRUE(FileExists(SavPath + "/Mosaic_Layout.jpg"));
  EXPECT_FALSE(LogHas("cannot be read"));
}

TEST_F(ReportFiles, PictureLocationsComeInCellOrderWhateverThePlacementOrder) {
  MakeLibrary(6);
  SetGrid(3, 2);
  std::vector<int32_t> tiles = {0, 6, 5, 4, 3, 2, 1}, cells = {0, 1, 2, 3, 4, 5, 6};
  Shuffle(tiles, cells, 9);
  Reports::SavePictureLocations(tiles, cells);
  const auto lines = FileLines(SavPath + "/Picture_Locations.csv");
  // There is one header line naming the columns and one line per grid row. Each cell's file goes
  // under its column, and every row line ends with a comma. With yc = 2, row 1 holds cells 1, 3
  // and 5, which are tiles 6, 4 and 2.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], ",1,2,3");
  EXPECT_EQ(lines[1], "1,tile6.png,tile4.png,tile2.png,");
  EXPECT_EQ(lines[2], "2,tile5.png,tile3.png,tile1.png,");
}

TEST_F(ReportFiles, AReportLockedByAnotherProgramIsLeftAlone) {
  MakeLibrary(3);
  SetGrid(1, 3);
  const std::string path = SavPath + "/MosaicFrequencies.csv";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  // This process holds an exclusive flock on the file through its own descriptor. The report
  // writer must still see the file as in use and leave the old text in it.
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(Reports::IsFileInUse(path));
  const std::vector<int32_t> tiles = {0, 1, 2, 3};
  Reports::SaveFrequencyReport(tiles);
  std::string text;
  ASSERT_TRUE(ReadFileText(path, text));
  EXPECT_EQ(text, "old");
  ::close(fd);
  EXPECT_FALSE(Reports::IsFileInUse(path));
  // Once the lock is closed, the file is free again, and a file that does not exist counts as not
  // in use.
  EXPECT_FALSE(Reports::IsFileInUse(SavPath + "/none.csv"));
  Reports::SaveFrequencyReport(tiles);
  ASSERT_TRUE(ReadFileText(path, text));
  // rfind with start position 0 checks that the rewritten report begins with the header.
  EXPECT_EQ(text.rfind("Tile ID,Used,File name\r\n", 0), 0u);
}

// A lock of each kind that programs take on a file they keep open, held by another process.
enum class TLockKind { None, Flock, FcntlWrite, FcntlRead, Lockf, OpenFileDescription };
struct LockCase {
  const char* name;
  TLockKind kind;
  bool inUse;
};

// gtest prints a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class ReportLockedElsewhere : public ReportFiles, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ReportLockedElsewhere, IsSeenAndTheReportLeftAlone) {
  MakeLibrary(3);
  SetGrid(1, 3);
  const std::string path = SavPath + "/MosaicFrequencies.csv";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  // POSIX record locks held by this process would not conflict with its own probe, so a forked
  // child takes the lock. The child writes 'L' or 'E' into one pipe and then blocks reading the
  // other until the parent closes its write end.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // holds the lock until the test is done with the file
    ::close(locked[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR);
    // A zeroed range has start 0 and length 0, which covers the whole file. A read lock is used
    // only for the FcntlRead case, and O_RDWR allows both lock types.
    struct flock range{};
    range.l_whence = SEEK_SET;
    range.l_type = GetParam().kind == TLockKind::FcntlRead ? F_RDLCK : F_WRLCK;
    bool ok = fd >= 0;
    switch (GetParam().kind) {
      case TLockKind::None: break;
      case TLockKind::Flock: ok = ok && ::flock(fd, LOCK_EX) == 0; break;
      case TLockKind::FcntlWrite:
      case TLockKind::FcntlRead: ok = ok && ::fcntl(fd, F_SETLK, &range) == 0; break;
      // lockf with length 0 locks from the current offset, which is 0 just after open, to the end
      // of the file.
      case TLockKind::Lockf: ok = ok && ::lockf(fd, F_TLOCK, 0) == 0; break;
      case TLockKind::OpenFileDescription: ok = ok && ::fcntl(fd, F_OFD_SETLK, &range) == 0; break;
    }
    const char state = ok ? 'L' : 'E';
    // The child leaves with _exit so the forked copy runs none of the test process's exit
    // handlers. The nonzero codes tell apart a failed pipe write and a failed pipe read.
    if (::write(locked[1], &state, 1) != 1) ::_exit(2);
    char done;
    if (::read(release[0], &done, 1) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(release[0]);
  char state = 0;
  // The parent waits for the child's byte before probing. Without this wait, the probe could run
  // before the lock exists.
  ASSERT_EQ(::read(locked[0], &state, 1), 1);
  ASSERT_EQ(state, 'L') << "the child could not take its lock";

  // In the NoLock case the child only has the file open, so the file is not in use and the report
  // overwrites "old".
  EXPECT_EQ(Reports::IsFileInUse(path), GetParam().inUse);
  Reports::SaveFrequencyReport({0, 1, 2, 3});
  std::string text;
  ASSERT_TRUE(ReadFileText(path, text));
  EXPECT_EQ(text == "old", GetParam().inUse);
  EXPECT_TRUE(recorder_->Messages.empty()) << "a report in use is skipped without a word";

  ::close(release[1]);
  ::close(locked[0]);
  int status = 0;
  // Closing release[1] ends the child's blocking read, and waitpid then reaps it. Exit status 0
  // means the child's write and read both succeeded.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child's lock goes away when it exits, so the file reads as free again.
  EXPECT_FALSE(Reports::IsFileInUse(path)) << "free once the other program let go";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportLockedElsewhere,
    ::testing::Values(LockCase{"NoLock", TLockKind::None, false}, LockCase{"Flock", TLockKind::Flock, true},
                      LockCase{"FcntlWriteLock", TLockKind::FcntlWrite, true},
                      LockCase{"FcntlReadLock", TLockKind::FcntlRead, true},
                      LockCase{"Lockf", TLockKind::Lockf, true},
                      LockCase{"OpenFileDescriptionLock", TLockKind::OpenFileDescription, true}),
    TestSupport::NameBy<&LockCase::name>());

TEST_F(ReportFiles, ReportsThatCannotBeWrittenAreNamedInOneWarning) {
  MakeLibrary(3, 3);
  SetGrid(1, 3);
  PrintDPI = 75;
  SavPath = home_->Path() + "/not/there";
  const std::vector<int32_t> tiles = {0, 1, 2, 3}, cells = {0, 1, 2, 3};
  // Neither writer throws or speaks when the folder is missing. The unwritten paths are collected,
  // and WarnUnwrittenReports then names them all in one warning, in the order written, each
  // followed by "   \r".
  ASSERT_NO_THROW(Reports::SaveTileDetails(tiles, cells));
  Reports::SaveFrequencyReport(tiles);
  EXPECT_TRUE(recorder_->Messages.empty()) << "one warning, after the run's reports";
  Reports::WarnUnwrittenReports();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_EQ(recorder_->Messages[0].text,
            "These reports could not be written:   \r" + SavPath + "/TileDetails.csv   \r" + SavPath +
                "/TileDetails.jpg   \r" + SavPath + "/Mosaic_Layout.jpg   \r" + SavPath +
                "/MosaicFrequencies.csv   \rThe mosaic itself is kept.   ");
  Reports::WarnUnwrittenReports();
  // The list is emptied after the warning, so a second call adds no message.
  EXPECT_EQ(recorder_->Messages.size(), 1u) << "told once";
}

// ---- Layout files ----

class LayoutFiles : public ReportFiles {
 protected:
  // Sets up a 2 x 2 grid of 48 x 36 cells over nine tiles, along with settings that show up in the
  // layout files. Pixel (column, row) of CellColourBitmap gives each cell's R, G and B.
  void SetUp() override {
    ReportFiles::SetUp();
    MakeLibrary(9);
    SetGrid(2, 2);
    CellShape = 1.33f;
    CellWidth = 48;
    CellHeight = 36;
    Engine::MatchMethod = 1;
    Engine::Variety = 6;
    BlendPct = 20;
    ColorizePct = 30;
    ColBlurRadius = 6;
    Engine::BlendBlurRadius = 2;
    Form1->ShiftBar->SetPosition(4);
    SourceFileName = "/pictures/sea & sky.jpg";
    CellColourBitmap = TBitmap32(2, 2, clBlack32);
    CellColourBitmap.SetPixel(0, 0, Color32(1, 2, 3));
    CellColourBitmap.SetPixel(0, 1, Color32(4, 5, 6));
    CellColourBitmap.SetPixel(1, 0, Color32(7, 8, 9));
    CellColourBitmap.SetPixel(1, 1, Color32(250, 251, 252));
  }
  // Grouped by tile, as the assembly passes them: cell 1 tile 3, cell 2 tile 9, cell 3 tile 7, cell 4 tile 3.
  std::vector<int32_t> tiles_ = {0, 3, 3, 7, 9}, cells_ = {0, 4, 1, 3, 2};
};

TEST_F(LayoutFiles, MosaicDetailsInCellOrder) {
  // The pairs arrive grouped by tile, but the [Mosaic] section lists cell=tile in cell order.
  // Width is CellWidth and Engine is MatchMethod.
  Engine::WriteMosaicDetails(tiles_, cells_);
  std::string text;
  ASSERT_TRUE(ReadFileText(SavPath + "/MosaicDetails.xml", text));
  EXPECT_EQ(text,
            "[Size]\r\nXcells=2\r\nYcells=2\r\nShape=1.33\r\nWidth=48\r\nEngine=1\r\nVariety=6\r\nBlend=20\r\n"
            "Colorize=30\r\nColBlur=6\r\nBlendBlur=2\r\n[Mosaic]\r\n1=3\r\n2=9\r\n3=7\r\n4=3\r\n");
}

TEST_F(LayoutFiles, ExtendedDetailsDescribeEveryCell) {
  // The "&" in the path is escaped to "&amp;", shape 1.33 is written as 133, and shift bar 4 is
  // written as 0.020. Cells go column by column: cell 2 is column 1, row 2, with colour (4, 5, 6).
  Engine::WriteMosaicDetailsXml(tiles_, cells_);
  const auto lines = FileLines(SavPath + "/MosaicDetails_Ex.xml");
  const std::string dir = home_->Path() + "/";
  const std::vector<std::string> expected = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<data>",
      "\t<settings>",
      "\t\t<source>/pictures/sea &amp; sky.jpg</source>",
      "\t\t<width>48</width>",
      "\t\t<height>36</height>",
      "\t\t<shape>133</shape>",
      "\t\t<shift>0.020</shift>",
      "\t</settings>",
      "\t<mosaicdata>",
      "\t\t<column number=\"1\">",
      "\t\t\t<row number=\"1\">",
      "\t\t\t\t<file>" + dir + "tile3.png</file>",
      "\t\t\t\t<R>1</R>",
      "\t\t\t\t<G>2</G>",
      "\t\t\t\t<B>3</B>",
      "\t\t\t</row>",
      "\t\t\t<row number=\"2\">",
      "\t\t\t\t<file>" + dir + "tile9.png</file>",
      "\t\t\t\t<R>4</R>",
      "\t\t\t\t<G>5</G>",
      "\t\t\t\t<B>6</B>",
      "\t\t\t</row>",
      "\t\t</column>",
      "\t\t<column number=\"2\">",
      "\t\t\t<row number=\"1\">",
      "\t\t\t\t<file>" + dir + "tile7.png</file>",
      "\t\t\t\t<R>7</R>",
      "\t\t\t\t<G>8</G>",
      "\t\t\t\t<B>9</B>",
      "\t\t\t</row>",
      "\t\t\t<row number=\"2\">",
      "\t\t\t\t<file>" + dir + "tile3.png</file>",
      "\t\t\t\t<R>250</R>",
      "\t\t\t\t<G>251</G>",
      "\t\t\t\t<B>252</B>",
      "\t\t\t</row>",
      "\t\t</column>",
      "\t</mosaicdata>",
      "</data>"};
  EXPECT_EQ(lines, expected);
}

TEST_F(LayoutFiles, AFolderThatCannotBeWrittenEndsTheWriterWithAnError) {
  SavPath = home_->Path() + "/missing/folder";
  // Unlike the reports, which are collected for one warning, both layout writers throw
  // std::runtime_error when the folder is missing.
  EXPECT_THROW(Engine::WriteMosaicDetails(tiles_, cells_), std::runtime_error);
  EXPECT_THROW(Engine::WriteMosaicDetailsXml(tiles_, cells_), std::runtime_error);
}

struct LabelCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;
};
class TileSheetLabels : public ::testing::TestWithParam<LabelCase> {};

// The label is "7. " followed by the name, broken after 19 characters, counted as characters
// rather than bytes. A name of exactly 19 characters gets an empty second line; a shorter name
// gets one line. In the four-byte case, 16 letters plus the emoji plus "_a" make the 19.
TEST_P(TileSheetLabels, SplitAfterNineteenCharacters) {
  EXPECT_EQ(Reports::TileSheetLabel(7, GetParam().file), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileSheetLabels,
    ::testing::Values(
        LabelCase{.name = "ShortAscii", .file = "tile5.png", .lines = {"7. tile5.png"}},
        LabelCase{.name = "NineteenAscii", .file = "holiday_beach_2.jpg", .lines = {"7. holiday_beach_2.jpg", ""}},
        LabelCase{.name = "LongAscii",
                  .file = "holiday_beach_2024_07.jpg",
                  .lines = {"7. holiday_beach_2024_", "07.jpg"}},
        // 18 characters in 22 bytes: one line.
        LabelCase{.name = "ShortTwoByte", .file = "\u00c6r\u00f8sk\u00f8bing_\u00d8st.jpg",
                  .lines = {"7. \u00c6r\u00f8sk\u00f8bing_\u00d8st.jpg"}},
        // Twenty three-byte characters and ".jpg": byte 19 falls inside the seventh character.
        LabelCase{.name = "LongThreeByte",
                  .file = "\u6771\u4eac\u30bf\u30ef\u30fc\u306e\u591c\u666f\u3068\u9685\u7530\u5ddd"
                          "\u306e\u82b1\u706b\u5927\u4f1a\u306e\u5199\u771f.jpg",
                  .lines = {"7. \u6771\u4eac\u30bf\u30ef\u30fc\u306e\u591c\u666f\u3068\u9685\u7530\u5ddd"
                            "\u306e\u82b1\u706b\u5927\u4f1a\u306e\u5199",
                            "\u771f.jpg"}},
        // Bytes 17..20 are one four-byte character.
        LabelCase{.name = "LongFourByte",
                  .file = "Sonnenuntergang_\U0001F305_am_Meer.jpg",
                  .lines = {"7. Sonnenuntergang_\U0001F305_a", "m_Meer.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

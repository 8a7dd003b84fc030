// The tile library: signatures, the luminance sort and index, the .dat file in its three forms,
// refusal of colour data that does not fit the picture list, and the preview sheet.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FoundationState.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

using namespace LibraryIO;

namespace {

// Saves each string as one line of a text file. A failed save ends only this helper with a fatal
// failure; the calling test carries on.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  TStringList list;
  list.Lines = lines;
  ASSERT_TRUE(list.SaveToFile(path));
}

// Returns the whole file text with its line ends, so tests can compare data files byte for byte.
std::string ReadAll(const std::string& path) {
  std::string content;
  ReadFileText(path, content);
  return content;
}

// Right-aligns value in a field of width characters, the fixed-column layout of the .dat file. For
// example, Field(2, 8) is seven spaces followed by 2.
std::string Field(int value, int width) { return Format("%*d", width, value); }

// Sets the file's modification time to a local date and time.
void SetFileTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative tm_isdst lets mktime decide whether summer time applies, so the file shows exactly
  // the given local time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // Access and modification times are both set to t.
  utimbuf times{t, t};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Library code reports through the global Form1, so each test gets a fresh form and points the
    // global at it.
    ResetFoundationState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    // Dialogs are captured rather than shown, and tests inspect recorder_->Messages.
    recorder_ = InstallDialogRecorder();
    LibPath = home_ / "Libraries";
    ASSERT_TRUE(ForceDirectories(LibPath));
    // Fixed interface texts let captions be compared with literal strings such as "Images folder:
    // /pics/set".
    InterfaceTexts[229] = "Images folder";
    InterfaceTexts[154] = "Ready";
  }
  void TearDown() override {
    // Form1 is cleared here because form_ is destroyed after TearDown, so the global never
    // outlives the form it points at.
    Form1 = nullptr;
    SetDialogHandler(nullptr);
  }
  std::string Lib(const std::string& file) const { return LibPath + "/" + file; }

  // Declared first, so the temporary home exists before the other members and is removed after
  // them.
  TestSupport::TempHome home_;
  std::unique_ptr<TMainFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

// ---- Signatures and the luminance index ----

TEST_F(LibraryTest, FiveUniformTilesGiveTheExactDataFile) {
  // Tile 1 is grey 130 and tiles 2 to 5 are grey 100, giving keys 13000 and 10000.
  std::vector<std::string> files = {TestSupport::WriteUniformPng(home_ / "pics/t1.png", 64, 64, Color32(130, 130, 130))};
  for (int t = 2; t <= 5; ++t)
    files.push_back(TestSupport::WriteUniformPng(home_ / Format("pics/t%d.png", t), 64, 64, Color32(100, 100, 100)));
  WriteLines(Lib("Five.lst"), files);
  LibraryName = "Five.lst";
  ASSERT_TRUE(LibraryInit());
  ASSERT_EQ(TileCount, 5);
  for (int t = 1; t <= 5; ++t) {
    TBitmap32 picture;
    ASSERT_TRUE(Support::LoadPictureChecked(files[size_t(t - 1)], picture));
    // With last argument 0, the results go into the tile arrays for picture t.
    ASSERT_TRUE(AnalyseBitmapBlocks(picture, t, 0));
  }
  SortTilesByLuminance();
  LargestPicture = {64, 64};
  SmallestPicture = {64, 64};
  RandSeed = 4242;
  const int draw1 = Random(255), draw2 = Random(255);
  RandSeed = 4242;
  // Taken before writing. If midnight passes during the write, the stamped day is one later, which
  // the check below allows.
  const TDateTime before = Now();
  ASSERT_TRUE(WriteLibraryData("Five"));

  const std::string content = ReadAll(Lib("Five.dat"));
  std::vector<std::string> actual;
  // Splits on CRLF. A tail without CRLF is not kept here, but it would still fail the
  // whole-content comparison at the end.
  for (size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    actual.push_back(content.substr(start, end - start));
  // 6 header lines + 5 tile lines + 256 index entries + 9 block lines for each of 5 tiles = 312.
  ASSERT_EQ(actual.size(), 312u);

  // Line 6: day number (1 January of year 1 = 1) and milliseconds since midnight.
  int64_t day = 0, ms = -1;
  ASSERT_EQ(actual[5].size(), 16u);
  ASSERT_TRUE(TryStrToInt(Trim(actual[5].substr(0, 8)), day));
  ASSERT_TRUE(TryStrToInt(Trim(actual[5].substr(8, 8)), ms));
  // Converts the integer part of Now() to the day scale described above, with 693594 as the
  // offset.
  const int64_t today = int64_t(before) + 693594;
  EXPECT_TRUE(day == today || day == today + 1);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 86400000);

  // Tile lines are in luminance order, with the equal keys 10000 coming out as tiles 5, 2, 3, 4.
  // The third column is key / 10 plus the tile number, e.g. 10000 / 10 + 5 = 1005.
  std::vector<std::string> expected = {"Vantrell Library 16", "       5", "      64      64", "      64      64",
                                       Format("%8d%8d", draw1, draw2), actual[5],
                                       "   10000       5    1005", "   10000       2    1002",
                                       "   10000       3    1003", "   10000       4    1004",
                                       "   13000       1    1301"};
  struct Run { int from, to, value; };
  // The expected index is given as runs of levels, each entry a value from 1 to the tile count.
  // The runs cover 2 + 99 + 29 + 1 + 1 + 124 = 256 levels.
  for (const Run& r : {Run{0, 1, 1}, Run{2, 100, 2}, Run{101, 129, 4}, Run{130, 130, 5}, Run{131, 131, 3},
                       Run{132, 255, 2}})
    for (int level = r.from; level <= r.to; ++level) expected.push_back(Format("%8d", r.value));
  // Block lines follow picture numbering, not the sorted order, so tile 1's nine blocks of 130
  // come first.
  for (int k = 0; k < 9; ++k) expected.push_back("  130  130  130  130  130");
  for (int k = 0; k < 36; ++k) expected.push_back("  100  100  100  100  100");
  std::string expectedContent;
  for (const std::string& line : expected) expectedContent += line + "\r\n";
  EXPECT_EQ(content, expectedContent);
}

TEST_F(LibraryTest, UniformGrayPictureHasKey12800) {
  // LibraryInit is not called here, so the one-tile arrays are sized by hand. Index 0 of TileKeys
  // is unused because tiles count from 1.
  TileCount = 1;
  TileR.Reset(1);
  TileG.Reset(1);
  TileB.Reset(1);
  TileKeys.assign(2, 0);
  ASSERT_TRUE(AnalyseBitmapBlocks(TBitmap32(90, 60, Color32(128, 128, 128)), 1, 0));
  // Grey 128 gives 128 x 100 = 12800, the same key scale used by the level cases below.
  EXPECT_EQ(TileKeys[1], 12800);
  EXPECT_EQ(LuminanceLevel(TileKeys[1]), 128);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(TileR[1][i][j], 128);
      EXPECT_EQ(TileG[1][i][j], 128);
      EXPECT_EQ(TileB[1][i][j], 128);
      // Tile(1) exposes the same nine blocks flat, row by row and counting from 1. Block [i][j]
      // sits at (i - 1) * 3 + j, so [3][3] is entry 9.
      EXPECT_EQ(TileR.Tile(1)[(i - 1) * 3 + j], 128);
    }
  // A tile analysis leaves the cell means at 0.
  EXPECT_EQ(CellMeanR, 0);
  EXPECT_EQ(CellLum, 0);
}

struct LevelCase { int key, level; };
class LuminanceLevels : public ::testing::TestWithParam<LevelCase> {};

// The key is divided by 100 and halves go to the even neighbour. So 12850 gives 128.5, which
// becomes 128; 12950 gives 129.5, which becomes 130; and 50 gives 0.5, which becomes 0.
TEST_P(LuminanceLevels, KeyDividedBy100HalvesToEven) {
  EXPECT_EQ(LuminanceLevel(GetParam().key), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuminanceLevels,
                         ::testing::Values(LevelCase{12849, 128}, LevelCase{12850, 128}, LevelCase{12950, 130},
                                           LevelCase{12800, 128}, LevelCase{50, 0}, LevelCase{25500, 255}),
    [](const auto& info) { return "Key" + std::to_string(info.param.key); });

// Uses no fixture, so it sets TileCount and TileKeys itself. The keys 5000 to 20000 fall on levels
// 50, 51, 100, 150 and 200.
TEST(LumIndexExample, FiveKeysFillTheGaps) {
  TileCount = 5;
  TileKeys = {0, 5000, 5100, 10000, 15000, 20000};
  BuildLumIndex(5);
  struct Run { int from, to, value; };
  // Runs cover 2 + 98 + 1 + 99 + 1 + 1 + 54 = 256 levels.
  const Run runs[] = {{0, 1, 1}, {2, 99, 2}, {100, 100, 3}, {101, 199, 4}, {200, 200, 5}, {201, 201, 3},
                      {202, 255, 2}};
  ASSERT_EQ(LumIndex.size(), 256u);
  for (const Run& r : runs)
    for (int level = r.from; level <= r.to; ++level) EXPECT_EQ(LumIndex[size_t(level)], r.value) << level;
}

// 100 x 100: blocks of 32 x 32 sampled every 4 pixels, 8 x 8 samples each; columns and rows 96..99
// are never used. Only the sampled pixels carry the colour, so any other pixel would pull a mean down.
TEST(Sampling, HundredSquarePictureUsesEightByEightSamplesPerBlock) {
  // Every unsampled pixel stays at value 0, so reading one would lower the means.
  TBitmap32 picture(100, 100, 0);
  for (int bx = 0; bx < 3; ++bx)
    for (int by = 0; by < 3; ++by)
      for (int m = 0; m < 8; ++m)
        for (int n = 0; n < 8; ++n) picture.SetPixel(bx * 32 + 4 * m, by * 32 + 4 * n, Color32(200, 100, 50));
  // Rows and columns 96 to 99 are white, so reading any of them would move the means away from
  // 200, 100, 50.
  for (int k = 96; k < 100; ++k)
    for (int o = 0; o < 100; ++o) {
      picture.SetPixel(k, o, clWhite32);
      picture.SetPixel(o, k, clWhite32);
    }
  GridSize = 3;
  // Picture number 0 with last argument 1 puts the results into the Cell arrays and the cell
  // means.
  ASSERT_TRUE(AnalyseBitmapBlocks(picture, 0, 1));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(CellR[i][j], 200) << i << "," << j;
      EXPECT_EQ(CellG[i][j], 100);
      EXPECT_EQ(CellB[i][j], 50);
      EXPECT_EQ(CellA[i][j], 255);
    }
  EXPECT_EQ(CellMeanR, 200);
  EXPECT_EQ(CellMeanA, 255);
  EXPECT_EQ(CellLum, 100);
}

// ---- Reading the .dat forms ----

// Two tiles: tile 2 (key 5000) before tile 1 (key 12000); tile 1's last block differs.
std::vector<std::string> DataLines(const std::string& header, int width) {
  std::vector<std::string> lines;
  if (!header.empty()) lines.push_back(header);
  if (header == "Vantrell Library 16") {
    lines.push_back(Field(2, 8));
    lines.push_back(Field(640, 8) + Field(480, 8));
    lines.push_back(Field(64, 8) + Field(48, 8));
    lines.push_back(Field(17, 8) + Field(201, 8));
    lines.push_back(Field(737426, 8) + Field(45240000, 8));  // 2 January 2020, 12:34
  }
  // Headed forms use width 8 with a third column (key / 10 + tile, e.g. 500 + 2 = 502). The
  // headerless form uses width 5 and two columns.
  lines.push_back(Field(5000, width) + Field(2, width) + (width == 8 ? Field(502, 8) : ""));
  lines.push_back(Field(12000, width) + Field(1, width) + (width == 8 ? Field(1201, 8) : ""));
  // Level 120 maps to position 2 and every other level maps to 1.
  for (int level = 0; level < 256; ++level) lines.push_back(Field(level == 120 ? 2 : 1, width));
  // Nine blocks per tile, in picture order. Tile 1 comes first and differs only in block 9, its
  // [3][3].
  for (int k = 1; k <= 9; ++k)
    lines.push_back(k == 9 ? "   11   21   31   21   21" : "   10   20   30   15   20");
  for (int k = 1; k <= 9; ++k) lines.push_back("   40   50   60   45   50");
  return lines;
}

struct FormCase { const char* name; const char* header; int width; const char* minLabel; const char* maxLabel; };
class DataForms : public LibraryTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DataForms, LoadWithoutRewriting) {
  const FormCase& c = GetParam();
  WriteLines(Lib("Two.lst"), {"/pics/set.v2/a.jpg", "/pics/set.v2/b.jpg"});
  WriteLines(Lib("Two.dat"), DataLines(c.header, c.width));
  // A 48 x 36 sheet beside the list, which LibPreview is expected to show.
  TestSupport::WriteUniformPng(Lib("Two.jpg"), 48, 36, Color32(1, 2, 3));
  const std::string before = ReadAll(Lib("Two.dat"));
  LibraryName = "Two.lst";
  // The test relies on verification being off on a fresh form.
  ASSERT_FALSE(Form1->CBVerifyLib->Checked());
  ASSERT_TRUE(LibraryInit());
  ASSERT_TRUE(LoadLibraryData());
  EXPECT_TRUE(recorder_->Messages.empty());
  // Key and order arrays are indexed by sorted position: position 1 holds key 5000 of picture 2.
  EXPECT_EQ(TileKeys[1], 5000);
  EXPECT_EQ(TileOrder[1], 2);
  EXPECT_EQ(TileKeys[2], 12000);
  EXPECT_EQ(TileOrder[2], 1);
  EXPECT_EQ(LumIndex[120], 2);
  EXPECT_EQ(LumIndex[119], 1);
  // Block arrays are indexed by picture number, not by position.
  EXPECT_EQ(TileR[1][1][1], 10);
  EXPECT_EQ(TileR[1][3][3], 11);
  EXPECT_EQ(TileG[1][3][3], 21);
  EXPECT_EQ(TileB[1][3][3], 31);
  EXPECT_EQ(TileB[2][2][2], 60);
  EXPECT_EQ(Form1->Label41->Caption(), "2");
  EXPECT_EQ(Form1->Label24->Caption(), "Images folder: /pics/set");
  // Picture sizes exist only in the version 16 header; the other forms show --.
  EXPECT_EQ(Form1->LibMinLbl2->Caption(), c.minLabel);
  EXPECT_EQ(Form1->LibMaxLbl2->Caption(), c.maxLabel);
  EXPECT_EQ(Form1->LibPreview->Picture.Width(), 48);
  // Loading any of the three forms leaves the data file exactly as it was.
  EXPECT_EQ(ReadAll(Lib("Two.dat")), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataForms,
                         ::testing::Values(FormCase{"Header16", "Vantrell Library 16", 8, "64 x 48", "640 x 480"},
                                           FormCase{"Header12", "Vantrell Library 12", 8, "--", "--"},
                                           FormCase{"NoHeader", "", 5, "--", "--"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StampCase { const char* name; const char* line6; const char* label; };
class DataStamp : public LibraryTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(DataStamp, DamagedLine6ShowsTheListDate) {
  std::vector<std::string> lines = DataLines("Vantrell Library 16", 8);
  lines[5] = GetParam().line6;
  WriteLines(Lib("Two.lst"), {"/pics/a.jpg", "/pics/b.jpg"});
  WriteLines(Lib("Two.dat"), lines);
  TestSupport::WriteUniformPng(Lib("Two.jpg"), 48, 36, Color32(1, 2, 3));
  // When the stamp cannot be read, the label falls back to this modification time of the list
  // file.
  SetFileTime(Lib("Two.lst"), 2021, 3, 4, 5, 6);
  LibraryName = "Two.lst";
  ASSERT_TRUE(LibraryInit());
  ASSERT_TRUE(LoadLibraryData());
  EXPECT_EQ(Form1->Label45->Caption(), GetParam().label);
}

// The valid stamp is 737426 and 45240000 in two 8-column fields; 45240000 ms is 12 h 34 min.
INSTANTIATE_TEST_SUITE_P(Cases, DataStamp,
                         ::testing::Values(StampCase{"Valid", "  73742645240000", "02-Jan-2020, 12:34"},
                                           StampCase{"Letters", "    abcd    efgh", "04-Mar-2021, 05:06"},
                                           StampCase{"OneField", "  737426", "04-Mar-2021, 05:06"},
                                           StampCase{"Empty", "", "04-Mar-2021, 05:06"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Colour data that does not fit the picture list ----

struct RefuseCase {
  const char* name;
  int listed;  // pictures in the list
  // Selects the five-column form with no header lines.
  bool headerless;
  int line;  // 1-based line to replace (0: none); -1 drops the last line
  // Text put in place of the chosen line.
  const char* replacement;
};
class RefusedData : public LibraryTest, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(RefusedData, RefusedWithAMessageAndNothingOverwritten) {
  const RefuseCase& c = GetParam();
  // A good file for two pictures; the case damages it or shortens the list.
  std::vector<std::string> lines = DataLines(c.headerless ? "" : "Vantrell Library 16", c.headerless ? 5 : 8);
  if (c.line > 0) lines[size_t(c.line - 1)] = c.replacement;
  if (c.line < 0) lines.pop_back();
  std::vector<std::string> list = {"/pics/a.jpg", "/pics/b.jpg"};
  // Shortening the list to one picture leaves data for more pictures than are listed.
  list.resize(size_t(c.listed));
  WriteLines(Lib("Bad.lst"), list);
  WriteLines(Lib("Bad.dat"), lines);
  const std::string before = ReadAll(Lib("Bad.dat"));
  LibraryName = "Bad.lst";
  ASSERT_TRUE(LibraryInit());
  EXPECT_FALSE(LoadLibraryData());
  // Exactly one warning is expected.
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_NE(recorder_->Messages[0].text.find("does not fit its picture list"), std::string::npos);
  // Nothing is written: the data file is unchanged and no preview sheet is created.
  EXPECT_EQ(ReadAll(Lib("Bad.dat")), before);
  EXPECT_FALSE(FileExists(Lib("Bad.jpg")));
  // Each listed picture is left with zeroed data rather than a partial load.
  for (int p = 1; p <= TileCount; ++p) {
    EXPECT_EQ(TileOrder[size_t(p)], 0);
    EXPECT_EQ(TileKeys[size_t(p)], 0);
    EXPECT_EQ(TileR[p][1][1], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedData,
    ::testing::Values(RefuseCase{"ListShorterThanData", 1, false, 0, ""},
                      RefuseCase{"HeaderlessListShorter", 1, true, 0, ""},
                      RefuseCase{"CountLineDiffers", 2, false, 2, "       3"},
                      RefuseCase{"OrderBeyondCount", 2, false, 7, "    5000       9     509"},
                      RefuseCase{"TooFewLines", 2, false, -1, ""},
                      RefuseCase{"BlockNotANumber", 2, false, 270, "   1x   20   30   15   20"},
                      RefuseCase{"KeyNotANumber", 2, true, 1, " 5OOO    2"},
                      RefuseCase{"IndexBeyondTiles", 2, false, 100, "       7"},
                      RefuseCase{"PictureListedTwice", 2, false, 8, "   12000       2    1201"},
                      RefuseCase{"KeysOutOfOrder", 2, false, 8, "    4000       1    1201"},
                      RefuseCase{"LastKeyAbove25500", 2, false, 8, "   99900       1    9991"},
                      RefuseCase{"FirstKeyNegative", 2, false, 7, "   -5000       2    -498"},
                      RefuseCase{"BlockMeanAbove255", 2, false, 270, "  300   20   30   15   20"},
                      RefuseCase{"BlockMeanNegative", 2, false, 270, "   -5   20   30   15   20"},
                      RefuseCase{"NegativePictureSize", 2, false, 3, "    -640     480"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryTest, MissingDataLeavesNoSignaturesOfThePreviousLibrary) {
  WriteLines(Lib("Two.lst"), {"/pics/a.jpg", "/pics/b.jpg"});
  WriteLines(Lib("Two.dat"), DataLines("Vantrell Library 16", 8));
  TestSupport::WriteUniformPng(Lib("Two.jpg"), 48, 36, Color32(1, 2, 3));
  LibraryName = "Two.lst";
  ASSERT_TRUE(LibraryInit());
  ASSERT_TRUE(LoadLibraryData());
  // Tile 2's first block confirms that the first library loaded.
  ASSERT_EQ(TileR[2][1][1], 40);

  // Other.lst has no .dat file beside it.
  WriteLines(Lib("Other.lst"), {"/pics/c.jpg", "/pics/d.jpg", "/pics/e.jpg"});
  LibraryName = "Other.lst";
  ASSERT_TRUE(LibraryInit());
  EXPECT_FALSE(LoadLibraryData());
  // A missing data file fails without any message, unlike the refused files above.
  EXPECT_TRUE(recorder_->Messages.empty());
  for (int t = 1; t <= 3; ++t) {
    EXPECT_EQ(TileR[t][1][1], 0);
    EXPECT_EQ(TileKeys[size_t(t)], 0);
    EXPECT_EQ(TileOrder[size_t(t)], 0);
  }
  // Every level falls back to position 1.
  for (int level = 0; level < 256; ++level) EXPECT_EQ(LumIndex[size_t(level)], 1);
}

TEST_F(LibraryTest, EmptyLibraryReadsNoFirstTile) {
  WriteLines(Lib("Empty.lst"), {});
  // A version 16 header with count 0 and the 256 index lines, but no tile or block lines.
  std::vector<std::string> lines = {"Vantrell Library 16", Field(0, 8), Field(0, 8) + Field(0, 8),
                                    Field(0, 8) + Field(0, 8), Field(1, 8) + Field(2, 8),
                                    Field(737426, 8) + Field(0, 8)};
  for (int level = 0; level < 256; ++level) lines.push_back(Field(1, 8));
  WriteLines(Lib("Empty.dat"), lines);
  const std::string before = ReadAll(Lib("Empty.dat"));
  LibraryName = "Empty.lst";
  ASSERT_TRUE(LibraryInit());
  ASSERT_EQ(TileCount, 0);
  // Loading succeeds with zero tiles.
  EXPECT_TRUE(LoadLibraryData());
  EXPECT_EQ(Form1->Label41->Caption(), "0");
  EXPECT_EQ(Form1->Label24->Caption(), "Images folder: ");
  // No sheet for no pictures, and the data file stays as it was.
  EXPECT_FALSE(FileExists(Lib("Empty.jpg")));
  EXPECT_EQ(ReadAll(Lib("Empty.dat")), before);
}

// ---- The preview sheet ----

struct SheetCase { int pictures, rows, columns, thumbWidth, thumbHeight; };
class PreviewSheet : public LibraryTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(PreviewSheet, ColumnByColumnAndOnlyWhatFits) {
  const SheetCase& c = GetParam();
  // Ten distinct colours, one per picture, so each picture can be found on the sheet by its
  // colour.
  const TColor32 colours[10] = {Color32(200, 0, 0),   Color32(0, 200, 0),   Color32(0, 0, 200),
                                Color32(200, 200, 0), Color32(0, 200, 200), Color32(100, 100, 100),
                                Color32(0, 0, 0),     Color32(120, 60, 0),  Color32(0, 60, 120),
                                Color32(255, 0, 255)};
  std::vector<std::string> files;
  for (int k = 1; k <= c.pictures; ++k)
    files.push_back(TestSupport::WriteUniformPng(home_ / Format("pics/p%02d.png", k), 40, 30, colours[k - 1]));
  WriteLines(Lib("Sheet.lst"), files);
  LibraryName = "Sheet.lst";
  ASSERT_TRUE(LibraryInit());

  // Thumb size is the sheet split by the layout, 480 / columns by 360 / rows.
  const TPreviewLayout layout = PreviewLayout(c.pictures);
  EXPECT_EQ(layout.Rows, c.rows);
  EXPECT_EQ(layout.Columns, c.columns);
  EXPECT_EQ(layout.ThumbWidth, c.thumbWidth);
  EXPECT_EQ(layout.ThumbHeight, c.thumbHeight);

  ASSERT_TRUE(RebuildLibraryPreview(Lib("Sheet.lst")));
  TBitmap32 sheet;
  ASSERT_TRUE(Pictures::LoadPicture(Lib("Sheet.jpg"), sheet));
  // The sheet is 480 x 360 in every case.
  EXPECT_EQ(sheet.Width(), 480);
  EXPECT_EQ(sheet.Height(), 360);
  auto near = [](TColor32 a, TColor32 b, int tolerance) {
    return std::abs(RedComponent(a) - RedComponent(b)) <= tolerance &&
           std::abs(GreenComponent(a) - GreenComponent(b)) <= tolerance &&
           std::abs(BlueComponent(a) - BlueComponent(b)) <= tolerance;
  };
  // Pictures beyond rows x columns are left off: 10 pictures place 9, and 3 pictures place 2.
  const int placed = std::min(c.pictures, c.rows * c.columns);
  for (int k = 1; k <= placed; ++k) {
    // The sheet fills column by column. With 3 rows, picture 4 is column 1, row 0, centred at
    // (240, 60).
    const int column = (k - 1) / c.rows, row = (k - 1) % c.rows;
    const TColor32 centre =
        sheet.Pixel(column * c.thumbWidth + c.thumbWidth / 2, row * c.thumbHeight + c.thumbHeight / 2);
    // A tolerance of 12 allows for small colour drift in the saved sheet.
    EXPECT_TRUE(near(centre, colours[k - 1], 12)) << "picture " << k;
  }
  // For pictures left off, no pixel anywhere may come within 40 of their colour.
  for (int k = placed + 1; k <= c.pictures; ++k) {
    int found = 0;
    for (int y = 0; y < sheet.Height(); ++y)
      for (int x = 0; x < sheet.Width(); ++x) found += near(sheet.Pixel(x, y), colours[k - 1], 40);
    EXPECT_EQ(found, 0) << "picture " << k << " is on the sheet";
  }
  // The rebuild measured the pictures and rewrote the data file.
  EXPECT_EQ(Form1->LibMaxLbl2->Caption(), "40 x 30");
  EXPECT_FALSE(Form1->LibBar->Visible());
  TStringList data;
  ASSERT_TRUE(data.LoadFromFile(Lib("Sheet.dat")));
  EXPECT_EQ(data[0], "Vantrell Library 16");
  EXPECT_EQ(data[2], "      40      30");
}

// 1 picture fills 480 x 360, 10 pictures get 3 x 3 thumbs of 160 x 120, and 3 pictures get one
// column of 2 rows at 480 x 180.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewSheet,
                         ::testing::Values(SheetCase{1, 1, 1, 480, 360}, SheetCase{10, 3, 3, 160, 120},
                                           SheetCase{3, 2, 1, 480, 180}),
    [](const auto& info) { return std::to_string(info.param.pictures) + "Pictures"; });

}  // namespace

// Support helpers: the picture size test, paper classes, elapsed-time texts, colour texts, cell
// indices, mask angles, path fitting and the source picture's alpha flag.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Resampling in bands ----

// Resampling band by band (a long run pumps messages between the bands) gives the picture made in
// one go, whatever the resampler and the direction.
struct BandedResampleCase {
  // Each row is named for gtest by its name field; quality takes the values 0 to 3, one row each,
  // and the row names pair each value with a resampler.
  const char* name;
  int32_t width, height, toWidth, toHeight, quality;
};
class BandedResample : public ::testing::TestWithParam<BandedResampleCase> {};

TEST_P(BandedResample, GivesThePictureMadeInOneGo) {
  const BandedResampleCase& c = GetParam();
  // Every channel varies with x and y in its own way: at x = 10, y = 4 the four bytes from the top
  // are 82, 10, 40 and 20, so a band placed one row or column off would change the result.
  TBitmap32 source(c.width, c.height);
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x)
      source.SetPixel(x, y, TColor32((x * 7 + y * 3) % 256) << 24 | TColor32(x % 256) << 16 |
                                TColor32((x * y) % 253) << 8 | TColor32((y * 5) % 256));
  // Both copies start from the same pixels; only the way of resampling differs between them.
  TBitmap32 once = source, banded = source;
  Support::ResampleBitmap32(once, c.toWidth, c.toHeight, c.quality);
  int32_t bands = 0;
  // Passing the callback is what makes this run banded; the lambda counts how often it is called
  // between bands.
  Support::ResampleBitmap32(banded, c.toWidth, c.toHeight, c.quality, [&bands] { ++bands; });
  ASSERT_EQ(banded.Width(), c.toWidth);
  ASSERT_EQ(banded.Height(), c.toHeight);
  // The pixel count is computed in size_t, so larger sizes cannot overflow int32_t; the comparison
  // is exact, pixel for pixel, over toWidth x toHeight values.
  EXPECT_TRUE(std::equal(once.Bits(), once.Bits() + size_t(c.toWidth) * size_t(c.toHeight), banded.Bits()));
  // Only a lower bound on the calls: in integer division 270 rows need at least 270 / 64 = 4, and
  // 130 or 150 rows at least 2.
  EXPECT_GE(bands, c.toHeight / 64);
}

// The last argument turns each row's name into its gtest name, so a failing row is reported under
// a name such as EnlargeDraft.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandedResample,
    ::testing::Values(
        BandedResampleCase{.name = "AntiAliasLinear", .width = 330, .height = 297, .toWidth = 300, .toHeight = 270,
                           .quality = 2},
        BandedResampleCase{.name = "ShrinkToAThirdLanczos", .width = 240, .height = 600, .toWidth = 80, .toHeight = 200,
                           .quality = 3},
        BandedResampleCase{.name = "EnlargeBox", .width = 50, .height = 40, .toWidth = 130, .toHeight = 150,
                           .quality = 1},
        BandedResampleCase{.name = "EnlargeDraft", .width = 50, .height = 40, .toWidth = 130, .toHeight = 150,
                           .quality = 0},
        BandedResampleCase{.name = "SameSize", .width = 70, .height = 130, .toWidth = 70, .toHeight = 130,
                           .quality = 2}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- LoadPictureChecked ----

struct LoadCase {
  const char* name;
  int width, height;  // 0: no file at all
  // result is what LoadPictureChecked must return; warned means exactly one warning dialog is
  // expected.
  bool result;
  bool warned;
  bool loaded;  // the bitmap holds the picture afterwards
};

class LoadPictureCheckedTest : public ::testing::TestWithParam<LoadCase> {};

// Each row writes a uniform JPEG of the given size, or no file, loads it into a 2 x 2 white target
// and checks the return value, the dialogs and the target. TooNarrow returns false with no warning
// yet leaves the 15 x 400 picture in the target, while Missing leaves the target at 2 x 2.
TEST_P(LoadPictureCheckedTest, SizeTestDecidesLoadAndMessage) {
  const LoadCase& c = GetParam();
  TestSupport::TempHome home;
  Pictures::RaiseAllocationLimit();
  // The recorder collects the dialogs instead of showing them; they are read back below through
  // Messages.
  auto recorder = InstallDialogRecorder();
  // The warning is assembled from these three texts, so setting them here makes the expected
  // message exact.
  InteractiveTexts[138] = "Too large";
  InteractiveTexts[139] = "for 32 bit.";
  InteractiveTexts[140] = "Pick a smaller one.";
  const std::string file = home / "picture.jpg";
  if (c.width > 0) {
    TBitmap32 picture(c.width, c.height, Color32(10, 20, 30));
    ASSERT_TRUE(Pictures::SavePicture(picture, file, TPictureFormat::Jpeg, 50));
  }
  // A width of 2 afterwards shows that the loader left this target untouched.
  TBitmap32 target(2, 2, clWhite32);
  EXPECT_EQ(Support::LoadPictureChecked(file, target), c.result);
  if (c.warned) {
    ASSERT_EQ(recorder->Messages.size(), 1u);
    // The message is the first text, the size in parentheses, the second text, three spaces and a
    // carriage return, then the third text and three more spaces.
    EXPECT_EQ(recorder->Messages[0].text, "Too large (117 MB) for 32 bit.   \rPick a smaller one.   ");
    EXPECT_NE(recorder->Messages[0].text.find(" (117 MB) "), std::string::npos);
    EXPECT_EQ(recorder->Messages[0].type, TMsgDlgType::mtWarning);
  } else {
    EXPECT_TRUE(recorder->Messages.empty());
  }
  if (c.loaded) {
    EXPECT_EQ(target.Width(), c.width);
    EXPECT_EQ(target.Height(), c.height);
  } else {
    EXPECT_EQ(target.Width(), 2);
  }
  // Clears the global dialog handler so that later dialogs do not reach this test's recorder,
  // which goes out of scope at the end of the test.
  SetDialogHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadPictureCheckedTest,
                         ::testing::Values(LoadCase{"TooLarge", 6000, 5000, false, true, false},
                                           LoadCase{"JustUnder", 5000, 5000, true, false, true},
                                           LoadCase{"TooNarrow", 15, 400, false, false, true},
                                           LoadCase{"Missing", 0, 0, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The source picture's alpha is a fact of the source: loading another picture leaves it alone.
TEST(SourceAlpha, OnlyTheSourcePictureSetsTheFlag) {
  TestSupport::TempHome home;
  // Opaque black except one fully transparent pixel at (0, 0), so the saved PNG has an alpha
  // channel that matters.
  TBitmap32 withAlpha(32, 32, Color32(0, 0, 0, 255));
  withAlpha.SetPixel(0, 0, Color32(0, 0, 0, 0));
  const std::string alphaFile = home / "alpha.png";
  ASSERT_TRUE(Pictures::SavePicture(withAlpha, alphaFile, TPictureFormat::Png));
  const std::string opaqueFile = TestSupport::WriteUniformPng(home / "opaque.png", 32, 32, Color32(9, 9, 9));

  // Cleared first so that only the next load can set it.
  SourceHasAlpha = false;
  ASSERT_TRUE(Support::LoadPictureChecked(alphaFile, SourceBitmap));
  EXPECT_TRUE(SourceHasAlpha);
  // Merged over white, its alpha kept.
  EXPECT_EQ(SourceBitmap.Pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(SourceBitmap.Pixel(1, 0), 0xFF000000u);

  TBitmap32 tile;
  bool tileAlpha = true;
  // With a third argument the alpha flag goes to that bool instead: the opaque tile sets tileAlpha
  // false, and SourceHasAlpha keeps the true from the load above.
  ASSERT_TRUE(Support::LoadPictureChecked(opaqueFile, tile, &tileAlpha));
  EXPECT_FALSE(tileAlpha);
  EXPECT_TRUE(SourceHasAlpha);

  // Only a load into SourceBitmap itself updates the global flag, here to false.
  ASSERT_TRUE(Support::LoadPictureChecked(opaqueFile, SourceBitmap));
  EXPECT_FALSE(SourceHasAlpha);
  ASSERT_TRUE(Support::LoadPictureChecked(alphaFile, tile, &tileAlpha));
  EXPECT_TRUE(tileAlpha);
  EXPECT_FALSE(SourceHasAlpha);
  // Empties the global source so the next test does not start with this picture.
  SourceBitmap = TBitmap32();
}

// ---- PaperSizeName ----

struct PaperCase { int xpix, ypix; float dpi; const char* name; };
class PaperSize : public ::testing::TestWithParam<PaperCase> {};

// PaperSizeName takes no arguments; the globals xpix, ypix and PrintDPI are set before the call.
TEST_P(PaperSize, SmallestClassThatHoldsTheMosaic) {
  const PaperCase& c = GetParam();
  xpix = c.xpix;
  ypix = c.ypix;
  PrintDPI = c.dpi;
  EXPECT_EQ(Support::PaperSizeName(), c.name);
}

// At 254 dpi a centimetre is 100 pixels, so 2100 x 2970 is 21 x 29.7 cm, exactly A4, and one more
// pixel of height needs A3. Orientation does not count (2970 x 2100 is A4); 10 x 10 cm fits A5,
// 21.01 cm needs A4, 42.01 cm needs A2, 118.8 x 84 cm is A0 and one pixel more is XXL.
INSTANTIATE_TEST_SUITE_P(Cases, PaperSize,
                         ::testing::Values(PaperCase{2100, 2970, 254, "A4"}, PaperCase{2100, 2971, 254, "A3"},
                                           PaperCase{2970, 2100, 254, "A4"}, PaperCase{1000, 1000, 254, "A5"},
                                           PaperCase{2101, 1000, 254, "A4"}, PaperCase{4201, 1000, 254, "A2"},
                                           PaperCase{11880, 8400, 254, "A0"}, PaperCase{11881, 100, 254, "XXL"}),
    [](const auto& info) {
      // Row names such as 2100x2971_A3 carry the expected class.
      return std::to_string(info.param.xpix) + "x" + std::to_string(info.param.ypix) + "_" + info.param.name;
    });

// ---- ElapsedTimeText ----

struct ElapsedCase { double seconds; const char* text; };
class ElapsedTime : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTime, TextBySize) {
  // TDateTime counts days, so the elapsed seconds become a fraction of a day that is subtracted
  // from a fixed now.
  const TDateTime now = 45000.25;
  EXPECT_EQ(Support::ElapsedTimeText(now - GetParam().seconds / 86400.0, now), GetParam().text);
}

// Short times get one decimal (4.21 s gives 4.2, and 9.96 s rounds up to 10.0); longer ones get
// whole seconds, 99.5 s going up to 100 and 42.5 s down to 42; 125 s becomes minutes and seconds,
// 02:05.
INSTANTIATE_TEST_SUITE_P(Cases, ElapsedTime,
                         ::testing::Values(ElapsedCase{9.96, "10.0 sec"}, ElapsedCase{4.21, "4.2 sec"},
                                           ElapsedCase{99.5, "100 sec"}, ElapsedCase{42.5, "42 sec"},
                                           ElapsedCase{3723, "02:03 min"}, ElapsedCase{125, "02:05 min"}),
    [](const auto& info) { return TestSupport::RowName(info.param.text); });

// ---- Colour texts ----

struct HexCase { const char* text; uint32_t colour; };
class HexColour : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColour, ReadsRedGreenBlue) { EXPECT_EQ(Support::HexToColor(GetParam().text), GetParam().colour); }

// The six digits are read as red, green and blue pairs and packed with red in the low byte, so
// FF8000 becomes 0x0080FF; lower-case digits read the same, and a length other than six gives
// 0xFFFFFF.
INSTANTIATE_TEST_SUITE_P(Cases, HexColour,
                         ::testing::Values(HexCase{"FF0000", 0x0000FF}, HexCase{"FF8000", 0x0080FF},
                                           HexCase{"00ff7f", 0x7FFF00}, HexCase{"ABC", 0xFFFFFF},
                                           HexCase{"", 0xFFFFFF}, HexCase{"FF00000", 0xFFFFFF}),
    [](const auto& info) {
      // The index keeps row names unique and non-empty, which the empty text alone would not.
      return TestSupport::RowName(std::string("Text ") + info.param.text + " " + std::to_string(info.index));
    });

TEST(HexColourErrors, PairThatIsNotHexRaises) {
  // Six characters that are not hex throw std::invalid_argument, unlike a wrong length, which
  // gives white.
  EXPECT_THROW(Support::HexToColor("GG0000"), std::invalid_argument);
  // ColorToHex goes the other way and writes the low byte first: 0x0080FF gives FF8000.
  EXPECT_EQ(Support::ColorToHex(0x0080FF), "FF8000");
}

// ---- IndexToCell ----

struct CellCase { int index, length, column, row; };
class IndexToCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(IndexToCell, ColumnByColumn) {
  int column = -1, row = -1;
  // The index is 1-based and cells fill column by column, length cells to a column: column =
  // (index - 1) / length and row = (index - 1) % length, so index 6 of length 5 gives column 1,
  // row 0, and index 5 gives column 0, row 4.
  Support::IndexToCell(GetParam().index, GetParam().length, column, row);
  EXPECT_EQ(column, GetParam().column);
  EXPECT_EQ(row, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexToCell,
                         ::testing::Values(CellCase{6, 5, 1, 0}, CellCase{5, 5, 0, 4}, CellCase{1, 5, 0, 0},
                                           CellCase{11, 5, 2, 0}, CellCase{7, 1, 6, 0}),
    [](const auto& info) {
      return "Index" + std::to_string(info.param.index) + "_Length" + std::to_string(info.param.length);
    });

// ---- MaskRotationAngle ----

struct AngleCase { bool rotate, resize; int variant, angle; };
class MaskAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(MaskAngle, ColumnOfTheVariant) {
  const AngleCase& c = GetParam();
  // The angle is read from the controls of the global Form1, so each row installs a fresh form and
  // clears the pointer at the end.
  auto form = std::make_unique<TMainFormBase>();
  Form1 = form.get();
  Form1->AngBar1->SetPosition(-30);
  Form1->AngBar2->SetPosition(30);
  Form1->CBRotMask->SetChecked(c.rotate);
  Form1->CBResizeMask->SetChecked(c.resize);
  EXPECT_EQ(Support::MaskRotationAngle(c.variant), c.angle);
  Form1 = nullptr;
}

// The bars span -30 to 30 in 25 steps of 2.5: variant 1 gives -30, 13 gives 0, 25 gives 30 and 26
// gives 0. With resizing the step is (variant - 1) % 25 over 625 variants, so 26 starts again at
// -30, 2 gives -27.5, 625 gives 30 and 626 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, MaskAngle,
                         ::testing::Values(AngleCase{false, false, 5, 0}, AngleCase{true, false, 1, -30},
                                           AngleCase{true, false, 13, 0}, AngleCase{true, false, 25, 30},
                                           AngleCase{true, false, 26, 0}, AngleCase{true, true, 26, -30},
                                           AngleCase{true, true, 2, -28},  // -27.5 to even
                                           AngleCase{true, true, 625, 30}, AngleCase{true, true, 626, 0}),
    [](const auto& info) {
      const auto& c = info.param;
      return std::string(c.rotate ? "Rotate" : "Fixed") + (c.resize ? "Resize" : "") + "_Variant" + std::to_string(c.variant);
    });

// ---- FitPathToLabel ----

TEST(FitPath, StopsWhenNoSeparatorIsLeft) {
  // The path is fitted to Label24 of the global form, so one is installed for the test.
  auto form = std::make_unique<TMainFormBase>();
  Form1 = form.get();
  const std::string path = "/pictures/holiday/beach";
  // Nothing fits in one pixel: every cut is tried once and the last one stays.
  EXPECT_EQ(Support::FitPathToLabel(path, Form1->Label24, 1), "/.../beach");
  // The label's hint holds the whole path even when the returned text is cut.
  EXPECT_EQ(Form1->Label24->Hint(), path);
  // A path that fits comes back whole.
  EXPECT_EQ(Support::FitPathToLabel(path, Form1->Label24, 100000), path);
  Form1 = nullptr;
}

}  // namespace

// ---- Hostile picture files: refused by the one size-tested loader before anything large is decoded ----

namespace {

// Builds a GIF whose logical screen is screenW x screenH while its only image is 1 x 1; the
// TooLarge expected below shows that the size test goes by the screen, not the image.
QByteArray GifWithScreen(int screenW, int screenH) {
  // A 1 x 1 image on a logical screen of screenW x screenH: 35 bytes.
  QByteArray d("GIF89a", 6);
  // Width and height are each written as two bytes, the low byte first; 12000 fits in them.
  for (int v : {screenW, screenH}) d.append(char(v & 255)).append(char(v >> 8));
  d.append(char(0x80)).append(char(0)).append(char(0));        // two-colour table follows
  d.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
  d.append(QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10));
  d.append(QByteArray("\x02\x02\x44\x01\x00\x3B", 6));
  return d;
}

// Saves a real 8 x 8 JPEG and then overwrites the size in its frame header, so the file claims w x
// h while holding only 64 pixels of data.
QByteArray JpegClaiming(int w, int h) {
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(Qt::gray);
  QByteArray d;
  QBuffer buffer(&d);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "JPEG");
  // FF C0 is the baseline start-of-frame marker; a 2-byte length and a 1-byte precision follow it,
  // so the height sits at offsets 5 and 6 and the width at 7 and 8, each high byte first.
  const qsizetype sof = d.indexOf(QByteArray("\xFF\xC0", 2));
  d[sof + 5] = char(h >> 8), d[sof + 6] = char(h & 255), d[sof + 7] = char(w >> 8), d[sof + 8] = char(w & 255);
  return d;
}

struct HostileCase {
  const char* name;
  QByteArray content;
  // The result LoadPictureQuiet must give for this content.
  Support::TPictureLoad expected;
};
class HostilePictures : public ::testing::TestWithParam<HostileCase> {};

}  // namespace

// Every row is written as picture.jpg in a fresh temporary home, whatever its content.
TEST_P(HostilePictures, RefusedWithoutDecodingTheClaimedSize) {
  TestSupport::TempHome home;
  const std::string file = home / "picture.jpg";
  QFile out(QString::fromStdString(file));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(GetParam().content);
  out.close();
  TBitmap32 bitmap(3, 3, clWhite32);
  // Receives the loader's size estimate; the test only passes it so that this argument is
  // exercised.
  int64_t estimate = 0;
  EXPECT_EQ(Support::LoadPictureQuiet(file, bitmap, nullptr, &estimate), GetParam().expected);
  // A refused picture leaves the 3 x 3 bitmap as it was.
  EXPECT_EQ(bitmap.Width(), 3);
  // LoadPictureAnySize refuses these files as well and returns false.
  EXPECT_FALSE(Support::LoadPictureAnySize(file, bitmap));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePictures,
    ::testing::Values(
        HostileCase{"GifSmallImageOnHugeScreen", GifWithScreen(12000, 12000), Support::TPictureLoad::TooLarge},
        HostileCase{"JpegHeaderClaims20000", JpegClaiming(20000, 20000), Support::TPictureLoad::TooLarge},
        HostileCase{"SvgClaims20000",
                    QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"></svg>"),
                    Support::TPictureLoad::TooLarge},
        HostileCase{"NotAPicture", QByteArray("plain words"), Support::TPictureLoad::Unreadable}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HostilePictures, PipesAndDevicesAreNeverOpened) {
  TestSupport::TempHome home;
  const std::string fifo = home / "pipe.jpg";
  // mkfifo makes a named pipe at that path, readable and writable by its owner only.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, std::string("/dev/zero")}) {
    TBitmap32 bitmap;
    // Opening a pipe for reading would wait for a writer for ever; /dev/zero would never end.
    EXPECT_EQ(Support::LoadPictureQuiet(file, bitmap), Support::TPictureLoad::Unreadable) << file;
    EXPECT_FALSE(Support::LoadPictureAnySize(file, bitmap)) << file;
  }
}

// Means are summed in single precision, as the tile choices depend on: 49 or 81 samples of 255 come
// to a little off 255, where a sum in double would round to 255 exactly.
TEST(MeanValue, SumsInSinglePrecision) {
  const struct {
    int32_t n;
    float mean;
  } cases[] = {{49, 0x1.fe000cp+7f}, {81, 0x1.fdfffcp+7f}, {7, 255.0f}};
  // Each row averages n copies of 255 and demands bit-for-bit equality.
  for (const auto& c : cases)
    EXPECT_EQ(Support::MeanValue(std::vector<double>(size_t(c.n), 255.0), c.n), c.mean) << c.n;
}

// Four arrays at once: each gets its own mean, as alone.
TEST(MeanValue, SeveralArraysAtOnceGiveEachItsOwnMean) {
  std::vector<double> channels[4];
  // The four channels differ in kind (a constant, a scattered sequence, 0 and 255 in turn, a slow
  // cycle near 128), so an array mixed up with another would show.
  for (int32_t k = 0; k < 49; ++k) {
    channels[0].push_back(255);
    channels[1].push_back((k * 37) % 256);
    channels[2].push_back(k % 2 == 0 ? 0 : 255);
    channels[3].push_back(128 + k % 3);
  }
  float means[4];
  // MeanValues takes one pointer per array and a shared count, and writes the means in the same
  // order.
  Support::MeanValues<4>({channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()}, 49, means);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(means[i], Support::MeanValue(channels[i], 49)) << i;
  // Channel 0 is the 49 copies of 255 from the test above, so its mean is that same value just
  // above 255.
  EXPECT_EQ(means[0], 0x1.fe000cp+7f);
}

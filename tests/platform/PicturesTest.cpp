/*
 * Tests the picture module's loading, saving, header-only size reading, thumbnail decoding and
 * extension matching, against files from its own writers, from Qt, and built by hand. Each test
 * works in a TempHome folder: round trips save a generated picture and read it back with a
 * tolerance set per format, while damaged, cut, mislabelled or missing files must make the call
 * return false and leave the caller's bitmap and alpha flag as they were. Size tests patch the
 * header fields of small Qt-encoded files, so huge dimensions are checked without decoding any
 * pixels. The allocation-limit test changes a process-wide Qt setting and restores it when it
 * ends.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Pictures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::TempHome;

namespace {

// Smooth colours (JPEG keeps them close) with some detail.
TBitmap32 Gradient(int w, int h, bool withAlpha = false) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, Color32(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)),
                               uint8_t((x + y) * 2), withAlpha ? uint8_t((x * 37 + y * 11) % 256) : 255));
  return b;
}

// Returns the largest difference of any single byte, alpha included, over all pixels; for example,
// 0xFF102030 against 0xFF10202C gives 4. The loops use a's size, so both bitmaps must be the same
// size.
int MaxChannelDifference(const TBitmap32& a, const TBitmap32& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a.Pixel(x, y) >> shift) & 255) - int((b.Pixel(x, y) >> shift) & 255)));
  return worst;
}

// If the file cannot be opened, readAll returns an empty array, and a later comparison shows the
// mismatch.
QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void WriteAll(const std::string& path, const QByteArray& data) {
  QFile f(QString::fromStdString(path));
  // A failed ASSERT inside a void helper ends only this helper, not the test that called it.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Encodes with Qt into memory, so a test can patch bytes before writing them to disk.
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// Writes a big-endian 16-bit value, the byte order JPEG segments use.
void PutBE16(QByteArray& d, qsizetype at, int v) {
  d[at] = char(v >> 8);
  d[at + 1] = char(v & 255);
}
// Writes a little-endian 32-bit value, as BMP headers store them; the cast to uint32_t keeps the
// shift defined for negative values.
void PutLE32(QByteArray& d, qsizetype at, int32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = char((uint32_t(v) >> (8 * i)) & 255);
}

// Gives parameterised tests readable names.
const char* FormatName(TPictureFormat f) {
  switch (f) {
    case TPictureFormat::Jpeg: return "Jpeg";
    case TPictureFormat::Bmp: return "Bmp";
    case TPictureFormat::Png: return "Png";
    case TPictureFormat::Tiff: return "Tiff";
  }
  // Reached only for a value outside the four named formats.
  return "?";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
  TPictureFormat format;
  const char* ext;
  int maxDifference;  // 0: exact
};
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, OpaquePictureComesBack) {
  const RoundTripCase& c = GetParam();
  TempHome home;
  const std::string path = home / (std::string("picture") + c.ext);
  const TBitmap32 original = Gradient(64, 48);
  // Quality 95 counts only for JPEG, whose tolerance of 12 covers the loss.
  ASSERT_TRUE(Pictures::SavePicture(original, path, c.format, 95));
  TBitmap32 loaded;
  // Set to true, so the test sees LoadPicture clear it for an opaque file.
  bool hasAlpha = true;
  ASSERT_TRUE(Pictures::LoadPicture(path, loaded, &hasAlpha));
  EXPECT_FALSE(hasAlpha);
  ASSERT_EQ(loaded.Width(), 64);
  ASSERT_EQ(loaded.Height(), 48);
  EXPECT_LE(MaxChannelDifference(original, loaded), c.maxDifference);
  EXPECT_FALSE(loaded.HasTransparency());
  int32_t w = 0, h = 0;
  // The header-only size must agree with the decoded size.
  ASSERT_TRUE(Pictures::ReadPictureSize(path, w, h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
}

TEST_P(RoundTrip, OnePixelPicture) {
  const RoundTripCase& c = GetParam();
  TempHome home;
  const std::string path = home / (std::string("one") + c.ext);
  ASSERT_TRUE(Pictures::SavePicture(TBitmap32(1, 1, Color32(200, 100, 50)), path, c.format));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Pictures::ReadPictureSize(path, w, h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  TBitmap32 loaded;
  ASSERT_TRUE(Pictures::LoadPicture(path, loaded));
  ASSERT_EQ(loaded.Width(), 1);
  ASSERT_EQ(loaded.Height(), 1);
  // The allowed difference is the format's own plus 2: lossless formats may be off by 2 here, and
  // JPEG by 14.
  EXPECT_LE(MaxChannelDifference(loaded, TBitmap32(1, 1, Color32(200, 100, 50))), c.maxDifference + 2);
}

// A tolerance of 0 means an exact match: PNG, BMP and TIFF are expected to be lossless, while JPEG
// may move each channel by up to 12.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(RoundTripCase{TPictureFormat::Png, ".png", 0},
                                           RoundTripCase{TPictureFormat::Bmp, ".bmp", 0},
                                           RoundTripCase{TPictureFormat::Tiff, ".tif", 0},
                                           RoundTripCase{TPictureFormat::Jpeg, ".jpg", 12}),
                         [](const auto& info) { return std::string(FormatName(info.param.format)); });

struct AlphaCase {
  TPictureFormat format;
  int colourTolerance;  // TIFF comes back premultiplied: faint pixels lose colour precision
  int colourFromAlpha;  // colours compared where alpha is at least this
};
class AlphaFormats : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaFormats, PictureWithAlphaKeepsIt) {
  const AlphaCase& c = GetParam();
  TempHome home;
  const std::string path = home / "alpha.pic";
  const TBitmap32 original = Gradient(40, 30, true);
  // Guards that the source really has transparency; Gradient's alpha is 0 at (0, 0).
  ASSERT_TRUE(original.HasTransparency());
  ASSERT_TRUE(Pictures::SavePicture(original, path, c.format));
  TBitmap32 loaded;
  bool hasAlpha = false;
  ASSERT_TRUE(Pictures::LoadPicture(path, loaded, &hasAlpha));
  EXPECT_TRUE(hasAlpha);
  ASSERT_EQ(loaded.Width(), 40);
  ASSERT_EQ(loaded.Height(), 30);
  int worst = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor32 a = original.Pixel(x, y), b = loaded.Pixel(x, y);
      // Alpha must match exactly in every format, at every pixel.
      ASSERT_EQ(AlphaComponent(a), AlphaComponent(b)) << x << "," << y;
      // Skips faint pixels where the format says so: TIFF compares colours only where alpha is at
      // least 128, while PNG, with a threshold of 0, compares every pixel.
      if (AlphaComponent(a) < c.colourFromAlpha) continue;
      // shift < 24 keeps this to the three colour bytes, since alpha was already checked.
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
  EXPECT_LE(worst, c.colourTolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, AlphaFormats,
                         ::testing::Values(AlphaCase{TPictureFormat::Png, 0, 0},
                                           AlphaCase{TPictureFormat::Tiff, 2, 128}),
                         [](const auto& info) { return std::string(FormatName(info.param.format)); });

TEST(SavePicture, FormatComesFromTheArgumentNotTheExtension) {
  TempHome home;
  const TBitmap32 b = Gradient(16, 16);
  ASSERT_TRUE(Pictures::SavePicture(b, home / "really_png.jpg", TPictureFormat::Png));
  ASSERT_TRUE(Pictures::SavePicture(b, home / "really_jpeg.png", TPictureFormat::Jpeg));
  ASSERT_TRUE(Pictures::SavePicture(b, home / "really_bmp.tif", TPictureFormat::Bmp));
  // The leading bytes show the format actually written: the PNG signature, JPEG's FF D8 start
  // marker, and "BM".
  EXPECT_TRUE(ReadAll(home / "really_png.jpg").startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_TRUE(ReadAll(home / "really_jpeg.png").startsWith("\xFF\xD8"));
  EXPECT_TRUE(ReadAll(home / "really_bmp.tif").startsWith("BM"));
  TBitmap32 loaded;
  // A JPEG named .png still loads, so loading goes by content rather than by name.
  EXPECT_TRUE(Pictures::LoadPicture(home / "really_jpeg.png", loaded));
}

TEST(SavePicture, JpegQualityChangesTheFile) {
  TempHome home;
  TBitmap32 b = Gradient(128, 128);
  // Black lines on every third row add sharp edges, which low quality handles cheaply and high
  // quality keeps, so the two sizes move far apart.
  for (int y = 0; y < 128; y += 3) b.FillRect(Rect(0, y, 128, y + 1), clBlack32);
  ASSERT_TRUE(Pictures::SavePicture(b, home / "low.jpg", TPictureFormat::Jpeg, 10));
  ASSERT_TRUE(Pictures::SavePicture(b, home / "high.jpg", TPictureFormat::Jpeg, 95));
  // Quality 10 must give less than half the size of quality 95.
  EXPECT_LT(fs::file_size(home / "low.jpg") * 2, fs::file_size(home / "high.jpg"));
}

TEST(SavePicture, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
  TempHome home;
  fs::create_directories(home / "out");
  const std::string path = home / "out/mosaic.png";
  // A non-picture file stands at the target, so the size read afterwards proves that the new
  // picture replaced it.
  WriteAll(path, "old contents");
  ASSERT_TRUE(Pictures::SavePicture(TBitmap32(5, 4, clWhite32), path, TPictureFormat::Png));
  int files = 0;
  // Only the target may be in the folder; any other entry would be a temporary.
  for (const auto& entry : fs::directory_iterator(home / "out")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "mosaic.png");
  }
  EXPECT_EQ(files, 1);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Pictures::ReadPictureSize(path, w, h));
  EXPECT_EQ(w, 5);
}

TEST(SavePicture, FailureIsReported) {
  TempHome home;
  WriteAll(home / "plain_file", "x");
  const TBitmap32 b(4, 4, clWhite32);
  // A path whose parent is a regular file cannot be created.
  EXPECT_FALSE(Pictures::SavePicture(b, home / "plain_file/inside.png", TPictureFormat::Png));
  EXPECT_FALSE(Pictures::SavePicture(b, home / "missing_folder/x.jpg", TPictureFormat::Jpeg));
  // An empty bitmap is refused and must not leave a file behind.
  EXPECT_FALSE(Pictures::SavePicture(TBitmap32(), home / "empty.png", TPictureFormat::Png));
  // An empty path fails as well.
  EXPECT_FALSE(Pictures::SavePicture(b, "", TPictureFormat::Bmp));
  EXPECT_FALSE(fs::exists(home / "empty.png"));
}

class FullDiskSave : public ::testing::TestWithParam<TPictureFormat> {};

TEST_P(FullDiskSave, SmallPictureOverAnOldFileFailsAndKeepsIt) {
  TempHome home;
  const std::string path = home / "mosaic.pic";
  ASSERT_TRUE(Pictures::SavePicture(Gradient(64, 48), path, GetParam()));
  const QByteArray before = ReadAll(path);
  bool saved = true;
  {
    // 100 bytes is less than any of the three formats needs for a 96 x 72 picture, so every save
    // fails partway through.
    TestSupport::FullDisk full(100);
    // The braces end full's lifetime before the file is read back.
    saved = Pictures::SavePicture(Gradient(96, 72), path, GetParam());
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(path), before);
  int files = 0;
  // Only regular files count; the old file must be the only one.
  for (const auto& entry : fs::directory_iterator(home.Path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskSave,
                         ::testing::Values(TPictureFormat::Jpeg, TPictureFormat::Png, TPictureFormat::Bmp),
                         [](const auto& row) { return std::string(FormatName(row.param)); });

// ---------------------------------------------------------------------------------------------------------
// Sizes from headers

TEST(ReadPictureSize, HugePictureHeadersWithoutDecoding) {
  TempHome home;
  // A real 16000 x 16000 PNG, cheap as one bit per pixel.
  QImage mono(16000, 16000, QImage::Format_Mono);
  // Every pixel is set to index 0, so the PNG compresses to very little.
  mono.fill(0);
  ASSERT_TRUE(mono.save(QString::fromStdString(home / "huge.png"), "PNG"));
  // Frees the 32000000-byte bitmap before the rest of the test runs.
  mono = QImage();
  // JPEG and BMP: small files whose headers claim 16000 x 16000.
  QByteArray jpeg = Encode(QImage(8, 8, QImage::Format_RGB32), "jpeg");
  // Finds the baseline SOF0 marker. Its segment holds a 2-byte length and a precision byte, then
  // the height at sof + 5 and the width at sof + 7.
  const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  // Greater than 0, because the file starts with FF D8 and the frame marker comes later.
  ASSERT_GT(sof, 0);
  PutBE16(jpeg, sof + 5, 16000);
  PutBE16(jpeg, sof + 7, 16000);
  WriteAll(home / "huge.jpg", jpeg);
  QByteArray bmp = Encode(QImage(2, 2, QImage::Format_RGB32), "bmp");
  // The BMP width is at byte 18 and the height at byte 22.
  PutLE32(bmp, 18, 16000);
  PutLE32(bmp, 22, 16000);
  WriteAll(home / "huge.bmp", bmp);
  // All three must report 16000 x 16000, the size in their headers, whatever the real pixel data.
  for (const char* name : {"huge.png", "huge.jpg", "huge.bmp"}) {
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Pictures::ReadPictureSize(home / name, w, h)) << name;
    EXPECT_EQ(w, 16000) << name;
    EXPECT_EQ(h, 16000) << name;
  }
}

TEST(ReadPictureSize, NonPicturesFail) {
  TempHome home;
  WriteAll(home / "empty.jpg", QByteArray());
  WriteAll(home / "text.png", "just some words\r\n");
  // missing.bmp is never written, so it covers a file that does not exist.
  for (const char* name : {"empty.jpg", "text.png", "missing.bmp"}) {
    // Starts at nonzero values; only the return value is checked.
    int32_t w = -7, h = -7;
    EXPECT_FALSE(Pictures::ReadPictureSize(home / name, w, h)) << name;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Loading

struct BadFileCase {
  TPictureFormat format;  // of the whole picture the file was cut from
  double keep;            // fraction kept; below 0: a fixed text instead
};
class BadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, ReportFailureAndLeaveTheBitmap) {
  const BadFileCase& c = GetParam();
  TempHome home;
  const std::string whole = home / "whole.pic", cut = home / "cut.pic";
  ASSERT_TRUE(Pictures::SavePicture(Gradient(97, 61), whole, c.format, 90));
  QByteArray data = ReadAll(whole);
  if (c.keep < 0) data = "not a picture at all";
  else data = data.left(qsizetype(data.size() * c.keep));
  WriteAll(cut, data);
  // A known 3 x 2 bitmap and hasAlpha = true: a failed load must change neither of them.
  TBitmap32 b(3, 2, 0xFF112233u);
  bool hasAlpha = true;
  EXPECT_FALSE(Pictures::LoadPicture(cut, b, &hasAlpha));
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Pixel(2, 1), 0xFF112233u);
  EXPECT_TRUE(hasAlpha);
  TBitmap32 thumb;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(Pictures::LoadThumbnail(cut, 24, 24, thumb, w, h)) << "a thumbnail refuses it too";
}

// Each format is cut at several points: near the end, in the middle, and just past the start. One
// PNG case is empty and one is plain text.
INSTANTIATE_TEST_SUITE_P(
    Cuts, BadFiles,
    ::testing::Values(BadFileCase{TPictureFormat::Jpeg, 0.95}, BadFileCase{TPictureFormat::Jpeg, 0.5},
                      BadFileCase{TPictureFormat::Jpeg, 0.02}, BadFileCase{TPictureFormat::Png, 0.9},
                      BadFileCase{TPictureFormat::Png, 0.3}, BadFileCase{TPictureFormat::Bmp, 0.95},
                      BadFileCase{TPictureFormat::Bmp, 0.5}, BadFileCase{TPictureFormat::Bmp, 0.01},
                      BadFileCase{TPictureFormat::Tiff, 0.6}, BadFileCase{TPictureFormat::Png, 0.0},
                      BadFileCase{TPictureFormat::Png, -1}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) {
      const BadFileCase& c = info.param;
      const std::string format = FormatName(c.format);
      if (c.keep < 0) return format + "_ReplacedByText";
      // The + 0.5 rounds to the nearest percent, so a product a hair under a whole number, such as
      // 94.999..., still names 95.
      return format + "_Keep" + std::to_string(int(c.keep * 100 + 0.5)) + "Percent";
    });

TEST(LoadPicture, JpegWithDamagedScanDataIsRefused) {
  TempHome home;
  const std::string whole = home / "whole.jpg", damaged = home / "damaged.jpg";
  ASSERT_TRUE(Pictures::SavePicture(Gradient(97, 61), whole, TPictureFormat::Jpeg, 90));
  QByteArray data = ReadAll(whole);
  // Finds the start-of-scan marker FF DA; the two bytes after it hold the segment length,
  // big-endian.
  const qsizetype sos = data.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_GT(sos, 0);
  // The scan data begins after the marker's 2 bytes plus the segment length, which counts its own
  // two bytes; with sos = 600 and a length of 12, scan = 614.
  const qsizetype scan = sos + 2 + ((qsizetype(uint8_t(data[sos + 2])) << 8) | uint8_t(data[sos + 3]));
  // The end-of-image marker is the last FF D9 in the file.
  const qsizetype end = data.lastIndexOf(QByteArray("\xFF\xD9", 2));
  // More than 200 bytes of scan, so the 40 overwritten bytes fall well inside it.
  ASSERT_GT(end - scan, 200);
  // Bytes in the middle of the scan overwritten: the markers stay whole, the entropy data does not.
  for (qsizetype i = scan + (end - scan) / 3; i < scan + (end - scan) / 3 + 40; ++i) data[i] = char(0x9C);
  WriteAll(damaged, data);
  TBitmap32 b(3, 2, 0xFF112233u);
  // The undamaged file loads, so the failure below can only come from the damage.
  EXPECT_TRUE(Pictures::LoadPicture(whole, b));
  TBitmap32 c(3, 2, 0xFF112233u);
  EXPECT_FALSE(Pictures::LoadPicture(damaged, c));
  EXPECT_EQ(c.Width(), 3);
  int32_t w = 0, h = 0;
  // The thumbnail path must refuse the damaged scan as well.
  EXPECT_FALSE(Pictures::LoadThumbnail(damaged, 24, 24, c, w, h));
}

TEST(LoadThumbnail, ScalesDownWhileDecodingAndTellsThePictureSize) {
  TempHome home;
  const std::string path = home / "wide.jpg";
  ASSERT_TRUE(Pictures::SavePicture(TBitmap32(400, 100, Color32(30, 160, 90)), path, TPictureFormat::Jpeg, 90));
  TBitmap32 thumb;
  int32_t w = 0, h = 0;
  // Fitting into a 96 x 96 box scales the 400 x 100 picture by 96/400 to 96 x 24, which keeps its
  // shape.
  ASSERT_TRUE(Pictures::LoadThumbnail(path, 96, 96, thumb, w, h));
  // w and h report the full picture, not the thumbnail.
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(thumb.Width(), 96);
  EXPECT_EQ(thumb.Height(), 24);
  // Green in the middle stays within 4 of 160 after JPEG and scaling.
  EXPECT_NEAR(GreenComponent(thumb.Pixel(40, 12)), 160, 4);
}

TEST(ReadPictureSize, GifReportsTheScreenItDecodesTo) {
  TempHome home;
  QByteArray d("GIF89a", 6);
  // The width and then the height, each as 16-bit little-endian: 3000 and 2000.
  for (int v : {3000, 2000}) d.append(char(v & 255)).append(char(v >> 8));
  d.append(QByteArray("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9));
  d.append(QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16));
  WriteAll(home / "screen.gif", d);
  int32_t w = 0, h = 0;
  // The expected size is the one written into the header above.
  ASSERT_TRUE(Pictures::ReadPictureSize(home / "screen.gif", w, h));
  EXPECT_EQ(w, 3000);
  EXPECT_EQ(h, 2000);
}

TEST(LoadPicture, MissingFileFails) {
  TempHome home;
  TBitmap32 b;
  EXPECT_FALSE(Pictures::LoadPicture(home / "nothing_here.jpg", b));
  // A path to a folder is refused, just as a missing file is.
  EXPECT_FALSE(Pictures::LoadPicture(home.Path(), b));  // a folder
}

struct StoredKindCase {
  const char* name;
  // Makes a 2 x 1 Qt image of the kind under test, which the test saves as PNG.
  QImage (*make)();
  bool hasAlpha;
  TColor32 first, second;  // pixels (0, 0) and (1, 0) as loaded
};
class StoredKinds : public ::testing::TestWithParam<StoredKindCase> {};

TEST_P(StoredKinds, LoadAsTrueColour) {
  const StoredKindCase& c = GetParam();
  TempHome home;
  const QImage image = c.make();
  ASSERT_TRUE(image.save(QString::fromStdString(home / "kind.png"), "PNG"));
  TBitmap32 b;
  // Starts at the wrong answer, so the check fails if the flag is never set.
  bool hasAlpha = !c.hasAlpha;
  ASSERT_TRUE(Pictures::LoadPicture(home / "kind.png", b, &hasAlpha));
  EXPECT_EQ(hasAlpha, c.hasAlpha);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  // Compared as hex text, so a failure prints both pixels in full.
  char got[40];
  std::snprintf(got, sizeof got, "%08X %08X", b.Pixel(0, 0), b.Pixel(1, 0));
  char want[40];
  std::snprintf(want, sizeof want, "%08X %08X", c.first, c.second);
  EXPECT_STREQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Png, StoredKinds,
    ::testing::Values(
        StoredKindCase{"Gray",
                       [] {
                         QImage i(2, 1, QImage::Format_Grayscale8);
                         // 77 is 0x4D and 200 is 0xC8, so the grey pixels load as 0xFF4D4D4D and
                         // 0xFFC8C8C8.
                         i.bits()[0] = 77;
                         i.bits()[1] = 200;
                         return i;
                       },
                       false, 0xFF4D4D4Du, 0xFFC8C8C8u},
        StoredKindCase{"PaletteWithTransparency",
                       [] {
                         QImage i(2, 1, QImage::Format_Indexed8);
                         // The second palette entry is fully transparent blue, so pixel (1, 0)
                         // loads as 0x000000FF and the flag reports alpha.
                         i.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 0)});
                         i.setPixel(0, 0, 0);
                         i.setPixel(1, 0, 1);
                         return i;
                       },
                       true, 0xFFFF0000u, 0x000000FFu},
        StoredKindCase{"SixteenBit",
                       [] {
                         QImage i(2, 1, QImage::Format_RGBA64);
                         // 16-bit channels keep their high byte: 0x8080 becomes 0x80 and 0x2020
                         // becomes 0x20, so the second pixel loads as alpha 0x80, R 0, G 0x20, B
                         // 0xFF.
                         i.setPixelColor(0, 0, QColor::fromRgba64(0xFFFF, 0x8080, 0x0000, 0xFFFF));
                         i.setPixelColor(1, 0, QColor::fromRgba64(0x0000, 0x2020, 0xFFFF, 0x8080));
                         return i;
                       },
                       true, 0xFFFF8000u, 0x800020FFu},
        StoredKindCase{"OneBit",
                       [] {
                         QImage i(2, 1, QImage::Format_Mono);
                         i.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
                         // Index 1 maps to white, so pixel (0, 0) is white and pixel (1, 0) is
                         // black.
                         i.setPixel(0, 0, 1);
                         i.setPixel(1, 0, 0);
                         return i;
                       },
                       false, 0xFFFFFFFFu, 0xFF000000u}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Names and limits

struct ExtensionCase {
  const char* name;
  bool picture;
  TPictureFormat format;
};
class Extensions : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extensions, MatchWithoutRegardToCase) {
  const ExtensionCase& c = GetParam();
  // Starts at Png; for names that are not pictures, f is not checked.
  TPictureFormat f = TPictureFormat::Png;
  EXPECT_EQ(Pictures::FormatFromExtension(c.name, f), c.picture) << c.name;
  EXPECT_EQ(Pictures::IsPictureExtension(c.name), c.picture) << c.name;
  if (c.picture) {
    EXPECT_EQ(int(f), int(c.format)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Extensions,
    ::testing::Values(ExtensionCase{"/home/a/Photo.JPG", true, TPictureFormat::Jpeg},
                      ExtensionCase{"b.jpeg", true, TPictureFormat::Jpeg},
                      ExtensionCase{"c.Bmp", true, TPictureFormat::Bmp},
                      ExtensionCase{"d.PNG", true, TPictureFormat::Png},
                      ExtensionCase{"e.tif", true, TPictureFormat::Tiff},
                      ExtensionCase{"f.TIFF", true, TPictureFormat::Tiff},
                      ExtensionCase{"my.pictures/g.png", true, TPictureFormat::Png},
                      ExtensionCase{"h.gif", false, TPictureFormat::Png},
                      ExtensionCase{"i.jpg.txt", false, TPictureFormat::Png},
                      ExtensionCase{"folder.jpg/noext", false, TPictureFormat::Png},
                      ExtensionCase{"", false, TPictureFormat::Png}),
    TestSupport::NameBy<&ExtensionCase::name>());

TEST(RaiseAllocationLimit, AllowsPicturesBeyondQtsDefault) {
  // The limit belongs to the process: the other tests get back what they had.
  struct KeepLimit {
    // Saved when the struct is built; the destructor restores it even when an ASSERT ends the test
    // early.
    int limit = QImageReader::allocationLimit();
    ~KeepLimit() { QImageReader::setAllocationLimit(limit); }
  } keep;
  TempHome home;
  // 6000 x 6000 decodes to 4 bytes a pixel, 137 MB: past Qt's default of 128 MB. One colour keeps the
  // file small.
  const TColor32 colour = Color32(30, 160, 90);
  const std::string path = home / "big.png";
  {
    QImage image(6000, 6000, QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    image.fill(QColor(30, 160, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  }
  // A single colour keeps the file under 1 MB.
  EXPECT_LT(std::filesystem::file_size(path), 1u << 20);

  // The limit is in megabytes; setting 128 explicitly keeps the test from depending on what
  // earlier tests left.
  QImageReader::setAllocationLimit(128);  // Qt's default
  TBitmap32 bmp(2, 2, clWhite32);
  ASSERT_FALSE(Pictures::LoadPicture(path, bmp)) << "the picture must be too big for Qt's default";
  // The failed load leaves the 2 x 2 bitmap alone.
  EXPECT_EQ(bmp.Width(), 2);

  Pictures::RaiseAllocationLimit();
  EXPECT_GE(QImageReader::allocationLimit(), 1024);  // a 16000 x 16000 picture needs 1000 MB
  ASSERT_TRUE(Pictures::LoadPicture(path, bmp));
  ASSERT_EQ(bmp.Width(), 6000);
  ASSERT_EQ(bmp.Height(), 6000);
  const TColor32* px = bmp.Bits();
  // Every one of the 36000000 pixels must hold the filled colour.
  EXPECT_TRUE(std::all_of(px, px + size_t(6000) * 6000, [colour](TColor32 c) { return c == colour; }));
}

TEST(LoadPicture, JpegVariantsAndEmbeddedThumbnails) {
  TempHome home;
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(QColor(30, 160, 90));
  QByteArray progressive;
  {
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A progressive JPEG, whose picture arrives in several scans.
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(image));
  }
  // A segment before the picture whose contents hold an end-of-image marker, as an EXIF thumbnail does.
  QByteArray withThumbnail = Encode(image, "jpeg");
  // An APP1 marker with length 6, which counts its two length bytes plus the four marker bytes FF
  // D8 FF D9 inside the segment.
  const QByteArray app1("\xFF\xE1\x00\x06\xFF\xD8\xFF\xD9", 8);
  // Inserted at offset 2, right after the file's own FF D8 start marker.
  withThumbnail.insert(2, app1);
  // Bytes after the end marker must be ignored, while files cut to three quarters must fail.
  struct Case {
    const char* name;
    QByteArray data;
    bool loads;
  } cases[] = {{"progressive", progressive, true},
               {"trailing_bytes", Encode(image, "jpeg") + QByteArray(64, 'x'), true},
               {"thumbnail", withThumbnail, true},
               {"thumbnail_cut", withThumbnail.left(withThumbnail.size() * 3 / 4), false},
               {"progressive_cut", progressive.left(progressive.size() * 3 / 4), false}};
  for (const Case& c : cases) {
    const std::string path = home / (std::string(c.name) + ".jpg");
    WriteAll(path, c.data);
    TBitmap32 b;
    EXPECT_EQ(Pictures::LoadPicture(path, b), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(b.Width(), 48) << c.name;
      // The fill colour survives each variant, with green within 4 of 160.
      EXPECT_NEAR(GreenComponent(b.Pixel(20, 20)), 160, 4) << c.name;
    }
  }
}

// Our own PNG and BMP writers, and our own reader of true-colour BMPs (Qt refuses the large ones): exact
// pixels, valid files, and a failed save that leaves the old file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Pictures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::TempHome;

namespace {

// Colours that change from pixel to pixel without a pattern, so every row filter gets its turn, with
// smooth areas between.
TBitmap32 Noisy(int w, int h, bool withAlpha) {
  TBitmap32 b(w, h);
  // The seed mixes in width and height, so pictures of different sizes get different noise, while
  // one size always gets the same pixels and a failing case can be run again exactly.
  uint32_t state = 12345u + uint32_t(w) * 7u + uint32_t(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The state advances once for every pixel, before the smooth test, so a pixel's noise
      // depends only on its place in row order and not on which area it falls in.
      state = state * 1103515245u + 12345u;
      // A checkerboard of blocks 37 wide and 23 tall: pixel (10, 10) gives 0 + 0 = 0, even, so it
      // is smooth; (40, 0) gives 1 + 0 = 1, odd, so it takes noise.
      const bool smooth = ((x / 37 + y / 23) & 1) == 0;
      const uint8_t r = smooth ? uint8_t(x * 3 + y) : uint8_t(state >> 24);
      const uint8_t g = smooth ? uint8_t(y * 5) : uint8_t(state >> 16);
      const uint8_t bl = smooth ? uint8_t(x ^ y) : uint8_t(state >> 8);
      // Alpha takes different bits of the state than the colours, so it does not follow red;
      // without alpha every pixel is opaque.
      const uint8_t a = withAlpha ? uint8_t(state >> 3) : 255;
      b.SetPixel(x, y, Color32(r, g, bl, a));
    }
  // A colour under zero alpha is still compared exactly by Differences, so the PNG path must keep
  // colours even where they are invisible.
  if (withAlpha) b.SetPixel(0, 0, Color32(1, 2, 3, 0));  // at least one transparent pixel
  return b;
}

// Counts the pixels that differ; BMP keeps no alpha, so only colours are compared there.
int64_t Differences(const TBitmap32& a, const TBitmap32& b, bool compareAlpha) {
  // Clearing the top byte drops alpha from the comparison, which leaves only the three colour
  // bytes.
  const uint32_t mask = compareAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  int64_t n = 0;
  // The loops use a's size, so the two bitmaps must have the same width and height.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += ((a.Pixel(x, y) ^ b.Pixel(x, y)) & mask) != 0;
  return n;
}

// Reads the whole file as bytes, so the PNG and BMP checks below can index into it.
QByteArray ReadAll(const std::string& path) { return QByteArray::fromStdString(TestSupport::ReadRaw(path)); }

// CRC-32 as the PNG format defines it (polynomial 0xEDB88320), computed bit by bit.
uint32_t Crc32(const QByteArray& data) {
  // The CRC starts at all ones and is inverted at the end, as PNG defines it; leaving out either
  // step gives a different value for every chunk.
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= uint8_t(ch);
    // Processes one bit per step, low bit first; when the bit shifted out is 1, the polynomial is
    // folded into the rest.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// One PNG chunk as the walk below splits it: the four-letter type and the data, without the length
// and CRC fields.
struct TChunk {
  std::string type;
  QByteArray data;
};

// The chunks of a PNG file, each with its CRC checked; fails the test at the first fault.
std::vector<TChunk> PngChunks(const QByteArray& file) {
  std::vector<TChunk> chunks;
  // The length is passed explicitly, so the check covers exactly the eight signature bytes.
  EXPECT_TRUE(file.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
  // Chunks begin right after the signature; each one is 4 length bytes, 4 type bytes, the data and
  // 4 CRC bytes, which is where the 12 comes from.
  qsizetype at = 8;
  // A tail shorter than 12 bytes cannot hold a chunk, so the loop ends and the size check after it
  // reports the leftover bytes.
  while (at + 12 <= file.size()) {
    const uint32_t length = qFromBigEndian<uint32_t>(file.constData() + at);
    // For example, at = 33 and length = 8192 need the file to reach 33 + 12 + 8192 = 8237 bytes; a
    // shorter file is reported once and the walk stops instead of reading past the end.
    if (at + 12 + qsizetype(length) > file.size()) {
      ADD_FAILURE() << "chunk runs past the end";
      break;
    }
    // The CRC covers the type and the data but not the length field, so the slice starts 4 bytes
    // into the chunk.
    const QByteArray typeAndData = file.mid(at + 4, 4 + qsizetype(length));
    // The stored CRC sits right after the data, at at + 8 + length, and is big-endian.
    EXPECT_EQ(qFromBigEndian<uint32_t>(file.constData() + at + 8 + length), Crc32(typeAndData)) << "CRC of chunk "
                                                                                                 << chunks.size();
    chunks.push_back({typeAndData.left(4).toStdString(), typeAndData.mid(4)});
    at += 12 + qsizetype(length);
  }
  // Fails on bytes after the last chunk, and also when the loop stopped early at a chunk that ran
  // past the end.
  EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
  return chunks;
}

// Qt can return any pixel format, so the image is converted to 32-bit ARGB before
// TBitmap32::FromQImage receives it.
TBitmap32 FromQImage(const QImage& image) {
  return TBitmap32::FromQImage(image.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Round trips through our writers, read back by our loader and by Qt

struct WrittenCase {
  // Used as the test instance's name through NameBy.
  const char* name;
  TPictureFormat format;
  int width, height;
  // Whether the source picture has varying alpha; only the PNG cases are expected to keep it.
  bool alpha;
};
class WrittenPicture : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenPicture, ComesBackPixelForPixel) {
  const WrittenCase& c = GetParam();
  TempHome home;
  // The extension names no format, so saving must follow the format argument and loading must
  // follow the file's contents.
  const std::string path = home / "picture.pic";
  const TBitmap32 original = Noisy(c.width, c.height, c.alpha);
  ASSERT_TRUE(Pictures::SavePicture(original, path, c.format));
  // BMP is written with 24 bits a pixel, and an opaque picture is written as RGB, so only PNG with
  // alpha keeps an alpha channel.
  const bool keepsAlpha = c.format == TPictureFormat::Png && c.alpha;

  TBitmap32 loaded;
  // Starts at the wrong answer, so the check below fails if LoadPicture never sets the flag.
  bool hasAlpha = !keepsAlpha;
  ASSERT_TRUE(Pictures::LoadPicture(path, loaded, &hasAlpha));
  EXPECT_EQ(hasAlpha, keepsAlpha);
  ASSERT_EQ(loaded.Width(), c.width);
  ASSERT_EQ(loaded.Height(), c.height);
  // Zero differing pixels: both writers must be lossless, and this includes colours under zero
  // alpha.
  EXPECT_EQ(Differences(original, loaded, keepsAlpha), 0);
  // Files without alpha must load fully opaque, even when the source had alpha that the BMP writer
  // dropped.
  if (!keepsAlpha) {
    EXPECT_FALSE(loaded.HasTransparency());
  }

  // Qt's own reader agrees, straight from the file.
  const QImage byQt(QString::fromStdString(path));
  ASSERT_FALSE(byQt.isNull());
  EXPECT_EQ(byQt.hasAlphaChannel(), keepsAlpha);
  // Qt's decoder checks our files independently of our own loader.
  EXPECT_EQ(Differences(original, FromQImage(byQt), keepsAlpha), 0);
}

TEST_P(WrittenPicture, FileIsWellFormed) {
  const WrittenCase& c = GetParam();
  TempHome home;
  const std::string path = home / "picture.pic";
  ASSERT_TRUE(Pictures::SavePicture(Noisy(c.width, c.height, c.alpha), path, c.format));
  const QByteArray file = ReadAll(path);
  if (c.format == TPictureFormat::Bmp) {
    // BMP rows are padded to a multiple of four bytes: width 1 gives 3 bytes, padded to 4; width
    // 4097 gives 12291, padded to 12292.
    const int64_t rowBytes = (int64_t(c.width) * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, with no palette and no gap
    // before the pixels.
    ASSERT_EQ(file.size(), 54 + rowBytes * c.height);
    EXPECT_TRUE(file.startsWith("BM"));
    // Bytes 2 to 5 hold the size of the whole file, little-endian.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(file.constData() + 2), uint32_t(file.size()));
    // Bytes 28 and 29 give the bits per pixel: 24 even when the source had alpha.
    EXPECT_EQ(qFromLittleEndian<uint16_t>(file.constData() + 28), 24);
    return;
  }
  const std::vector<TChunk> chunks = PngChunks(file);
  // At least IHDR, one IDAT and IEND.
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  const QByteArray& ihdr = chunks.front().data;
  // IHDR data is 13 bytes: width, height, bit depth, colour type and three method bytes.
  ASSERT_EQ(ihdr.size(), 13);
  EXPECT_EQ(qFromBigEndian<uint32_t>(ihdr.constData()), uint32_t(c.width));
  EXPECT_EQ(qFromBigEndian<uint32_t>(ihdr.constData() + 4), uint32_t(c.height));
  // Byte 9 is the PNG colour type: 6 is RGBA and 2 is RGB.
  EXPECT_EQ(int(ihdr[9]), c.alpha ? 6 : 2);
  // The IDAT chunks together are one zlib stream (qUncompress checks its checksum) holding a filter
  // byte and the row for every row.
  QByteArray stream;
  for (const TChunk& chunk : chunks)
    if (chunk.type == "IDAT") stream += chunk.data;
  // Each row begins with a filter byte: width 333 with alpha gives 333 * 4 + 1 = 1333 bytes a row.
  const qsizetype rowBytes = qsizetype(c.width) * (c.alpha ? 4 : 3) + 1;
  // qUncompress wants the uncompressed size as a 4-byte big-endian prefix before the zlib data, so
  // it is built here from the expected size.
  QByteArray sized(4, '\0');
  qToBigEndian<uint32_t>(uint32_t(rowBytes * c.height), sized.data());
  const QByteArray rows = qUncompress(sized + stream);
  // A wrong seam between bands would make the inflate fail, which gives an empty result, or give a
  // different length.
  ASSERT_EQ(rows.size(), rowBytes * c.height);
  // PNG defines filter types 0 to 4; any larger value is not a valid row.
  for (int y = 0; y < c.height; ++y) ASSERT_LE(uint8_t(rows[y * rowBytes]), 4) << "filter type of row " << y;
}

// The sizes cover one pixel, a picture one pixel wide and 10000 tall, a width one past 4096, and
// enough rows to need many bands or pieces.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WrittenPicture,
    ::testing::Values(WrittenCase{"png_1x1", TPictureFormat::Png, 1, 1, false},
                      WrittenCase{"png_1x1_alpha", TPictureFormat::Png, 1, 1, true},
                      WrittenCase{"png_1x10000", TPictureFormat::Png, 1, 10000, false},
                      WrittenCase{"png_1x10000_alpha", TPictureFormat::Png, 1, 10000, true},
                      WrittenCase{"png_4097x3", TPictureFormat::Png, 4097, 3, false},
                      WrittenCase{"png_4097x3_alpha", TPictureFormat::Png, 4097, 3, true},
                      // Many bands of rows, compressed apart and joined into one stream.
                      WrittenCase{"png_333x1501_bands", TPictureFormat::Png, 333, 1501, false},
                      WrittenCase{"png_333x1501_bands_alpha", TPictureFormat::Png, 333, 1501, true},
                      WrittenCase{"bmp_1x1", TPictureFormat::Bmp, 1, 1, false},
                      WrittenCase{"bmp_1x10000", TPictureFormat::Bmp, 1, 10000, false},
                      WrittenCase{"bmp_4097x3", TPictureFormat::Bmp, 4097, 3, false},
                      WrittenCase{"bmp_4097x3_alpha_dropped", TPictureFormat::Bmp, 4097, 3, true},
                      WrittenCase{"bmp_333x1501_many_pieces", TPictureFormat::Bmp, 333, 1501, false}),
    TestSupport::NameBy<&WrittenCase::name>());

// Splitting bands across threads must not change the output: 1, 3 and 16 threads must give the
// same bytes.
TEST(EncodePng, SameBytesForAnyNumberOfThreads) {
  const TBitmap32 picture = Noisy(401, 1200, true);
  // Collects whatever the sink receives; returning true lets the encoder go on.
  auto encode = [&](int threads) {
    QByteArray out;
    EXPECT_TRUE(Pictures::EncodePng(picture, true, [&](const void* d, size_t n) {
      out.append(static_cast<const char*>(d), qsizetype(n));
      return true;
    }, threads));
    return out;
  };
  const QByteArray one = encode(1);
  // Checks that the picture is large enough for the number of threads to make a difference.
  EXPECT_GT(PngChunks(one).size(), 5u) << "the picture must take several bands";
  EXPECT_EQ(encode(3), one);
  EXPECT_EQ(encode(16), one);
}

// Every band is compressed as a whole stream of its own and joined to the next; how a band's blocks
// end (stored blocks of noise end on a byte, tiny flat ones anywhere) must not matter.
struct BandContentCase {
  const char* name;
  // Receives the position and the running random value, so one case can mix noise with patterns.
  TColor32 (*pixel)(int x, int y, uint32_t random);
};
class BandContent : public ::testing::TestWithParam<BandContentCase> {};

TEST_P(BandContent, ManyBandsJoinIntoAStreamThatReadsBackExactly) {
  // Large enough that the check below finds more than 12 chunks, and so many bands.
  TBitmap32 picture(700, 1300);
  // A fixed seed gives the same content on every run.
  uint32_t state = 99;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      state = state * 1103515245u + 12345u;
      picture.SetPixel(x, y, GetParam().pixel(x, y, state));
    }
  QByteArray file;
  ASSERT_TRUE(Pictures::EncodePng(picture, false, [&](const void* d, size_t n) {
    file.append(static_cast<const char*>(d), qsizetype(n));
    return true;
  }, 3));
  EXPECT_GT(PngChunks(file).size(), 12u) << "the picture must take many bands";
  QImage byQt;
  // Qt inflates the whole joined stream, so a bad seam between two bands shows up as a failed load
  // or as wrong pixels.
  ASSERT_TRUE(byQt.loadFromData(file, "png"));
  EXPECT_EQ(Differences(picture, FromQImage(byQt), false), 0);
}

// Four contents that compress very differently: one flat colour, pure noise, a gradient, and bands
// of rows that switch between noise and near-flat colour.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BandContent,
    ::testing::Values(
        BandContentCase{"flat", [](int, int, uint32_t) { return Color32(40, 80, 120); }},
        BandContentCase{"noise", [](int, int, uint32_t r) { return Color32(uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8)); }},
        BandContentCase{"gradient", [](int x, int y, uint32_t) { return Color32(uint8_t(x), uint8_t(y), uint8_t(x + y)); }},
        BandContentCase{"stripes_of_noise",
                        [](int x, int y, uint32_t r) { return (y / 50) % 2 ? Color32(uint8_t(r >> 24), 0, 0) : Color32(uint8_t(x / 9), 7, 7); }}),
    TestSupport::NameBy<&BandContentCase::name>());

// Whenever the sink refuses, from the very first piece on, EncodePng must report failure.
TEST(EncodePng, SinkRefusalStopsTheEncoding) {
  const TBitmap32 picture = Noisy(300, 2000, false);
  for (int piecesAccepted : {0, 1, 5, 12}) {
    int pieces = 0;
    // pieces++ < piecesAccepted: with 5, calls 0 to 4 return true and the sixth returns false.
    EXPECT_FALSE(Pictures::EncodePng(picture, false, [&](const void*, size_t) { return pieces++ < piecesAccepted; }, 4))
        << piecesAccepted;
  }
}

// Our output may be at most 10% larger than Qt's PNG of the same pixels.
TEST(EncodePng, FileStaysNearQtsSize) {
  // A photo-like picture: smooth shading with fine detail, as a mosaic of photos has.
  TBitmap32 picture(900, 700);
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 900; ++x) {
      // Each 30 x 30 tile gets a scattered base value from its tile index; the product wraps in
      // unsigned arithmetic, and its top 8 bits are kept.
      const int tile = (x / 30 + y / 30 * 31) * 2654435761u >> 24;
      picture.SetPixel(x, y, Color32(uint8_t(tile + x % 30 * 3), uint8_t(tile * 3 + y % 30 * 2),
                                     uint8_t(tile * 7 + (x * y) % 13), 255));
    }
  QByteArray ours;
  ASSERT_TRUE(Pictures::EncodePng(picture, false, [&](const void* d, size_t n) {
    ours.append(static_cast<const char*>(d), qsizetype(n));
    return true;
  }));
  QByteArray byQt;
  QBuffer buffer(&byQt);
  buffer.open(QIODevice::WriteOnly);
  // Wraps our pixel buffer without copying it, with a stride of 900 * 4 bytes; RGB32 ignores the
  // top byte.
  const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), 900, 700, 900 * 4, QImage::Format_RGB32);
  ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
  EXPECT_LE(double(ours.size()), 1.10 * double(byQt.size())) << ours.size() << " against " << byQt.size();
}

// ---------------------------------------------------------------------------------------------------------
// A failed save

struct FailedSaveCase {
  const char* name;
  TPictureFormat format;
  int width, height;
  unsigned long limit;  // bytes a file may grow to
};
class FailedSave : public ::testing::TestWithParam<FailedSaveCase> {};

TEST_P(FailedSave, LeavesTheOldFileAndNoTemporaryOne) {
  const FailedSaveCase& c = GetParam();
  TempHome home;
  const std::string path = home / "mosaic.pic";
  // A small valid file comes first, so there is an old file that the failed save must leave
  // intact.
  ASSERT_TRUE(Pictures::SavePicture(Noisy(20, 10, false), path, c.format));
  const QByteArray before = ReadAll(path);
  bool saved = true;
  {
    // The braces end full's lifetime before the files are read back.
    TestSupport::FullDisk full(c.limit);
    saved = Pictures::SavePicture(Noisy(c.width, c.height, false), path, c.format);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(path), before);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(home.Path()))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"mosaic.pic"}) << "no temporary file is left behind";
}

// The limits make each save fail at a different point: 4096 bytes cuts the first PNG band, 20
// bytes stops inside the 54-byte BMP header, and the larger limits let several pieces through
// first.
INSTANTIATE_TEST_SUITE_P(
    Limits, FailedSave,
    ::testing::Values(FailedSaveCase{"png_in_the_first_band", TPictureFormat::Png, 600, 900, 4096},
                      FailedSaveCase{"png_after_several_bands", TPictureFormat::Png, 600, 900, 600000},
                      FailedSaveCase{"bmp_in_the_header", TPictureFormat::Bmp, 600, 900, 20},
                      FailedSaveCase{"bmp_after_several_pieces", TPictureFormat::Bmp, 600, 900, 1200000},
                      FailedSaveCase{"jpeg_past_its_first_megabyte", TPictureFormat::Jpeg, 1500, 1500, 1100000}),
    TestSupport::NameBy<&FailedSaveCase::name>());

// ---------------------------------------------------------------------------------------------------------
// BMPs read by our own reader, also past the size Qt's reader takes

struct LargeBmpCase {
  const char* name;
  int width, height;
};
class LargeBmp : public ::testing::TestWithParam<LargeBmpCase> {};

TEST_P(LargeBmp, SavedPictureOpensAgain) {
  const LargeBmpCase& c = GetParam();
  TempHome home;
  const std::string path = home / "mosaic.bmp";
  const TBitmap32 original = Noisy(c.width, c.height, false);
  ASSERT_TRUE(Pictures::SavePicture(original, path, TPictureFormat::Bmp));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Pictures::ReadPictureSize(path, w, h));
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  TBitmap32 loaded;
  // Starts true, so the check shows that loading a 24-bit file clears it.
  bool hasAlpha = true;
  ASSERT_TRUE(Pictures::LoadPicture(path, loaded, &hasAlpha));
  EXPECT_FALSE(hasAlpha);
  ASSERT_EQ(loaded.Width(), c.width);
  ASSERT_EQ(loaded.Height(), c.height);
  // Alpha is compared too: the loaded picture must be fully opaque, like the source made without
  // alpha.
  EXPECT_EQ(Differences(original, loaded, true), 0);

  // The same file cut short is refused and leaves the bitmap alone.
  QByteArray cut = ReadAll(path);
  // Removing seven bytes cuts into the pixel data of the last row, both for the wide case
  // (49156-byte rows) and for the tall one (16-byte rows).
  cut.chop(7);
  TestSupport::WriteRaw(path, cut.toStdString());
  // A bitmap with content, to show that a refused load neither resizes nor clears it.
  TBitmap32 untouched(3, 3, clWhite32);
  EXPECT_FALSE(Pictures::LoadPicture(path, untouched));
  EXPECT_EQ(untouched.Width(), 3);
}

INSTANTIATE_TEST_SUITE_P(Sides, LargeBmp,
                         ::testing::Values(LargeBmpCase{"wide", 16385, 3}, LargeBmpCase{"tall", 5, 20001}),
                         TestSupport::NameBy<&LargeBmpCase::name>());

TEST(LargeBmp, SizeOfAPicturePastQtsLimit) {
  // 16385 x 16385 pixels, one more each way than Qt's BMP reader takes; the rows are a sparse file's
  // zeros, so the test costs no disk space.
  const int64_t side = 16385, rowBytes = (side * 3 + 3) / 4 * 4;
  QByteArray head(54, '\0');
  head[0] = 'B';
  head[1] = 'M';
  // The file size field; this total still fits in 32 bits.
  qToLittleEndian<uint32_t>(uint32_t(54 + rowBytes * side), head.data() + 2);
  // The pixel data starts right after the two headers.
  qToLittleEndian<uint32_t>(54, head.data() + 10);
  // An info header size of 40 is the plain 40-byte form.
  qToLittleEndian<uint32_t>(40, head.data() + 14);
  qToLittleEndian<int32_t>(int32_t(side), head.data() + 18);
  // A positive height means the rows are stored bottom-up.
  qToLittleEndian<int32_t>(int32_t(side), head.data() + 22);
  // One colour plane, as BMP requires.
  qToLittleEndian<uint16_t>(1, head.data() + 26);
  qToLittleEndian<uint16_t>(24, head.data() + 28);
  TempHome home;
  const std::string path = home / "huge.bmp";
  TestSupport::WriteRaw(path, head.toStdString());
  // resize_file extends the file with zeros, which become the rows.
  fs::resize_file(path, uintmax_t(54 + rowBytes * side));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Pictures::ReadPictureSize(path, w, h));
  EXPECT_EQ(w, side);
  EXPECT_EQ(h, side);
  // One row short is a cut-off picture, refused before anything is allocated.
  fs::resize_file(path, uintmax_t(54 + rowBytes * (side - 1)));
  TBitmap32 untouched(3, 3, clWhite32);
  EXPECT_FALSE(Pictures::LoadPicture(path, untouched));
  EXPECT_EQ(untouched.Width(), 3);
}

TEST(LargeBmp, TopDownWithAlphaMask) {
  // 32 bits a pixel with channel masks and an alpha mask (a version 4 header), rows from the top.
  const int w = 16500, h = 2;
  // The 14-byte file header plus the 108-byte version 4 info header; the pixels are appended after
  // them.
  QByteArray file(14 + 108, '\0');
  file[0] = 'B';
  file[1] = 'M';
  // Pixel data starts right after both headers, at byte 122.
  qToLittleEndian<uint32_t>(14 + 108, file.data() + 10);
  qToLittleEndian<uint32_t>(108, file.data() + 14);
  qToLittleEndian<int32_t>(w, file.data() + 18);
  // A negative height means the rows are stored from the top, so the first row appended is y = 0.
  qToLittleEndian<int32_t>(-h, file.data() + 22);
  qToLittleEndian<uint16_t>(1, file.data() + 26);
  qToLittleEndian<uint16_t>(32, file.data() + 28);
  // The four masks that follow are red, green, blue and alpha, in that order.
  qToLittleEndian<uint32_t>(3, file.data() + 30);  // channel masks
  qToLittleEndian<uint32_t>(0x00FF0000u, file.data() + 54);
  qToLittleEndian<uint32_t>(0x0000FF00u, file.data() + 58);
  qToLittleEndian<uint32_t>(0x000000FFu, file.data() + 62);
  qToLittleEndian<uint32_t>(0xFF000000u, file.data() + 66);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Using x % 251, x % 7 and x % 256 makes neighbouring channels differ, so a swapped channel
      // or a shifted column shows. For x = 300 this gives B 49, G 0, R 6, A 44.
      const char px[4] = {char(x % 251), char(y * 100), char(x % 7), char(x % 256)};  // B, G, R, A
      file.append(px, 4);
    }
  // The file size is filled in last, once all the pixels have been appended.
  qToLittleEndian<uint32_t>(uint32_t(file.size()), file.data() + 2);
  TempHome home;
  TestSupport::WriteRaw(home / "crafted.bmp", file.toStdString());
  TBitmap32 loaded;
  bool hasAlpha = false;
  ASSERT_TRUE(Pictures::LoadPicture(home / "crafted.bmp", loaded, &hasAlpha));
  EXPECT_TRUE(hasAlpha);
  ASSERT_EQ(loaded.Width(), w);
  ASSERT_EQ(loaded.Height(), h);
  // Pixel (300, 0) must read R 6, G 0, B 49, A 44, which proves that each mask moved its byte to
  // the right channel.
  EXPECT_EQ(loaded.Pixel(300, 0), Color32(300 % 7, 0, 300 % 251, 300 % 256));
  // The last pixel of the second row is R 0, G 100, B 184, A 115; it checks the row order and the
  // far end of a row wider than 16384.
  EXPECT_EQ(loaded.Pixel(16499, 1), Color32(16499 % 7, 100, 16499 % 251, 16499 % 256));
}

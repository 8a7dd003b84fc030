#include "platform/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

namespace Pictures {

namespace {

QString ToQString(const std::string& s) { return QString::fromStdString(s); }

uint32_t ReadLE32(const QByteArray& d, qsizetype at) {
  return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
         uint32_t(uint8_t(d[at + 3])) << 24;
}
uint16_t ReadLE16(const QByteArray& d, qsizetype at) {
  return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

// Qt's JPEG reader fills a cut-off file with gray and reports success. A whole file has its end-of-image
// marker after the first scan; inside the scan data a 0xFF byte is always followed by 0x00 or a restart marker.
bool JpegLooksWhole(const QByteArray& d) {
  qsizetype i = 2;  // after SOI
  while (i + 4 <= d.size()) {
    if (uint8_t(d[i]) != 0xFF) {  // stray bytes between segments: the decoder skips them too
      ++i;
      continue;
    }
    const uint8_t marker = uint8_t(d[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9) return false;  // end before any scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      i += 2;
      continue;
    }
    const qsizetype length = (qsizetype(uint8_t(d[i + 2])) << 8) | uint8_t(d[i + 3]);
    if (marker == 0xDA) return d.indexOf(QByteArray("\xFF\xD9", 2), i + 2 + length) >= 0;
    i += 2 + length;
  }
  return false;
}

// Qt's BMP reader also accepts a file whose pixel rows are cut off. For uncompressed pictures the rows must
// all be present.
bool BmpLooksWhole(const QByteArray& d) {
  if (d.size() < 30) return false;
  const uint32_t pixelOffset = ReadLE32(d, 10);
  const uint32_t headerSize = ReadLE32(d, 14);
  if (headerSize < 40) return true;  // old OS/2 header: leave it to the reader
  const int64_t width = int32_t(ReadLE32(d, 18));
  const int64_t height = int32_t(ReadLE32(d, 22));
  const uint16_t bits = ReadLE16(d, 28);
  const uint32_t compression = d.size() >= 34 ? ReadLE32(d, 30) : 0;
  if (compression != 0 && compression != 3) return true;  // run-length coded: size unknown
  const int64_t rowBytes = ((std::llabs(width) * bits + 31) / 32) * 4;
  return int64_t(d.size()) >= int64_t(pixelOffset) + rowBytes * std::llabs(height);
}

bool ContentLooksWhole(const QByteArray& data, const QByteArray& format) {
  if (format == "jpeg" || format == "jpg") return JpegLooksWhole(data);
  if (format == "bmp") return BmpLooksWhole(data);
  return true;
}

const char* WriterFormat(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Jpeg: return "jpeg";
    case TPictureFormat::Bmp: return "bmp";
    case TPictureFormat::Png: return "png";
    case TPictureFormat::Tiff: return "tiff";
  }
  return "png";
}

std::string LowerExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

void RaiseAllocationLimit() { QImageReader::setAllocationLimit(4096); }

bool ReadPictureSize(const std::string& fileName, int32_t& width, int32_t& height) {
  QImageReader reader(ToQString(fileName));
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return false;
  const QSize size = reader.size();  // read from the header; the pixels stay undecoded
  if (!size.isValid() || size.isEmpty()) return false;
  width = size.width();
  height = size.height();
  return true;
}

bool LoadPicture(const std::string& fileName, TBitmap32& bmp, bool* hasAlpha) {
  try {
    QFile file(ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    file.close();
    if (data.isEmpty()) return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return false;
    if (!ContentLooksWhole(data, reader.format())) return false;
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
    const bool alpha = image.hasAlphaChannel();
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    TBitmap32 loaded = TBitmap32::FromQImage(image);
    if (loaded.Empty()) return false;
    image = QImage();
    bmp = std::move(loaded);
    if (hasAlpha) *hasAlpha = alpha;
    return true;
  } catch (const std::exception&) {  // out of memory for a huge picture
    return false;
  }
}

bool SavePicture(const TBitmap32& bmp, const std::string& fileName, TPictureFormat format, int jpegQuality) {
  if (bmp.Empty() || fileName.empty()) return false;
  // Opaque pictures, and the formats that carry no alpha here, are written as plain RGB.
  const bool withAlpha =
      (format == TPictureFormat::Png || format == TPictureFormat::Tiff) && bmp.HasTransparency();
  const QImage image(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(),
                     qsizetype(bmp.Width()) * 4, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QSaveFile file(ToQString(fileName));  // writes a temporary file beside the target, renamed on commit
  if (!file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, WriterFormat(format));
  if (format == TPictureFormat::Jpeg) writer.setQuality(std::clamp(jpegQuality, 1, 100));
  if (!writer.write(image)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool FormatFromExtension(const std::string& fileName, TPictureFormat& format) {
  const std::string ext = LowerExtension(fileName);
  if (ext == ".jpg" || ext == ".jpeg") format = TPictureFormat::Jpeg;
  else if (ext == ".bmp") format = TPictureFormat::Bmp;
  else if (ext == ".png") format = TPictureFormat::Png;
  else if (ext == ".tif" || ext == ".tiff") format = TPictureFormat::Tiff;
  else return false;
  return true;
}

bool IsPictureExtension(const std::string& fileName) {
  TPictureFormat format;
  return FormatFromExtension(fileName, format);
}

}  // namespace Pictures

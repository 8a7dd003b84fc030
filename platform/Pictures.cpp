#include "platform/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SysUtils.h"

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

// A GIF decodes to its logical screen, which its header may make far larger than its first image.
QSize GifScreenSize(const QByteArray& head) {
  if (head.size() < 10 || !head.startsWith("GIF")) return QSize();
  return QSize(ReadLE16(head, 6), ReadLE16(head, 8));
}
QSize GifScreenSize(const std::string& fileName) {
  QFile file(ToQString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return QSize();
  return GifScreenSize(file.read(10));
}

// The whole of a plain file; a pipe, device or folder is refused before anything is read from it.
bool ReadRegularFile(const std::string& fileName, QByteArray& data) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size < (int64_t(1) << 31);
  if (ok) {
    data.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (ok && done < data.size()) {
      const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += n;
    }
  }
  ::close(fd);
  return ok;
}

// The JPEG decoder reports damaged scan data only as a warning and returns a picture all the same;
// the warnings of this thread are counted so that a load can tell.
thread_local int jpegWarnings = 0;
QtMessageHandler previousHandler = nullptr;

void CountDecoderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && context.category != nullptr && std::strcmp(context.category, "qt.gui.imageio.jpeg") == 0)
    ++jpegWarnings;
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

int DecoderWarnings() {
  static std::once_flag installed;
  std::call_once(installed, [] { previousHandler = qInstallMessageHandler(CountDecoderWarnings); });
  return jpegWarnings;
}

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct TBmpLayout {
  int32_t width = 0, height = 0;
  bool bottomUp = true, alpha = false;
  int bytesPerPixel = 3;
  uint64_t pixelOffset = 0, rowBytes = 0;
};

// Uncompressed BMPs of 24 bits, or of 32 bits with the usual byte-wide channel masks: the kinds read
// row by row without a decoder.
bool ParseTrueColourBmp(const uint8_t* d, size_t n, TBmpLayout& layout) {
  if (n < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offset = LE32(d + 10), header = LE32(d + 14);
  const int32_t width = int32_t(LE32(d + 18)), height = int32_t(LE32(d + 22));
  const uint16_t planes = LE16(d + 26), bits = LE16(d + 28);
  const uint32_t compression = LE32(d + 30);
  if (header < 40 || planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return false;
  TBmpLayout l;
  l.width = width;
  l.height = height < 0 ? -height : height;
  l.bottomUp = height > 0;
  if (bits == 24 && compression == 0) l.bytesPerPixel = 3;
  else if (bits == 32 && compression == 0) l.bytesPerPixel = 4;
  else if (bits == 32 && compression == 3) {
    if (n < 66 || LE32(d + 54) != 0x00FF0000u || LE32(d + 58) != 0x0000FF00u || LE32(d + 62) != 0x000000FFu) return false;
    l.bytesPerPixel = 4;
    if (header >= 56) {
      if (n < 70) return false;
      const uint32_t alphaMask = LE32(d + 66);
      if (alphaMask != 0 && alphaMask != 0xFF000000u) return false;
      l.alpha = alphaMask != 0;
    }
  } else return false;
  l.rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
  l.pixelOffset = offset;
  if (offset < 14 + uint64_t(header)) return false;
  layout = l;
  return true;
}

// An open plain file, closed on every path.
struct TOpenFile {
  int fd = -1;
  uint64_t size = 0;
  explicit TOpenFile(const std::string& fileName) {
    fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)) {
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0) size = uint64_t(st.st_size);
  }
  ~TOpenFile() {
    if (fd >= 0) ::close(fd);
  }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  bool ReadAt(uint64_t at, void* to, size_t n) const {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      const ssize_t got = ::pread(fd, p, n, off_t(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      at += uint64_t(got);
      n -= size_t(got);
    }
    return true;
  }
};

// Qt's BMP reader refuses a picture of more than 16384 x 16384 pixels, which our own writer makes (a mosaic
// of 20,000 x 15,000), so uncompressed true-colour BMPs, whatever their size, are read by our own reader.
bool TrueColourBmpLayout(const TOpenFile& file, TBmpLayout& layout) {
  uint8_t head[70] = {};
  const size_t n = size_t(std::min<uint64_t>(file.size, sizeof head));
  return file.fd >= 0 && n >= 54 && file.ReadAt(0, head, n) && ParseTrueColourBmp(head, n, layout);
}

bool ReadTrueColourBmp(const TOpenFile& file, const TBmpLayout& l, TBitmap32& bmp, bool* hasAlpha) {
  if (DecodedMB(l.width, l.height) > QImageReader::allocationLimit()) return false;
  if (file.size < l.pixelOffset + l.rowBytes * uint64_t(l.height)) return false;  // rows cut off
  TBitmap32 loaded(l.width, l.height);
  const int32_t rowsAtOnce = int32_t(std::clamp<uint64_t>((uint64_t(4) << 20) / l.rowBytes, 1, uint64_t(l.height)));
  std::vector<uint8_t> buffer(size_t(l.rowBytes) * size_t(rowsAtOnce));
  for (int32_t first = 0; first < l.height; first += rowsAtOnce) {
    const int32_t rows = std::min(rowsAtOnce, l.height - first);
    if (!file.ReadAt(l.pixelOffset + uint64_t(first) * l.rowBytes, buffer.data(), size_t(l.rowBytes) * size_t(rows)))
      return false;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t fileRow = first + r;
      TColor32* out = loaded.ScanLine(l.bottomUp ? l.height - 1 - fileRow : fileRow);
      const uint8_t* in = buffer.data() + size_t(r) * size_t(l.rowBytes);
      for (int32_t x = 0; x < l.width; ++x, in += l.bytesPerPixel) {
        const uint32_t a = l.alpha ? in[3] : 255u;
        out[x] = a << 24 | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
      }
    }
  }
  bmp = std::move(loaded);
  if (hasAlpha) *hasAlpha = l.alpha;
  return true;
}

// Hands what Qt's writers write to a sink, a megabyte at a time.
class TSinkDevice : public QIODevice {
 public:
  explicit TSinkDevice(const TByteSink& sink) : sink_(sink) {}
  bool isSequential() const override { return true; }
  bool Flush() {
    if (!ok_) return false;
    if (!buffer_.empty()) ok_ = sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (!ok_) return -1;
    buffer_.insert(buffer_.end(), data, data + size);
    if (buffer_.size() >= (size_t(1) << 20) && !Flush()) return -1;
    return size;
  }

 private:
  const TByteSink& sink_;
  std::vector<char> buffer_;
  bool ok_ = true;
};

}  // namespace

void RaiseAllocationLimit() { QImageReader::setAllocationLimit(4096); }

int64_t DecodedMB(int64_t width, int64_t height) {
  return (std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0) * 4 + (1 << 20) - 1) >> 20;
}

bool IsRegularFile(const std::string& fileName) {
  struct stat st{};
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadPictureSize(const std::string& fileName, int32_t& width, int32_t& height) {
  // A pipe or device would block or never end; only plain files are pictures.
  if (!IsRegularFile(fileName)) return false;
  TBmpLayout bmp;
  if (TrueColourBmpLayout(TOpenFile(fileName), bmp)) {
    width = bmp.width;
    height = bmp.height;
    return true;
  }
  QImageReader reader(ToQString(fileName));
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return false;
  QSize size = reader.size();  // read from the header; the pixels stay undecoded
  if (!size.isValid() || size.isEmpty()) return false;
  if (reader.format() == "gif") size = size.expandedTo(GifScreenSize(fileName));
  width = size.width();
  height = size.height();
  return true;
}

bool LoadPicture(const std::string& fileName, TBitmap32& bmp, bool* hasAlpha) {
  return LoadPicture(fileName, bmp, hasAlpha, TSizeGate());
}

bool LoadPicture(const std::string& fileName, TBitmap32& bmp, bool* hasAlpha, const TSizeGate& gate) {
  try {
    {
      const TOpenFile file(fileName);
      TBmpLayout layout;
      if (TrueColourBmpLayout(file, layout)) {
        if (gate && !gate(layout.width, layout.height)) return false;
        return ReadTrueColourBmp(file, layout, bmp, hasAlpha);
      }
    }
    QByteArray data;
    if (!ReadRegularFile(fileName, data) || data.isEmpty()) return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return false;
    QSize size = reader.size();  // from the header
    if (reader.format() == "gif") size = size.expandedTo(GifScreenSize(data));
    // The gate sees the size as ReadPictureSize gives it, before the content is looked at.
    if (gate && (!size.isValid() || size.isEmpty() || !gate(size.width(), size.height()))) return false;
    if (!ContentLooksWhole(data, reader.format())) return false;
    // The decoder allocates by the size it will produce; refuse before it does when that is past the limit.
    if (!size.isValid() || DecodedMB(size.width(), size.height()) > QImageReader::allocationLimit()) return false;
    QImage image;
    const int warningsBefore = DecoderWarnings();
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
    if (DecoderWarnings() != warningsBefore) return false;  // damaged data decoded into a plausible picture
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

bool LoadThumbnail(const std::string& fileName, int32_t maxWidth, int32_t maxHeight, TBitmap32& thumb,
                   int32_t& width, int32_t& height) {
  try {
    QByteArray data;
    if (!ReadRegularFile(fileName, data) || data.isEmpty()) return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return false;
    if (!ContentLooksWhole(data, reader.format())) return false;
    // Decoded at thumbnail size where the format allows it (JPEG does), so a folder of large photos stays quick.
    const double f = std::min({1.0, double(std::max(1, maxWidth)) / size.width(),
                               double(std::max(1, maxHeight)) / size.height()});
    const QSize target(std::max(1, int(std::nearbyint(size.width() * f))),
                       std::max(1, int(std::nearbyint(size.height() * f))));
    reader.setScaledSize(target);
    QImage image;
    const int warningsBefore = DecoderWarnings();
    if (!reader.read(&image) || image.isNull()) return false;
    if (DecoderWarnings() != warningsBefore) return false;
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    thumb = TBitmap32::FromQImage(image);
    width = size.width();
    height = size.height();
    return !thumb.Empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool SavePicture(const TBitmap32& bmp, const std::string& fileName, TPictureFormat format, int jpegQuality,
                 TLinkWrite links) {
  if (bmp.Empty() || fileName.empty()) return false;
  try {
    // Written straight into a temporary file beside the target: a full disk fails a checked write and
    // the target is replaced only by a whole file.
    TAtomicFile file(fileName, links);
    if (!file.IsOpen()) return false;
    const TByteSink sink = [&file](const void* data, size_t size) { return file.Write(data, size); };
    // Opaque pictures, and the formats that carry no alpha here, are written as plain RGB.
    const bool withAlpha =
        (format == TPictureFormat::Png || format == TPictureFormat::Tiff) && bmp.HasTransparency();
    bool encoded = false;
    if (format == TPictureFormat::Png) encoded = EncodePng(bmp, withAlpha, sink);
    else if (format == TPictureFormat::Bmp) encoded = EncodeBmp(bmp, sink);
    else if (format == TPictureFormat::Tiff) {
      // The TIFF writer seeks back to fill in its directory, so it writes into memory first.
      const QImage image(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(),
                         qsizetype(bmp.Width()) * 4, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      QByteArray data;
      QBuffer buffer(&data);
      buffer.open(QIODevice::WriteOnly);
      encoded = QImageWriter(&buffer, WriterFormat(format)).write(image) && sink(data.constData(), size_t(data.size()));
    } else {
      const QImage image(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(),
                         qsizetype(bmp.Width()) * 4, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      TSinkDevice device(sink);
      device.open(QIODevice::WriteOnly);
      QImageWriter writer(&device, WriterFormat(format));
      if (format == TPictureFormat::Jpeg) writer.setQuality(std::clamp(jpegQuality, 1, 100));
      encoded = writer.write(image) && device.Flush();
    }
    return encoded && file.Commit();
  } catch (const std::exception&) {  // out of memory
    return false;
  }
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

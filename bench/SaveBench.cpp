// Saving one large picture: our writers against Qt's, for time and file size.
// Usage: bench_SaveBench <picture> [output folder (default /tmp/SaveBench)] [threads of the PNG writer, 0 = all]
// The picture is loaded, then saved as PNG, BMP and JPEG (quality 90) through Pictures::SavePicture and
// through Qt's writers into memory; each save is timed on its own.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Pictures.h"
#include "platform/SysUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the time from a to b in seconds as a double; two points 1500 ms apart give 1.5.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <picture> [output folder] [PNG threads, 0 = all]\n", argv[0]);
    return 2;
  }
  // The last argument 0 keeps any QT_QPA_PLATFORM already set, so the offscreen platform is only a
  // default and the bench can run without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  Pictures::RaiseAllocationLimit();
  const std::string out = argc > 2 ? argv[2] : "/tmp/SaveBench";
  // atoi yields 0 for text that is not a number, which the usage treats as all threads.
  const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
  ForceDirectories(out);
  TBitmap32 picture;
  if (!Pictures::LoadPicture(argv[1], picture)) {
    std::fprintf(stderr, "the picture cannot be read: %s\n", argv[1]);
    return 1;
  }
  std::printf("picture: %d x %d px\n", picture.Width(), picture.Height());

  auto start = Clock::now();
  QByteArray png;
  // The callback appends each chunk the encoder hands it to png and returns true, so the encoding
  // is timed without writing to disk.
  const bool encoded = Pictures::EncodePng(picture, false, [&](const void* d, size_t n) {
    png.append(static_cast<const char*>(d), qsizetype(n));
    return true;
  }, threads);
  std::printf("our png into memory (%d threads): %.3f s\n", threads, Seconds(start, Clock::now()));
  // The time is printed before this check, so a failed encoding still reports how long it took.
  if (!encoded) return 1;

  struct Format {
    TPictureFormat format;
    const char* name;
    const char* qtName;
  } formats[] = {{TPictureFormat::Png, "png", "png"}, {TPictureFormat::Bmp, "bmp", "bmp"}, {TPictureFormat::Jpeg, "jpeg", "jpeg"}};
  // QImage reads picture's pixels in place, 4 bytes per pixel per row, so picture must stay alive
  // and unchanged while image is used.
  const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                     qsizetype(picture.Width()) * 4, QImage::Format_RGB32);
  for (const Format& f : formats) {
    const std::string file = out + "/saved." + f.name;
    start = Clock::now();
    const bool saved = Pictures::SavePicture(picture, file, f.format, 90);
    std::printf("%s save: %.3f s%s\n", f.name, Seconds(start, Clock::now()), saved ? "" : " FAILED");
    // The size is printed even when the save failed.
    std::printf("%s file size: %.2f MB\n", f.name, double(FileSize(file)) / 1048576.0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, f.qtName);
    // Quality 90 matches the value given to SavePicture; PNG and BMP keep Qt's defaults.
    if (f.format == TPictureFormat::Jpeg) writer.setQuality(90);
    start = Clock::now();
    writer.write(image);
    std::printf("%s by Qt into memory: %.3f s\n", f.name, Seconds(start, Clock::now()));
    std::printf("%s by Qt size: %.2f MB\n", f.name, double(bytes.size()) / 1048576.0);
    // The divisor is at least 1, so an empty Qt result gives no division by zero; 12 MB against
    // Qt's 10 MB prints 1.200.
    std::printf("%s size against Qt's: %.3f\n", f.name, double(FileSize(file)) / double(std::max<qsizetype>(1, bytes.size())));
  }
  return 0;
}

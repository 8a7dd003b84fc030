#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/video_engine/VideoFixtures.h"
#include "platform/SysUtils.h"
#include "video_engine/Video.h"

using namespace Video;

namespace {

// Movies of every small width and of common phone and web sizes: each opens, seeks, copies its frames
// and encodes them at its own size. The scaler writes whole SIMD blocks, so a frame copy that gives
// it only width x 4 bytes a row runs past the bitmap for some widths (the address sanitizer shows it;
// without it the heap is corrupted and a later allocation aborts).
struct SizeCase {
  int width, height;
  const char* pixelFormat;  // of the H.264 stream
};
class FrameSize : public ::testing::TestWithParam<SizeCase> {};

std::vector<SizeCase> SizeCases() {
  std::vector<SizeCase> rows;
  // x264 takes 4:2:0 at even widths only; odd widths are 4:4:4.
  for (int w = 1; w <= 64; ++w) rows.push_back({w, 18, w % 2 == 0 ? "yuv420p" : "yuv444p"});
  rows.push_back({426, 240, "yuv420p"});
  rows.push_back({360, 640, "yuv420p"});
  rows.push_back({854, 480, "yuv420p"});
  return rows;
}

// Frame k is drawn in a grey of its own (luma 40 + 50 k, limited range), so the copy can be checked
// at its last pixel too: as RGB (luma - 16) x 255 / 219.
int Grey(int k) { return int((40 + 50 * k - 16) * 255.0 / 219 + 0.5); }

TEST_P(FrameSize, OpensSeeksCopiesAndEncodesEveryFrame) {
  const SizeCase c = GetParam();
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  TestSupport::TempHome home;
  const std::string movie = home / "movie.mp4";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i",
                          // The colour source takes no width below 2: it is scaled down to the size.
                          QString::fromStdString("color=c=black:s=16x16:r=25:d=0.16,format=yuv444p,scale=" + size),
                          "-vf",
                          QString("geq=lum='40+50*N':cb=128:cr=128,format=%1").arg(c.pixelFormat), "-c:v",
                          "libx264", "-preset", "ultrafast", "-threads", "1", "-qp", "0", QString::fromStdString(movie)},
                         &made);
  ASSERT_TRUE(made);

  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(movie)) << dec.LastErrMsg();
  EXPECT_EQ(dec.FirstVideoStreamInfo().Width, c.width);
  std::vector<TBitmap32> frames;
  for (TBitmap32 b; dec.Decode();) {
    ASSERT_TRUE(dec.CopyToBitmap(b)) << dec.LastErrMsg();
    frames.push_back(b);
  }
  ASSERT_EQ(frames.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(frames[k].Width(), c.width);
    ASSERT_EQ(frames[k].Height(), c.height);
    // The first and the last pixel of the picture: every row was copied whole.
    for (TColor32 p : {frames[k].Pixel(0, 0), frames[k].Pixel(c.width - 1, c.height - 1)}) {
      EXPECT_NEAR(GreenComponent(p), Grey(k), 3) << "frame " << k;
      EXPECT_EQ(AlphaComponent(p), 255);
    }
  }
  ASSERT_TRUE(dec.Seek(80000)) << dec.LastErrMsg();
  TBitmap32 sought;
  ASSERT_TRUE(dec.Decode());
  ASSERT_TRUE(dec.CopyToBitmap(sought));
  EXPECT_NEAR(GreenComponent(sought.Pixel(c.width - 1, c.height - 1)), Grey(2), 3);

  // The frames encoded again at the movie's own size.
  TFFEncoder encoder;
  TFrameInputAdapter adapter;
  adapter.OnReadFrameCanvas = [&frames](TObject*, TBitmap32& canvas, const TFrameInfo& info) {
    if (info.FrameNumber >= int64_t(frames.size())) return -1;
    canvas.Assign(frames[size_t(info.FrameNumber)]);
    return 0;
  };
  std::vector<TTerminateInfo> ends;
  encoder.OnTerminate = [&ends](TObject*, const TTerminateInfo& i) { ends.push_back(i); };
  const std::string out = home / "again.mp4";
  const int32_t task = encoder.AddTask(adapter.InputName(), "-f frameinput -input_type canvas -pix_fmt bgr24 -r 25/1 -s " + size);
  ASSERT_GE(task, 0) << encoder.LastErrMsg();
  ASSERT_GE(encoder.SetOutput(task, out, "-c:v libx264rgb -r 25/1 -s " + size + " -vsync -1"), 0) << encoder.LastErrMsg();
  ASSERT_TRUE(encoder.Start(1)) << encoder.LastErrMsg();
  QElapsedTimer t;
  t.start();
  while ((ends.empty() || ends.back().TaskIndex != -1) && t.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(ends.empty());
  EXPECT_FALSE(ends.front().Exception) << ends.front().ExceptionMsg;
  TFFDecoder again;
  ASSERT_TRUE(again.LoadFile(out)) << again.LastErrMsg();
  TBitmap32 last;
  int count = 0;
  while (again.Decode()) {
    ASSERT_TRUE(again.CopyToBitmap(last));
    ++count;
  }
  EXPECT_EQ(count, 4);
  EXPECT_NEAR(GreenComponent(last.Pixel(c.width - 1, c.height - 1)), Grey(3), 4);
}

// A 4:2:0 frame whose rows are whole 32-pixel blocks is converted straight into the bitmap once the
// scaler's first picture came out opaque; it is the picture the padded rows give, which is what a
// fresh decoder's first conversion uses.
TEST(FrameConversion, StraightIntoTheBitmapIsWhatThePaddedRowsGive) {
  TestSupport::TempHome home;
  const std::string movie = home / "colours.mp4";
  bool made = false;
  VideoFixtures::RunTool("ffmpeg",
                         {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=0.24", "-pix_fmt",
                          "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                          QString::fromStdString(movie)},
                         &made);
  ASSERT_TRUE(made);
  TFFDecoder sequential;
  ASSERT_TRUE(sequential.LoadFile(movie)) << sequential.LastErrMsg();
  std::vector<TBitmap32> frames;
  for (TBitmap32 b; sequential.Decode();) {
    ASSERT_TRUE(sequential.CopyToBitmap(b));
    frames.push_back(b);
  }
  ASSERT_EQ(frames.size(), 6u);
  for (size_t k = 1; k < frames.size(); ++k) {
    TFFDecoder fresh;
    ASSERT_TRUE(fresh.LoadFile(movie));
    for (size_t i = 0; i <= k; ++i) ASSERT_TRUE(fresh.Decode());
    TBitmap32 padded;
    ASSERT_TRUE(fresh.CopyToBitmap(padded));
    ASSERT_EQ(padded.Width(), 320);
    bool same = padded.Height() == frames[k].Height();
    for (int y = 0; same && y < padded.Height(); ++y)
      same = std::memcmp(padded.ScanLine(y), frames[k].ScanLine(y), 320 * sizeof(TColor32)) == 0;
    EXPECT_TRUE(same) << "frame " << k;
    EXPECT_EQ(AlphaComponent(frames[k].Pixel(319, 239)), 255) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FrameSize, ::testing::ValuesIn(SizeCases()), [](const auto& row) {
  return std::to_string(row.param.width) + "x" + std::to_string(row.param.height);
});

}  // namespace

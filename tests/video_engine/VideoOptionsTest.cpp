/*
 * Checks that ParseInputOptions and ParseOutputOptions turn option text into the fields of
 * TInputOptions and TOutputOptions, and that they refuse malformed text. A refusal must give both
 * a false result and a non-empty error string. The parameterised suites run one case per row, and
 * each case is named after the row's name field.
 */
#include <gtest/gtest.h>

#include "video_engine/Video.h"

using namespace Video;

namespace {

TEST(VideoOptions, FrameInputTextGivesFormatCanvasPixelsRateAndSize) {
  TInputOptions o;
  std::string error;
  ASSERT_TRUE(ParseInputOptions("-f frameinput -input_type canvas -pix_fmt bgr24 -r 29.97/1 -s 1920x1072", o, error))
      << error;
  EXPECT_EQ(o.Format, "frameinput");
  EXPECT_EQ(o.InputType, "canvas");
  EXPECT_EQ(o.PixelFormat, "bgr24");
  // The decimal rate text "29.97/1" must come back as the exact fraction 2997/100. In the output
  // rows, "25.00/1" is expected as {25, 1}.
  EXPECT_EQ(o.Rate, (TRational{2997, 100}));
  EXPECT_EQ(o.Width, 1920);
  EXPECT_EQ(o.Height, 1072);
}

// One output text together with the values the parse must produce from it.
struct OutputCase {
  const char* name;
  const char* text;
  const char* codec;
  TRational rate;
  int32_t width, height;
  // bitRate is in bits per second. "-b:v 1500k" gives 1,500,000, "0k" stays 0, and a text without
  // -b:v gives -1.
  int64_t bitRate;
};
class VideoOutputOptions : public ::testing::TestWithParam<OutputCase> {};

TEST_P(VideoOutputOptions, ReadAsTheEncoderNeedsThem) {
  const OutputCase c = GetParam();
  TOutputOptions o;
  std::string error;
  ASSERT_TRUE(ParseOutputOptions(c.text, o, error)) << error;
  EXPECT_EQ(o.Codec, c.codec);
  EXPECT_EQ(o.Rate, c.rate);
  EXPECT_EQ(o.Width, c.width);
  EXPECT_EQ(o.Height, c.height);
  EXPECT_EQ(o.BitRate, c.bitRate);
  // Every row passes "-vsync -1", and every option in the rows is known to the parser, so no
  // leftovers may land in Extra.
  EXPECT_EQ(o.VideoSync, -1);
  EXPECT_TRUE(o.Extra.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VideoOutputOptions,
    ::testing::Values(
        OutputCase{.name = "H264NoBitRate", .text = "-c:v libx264rgb -r 29.97/1 -s 1920x1072 -vsync -1",
                   .codec = "libx264rgb", .rate = {2997, 100}, .width = 1920, .height = 1072, .bitRate = -1},
        OutputCase{.name = "XvidAutoIsZero", .text = "-c:v libxvid -r 25.00/1 -s 640x480 -b:v 0k -vsync -1",
                   .codec = "libxvid", .rate = {25, 1}, .width = 640, .height = 480, .bitRate = 0},
        OutputCase{.name = "ProResKilobits", .text = "-c:v prores -r 60.00/1 -s 960x544 -b:v 1500k -vsync -1",
                   .codec = "prores", .rate = {60, 1}, .width = 960, .height = 544, .bitRate = 1500000},
        OutputCase{.name = "FlashScreen", .text = "-c:v flashsv -r 24.00/1 -s 320x240 -b:v 6000k -vsync -1",
                   .codec = "flashsv", .rate = {24, 1}, .width = 320, .height = 240, .bitRate = 6000000}),
    [](const auto& row) { return std::string(row.param.name); });

// Options the parser does not know are kept as name/value pairs without the dash, in the order
// they were written.
TEST(VideoOptions, UnknownOutputOptionsAreKeptForTheCodec) {
  TOutputOptions o;
  std::string error;
  ASSERT_TRUE(ParseOutputOptions("-c:v libx264rgb -preset veryfast -crf 18", o, error));
  ASSERT_EQ(o.Extra.size(), 2u);
  EXPECT_EQ(o.Extra[0], (std::pair<std::string, std::string>{"preset", "veryfast"}));
  EXPECT_EQ(o.Extra[1], (std::pair<std::string, std::string>{"crf", "18"}));
}

// input chooses which parser runs: ParseInputOptions when true, ParseOutputOptions when false.
struct BadCase { const char* name; const char* text; bool input; };
class VideoBadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(VideoBadOptions, RefusedWithAReason) {
  std::string error;
  bool ok = true;
  if (GetParam().input) {
    TInputOptions o;
    ok = ParseInputOptions(GetParam().text, o, error);
  } else {
    TOutputOptions o;
    ok = ParseOutputOptions(GetParam().text, o, error);
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
}

// "-b:v -5k" must fail as a negative bit rate, not as a missing value, even though the value
// begins with a dash.
INSTANTIATE_TEST_SUITE_P(
    Texts, VideoBadOptions,
    ::testing::Values(BadCase{"SizeNotANumber", "-s 12xq", true},
                      BadCase{"RateNotANumber", "-f frameinput -r abc", true},
                      BadCase{"ZeroRate", "-r 0/1", true},
                      BadCase{"UnknownPixelFormat", "-pix_fmt rainbow", true},
                      BadCase{"UnknownInputOption", "-f frameinput -loop 1", true},
                      BadCase{"MissingValue", "-c:v", false},
                      BadCase{"WordWithoutDash", "libx264rgb -r 25/1", false},
                      BadCase{"BitRateNotANumber", "-c:v libxvid -b:v fast", false},
                      BadCase{"NegativeBitRate", "-c:v libxvid -b:v -5k", false},
                      BadCase{"UnknownVsync", "-c:v libxvid -vsync 7", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

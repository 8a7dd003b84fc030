/*
 * Option text in ffmpeg command-line style becomes the input and output option structures: it is
 * split into name and value pairs, and each known name is checked with FFmpeg's own parsers for
 * rates, sizes, pixel formats and numbers. An unknown input option is an error, while an unknown
 * output option is kept in Extra for the codec. Both parsers fill a local copy and assign it only
 * when every pair passes, so a failure leaves the caller's options as they were; a name given
 * twice keeps its last value.
 */
#include <sstream>

#include "video_engine/Video.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace Video {

namespace {

// The option text as "-name value" pairs; whitespace separates, values carry no blanks.
bool SplitOptions(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs,
                  std::string& error) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Words are taken two at a time: "-r 25 -s 640x480" gives (r, 25) and (s, 640x480); a trailing
  // "-r" lacks its value, and "25 -r" fails as not an option.
  for (size_t i = 0; i < words.size(); i += 2) {
    if (words[i].size() < 2 || words[i][0] != '-') {
      error = "not an option: " + words[i];
      return false;
    }
    if (i + 1 >= words.size()) {
      error = "missing value for " + words[i];
      return false;
    }
    pairs.emplace_back(words[i].substr(1), words[i + 1]);
  }
  return true;
}

bool ParseRate(const std::string& value, TRational& rate, std::string& error) {
  AVRational r{0, 1};
  // Besides "25", av_parse_video_rate takes fractions such as "30000/1001"; a zero or negative
  // part is refused here.
  if (av_parse_video_rate(&r, value.c_str()) < 0 || r.num <= 0 || r.den <= 0) {
    error = "invalid frame rate: " + value;
    return false;
  }
  rate = TRational{r.num, r.den};
  return true;
}

bool ParseSize(const std::string& value, int32_t& width, int32_t& height, std::string& error) {
  int w = 0, h = 0;
  if (av_parse_video_size(&w, &h, value.c_str()) < 0 || w <= 0 || h <= 0) {
    error = "invalid frame size: " + value;
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace

bool ParseInputOptions(const std::string& text, TInputOptions& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!SplitOptions(text, pairs, error)) return false;
  TInputOptions o;
  for (const auto& [name, value] : pairs) {
    if (name == "f") {
      o.Format = value;
    } else if (name == "input_type") {
      o.InputType = value;
    } else if (name == "pix_fmt") {
      if (av_get_pix_fmt(value.c_str()) == AV_PIX_FMT_NONE) {
        error = "unknown pixel format: " + value;
        return false;
      }
      o.PixelFormat = value;
    } else if (name == "r") {
      if (!ParseRate(value, o.Rate, error)) return false;
    } else if (name == "s") {
      if (!ParseSize(value, o.Width, o.Height, error)) return false;
    } else {
      error = "unknown input option: -" + name;
      return false;
    }
  }
  options = o;
  return true;
}

bool ParseOutputOptions(const std::string& text, TOutputOptions& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!SplitOptions(text, pairs, error)) return false;
  TOutputOptions o;
  for (const auto& [name, value] : pairs) {
    if (name == "c:v" || name == "vcodec" || name == "codec:v") {
      o.Codec = value;
    } else if (name == "r") {
      if (!ParseRate(value, o.Rate, error)) return false;
    } else if (name == "s") {
      if (!ParseSize(value, o.Width, o.Height, error)) return false;
    } else if (name == "b:v" || name == "b") {
      // FFmpeg's number syntax: "1500k", "2M", "0k".
      char* end = nullptr;
      const double bits = av_strtod(value.c_str(), &end);
      // Rejects text with no number or with trailing characters, a negative value, NaN (which
      // fails the >= test) and anything past 2e9; "1500k" gives 1500000.
      if (end == value.c_str() || *end != '\0' || !(bits >= 0) || bits > 2e9) {
        error = "invalid bit rate: " + value;
        return false;
      }
      o.BitRate = int64_t(bits);
    } else if (name == "vsync") {
      // A name or a bare number from -1 to 3 is accepted, so "2" means the same as "vfr".
      static const std::pair<const char*, int32_t> names[] = {
          {"auto", -1}, {"passthrough", 0}, {"cfr", 1}, {"vfr", 2}, {"drop", 3}};
      bool known = false;
      for (const auto& [n, v] : names)
        if (value == n) { o.VideoSync = v; known = true; }
      if (!known) {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || v < -1 || v > 3) {
          error = "invalid vsync: " + value;
          return false;
        }
        o.VideoSync = int32_t(v);
      }
    } else {
      // Kept in the order given; StartTask passes them to the codec as a dictionary.
      o.Extra.emplace_back(name, value);
    }
  }
  options = o;
  return true;
}

}  // namespace Video

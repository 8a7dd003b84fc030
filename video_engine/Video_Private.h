// Helpers that the video layer's sources share; not part of its interface.
#pragma once
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace Video {

inline std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// Opens a local file for reading. The "file:" prefix keeps a name such as "concat:a|b" or "pipe:0" a
// plain path, and the whitelist keeps a playlist inside the file from reaching out to anything but
// local files. 0 or an FFmpeg error; *fmt is nullptr after a failure.
inline int OpenLocalInput(AVFormatContext** fmt, const std::string& fileName, const AVInputFormat* forced = nullptr) {
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  const int r = avformat_open_input(fmt, ("file:" + fileName).c_str(), forced, &opts);
  av_dict_free(&opts);
  if (r < 0) *fmt = nullptr;
  return r;
}

}  // namespace Video

// Helpers that the video layer's sources share; not part of its interface.
#pragma once
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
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

// A scaler that cuts every picture into slices for threads of its own (sws_scale_frame); nullptr
// when it cannot be made.
inline SwsContext* NewSlicedScaler(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst,
                                   int flags, int threads) {
  SwsContext* sws = sws_alloc_context();
  if (sws != nullptr &&
      (av_opt_set_int(sws, "srcw", srcW, 0) < 0 || av_opt_set_int(sws, "srch", srcH, 0) < 0 ||
       av_opt_set_int(sws, "src_format", src, 0) < 0 || av_opt_set_int(sws, "dstw", dstW, 0) < 0 ||
       av_opt_set_int(sws, "dsth", dstH, 0) < 0 || av_opt_set_int(sws, "dst_format", dst, 0) < 0 ||
       av_opt_set_int(sws, "sws_flags", flags, 0) < 0 || av_opt_set_int(sws, "threads", threads, 0) < 0 ||
       sws_init_context(sws, nullptr, nullptr) < 0)) {
    sws_freeContext(sws);
    sws = nullptr;
  }
  return sws;
}

// Makes f a picture of one plane in bytes the caller owns, for sws_scale_frame: the reference frees
// nothing. Unref f when done. 0 or an FFmpeg error.
inline int WrapPlane(AVFrame* f, uint8_t* data, size_t size, int linesize, int format, int width, int height,
                     bool readOnly) {
  AVBufferRef* ref = av_buffer_create(data, size, [](void*, uint8_t*) {}, nullptr, readOnly ? AV_BUFFER_FLAG_READONLY : 0);
  if (ref == nullptr) return AVERROR(ENOMEM);
  f->format = format;
  f->width = width;
  f->height = height;
  f->buf[0] = ref;
  f->data[0] = data;
  f->linesize[0] = linesize;
  return 0;
}

}  // namespace Video

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/Parallel.h"
#include "video_engine/Video.h"
#include "video_engine/Video_Private.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Video {

namespace {

int64_t ToMicroseconds(int64_t t, AVRational tb) {
  return av_rescale_q(t, tb, AVRational{1, int(TimeBase)});
}

}  // namespace

struct TFFDecoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  int32_t stream = -1;
  // The time stamp of the first frame a decode from the file's start gives (the stream's own time
  // base): movie time 0, whatever the container's start time says.
  int64_t start = 0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;    // the current frame
  AVFrame* pending = nullptr;  // a frame decoded ahead by a seek, handed out by the next Decode
  bool hasFrame = false, hasPending = false;
  bool flushing = false;  // the end of the file has been passed to the decoder
  int64_t last = AV_NOPTS_VALUE;  // the time of the frame handed out last in this decode
  // Streams joined end to end restart or leap their clock: after such a jump the frames go on one
  // frame's duration after the frame before it (shift is added to their stamps), and a seek by time
  // cannot find them, so seeks decode from the start (jumps).
  int64_t shift = 0;
  bool jumps = false;
  // Frames decoded ahead to find the time of the first frame of a decode, with the times found.
  struct Ahead {
    AVFrame* frame;
    int64_t time;
  };
  static constexpr size_t kLookAhead = 16;
  std::deque<Ahead> ahead;
  SwsContext* sws = nullptr;
  int swsWidth = 0, swsHeight = 0, swsFormat = AV_PIX_FMT_NONE;  // what sws converts
  // The scaler's first picture came out opaque whole, of a format without alpha: its later ones may
  // go straight into the bitmap.
  bool swsOpaque = false;
  AVFrame* output = nullptr;    // the scaler's output frame over `scaled`
  std::vector<uint8_t> scaled;  // the scaler's output, rows of a padded stride (CopyToBitmap)

  ~Impl() {
    DropAhead();
    sws_freeContext(sws);
    av_frame_free(&output);
    av_frame_free(&pending);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }

  AVStream* Stream() const { return fmt->streams[stream]; }

  // The next frame the decoder gives into out: 0, AVERROR_EOF at its end, or another error.
  int DecodeNext(AVFrame* out) {
    for (;;) {
      int r = avcodec_receive_frame(dec, out);
      if (r == 0 || r == AVERROR_EOF) return r;
      if (r != AVERROR(EAGAIN)) return r;
      if (flushing) return AVERROR_EOF;
      r = av_read_frame(fmt, packet);
      if (r < 0) {
        // The end of the file, or a read error in a damaged one: what was read is decoded to its end.
        avcodec_send_packet(dec, nullptr);
        flushing = true;
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped; the decoder picks up again at the next one it can read.
        avcodec_send_packet(dec, packet);
      }
      av_packet_unref(packet);
    }
  }

  // The next frame of the stream into out, its time in best_effort_timestamp: 0, AVERROR_EOF at its
  // end, or another error.
  //
  // A frame's time is its presentation time stamp. Containers such as MPEG program streams and AVI
  // give one only to some frames; the decoder's guess for the others depends on where the decode
  // began, so a frame sought would not get the time it has in a decode from the start. Such a frame
  // follows the frame before it by one frame's duration; at the start of a decode it comes that
  // many frames before the first frame that has a time stamp.
  int ReceiveNext(AVFrame* out) {
    if (ahead.empty()) {
      const int r = DecodeNext(out);
      if (r < 0) return r;
      if (out->pts != AV_NOPTS_VALUE || last != AV_NOPTS_VALUE) return Timed(out, AV_NOPTS_VALUE);
      // No time to go by yet: decode on to the first frame that has one.
      AVFrame* f = av_frame_alloc();
      if (f == nullptr) return AVERROR(ENOMEM);
      av_frame_move_ref(f, out);
      ahead.push_back({f, AV_NOPTS_VALUE});
      while (ahead.size() < kLookAhead) {
        AVFrame* g = av_frame_alloc();
        if (g == nullptr || DecodeNext(g) < 0) {
          av_frame_free(&g);
          break;
        }
        ahead.push_back({g, AV_NOPTS_VALUE});
        if (g->pts != AV_NOPTS_VALUE) break;
      }
      if (ahead.back().frame->pts != AV_NOPTS_VALUE) {
        int64_t t = ahead.back().frame->pts;
        for (size_t i = ahead.size() - 1; i-- > 0;) ahead[i].time = t -= Step(ahead[i].frame);
      } else {
        ahead.front().time = ahead.front().frame->best_effort_timestamp;  // nothing better to go by
      }
    }
    Ahead next = ahead.front();
    ahead.pop_front();
    av_frame_move_ref(out, next.frame);
    av_frame_free(&next.frame);
    return Timed(out, next.time);
  }

  int Timed(AVFrame* f, int64_t time) {
    if (f->pts != AV_NOPTS_VALUE) time = f->pts + shift;
    else if (time != AV_NOPTS_VALUE) time += shift;
    else if (last != AV_NOPTS_VALUE) time = last + Step(f);
    if (time != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && IsJump(time - last)) {
      shift += last + Step(f) - time;
      time = last + Step(f);
      jumps = true;
    }
    f->best_effort_timestamp = time;
    last = time;
    return 0;
  }

  void DropAhead() {
    for (Ahead& a : ahead) av_frame_free(&a.frame);
    ahead.clear();
  }

  // The time one frame lasts, in the stream's time base (at least 1).
  int64_t Step(const AVFrame* f) const {
    if (f->pkt_duration > 0) return f->pkt_duration;
    const AVStream* s = Stream();
    AVRational rate = s->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = s->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 1;
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), s->time_base));
  }

  // A gap between two frames that only a jump of the clock explains, in containers that allow one.
  bool IsJump(int64_t gap) const {
    if (fmt->iformat == nullptr || !(fmt->iformat->flags & AVFMT_TS_DISCONT)) return false;
    const int64_t limit = av_rescale_q(10 * TimeBase, AVRational{1, int(TimeBase)}, Stream()->time_base);
    return gap > limit || gap < -limit;
  }

  void Restart() {
    avcodec_flush_buffers(dec);
    DropAhead();
    last = AV_NOPTS_VALUE;
    shift = 0;
    flushing = false;
    hasPending = false;
    av_frame_unref(pending);
  }

  // Puts the demuxer at or before stream time `to`, at a key frame where the container knows them.
  int SeekBefore(int64_t to, bool any) {
    int r = avformat_seek_file(fmt, stream, INT64_MIN, to, to, 0);
    if (r < 0) r = av_seek_frame(fmt, stream, to, AVSEEK_FLAG_BACKWARD);
    if (r < 0 && any) r = av_seek_frame(fmt, stream, to, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    return r;
  }

  // Back to the very start of the file, for a stream whose first frames a search by time does not
  // find: first by the earliest time, then (where the container allows it) by its first byte.
  int Rewind(int attempt) {
    if (attempt == 0) return SeekBefore(INT64_MIN / 2, true);
    if (fmt->iformat != nullptr && (fmt->iformat->flags & AVFMT_NO_BYTE_SEEK)) return AVERROR(ENOSYS);
    return av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
  }
};

TFFDecoder::TFFDecoder() = default;
TFFDecoder::~TFFDecoder() = default;

void TFFDecoder::CloseFile() {
  d_.reset();
  fileName_.clear();
}

bool TFFDecoder::FileLoaded() const { return d_ != nullptr; }

int32_t TFFDecoder::DecoderThreadsFor(int32_t width, int32_t height) {
  return FramesWithinFullHDBudget(MaxDecoderThreads, width, height);
}

bool TFFDecoder::LoadFile(const std::string& fileName, const std::string& formatName) {
  CloseFile();
  lastErrMsg_.clear();
  struct stat st {};
  if (fileName.empty() || stat(fileName.c_str(), &st) != 0) {
    lastErrMsg_ = "File not found: " + fileName;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {  // a folder, a device or a pipe would block or mislead the demuxer
    lastErrMsg_ = "Not a regular file: " + fileName;
    return false;
  }
  if (st.st_size == 0) {
    lastErrMsg_ = "The file is empty: " + fileName;
    return false;
  }
  auto d = std::make_unique<Impl>();
  const AVInputFormat* forced = nullptr;
  if (!formatName.empty() && (forced = av_find_input_format(formatName.c_str())) == nullptr) {
    lastErrMsg_ = "Unknown format: " + formatName;
    return false;
  }
  int r = OpenLocalInput(&d->fmt, fileName, forced);
  if (r < 0) {
    lastErrMsg_ = "Cannot open " + fileName + ": " + AvError(r);
    return false;
  }
  // Frames too large are refused before any is decoded: reading the stream information decodes
  // one, and a small file can hold frames of gigabytes.
  auto tooLarge = [&](const AVCodecParameters* p) {
    if (p->codec_type != AVMEDIA_TYPE_VIDEO || MaxFramePixels <= 0 || int64_t(p->width) * p->height <= MaxFramePixels)
      return false;
    refusedWidth_ = p->width;
    refusedHeight_ = p->height;
    lastErrMsg_ = "The frames of " + fileName + " are too large: " + std::to_string(p->width) + " x " +
                  std::to_string(p->height);
    return true;
  };
  refusedWidth_ = refusedHeight_ = 0;
  for (unsigned i = 0; i < d->fmt->nb_streams; ++i)
    if (tooLarge(d->fmt->streams[i]->codecpar)) return false;
  std::vector<AVDictionary*> streamOptions(d->fmt->nb_streams, nullptr);
  if (MaxFramePixels > 0)
    for (AVDictionary*& o : streamOptions) av_dict_set_int(&o, "max_pixels", MaxFramePixels, 0);
  r = avformat_find_stream_info(d->fmt, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& o : streamOptions) av_dict_free(&o);
  for (unsigned i = 0; r >= 0 && i < d->fmt->nb_streams; ++i)
    if (tooLarge(d->fmt->streams[i]->codecpar)) return false;
  if (r < 0) {
    lastErrMsg_ = "Cannot read the streams of " + fileName + ": " + AvError(r);
    return false;
  }
  const AVCodec* codec = nullptr;
  d->stream = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (d->stream >= 0) {
    AVStream* vs = d->Stream();
    d->dec = avcodec_alloc_context3(codec);
    if (d->dec == nullptr || avcodec_parameters_to_context(d->dec, vs->codecpar) < 0) {
      lastErrMsg_ = "Cannot set up the video decoder";
      return false;
    }
    const int32_t most = FewerThreadsForLargeFrames ? DecoderThreadsFor(vs->codecpar->width, vs->codecpar->height)
                                                    : MaxDecoderThreads;
    d->dec->thread_count = std::min(Parallel::ThreadCount(), most);
    if (MaxFramePixels > 0) d->dec->max_pixels = MaxFramePixels;  // a frame larger than its header said
    d->dec->pkt_timebase = vs->time_base;
    r = avcodec_open2(d->dec, codec, nullptr);
    if (r < 0) {
      lastErrMsg_ = "Cannot open the video decoder: " + AvError(r);
      return false;
    }
    d->start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
  } else {
    d->stream = -1;  // a file without pictures still reports its streams
  }
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  d->pending = av_frame_alloc();
  if (d->packet == nullptr || d->frame == nullptr || d->pending == nullptr) {
    lastErrMsg_ = "Out of memory";
    return false;
  }
  // The first frame fixes movie time 0; it stays ready for the first Decode.
  if (d->stream >= 0 && d->ReceiveNext(d->pending) == 0) {
    d->hasPending = true;
    if (d->pending->best_effort_timestamp != AV_NOPTS_VALUE) d->start = d->pending->best_effort_timestamp;
  }
  d_ = std::move(d);
  fileName_ = fileName;
  return true;
}

int64_t TFFDecoder::FileSize() const {
  if (!d_) return 0;
  struct stat st {};
  return stat(fileName_.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

TFileStreamInfo TFFDecoder::FileStreamInfo() const {
  TFileStreamInfo info;
  if (!d_) return info;
  if (d_->fmt->duration != AV_NOPTS_VALUE && d_->fmt->duration >= 0) info.Duration = d_->fmt->duration;
  if (d_->fmt->start_time != AV_NOPTS_VALUE) info.StartTime = d_->fmt->start_time;
  info.BitRate = d_->fmt->bit_rate;
  if (d_->fmt->iformat != nullptr) info.FormatName = d_->fmt->iformat->name;
  return info;
}

int32_t TFFDecoder::StreamCount() const { return d_ ? int32_t(d_->fmt->nb_streams) : 0; }

bool TFFDecoder::IsVideoStream(int32_t i) const {
  return d_ && i >= 0 && i < StreamCount() && d_->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(d_->fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool TFFDecoder::IsAudioStream(int32_t i) const {
  return d_ && i >= 0 && i < StreamCount() && d_->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

int32_t TFFDecoder::VideoStreamCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < StreamCount(); ++i) n += IsVideoStream(i) ? 1 : 0;
  return n;
}

TVideoStreamInfo TFFDecoder::VideoStreamInfos(int32_t i) const {
  TVideoStreamInfo info;
  if (!IsVideoStream(i)) return info;
  const AVStream* s = d_->fmt->streams[i];
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
    info.Duration = s->duration;
    info.DurationScaled = ToMicroseconds(s->duration, s->time_base);
  }
  // The rate the stream states; the rate guessed from its time stamps only when it states none.
  AVRational rate = s->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = s->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) info.FrameRate = TRational{rate.num, rate.den};
  info.BitRate = s->codecpar->bit_rate;
  info.Width = s->codecpar->width;
  info.Height = s->codecpar->height;
  info.CodecName = avcodec_get_name(s->codecpar->codec_id);
  return info;
}

TAudioStreamInfo TFFDecoder::AudioStreamInfos(int32_t i) const {
  TAudioStreamInfo info;
  if (!IsAudioStream(i)) return info;
  const AVStream* s = d_->fmt->streams[i];
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
    info.Duration = s->duration;
    info.DurationScaled = ToMicroseconds(s->duration, s->time_base);
  }
  info.SampleRate = s->codecpar->sample_rate;
  info.Channels = s->codecpar->ch_layout.nb_channels;
  info.BitRate = s->codecpar->bit_rate;
  return info;
}

int32_t TFFDecoder::DecodeStream() const { return d_ ? d_->stream : -1; }

int64_t TFFDecoder::FirstFrameTime() const {
  if (!d_ || d_->stream < 0) return 0;
  return ToMicroseconds(d_->start, d_->Stream()->time_base);
}

int64_t TFFDecoder::FrameTime(int32_t index) const {
  if (!d_ || d_->stream < 0) return NoTimeValue;
  const AVStream* s = d_->Stream();
  AVRational rate = s->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = s->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return NoTimeValue;
  return ToMicroseconds(av_rescale_q(index, av_inv_q(rate), s->time_base), s->time_base);
}

TVideoStreamInfo TFFDecoder::FirstVideoStreamInfo() const {
  for (int32_t i = 0; i < StreamCount(); ++i)
    if (IsVideoStream(i)) return VideoStreamInfos(i);
  return TVideoStreamInfo{};
}

bool TFFDecoder::Seek(int64_t target, TSeekFlags flags) {
  lastErrMsg_.clear();
  if (!d_ || d_->stream < 0) {
    lastErrMsg_ = d_ ? "The file has no video stream" : "No file loaded";
    return false;
  }
  if (flags & sfByte) {
    const int r = av_seek_frame(d_->fmt, -1, std::max<int64_t>(target, 0), AVSEEK_FLAG_BYTE);
    if (r < 0) {
      lastErrMsg_ = "Seek to byte " + std::to_string(target) + " failed: " + AvError(r);
      return false;
    }
    d_->Restart();
    return true;
  }
  AVStream* s = d_->Stream();
  const int64_t ts = d_->start + av_rescale_q(std::max<int64_t>(target, 0), AVRational{1, int(TimeBase)}, s->time_base);
  if (d_->jumps) return SeekBySequence(target, ts);
  // When the key frame at or before the target lies behind the current frame, decoding on from here
  // reaches the same frame sooner than going back to that key frame.
  bool forward = false;
  if (d_->hasFrame && !d_->hasPending && !d_->flushing && d_->frame->best_effort_timestamp != AV_NOPTS_VALUE &&
      d_->frame->best_effort_timestamp < ts) {
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(s, ts, AVSEEK_FLAG_BACKWARD);
    forward = key != nullptr && key->timestamp <= d_->frame->best_effort_timestamp;
  }
  AVFrame* scratch = av_frame_alloc();
  if (scratch == nullptr) {
    lastErrMsg_ = "Out of memory";
    return false;
  }
  int r = 0;
  bool kept = false;
  int64_t back = 0;  // how far before the target the seek goes, in the stream's time base
  int rewinds = 0;   // past the first frame's time: the ways back to the file's start tried so far
  constexpr int kRewinds = 2;
  for (;;) {
    if (!forward) {
      // Back to a key frame at or before the target (or to the file's start) ...
      r = rewinds > 0 ? d_->Rewind(rewinds - 1) : d_->SeekBefore(ts - back, flags & sfAny);
      if (r < 0 && rewinds > 0 && rewinds < kRewinds) {
        ++rewinds;
        continue;
      }
      if (r < 0) {
        av_frame_free(&scratch);
        lastErrMsg_ = "Seek to " + std::to_string(target) + " failed: " + AvError(r);
        return false;
      }
      d_->Restart();
    }
    // ... then forward to the first frame that has reached it, kept for the next Decode. Past the
    // last frame the last one is kept.
    kept = forward && av_frame_ref(d_->pending, d_->frame) == 0;
    const bool last = forward || rewinds == kRewinds;  // nothing further to try
    bool first = true, unsure = false;
    for (;;) {
      r = d_->ReceiveNext(scratch);
      if (r < 0) break;
      const int64_t t = scratch->best_effort_timestamp;
      // Compared in microseconds: the stream's time base may be too coarse to tell a target just
      // after a frame from the frame itself.
      const bool reached = t == AV_NOPTS_VALUE || ToMicroseconds(t - d_->start, s->time_base) >= target;
      // A decode that does not start at the movie's first frame must start at a key frame before
      // the target: a demuxer without an index may land past the target, or between key frames
      // where the decoder makes a picture up from nothing. Then the seek goes further back.
      if (first && !last && t != d_->start &&
          (rewinds > 0 || t == AV_NOPTS_VALUE || t > ts || !(scratch->key_frame || scratch->pict_type == AV_PICTURE_TYPE_I))) {
        unsure = true;
        break;
      }
      first = false;
      av_frame_unref(d_->pending);
      av_frame_move_ref(d_->pending, scratch);
      kept = true;
      if (reached) break;
    }
    // Nothing at all from there: the seek landed past the last key frame.
    if (!last && first && r == AVERROR_EOF) unsure = true;
    if (!unsure) break;
    av_frame_unref(scratch);
    av_frame_unref(d_->pending);
    kept = false;
    if (rewinds > 0 || back == ts - d_->start) {
      ++rewinds;  // even a seek to the first frame's time did not reach it
    } else {
      back = back == 0 ? av_rescale_q(TimeBase, AVRational{1, int(TimeBase)}, s->time_base) : back * 2;
      back = std::min(back, ts - d_->start);
    }
  }
  av_frame_free(&scratch);
  return KeepSought(kept, r);
}

bool TFFDecoder::KeepSought(bool kept, int r) {
  if (!kept) {
    lastErrMsg_ = r == AVERROR_EOF ? std::string("No frame at or after the target") : "Decoding failed: " + AvError(r);
    return false;
  }
  d_->hasPending = true;  // the frame found is handed out by the next Decode
  return true;
}

bool TFFDecoder::SeekBySequence(int64_t target, int64_t ts) {
  // On from the current frame when it lies before the target, else from the file's first byte.
  const bool onward = d_->hasFrame && !d_->hasPending && !d_->flushing &&
                      d_->frame->best_effort_timestamp != AV_NOPTS_VALUE && d_->frame->best_effort_timestamp < ts;
  if (!onward) {
    if (d_->Rewind(1) < 0 && d_->Rewind(0) < 0) {
      lastErrMsg_ = "Seek to " + std::to_string(target) + " failed: the file cannot be read from its start";
      return false;
    }
    d_->Restart();
  }
  bool kept = onward && av_frame_ref(d_->pending, d_->frame) == 0;
  AVFrame* scratch = av_frame_alloc();
  int r = scratch == nullptr ? AVERROR(ENOMEM) : 0;
  // Past the last frame the last one is kept.
  while (r == 0 && (r = d_->ReceiveNext(scratch)) == 0) {
    av_frame_unref(d_->pending);
    av_frame_move_ref(d_->pending, scratch);
    kept = true;
    const int64_t t = d_->pending->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE || t >= ts) break;
  }
  av_frame_free(&scratch);
  return KeepSought(kept, r);
}

bool TFFDecoder::Decode(int32_t stream) {
  lastErrMsg_.clear();
  if (!d_ || d_->stream < 0) {
    lastErrMsg_ = d_ ? "The file has no video stream" : "No file loaded";
    return false;
  }
  if (stream >= 0 && stream != d_->stream) {
    lastErrMsg_ = "Stream " + std::to_string(stream) + " is not the decoded video stream";
    return false;
  }
  if (d_->hasPending) {
    av_frame_unref(d_->frame);
    av_frame_move_ref(d_->frame, d_->pending);
    d_->hasPending = false;
    d_->hasFrame = true;
    return true;
  }
  // Into the spare frame first, so that a failure leaves the current one as it was.
  const int r = d_->ReceiveNext(d_->pending);
  if (r < 0) {
    av_frame_unref(d_->pending);
    lastErrMsg_ = r == AVERROR_EOF ? std::string("End of stream") : AvError(r);
    return false;
  }
  std::swap(d_->frame, d_->pending);
  av_frame_unref(d_->pending);
  d_->hasFrame = true;
  return true;
}

int64_t TFFDecoder::FramePTS() const {
  if (!d_ || !d_->hasFrame || d_->frame->best_effort_timestamp == AV_NOPTS_VALUE) return NoTimeValue;
  return ToMicroseconds(d_->frame->best_effort_timestamp - d_->start, d_->Stream()->time_base);
}

int64_t TFFDecoder::FramePosition() const {
  if (!d_ || !d_->hasFrame) return -1;
  return d_->frame->pkt_pos;
}

int32_t TFFDecoder::FrameWidth() const { return d_ && d_->hasFrame ? d_->frame->width : 0; }
int32_t TFFDecoder::FrameHeight() const { return d_ && d_->hasFrame ? d_->frame->height : 0; }

bool TFFDecoder::CopyToBitmap(TBitmap32& bitmap) {
  lastErrMsg_.clear();
  if (!d_ || !d_->hasFrame) {
    lastErrMsg_ = "No frame decoded";
    return false;
  }
  const AVFrame* f = d_->frame;
  if (f->width <= 0 || f->height <= 0 || av_image_check_size(unsigned(f->width), unsigned(f->height), 0, nullptr) < 0) {
    lastErrMsg_ = "Invalid frame size";
    return false;
  }
  // A movie frame is converted in slices on the scaler's threads.
  if (d_->sws == nullptr || d_->swsWidth != f->width || d_->swsHeight != f->height || d_->swsFormat != f->format) {
    sws_freeContext(d_->sws);
    d_->sws = NewSlicedScaler(f->width, f->height, AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_BGRA,
                              SWS_BICUBIC, Parallel::ThreadCount());
    d_->swsWidth = f->width;
    d_->swsHeight = f->height;
    d_->swsFormat = f->format;
    d_->swsOpaque = false;
  }
  if (d_->output == nullptr) d_->output = av_frame_alloc();
  if (d_->sws == nullptr || d_->output == nullptr) {
    lastErrMsg_ = "Cannot convert the frame's pixel format";
    return false;
  }
  // The frame's own colour matrix and range, so that colours come out as the movie means them.
  int colorspace = SWS_CS_DEFAULT;
  switch (f->colorspace) {
    case AVCOL_SPC_BT709: colorspace = SWS_CS_ITU709; break;
    case AVCOL_SPC_FCC: colorspace = SWS_CS_FCC; break;
    case AVCOL_SPC_SMPTE240M: colorspace = SWS_CS_SMPTE240M; break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: colorspace = SWS_CS_BT2020; break;
    default: break;
  }
  const int srcRange = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                       f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P;
  sws_setColorspaceDetails(d_->sws, sws_getCoefficients(colorspace), srcRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           0, 1 << 16, 1 << 16);
  // Pictures with an alpha channel of their own keep it; all others are opaque.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  const bool opaque = desc == nullptr || !(desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  const int rowBytes = f->width * 4;
  try {
    bitmap.SetSize(f->width, f->height);
  } catch (const std::bad_alloc&) {
    lastErrMsg_ = "Out of memory";
    return false;
  }
  // The frame through the scaler into rows of stride bytes at data.
  const auto scale = [&](uint8_t* data, size_t size, int stride) {
    int r = WrapPlane(d_->output, data, size, stride, AV_PIX_FMT_BGRA, f->width, f->height, false);
    if (r >= 0) r = sws_scale_frame(d_->sws, d_->output, f);
    av_frame_unref(d_->output);
    if (r < 0) lastErrMsg_ = "Cannot convert the frame: " + AvError(r);
    return r >= 0;
  };
  // A 4:2:0 picture of rows of whole 32-pixel blocks, an even count of them, goes straight into the
  // bitmap once the scaler has shown that it makes it opaque: no block reaches past a row there.
  const bool planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
  if (d_->swsOpaque && planar420 && f->width % 32 == 0 && f->height % 2 == 0 &&
      reinterpret_cast<uintptr_t>(bitmap.Bits()) % 16 == 0)
    return scale(reinterpret_cast<uint8_t*>(bitmap.Bits()), size_t(rowBytes) * size_t(f->height), rowBytes);
  // Otherwise the scaler, which may write whole SIMD blocks past the end of a row, gets rows of a
  // padded, aligned stride and a spare row, and the picture is copied into the bitmap row by row.
  const int stride = FFALIGN(rowBytes, 64) + 64;
  const size_t bytes = size_t(stride) * size_t(f->height + 1) + 64;  // and room to align the start
  try {
    if (d_->scaled.size() < bytes) d_->scaled.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    lastErrMsg_ = "Out of memory";
    return false;
  }
  uint8_t* base = d_->scaled.data();
  uint8_t* const aligned = base + (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
  if (!scale(aligned, bytes - size_t(aligned - base), stride)) return false;
  uint8_t* out = reinterpret_cast<uint8_t*>(bitmap.Bits());
  std::atomic<bool> seeThrough{false};
  Parallel::ForBands(f->height, 64, [&](int32_t from, int32_t to) {
    uint32_t all = 0xFF000000u;
    for (int32_t y = from; y < to; ++y) {
      TColor32* row = reinterpret_cast<TColor32*>(out + size_t(y) * rowBytes);
      std::memcpy(row, aligned + size_t(y) * stride, size_t(rowBytes));
      if (!opaque) continue;
      for (int32_t x = 0; x < f->width; ++x) {
        all &= row[x];
        row[x] |= 0xFF000000u;
      }
    }
    if (all != 0xFF000000u) seeThrough = true;
  });
  if (opaque && !seeThrough) d_->swsOpaque = true;
  return true;
}

bool TFFDecoder::RewindToStart() {
  // A clock that jumps may put later frames before the start's time: the first byte is the start.
  int r = d_->jumps ? d_->Rewind(1) : -1;
  if (r < 0) r = avformat_seek_file(d_->fmt, d_->stream, INT64_MIN, d_->start, d_->start, 0);
  if (r < 0) r = av_seek_frame(d_->fmt, d_->stream, d_->start, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = av_seek_frame(d_->fmt, -1, 0, AVSEEK_FLAG_BYTE);
  d_->Restart();
  d_->hasFrame = false;
  av_frame_unref(d_->frame);
  return r >= 0;
}

int64_t TFFDecoder::PacketTimeFrom(int64_t target) {
  lastErrMsg_.clear();
  if (!d_ || d_->stream < 0) return NoTimeValue;
  AVStream* s = d_->Stream();
  const int64_t ts = d_->start + av_rescale_q(std::max<int64_t>(target, 0), AVRational{1, int(TimeBase)}, s->time_base);
  int r = avformat_seek_file(d_->fmt, d_->stream, INT64_MIN, ts, ts, 0);
  if (r < 0) r = av_seek_frame(d_->fmt, d_->stream, ts, AVSEEK_FLAG_BACKWARD);
  int64_t found = NoTimeValue, lastEnd = NoTimeValue;
  bool ended = false;
  // A key frame interval of packets is read at most; a seek that lands further back tells nothing.
  for (int32_t n = 0; r >= 0 && n < 20000; ++n) {
    if (av_read_frame(d_->fmt, d_->packet) < 0) {
      ended = true;
      break;
    }
    if (d_->packet->stream_index == d_->stream) {
      const int64_t t = d_->packet->pts != AV_NOPTS_VALUE ? d_->packet->pts : d_->packet->dts;
      if (t != AV_NOPTS_VALUE) {
        lastEnd = std::max(lastEnd, t + std::max<int64_t>(d_->packet->duration, 0));
        if (t >= ts) found = t;
      }
    }
    av_packet_unref(d_->packet);
    if (found != NoTimeValue) break;
  }
  RewindToStart();
  if (found == NoTimeValue && ended) found = lastEnd;
  return found == NoTimeValue ? NoTimeValue : ToMicroseconds(found - d_->start, s->time_base);
}

int32_t TFFDecoder::CountPackets(int32_t limit, int64_t* end) {
  lastErrMsg_.clear();
  if (end != nullptr) *end = NoTimeValue;
  if (!d_ || d_->stream < 0 || !RewindToStart()) return 0;
  int32_t count = 0;
  int64_t lastEnd = NoTimeValue, lastDts = AV_NOPTS_VALUE;
  while (count < limit && av_read_frame(d_->fmt, d_->packet) >= 0) {
    if (d_->packet->stream_index == d_->stream) {
      ++count;
      const int64_t t = d_->packet->pts != AV_NOPTS_VALUE ? d_->packet->pts : d_->packet->dts;
      if (t != AV_NOPTS_VALUE) lastEnd = std::max(lastEnd, t + std::max<int64_t>(d_->packet->duration, 0));
      // A clock that jumps is known before the first seek needs to know it.
      const int64_t dts = d_->packet->dts;
      if (dts != AV_NOPTS_VALUE && lastDts != AV_NOPTS_VALUE && d_->IsJump(dts - lastDts)) d_->jumps = true;
      if (dts != AV_NOPTS_VALUE) lastDts = dts;
    }
    av_packet_unref(d_->packet);
  }
  RewindToStart();
  if (end != nullptr && lastEnd != NoTimeValue) *end = ToMicroseconds(lastEnd - d_->start, d_->Stream()->time_base);
  return count;
}

}  // namespace Video

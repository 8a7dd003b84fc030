/*
 * Plays a movie file on the Qt event loop. A 5 ms QTimer drives Tick, which measures a playback
 * clock (steady time elapsed since the last Resume or Seek, added to the position shown then)
 * against the decoder's frame time. Tick decodes one frame ahead and copies it into Picture once
 * it is due. Sound comes from a second FFmpeg reader over the same file (Audio) and is kept about
 * half a second ahead in the audio output. Release closes the file but keeps its name and
 * position, and Reopen, which Resume and Seek call first, loads it again there. A registry of live
 * players lets ReleaseAll release every one of them.
 */
#include <QObject>
#include <QTimer>
#include <sys/stat.h>

#include <chrono>
#include <utility>
#include <vector>

#include "video_engine/Video.h"
#include "video_engine/Video_Private.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace Video {

namespace {

// A monotonic clock, so changes to the system time cannot make the playback clock jump.
int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The sound of the movie: a reader of its own over the same file, decoded and resampled to signed
// 16-bit samples (at most two channels) at the stream's rate.
struct TFFPlayer::Audio {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // stream is the audio stream index, -1 until Open finds one; rate serves as both input and
  // output sample rate; channels is the output count, capped at 2.
  int32_t stream = -1, rate = 0, channels = 0;
  // Set once the reader has hit the end and the decoder has been sent the drain packet; SeekTo
  // clears it.
  bool ended = false;
  // Interleaved S16 samples of the latest block, channels values per frame.
  std::vector<int16_t> buffer;

  // The FFmpeg free functions accept null pointers, so an Audio whose Open stopped halfway is torn
  // down the same way as a complete one.
  ~Audio() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }

  // Returns false at the first failing step and leaves whatever was already allocated for the
  // destructor to free.
  bool Open(const std::string& fileName) {
    if (OpenLocalInput(&fmt, fileName) < 0) return false;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) return false;
    dec = avcodec_alloc_context3(codec);
    if (dec == nullptr || avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0)
      return false;
    rate = dec->sample_rate;
    // A stream with more than two channels, such as 5.1, is remixed by swresample into the default
    // two-channel layout.
    channels = std::min(dec->ch_layout.nb_channels, 2);
    if (rate <= 0 || channels <= 0) return false;
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels);
    // Input and output rates are equal, so only the sample format and the channel layout are
    // converted.
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate, &dec->ch_layout, dec->sample_fmt, rate, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0)
      return false;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet != nullptr && frame != nullptr;
  }

  // The next block of samples into buffer; false at the end.
  bool DecodeSome() {
    // Takes a decoded frame if the decoder has one; otherwise feeds it the next packet. At end of
    // file a null packet is sent once to drain the decoder, and the loop keeps receiving until
    // AVERROR_EOF.
    for (;;) {
      int r = avcodec_receive_frame(dec, frame);
      if (r == 0) {
        // swr_get_out_samples gives an upper bound that includes samples swr still holds back.
        // Example: 1024 input samples in stereo size the buffer for up to 2048 values; it is then
        // shrunk to what swr_convert actually wrote. A block can come out empty and still return
        // true.
        const int capacity = swr_get_out_samples(swr, frame->nb_samples);
        buffer.resize(size_t(std::max(capacity, 0)) * size_t(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(buffer.data());
        const int n = swr_convert(swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        buffer.resize(size_t(std::max(n, 0)) * size_t(channels));
        av_frame_unref(frame);
        return true;
      }
      // Once ended is set, no more packets are read: the decoder either yields its remaining
      // frames or this returns false.
      if (r == AVERROR_EOF || ended) return false;
      r = av_read_frame(fmt, packet);
      if (r < 0) {
        avcodec_send_packet(dec, nullptr);
        ended = true;
        continue;
      }
      // Packets of other streams, such as the video, are dropped; this reader decodes only sound.
      if (packet->stream_index == stream) avcodec_send_packet(dec, packet);
      av_packet_unref(packet);
    }
  }

  // microseconds: on the container's clock.
  void SeekTo(int64_t microseconds) {
    // With stream -1 the target is in AV_TIME_BASE units, which are microseconds. BACKWARD lands
    // on a point at or before the target, and the flush discards frames decoded before the jump.
    av_seek_frame(fmt, -1, microseconds, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(dec);
    ended = false;
  }
};

// The players that exist, for ReleaseAll.
std::vector<TFFPlayer*>& Players() {
  // Created on first use. Each player adds itself in its constructor and removes itself in its
  // destructor, so the list holds only live players.
  static std::vector<TFFPlayer*> players;
  return players;
}

// The timer connection and every Post target context_, which is destroyed with the player, so Qt
// drops that connection and any queued calls along with it.
TFFPlayer::TFFPlayer() : context_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()) {
  // A frame is shown on the first tick at or after its time, so it can be up to about 5 ms late.
  timer_->setInterval(5);
  QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { Tick(); });
  Players().push_back(this);
}

TFFPlayer::~TFFPlayer() {
  std::erase(Players(), this);
  timer_->stop();
  // Only a player that holds open sound (audio_) closes the shared output.
  if (audioOutput_ != nullptr && audio_) audioOutput_->Close();
}

void TFFPlayer::Post(std::function<void()> f) {
  // Queued even when called on context_'s own thread, so a handler that calls back into the player
  // runs after TryOpen, Seek or SetState have returned, not inside them.
  QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
}

void TFFPlayer::SetState(TPlayerState s) {
  state_ = s;
  // state_ changes at once, but the handler receives the captured s, so each transition reaches it
  // in order even if state_ has moved on since.
  Post([this, s] {
    if (OnState) OnState(this, s);
  });
}

void TFFPlayer::SetAudioOutput(TAudioOutput* output) { audioOutput_ = output; }

int64_t TFFPlayer::FileSize() const { return decoder_.FileSize(); }

bool TFFPlayer::TryOpen(const std::string& fileName, TControl* window, bool paused) {
  // The previous file is closed first. The stamp is taken before loading, so FileReplaced compares
  // against the file as it was opened.
  Stop(true);
  window_ = window;
  lastErrMsg_.clear();
  openedStamp_ = StampOf(fileName);
  // The first frame is decoded and shown right away, so a file with no decodable picture fails
  // here.
  if (!decoder_.LoadFile(fileName) || decoder_.DecodeStream() < 0 || !ShowNextFrame()) {
    // Falls back to a fixed message when the decoder reported no error.
    lastErrMsg_ = decoder_.LastErrMsg().empty() ? std::string("The file has no pictures") : decoder_.LastErrMsg();
    decoder_.CloseFile();
    Post([this] {
      if (OnOpenFailed) OnOpenFailed(this);
    });
    return false;
  }
  if (audioOutput_ != nullptr) {
    audio_ = std::make_unique<Audio>();
    // Sound is optional: if the audio reader or the output cannot open, playback continues without
    // sound.
    if (!audio_->Open(fileName) || !audioOutput_->Open(audio_->rate, audio_->channels)) audio_.reset();
  }
  Post([this] {
    if (OnFileOpen) OnFileOpen(this);
  });
  // A paused open keeps the first frame on screen and leaves the clock unset until Resume.
  if (paused) {
    if (audio_) audioOutput_->SetPaused(true);
    SetState(TPlayerState::psPause);
  } else {
    Resume();
  }
  return true;
}

// Decodes the next frame and shows it at once.
bool TFFPlayer::ShowNextFrame() {
  // Any frame held ahead is replaced by the one decoded here. A negative PTS is clamped to 0, and
  // OnPicture is called directly rather than posted.
  haveNext_ = false;
  if (!decoder_.Decode() || !decoder_.CopyToBitmap(Picture)) return false;
  position_ = std::max<int64_t>(decoder_.FramePTS(), 0);
  bytePosition_ = decoder_.FramePosition();
  if (OnPicture) OnPicture(this);
  return true;
}

// A no-op when stopped. position_ stays at the last shown frame, and Resume restarts the clock
// from it.
void TFFPlayer::Pause() {
  if (state_ == TPlayerState::psStop) return;
  timer_->stop();
  if (audio_) audioOutput_->SetPaused(true);
  SetState(TPlayerState::psPause);
}

void TFFPlayer::Resume() {
  // A released file is loaded again first; a stopped player without a file does nothing.
  if (!Reopen() || (state_ == TPlayerState::psStop && !decoder_.FileLoaded())) return;
  // The clock is position_ plus the time elapsed since now. Example: paused at 2,000,000 µs, Tick
  // 300 ms after Resume computes 2,300,000.
  clockBase_ = position_;
  clockStart_ = NowMicroseconds();
  if (audio_) audioOutput_->SetPaused(SoundMuted);
  timer_->start();
  SetState(TPlayerState::psPlay);
}

// The argument is ignored. The state is posted only if a file was loaded or released, so stopping
// an idle player notifies nothing, yet state_ still ends as psStop.
void TFFPlayer::Stop(bool) {
  timer_->stop();
  if (audio_) {
    audioOutput_->Close();
    audio_.reset();
  }
  const bool wasOpen = decoder_.FileLoaded() || !releasedFile_.empty();
  releasedFile_.clear();
  haveNext_ = false;
  decoder_.CloseFile();
  position_ = 0;
  bytePosition_ = -1;
  if (wasOpen) SetState(TPlayerState::psStop);
  state_ = TPlayerState::psStop;
}

// Keeps the file name, position_ and bytePosition_, so Reopen can load the file again at the same
// frame. Pausing first stops the timer so that Tick does not decode from a closed file.
void TFFPlayer::Release() {
  if (!decoder_.FileLoaded()) return;
  if (state_ == TPlayerState::psPlay) Pause();
  releasedFile_ = decoder_.FileName();
  haveNext_ = false;
  decoder_.CloseFile();
  if (PictureKeptElsewhere) Picture = TBitmap32();
}

void TFFPlayer::ReleaseAll() {
  // Closes the file of every live player; each reopens it on its next Resume or Seek.
  for (TFFPlayer* player : Players()) player->Release();
}

TVideoStreamInfo TFFPlayer::VideoStreamInfo() const {
  return decoder_.FileLoaded() ? decoder_.FirstVideoStreamInfo() : TVideoStreamInfo{};
}

// The released file open again at the frame shown; a file that cannot be (gone, changed) stops the
// player.
bool TFFPlayer::Reopen() {
  // With nothing released there is nothing to reload. exchange clears the name before loading, so
  // a failure is not retried on the next call.
  if (releasedFile_.empty()) return true;
  const std::string file = std::exchange(releasedFile_, std::string());
  openedStamp_ = StampOf(file);
  // Position 0 needs no seek. Otherwise a time seek is tried first, then a byte seek when the byte
  // offset of the shown frame is known.
  if (decoder_.LoadFile(file) && decoder_.DecodeStream() >= 0 &&
      (position_ <= 0 || decoder_.Seek(position_, 0) || (bytePosition_ >= 0 && decoder_.Seek(bytePosition_, sfByte))) &&
      ShowNextFrame())
    return true;
  lastErrMsg_ = decoder_.LastErrMsg().empty() ? "Cannot open " + file + " again" : decoder_.LastErrMsg();
  Stop(true);
  // Stop posts psStop only when it finds a file, which a failed LoadFile may not leave behind;
  // this call makes sure OnState always learns of the stop.
  SetState(TPlayerState::psStop);
  return false;
}

// Device, inode, size and modification time in nanoseconds (e.g. 5 s + 20 ns gives 5,000,000,020).
// An empty name or a failed stat yields a default stamp.
TFFPlayer::TFileStamp TFFPlayer::StampOf(const std::string& fileName) {
  struct stat st {};
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return {};
  return TFileStamp{.device = uint64_t(st.st_dev),
                    .inode = uint64_t(st.st_ino),
                    .size = int64_t(st.st_size),
                    .modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool TFFPlayer::FileReplaced() const {
  const std::string& file = FileName();
  // True when a file is open and either its stamp now differs from the one taken at open, or the
  // opened stamp has a negative size.
  return !file.empty() && !(StampOf(file) == openedStamp_ && openedStamp_.size >= 0);
}

bool TFFPlayer::Seek(int64_t position, TSeekFlags flags) {
  // Reopens a released file first, so seeking also brings it back.
  if (!Reopen() || !decoder_.FileLoaded()) return false;
  if (!decoder_.Seek(position, flags) || !ShowNextFrame()) {
    lastErrMsg_ = decoder_.LastErrMsg();
    return false;
  }
  // The clock is rebased to the frame just shown, so playback continues from it.
  clockBase_ = position_;
  clockStart_ = NowMicroseconds();
  // The sound is sought on the file's own clock, where the movie's time 0 lies at its first frame.
  if (audio_) audio_->SeekTo(decoder_.FirstFrameTime() + position_);
  // The position is captured by value; the handler sees where this seek landed even if playback
  // has moved on.
  Post([this, p = position_] {
    if (OnPosition) OnPosition(this, p);
  });
  return true;
}

void TFFPlayer::FeedAudio() {
  // While muted nothing is decoded, so the sound reader does not advance.
  if (!audio_ || SoundMuted) return;
  // Half a second ahead of what plays.
  while (audioOutput_->BufferedFrames() < audio_->rate / 2) {
    if (!audio_->DecodeSome()) return;
    if (!audio_->buffer.empty())
      audioOutput_->Write(audio_->buffer.data(), int32_t(audio_->buffer.size() / size_t(audio_->channels)));
  }
}

void TFFPlayer::Tick() {
  // Only a playing player advances; a stray tick after Pause or Stop does nothing.
  if (state_ != TPlayerState::psPlay) return;
  FeedAudio();
  // Playback time in microseconds on the movie's clock.
  const int64_t now = clockBase_ + (NowMicroseconds() - clockStart_);
  // The next frame is decoded ahead and shown when its time has come; a player that falls more than
  // a tenth of a second behind skips pictures to catch up.
  for (int skipped = 0; !haveNext_ || (decoder_.FramePTS() + 100000 < now && skipped < 8); ++skipped) {
    // The end of the video stream ends playback with psEnd.
    if (!decoder_.Decode()) {
      timer_->stop();
      haveNext_ = false;
      SetState(TPlayerState::psEnd);
      return;
    }
    haveNext_ = true;
  }
  // A frame not yet due stays held (haveNext_ still true) for a later tick.
  if (std::max<int64_t>(decoder_.FramePTS(), 0) > now) return;
  haveNext_ = false;
  // A frame that cannot be copied is dropped; haveNext_ is already false, so the next tick decodes
  // a fresh one.
  if (!decoder_.CopyToBitmap(Picture)) return;
  position_ = std::max<int64_t>(decoder_.FramePTS(), 0);
  bytePosition_ = decoder_.FramePosition();
  if (OnPicture) OnPicture(this);
  // Unlike Seek, Tick calls OnPicture and OnPosition directly from the timer's slot.
  if (OnPosition) OnPosition(this, position_);
}

}  // namespace Video

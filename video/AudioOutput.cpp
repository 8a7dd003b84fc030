/*
 * Plays 16-bit samples through a QAudioSink on the default output device. Open builds the sink;
 * Write appends bytes to pending_, and Push hands the sink as many whole frames as it has room
 * for, keeping the rest for later calls. BufferedFrames pushes first, then counts the bytes held
 * in the sink plus those still pending. Without a successful Open, Write, SetPaused and
 * BufferedFrames do nothing or return 0.
 */
#include "video/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

TQtAudioOutput::TQtAudioOutput() = default;

TQtAudioOutput::~TQtAudioOutput() { Close(); }

bool TQtAudioOutput::Open(int32_t sampleRate, int32_t channels) {
  Close();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || sampleRate <= 0 || channels <= 0) return false;
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return false;
  sink_ = std::make_unique<QAudioSink>(device, format);
  io_ = sink_->start();
  if (io_ == nullptr) {
    sink_.reset();
    return false;
  }
  bytesPerFrame_ = 2 * channels;
  return true;
}

void TQtAudioOutput::Push() {
  if (!sink_ || io_ == nullptr || pending_.empty()) return;
  const qint64 room = sink_->bytesFree();
  // Room is cut to whole frames: stereo (4 bytes a frame) with 1030 bytes free writes 1028.
  const qint64 n = std::min<qint64>(room - room % bytesPerFrame_, qint64(pending_.size()));
  if (n <= 0) return;
  const qint64 written = io_->write(pending_.data(), n);
  if (written > 0) pending_.erase(pending_.begin(), pending_.begin() + written);
}

void TQtAudioOutput::Write(const int16_t* samples, int32_t frames) {
  if (!sink_ || frames <= 0) return;
  const char* bytes = reinterpret_cast<const char*>(samples);
  pending_.insert(pending_.end(), bytes, bytes + size_t(frames) * size_t(bytesPerFrame_));
  Push();
}

int64_t TQtAudioOutput::BufferedFrames() const {
  if (!sink_) return 0;
  // const_cast lets this const query move pending bytes into the sink first.
  const_cast<TQtAudioOutput*>(this)->Push();
  const qint64 queued = sink_->bufferSize() - sink_->bytesFree();
  return (std::max<qint64>(queued, 0) + qint64(pending_.size())) / bytesPerFrame_;
}

void TQtAudioOutput::SetPaused(bool paused) {
  if (!sink_) return;
  if (paused) sink_->suspend();
  else sink_->resume();
}

void TQtAudioOutput::Close() {
  if (sink_) sink_->stop();
  sink_.reset();
  io_ = nullptr;
  pending_.clear();
}

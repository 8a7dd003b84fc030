// The movie player's sound on the system's default audio device through Qt Multimedia. Without a
// device (or one that cannot take the movie's format) Open answers false and the player stays silent.
#pragma once
#include <memory>
#include <vector>

#include "video_engine/Video.h"

class QAudioSink;
class QIODevice;

class TQtAudioOutput : public Video::TAudioOutput {
 public:
  TQtAudioOutput();
  ~TQtAudioOutput() override;
  bool Open(int32_t sampleRate, int32_t channels) override;
  void Write(const int16_t* samples, int32_t frames) override;
  int64_t BufferedFrames() const override;
  void SetPaused(bool paused) override;
  void Close() override;

 private:
  void Push();
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;  // owned by the sink
  std::vector<char> pending_;  // samples the device could not take yet
  int32_t bytesPerFrame_ = 4;
};

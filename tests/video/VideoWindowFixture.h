// The video window on the state of a fresh start, for the tests of its handlers.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>

#include "platform/Dialogs.h"
#include "video_engine/CameraPath.h"
#include "tests/support/ProgramWindowFixture.h"
#include "video/FileIO.h"
#include "video/MainProgram.h"
#include "video/ProgramState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

struct VideoProgram {
  using Window = TForm1;
  static void Reset() { MainProgram::ResetProgramState(); }
  static std::string SettingsFile() { return MainProgram::StartSettingsFileName(); }
  static void Install(Window* form) { InstallVideoForm(form); }
  // A run or a test may have left the decoder and the encoder open.
  static void Release() {
    VideoOutput::FreeComponents();
    VideoInput::FreeComponents();
  }
  static void DeriveFolders(const std::string& appPath) { FileIO::DeriveFolders(appPath); }
};

using VideoWindowFixture = TestSupport::ProgramWindowFixture<VideoProgram>;
using VideoHomeFixture = TestSupport::ProgramHomeFixture<VideoProgram>;

// The window after its creation and first activation, with no message left from them.
class ActivatedVideoWindow : public VideoWindowFixture {
 protected:
  void SetUp() override {
    VideoWindowFixture::SetUp();
    form_->FormCreate();
    ASSERT_TRUE(form_->FormReady);
    form_->FormActivate();
    recorder_->Messages.clear();
  }
  // Opens a movie through the Open button and waits (up to 10 s) until the window has read its frame
  // count, which must be frames.
  void OpenMovie(const std::string& file, int32_t frames) {
    recorder_->FileAnswers.push_back(file);
    form_->OpenVideoBtn->Click();
    QElapsedTimer opening;
    opening.start();
    while (CameraPath::mfr == 0 && opening.elapsed() < 10000) QCoreApplication::processEvents();
    ASSERT_EQ(CameraPath::mfr, frames);
  }
};

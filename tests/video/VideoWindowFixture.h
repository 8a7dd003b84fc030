// The video window on the state of a fresh start, for the tests of its handlers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/Dialogs.h"
#include "video_engine/CameraPath.h"
#include "tests/support/ProgramWindowFixture.h"
#include "tests/support/TestSupport.h"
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

// Opens a movie through the Open button and waits until the window has read its frame count, which
// must be frames.
inline void OpenMovieInWindow(TForm1& form, TDialogRecorder& recorder, const std::string& file, int32_t frames) {
  recorder.FileAnswers.push_back(file);
  form.OpenVideoBtn->Click();
  TestSupport::PumpUntil([] { return CameraPath::mfr != 0; });
  ASSERT_EQ(CameraPath::mfr, frames);
}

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
  void OpenMovie(const std::string& file, int32_t frames) { OpenMovieInWindow(*form_, *recorder_, file, frames); }
};

// The video window on the state of a fresh start, for the tests of its handlers.
#pragma once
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

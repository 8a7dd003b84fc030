// The photo window on the state of a fresh start, for the tests of its handlers.
#pragma once
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "tests/support/ProgramWindowFixture.h"

struct PhotoProgram {
  using Window = TForm1;
  static void Reset() { MainProgram::ResetProgramState(); }
  static std::string SettingsFile() { return MainProgram::StartSettingsFileName(); }
  static void Install(Window* form) { Form1 = form; }
  static void Release() {}
  static void DeriveFolders(const std::string& appPath) { FileIO::DeriveFolders(appPath); }
};

using PhotoWindowFixture = TestSupport::ProgramWindowFixture<PhotoProgram>;
using PhotoHomeFixture = TestSupport::ProgramHomeFixture<PhotoProgram>;

// VantrellZel: the program start (shared with the video program) around the photo main window.
#include <memory>

#include "foundation/ProgramStart.h"
#include "photo/MainProgram.h"

int main(int argc, char** argv) {
  // Owns the main window; the lambdas below capture it by reference, so it has to outlive
  // ProgramStart::Run.
  std::unique_ptr<TForm1> mainForm;
  ProgramStart::TProgram program;
  program.SettingsFile = MainProgram::StartSettingsFileName();
  // Form1 is set before BuildWindow and FormCreate run, so anything they call that reads Form1
  // finds this window.
  program.CreateMainWindow = [&mainForm]() -> TForm* {
    mainForm = std::make_unique<TForm1>();
    Form1 = mainForm.get();
    mainForm->BuildWindow();
    mainForm->FormCreate();
    return mainForm.get();
  };
  program.TakeStartStyleColours = [&mainForm] { mainForm->TakeStartStyleColours(); };
  program.FormActivate = [&mainForm] { mainForm->FormActivate(); };
  // Clearing Form1 right after the reset keeps the global from pointing at a freed window.
  program.FreeMainWindow = [&mainForm] {
    mainForm.reset();
    Form1 = nullptr;
  };
  return ProgramStart::Run(argc, argv, program);
}

// VantrellVideo: the program start (shared with the photo program) around the video main window.
#include <memory>

#include "foundation/ProgramStart.h"
#include "foundation/TipForm.h"
#include "platform/WidgetsStyles.h"
#include "video/LanguageIO.h"
#include "video/MainProgram.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

int main(int argc, char** argv) {
  std::unique_ptr<TForm1> mainForm;
  ProgramStart::TProgram program;
  program.SettingsFile = MainProgram::StartSettingsFileName();
  program.VideoProgram = true;
  program.CreateMainWindow = [&mainForm]() -> TForm* {
    mainForm = std::make_unique<TForm1>();
    InstallVideoForm(mainForm.get());
    mainForm->BuildWindow();
    mainForm->FormCreate();
    return mainForm.get();
  };
  program.TakeStartStyleColours = [&mainForm] {
    mainForm->StyleFaceColour = Styles::FaceColour();
    mainForm->StyleTextColour = Styles::TextColour();
  };
  // The help window shows the video program's pages.
  program.ToolWindowsMade = [] { LanguageIO::PrepareHelpWindow(Form4); };
  program.FormActivate = [&mainForm] { mainForm->FormActivate(); };
  program.FreeMainWindow = [&mainForm] {
    // The encoder and the player stop before the window they report to goes.
    VideoOutput::FreeComponents();
    VideoInput::FreeComponents();
    mainForm.reset();
    InstallVideoForm(nullptr);
  };
  return ProgramStart::Run(argc, argv, program);
}

// The windows a video bench runs in: the video window and the progress window installed as the
// program has them, answers recorded instead of dialogs, and the run's libraries and files in work.
#pragma once
#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"

namespace BenchLibrary {

struct TVideoBenchWindow {
  TVideoFormBase Form;
  TForm6 Progress{true};
  std::shared_ptr<TDialogRecorder> Dialogs;

  explicit TVideoBenchWindow(const std::string& work) {
    InstallVideoForm(&Form);
    Form6 = &Progress;
    Dialogs = InstallDialogRecorder();
    LibPath = work + "/libraries";
    TmpPath = work;
    DeskPath = work;
    ForceDirectories(LibPath);
    LibraryIO::GridSize = 3;
    InterfaceTexts.assign(601, "");
    InteractiveTexts.assign(601, "");
  }
};

}  // namespace BenchLibrary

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
#include "video_engine/CameraPath.h"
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

  // An output of width x height along a smooth camera path over the open movie: the whole frame, a
  // zoom to 200 % left of the centre by the middle, back to the whole.
  void ZoomInAndOut(int32_t width, int32_t height) {
    Form.vidw = width;
    Form.vidh = height;
    Form.PathImg->Picture = TBitmap32(192, 108);
    const int32_t last = CameraPath::mfr - 2;
    const std::string rows[3][4] = {{"1", "50", "50", "100"},
                                    {std::to_string(last / 2), "40", "45", "200"},
                                    {std::to_string(last), "50", "50", "100"}};
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
    CameraPath::ipad = 3;
    Form.CBSmooth->SetChecked(true);
  }
};

}  // namespace BenchLibrary

#include "video_engine/PathEditor.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace PathEditor {

int32_t FollowLeft = 0, FollowTop = 0;

namespace {

constexpr uint16_t kEnter = 13, kLeft = 37, kDown = 40;

bool PathToShow() { return CameraPath::ipad >= 2 && CameraPath::mfr > 0; }

// While a video is being made (or a simulation or a mosaic runs) the path stays as the run took it:
// the run reads it frame by frame, and showing a key point's frame would move the decoder the run
// reads from.
bool PathLocked() { return VideoOutput::RunActive() || (VideoForm1 != nullptr && VideoForm1->RunInputsLocked); }

}  // namespace

void ResetState() {
  FollowLeft = 0;
  FollowTop = 0;
}

void DefinePathPoint(TObject* Sender) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || !f->FormReady || PathLocked()) return;
  CameraPath::PathChanged = true;
  if (Sender == f->DelFrameBtn) CameraPath::EditPathRows(1);
  else if (Sender == f->AddFrameBtn) CameraPath::EditPathRows(2);
  else if (Sender == f->WasteBtn) CameraPath::EditPathRows(0);
}

void PathGridSelectCell(int32_t ACol, int32_t ARow) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  f->PathDragging = false;
  CameraPath::SelectedPathCol = ACol;
  CameraPath::SelectedPathRow = ARow;
  if (PathLocked()) return;
  // An edit made before this selection is drawn with its new curve, then the path counts as current.
  if (PathToShow()) {
    CameraPath::RedrawPath();
    CameraPath::ShowPathRowFrame(ARow);
  }
  CameraPath::PathChanged = false;
}

void PathGridSetEditText(int32_t ACol, int32_t ARow, const std::string& Value) {
  using CameraPath::ipad;
  // Key points follow one another: a row past the next one cannot be a key point, so the grid shows
  // what the table holds there (nothing). During a run the table stays as it is.
  const bool pastTheNext = ARow > ipad + 1 || ARow >= CameraPath::MaxKeyPoints + 1;
  if (pastTheNext && !PathLocked()) CameraPath::KeyPoints.SetCell(ACol, ARow, "");
  if (pastTheNext || PathLocked()) {
    if (CameraPath::KeyPoints.Sync) CameraPath::KeyPoints.Sync();
    return;
  }
  if (ARow == ipad + 1 && ARow >= 1 && !Value.empty()) {
    // Typing into the row after the last key point makes it the next key point, as "Add" would.
    ++ipad;
    CameraPath::KeyPoints.SetCell(0, ARow, IntToStr(ARow));
  }
  CameraPath::KeyPoints.SetCell(ACol, ARow, Value);
  CameraPath::SelectedPathCol = ACol;
  CameraPath::SelectedPathRow = ARow;
  CameraPath::PathChanged = true;
}

void PathGridKeyDown(uint16_t Key) {
  if (Key != kEnter && (Key < kLeft || Key > kDown)) return;
  if (!PathToShow() || PathLocked()) return;
  CameraPath::RedrawPath();
  CameraPath::ShowPathRowFrame(CameraPath::SelectedPathRow);
}

void PathImgMouseMove(int32_t X, int32_t Y) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  TImageView* view = f->PathImg;
  const int32_t W = view->Picture.Width(), H = view->Picture.Height();
  TLabel* label = f->FollowLbl;
  if (W <= 0 || H <= 0) {
    label->SetVisible(false);
    return;
  }
  double vx = X, vy = Y;
  view->PictureToView(X, Y, vx, vy);
  FollowLeft = int32_t(vx) + (X < W / 2 ? 5 : -140);
  FollowTop = int32_t(vy) + (Y < H / 2 ? 5 : -20);
  const float m = std::min(float(std::min(X, W - X)) / float(W), float(std::min(Y, H - Y)) / float(H));
  // The zoom of a window centred here: 100 at the centre, 1000 at 5 % from an edge.
  const int64_t z = m > 0 ? Round(50.0 / double(m)) : 0;
  const bool show = z > 100 && z < 1000;
  if (show)
    label->SetCaption(Format("Point: %d,%d%s (%dx)", int(Round(100.0 * X / W)), int(Round(100.0 * Y / H)), "%", int(z)));
  label->SetVisible(show);
}

void PathImgMouseDown() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || PathLocked()) return;
  if (!VideoInput::moviefile.empty() && FileExists(VideoInput::moviefile) && f->FollowLbl->Visible())
    f->PathDragging = true;
}

void PathImgMouseUp(int32_t X, int32_t Y) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  // The pointer's label served the click; the next move shows it again.
  f->FollowLbl->SetVisible(false);
  if (PathLocked()) {
    f->PathDragging = false;
    return;
  }
  CameraPath::PathChanged = true;
  if (f->PathDragging) CameraPath::AddPathPoint(X, Y);
}

}  // namespace PathEditor

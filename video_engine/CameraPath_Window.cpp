// The camera path's routines that read and drive the video main window: the grid that mirrors the
// key-point table, validation with its buttons, the drawing on PathImg, the preview in Movie32.
#include <algorithm>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoSupport.h"

namespace CameraPath {

// Writes only the cells whose text differs from the table and touches the column widths only when
// they changed, so an unchanged table costs no cell writes and no refresh.
void MirrorPathGrid() {
  TStringGrid* grid = VideoForm1 ? VideoForm1->PathGrid : nullptr;
  if (grid == nullptr) return;
  grid->SetColCount(PathGridColumns);
  grid->SetRowCount(KeyPoints.RowCount());
  for (int32_t r = 0; r < KeyPoints.RowCount(); ++r)
    for (int32_t c = 0; c < PathGridColumns; ++c)
      if (grid->Cell(c, r) != KeyPoints.Cell(c, r)) grid->SetCell(c, r, KeyPoints.Cell(c, r));
  std::vector<int32_t> widths(static_cast<size_t>(PathGridColumns));
  for (int32_t c = 0; c < PathGridColumns; ++c) widths[size_t(c)] = KeyPoints.ColWidth(c);
  if (grid->ColWidths != widths) {
    grid->ColWidths = widths;
    grid->Refresh();
  }
}

int16_t ValidatePathGrid() {
  TVideoFormBase* f = VideoForm1;
  // Without the form the view size reads 0 x 0, yet the key points are still validated below.
  const int32_t W = f ? f->PathImg->Picture.Width() : 0, H = f ? f->PathImg->Picture.Height() : 0;
  const bool noMovie = mfr == 0;
  // Validation runs before the no-movie check, so PathPoints, the remarks and PathErrorRow are
  // updated even when the buttons are left alone (no movie gives code 99).
  const int16_t err = ValidateKeyPoints(W, H);
  // A single key point has nothing to check: a warning of a longer path before it must not stay.
  if (noMovie || f == nullptr) return err;
  if (err <= 0) {
    if (!f->PlayBtn->Enabled()) f->PlayBtn->SetEnabled(true);
    f->WarningBtn->SetVisible(false);
  } else {
    f->PlayBtn->SetEnabled(false);
    // The warning text is looked up by code: a duplicate frame (6) shows Interface(359).
    f->WarningBtn->SetCaption(Interface(353 + err));
    f->WarningBtn->SetVisible(true);
  }
  return err;
}

void RedrawPath() {
  TVideoFormBase* f = VideoForm1;
  // Any nonzero code, including 99 for no movie, leaves the path undrawn.
  if (ValidatePathGrid() != 0 || f == nullptr) return;
  // Two key points always draw straight lines, even with CBSmooth checked.
  if (f->CBSmooth->Checked() && ipad > 2) RedrawSmoothPath(f->PathImg->Picture, f->CBForce->Checked());
  else RedrawLinearPath(f->PathImg->Picture);
  f->PathImg->Update();
}

// Without the form the spline is not at constant speed.
void BuildSmoothPath() { BuildSmoothPath(VideoForm1 && VideoForm1->CBForce->Checked()); }

namespace {
// A full table takes no further key point; the user is told instead of the point being dropped.
bool RefusedFullPath() {
  // ipad counts the key points; the refusal starts at 63.
  if (ipad < MaxKeyPoints) return false;
  MessageDlg(Format("A camera path holds at most %d key points.", MaxKeyPoints) + "   ", TMsgDlgType::mtInformation,
             {TMsgDlgBtn::mbOK});
  return true;
}
}  // namespace

void EditPathRows(uint8_t mode) {
  // Only an insert can overflow the table; a clear or a delete is never refused.
  if (mode == 2 && RefusedFullPath()) return;
  EditKeyPointRows(mode);
  if (mode == 0 || mode == 1) RedrawPath();
}

std::string FirstMovieFrameFile() {
  const std::string own = VideoSupport::PrivateTempFolder();
  // "" when the private folder cannot be used, and callers then pass "" on to the load or delete.
  return own.empty() ? std::string() : own + "/First_Movie_Frame.jpg";
}

bool LoadFirstMovieFrame() {
  TVideoFormBase* f = VideoForm1;
  TBitmap32 frame;
  const Support::TPictureLoad load = Support::LoadPictureQuiet(FirstMovieFrameFile(), frame);
  // A picture reported TooSmall is used like a loaded one.
  if (f == nullptr || (load != Support::TPictureLoad::Loaded && load != Support::TPictureLoad::TooSmall) ||
      frame.Empty())
    return false;
  const int32_t w = frame.Width(), h = frame.Height();
  const int32_t pw = f->VideoPlayer->ViewWidth, ph = f->VideoPlayer->ViewHeight;
  // Fits the frame inside the player view with its aspect: 1920 x 1080 into 640 x 480 has 1.78 >
  // 1.33, so it becomes 640 x round(640 * 1080 / 1920) = 640 x 360.
  if (pw > 0 && ph > 0) {
    if (double(w) / h > double(pw) / ph)
      Support::StretchBitmap32Copy(frame, pw, int32_t(Round(double(pw) * h / w)));
    else
      Support::StretchBitmap32Copy(frame, int32_t(Round(double(ph) * w / h)), ph);
  }
  // Then the height is cut to the output aspect: 640 wide at vidw x vidh of 1280 x 720 keeps
  // round(640 * 720 / 1280) = 360 rows.
  if (f->vidw > 0 && f->vidh > 0)
    CenterCropBitmap(frame, 0, 0, frame.Width(), int32_t(Round(double(frame.Width()) * f->vidh / f->vidw)));
  PathFrameBitmap = std::move(frame);
  f->PathImg->Picture = PathFrameBitmap;
  f->PathImg->Update();
  return true;
}

void ResetMovie() {
  // The player stops before its first-frame file is deleted.
  if (StopMoviePlayer) StopMoviePlayer();
  DeleteFile(FirstMovieFrameFile());
  EditPathRows(0);
  // frames keeps a single entry (index 0), so no output frame from 1 on has a camera.
  frames.assign(1, std::vector<float>(1, 0.0f));
  ipad = 1;
  mfr = 0;
}

std::string SaveMoviePathAs() {
  TFileDialogRequest dlg;
  dlg.save = true;
  dlg.title = "Save file";
  dlg.filter = "Vantrell path files (*.pth)|*.pth|All files (*.*)|*.*";
  dlg.defaultExt = "pth";
  dlg.initialDir = PrjPath;
  // A cancelled dialog or an empty name returns "" and leaves PathFileName as it was.
  if (!PromptForFile(dlg) || dlg.fileName.empty()) return "";
  std::string fileName = dlg.fileName;
  // ".pth" is added only when the typed name has no extension.
  if (ExtractFileExt(fileName).empty()) fileName += ".pth";
  // PathFileName is set before the write, so it keeps the name even when writing fails.
  PathFileName = fileName;
  if (!WriteMoviePath(fileName)) {
    Support::AddLogLine("Error in LoadOrSaveMoviePath: " + fileName + " could not be written");
    MessageDlg("The movie path could not be saved:   \r" + fileName + "   ", TMsgDlgType::mtWarning,
               {TMsgDlgBtn::mbOK});
    return "";
  }
  return fileName;
}

bool LoadMoviePath(const std::string& name) {
  // PathFileName takes the name even when the file is missing.
  PathFileName = name;
  if (!ReadMoviePath(PrjPath + "/" + name)) return false;
  RedrawPath();
  return true;
}

void AddPathPoint(int32_t x, int32_t y) {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  const int32_t W = f->PathImg->Picture.Width(), H = f->PathImg->Picture.Height();
  // The click is converted on PathImg's size against the frame under the path, before the fullness
  // check.
  const TClickPoint p = KeyPointFromClick(x, y, W, H, PathFrameBitmap.Width(), PathFrameBitmap.Height());
  if (RefusedFullPath()) {
    f->PathDragging = false;
    return;
  }
  // With 3 key points and an interval of 25 the new point lands on frame (3 + 1) x 25 = 100.
  const int32_t fr = (std::max(ipad, 0) + 1) * f->IntervalBar->Position();
  if (!AppendKeyPoint(fr, p)) return;
  f->MovieCountBar->SetPosition(fr);
  f->MovieGauge->SetProgress(fr);
  TBitmap32 decoded = ReadMovieFrame ? ReadMovieFrame(fr) : TBitmap32();
  // Without a decoded frame the old picture stays under the path.
  if (!decoded.Empty()) {
    PathFrameBitmap = std::move(decoded);
    // The decoded frame is stretched to PathImg's size, so the path and later clicks share its
    // pixels.
    if (W > 0 && H > 0) Support::StretchBitmap32Copy(PathFrameBitmap, W, H);
  }
  Support::AddLogLine(Format("%d %d %d %d | %f %f %d", x, y, p.X, p.Y, double(p.bx), double(p.by), p.Zoom));
  f->PathDragging = false;
  f->PathImg->Picture = PathFrameBitmap;
  f->PathImg->Update();
  RedrawPath();
}

void ShowPathRowFrame(int32_t row) {
  TVideoFormBase* f = VideoForm1;
  int32_t fr;
  // A frame cell that is not a number does nothing at all, not even the time label.
  if (f == nullptr || !CellInteger(1, row, fr)) return;
  f->MovieCountBar->SetPosition(fr);
  f->MovieGauge->SetProgress(fr);
  TBitmap32 frame = ReadMovieFrame ? ReadMovieFrame(fr) : TBitmap32();
  const int32_t w = f->PathImg->Picture.Width();
  if (!frame.Empty() && w > 0) {
    // Fitted to PathImg's width with the frame's aspect, then cut to the output video's aspect.
    Support::StretchBitmap32Copy(frame, w, int32_t(Round(double(w) * frame.Height() / frame.Width())));
    if (f->vidw > 0 && f->vidh > 0) CenterCropBitmap(frame, 0, 0, w, int32_t(Round(double(w) * f->vidh / f->vidw)));
    PathFrameBitmap = std::move(frame);
    f->PathImg->Picture = PathFrameBitmap;
    f->PathImg->Update();
  }
  // The time and the redraw follow even when no frame decoded and the old picture stays.
  ShowFrameTime(fr);
  RedrawPath();
}

void ShowFrameTime(int32_t n) {
  const std::string text = FrameTimeText(n, MovieFrameRate);
  // An empty text (no usable frame rate) keeps the label's last time.
  if (VideoForm1 && !text.empty()) VideoForm1->TimingLbl->SetCaption(text);
}

void SimulateFrame(const TBitmap32& bitmap, int32_t n) {
  TVideoFormBase* f = VideoForm1;
  // The camera window is computed on PathFrameBitmap's size, the size SimulatedFramePicture gives
  // the picture.
  const int32_t W = PathFrameBitmap.Width(), H = PathFrameBitmap.Height();
  TCameraWindow cam{};
  if (f == nullptr || !CameraWindowAt(n, W, H, cam)) return;
  Support::AddLogLine(Format("w=%d h=%d vidw=%d vidh=%d frame=%d frames[0,frame]=%f", W, H, f->vidw, f->vidh, n,
                             double(cam.Zoom)));
  TImageView* view = f->Movie32;
  view->Picture = SimulatedFramePicture(bitmap, cam, f->WireFrameOn, XCells, YCells, f->CameraBorderOn);
  view->SetFitToWindow(false);
  if (f->CameraBorderOn) {
    // With the border shown the whole picture is seen at 100 %, unscrolled.
    view->SetZoom(100);
    view->SetScroll(0, 0);
  } else {
    // The view shows the camera window: the picture at the camera's zoom, scrolled to its corner.
    view->SetZoom(cam.Zoom);
    view->SetScroll(cam.Left, cam.Top);
  }
  // Gauge and time label follow output frame n.
  f->MovieGauge->SetProgress(n);
  ShowFrameTime(n);
  view->Update();
}

}  // namespace CameraPath

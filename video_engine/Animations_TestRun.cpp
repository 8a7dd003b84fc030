// The animation's test run and the small routines of the animation page: the crop selection, the
// size estimate and the media time.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "video_engine/Animations.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/VideoSupport.h"

namespace Animations {

using Support::AddLogLine;
using VideoLayout::LayoutInfo;

// Panel size handed to FitTestView at the end of each test run; until something sets them, both
// stay 0, and FitTestView then clamps the view to 1 x 1.
int32_t TestPanelWidth = 0, TestPanelHeight = 0;
// Optional callback that receives every placement FitTestView computes; when it is empty, only the
// form's own test view is updated.
std::function<void(const TTestViewPlace&)> PlaceTestView;

namespace {

// An index outside the list (such as -1 when nothing is selected) falls back to the last rate, so
// OutputFrameRates must not be empty.
float FrameRateOf(const TVideoFormBase& f) {
  const int32_t i = f.FPSMovie->ItemIndex();
  const auto& rates = VideoOutput::OutputFrameRates;
  return (i >= 0 && i < int32_t(rates.size())) ? rates[size_t(i)] : rates.back();
}

}  // namespace

// Returns the frames subfolder of the private temporary folder, or an empty string when either
// folder cannot be had; callers treat the empty string as failure.
std::string TestFramesFolder() {
  const std::string own = VideoSupport::PrivateTempFolder();
  if (own.empty()) return "";
  const std::string frames = own + "/frames";
  // No one else may enter the program's own folder, so what stands at the name was left there by
  // this user: a link or a file gives way to the folder rather than being followed, and a folder
  // of ours that was opened to others is closed again.
  struct stat st{};
  if (::lstat(frames.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) ::unlink(frames.c_str());
    else if (st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0) ::chmod(frames.c_str(), 0700);
  }
  if (!Support::MakeOwnFolder(frames)) {
    AddLogLine("Cannot use the temporary folder " + frames);
    return "";
  }
  return frames;
}

// Square pictures leave 140 pixels of side margin and others 20, with 60 taken from the height.
// The box then shrinks on one side to keep the picture's shape. Example: 1920 x 1080 in an 800 x
// 600 panel gives 780 x 540 first; 1.78 is not below 1.33, so the height becomes 1080/1920*780 =
// 439. Left is (800-780)/2 = 10, Top is 161/2-10 = 70, and BarTop is 509.
TTestViewPlace FitTestView(int32_t w, int32_t h, int32_t panelWidth, int32_t panelHeight) {
  TTestViewPlace place;
  const int32_t c = panelWidth, d = panelHeight;
  place.Width = w == h ? c - 140 : c - 20;
  place.Height = d - 60;
  if (w > 0 && h > 0 && d > 0) {
    if (double(w) / h < double(c) / d)
      place.Width = int32_t(Round(double(w) / h * place.Height));
    else
      place.Height = int32_t(Round(double(h) / w * place.Width));
  }
  place.Width = std::max(place.Width, 1);
  place.Height = std::max(place.Height, 1);
  place.Left = (c - place.Width) / 2;
  place.Top = (d - place.Height) / 2 - 10;
  place.BarTop = place.Top + place.Height;
  // The thumbnails are rebuilt at the new size. The bar then spans one position per listed
  // picture, and the first picture is selected, or none when the list is empty.
  if (VideoForm1 != nullptr) {
    TVideoFormBase& f = *VideoForm1;
    f.TestView->ThumbWidth = place.Width;
    f.TestView->ThumbHeight = place.Height;
    f.TestView->Update();
    f.TestBar->SetParams(0, 0, std::max(f.TestView->Count() - 1, 0));
    f.TestView->SetItemIndex(f.TestView->Count() > 0 ? 0 : -1);
  }
  if (PlaceTestView) PlaceTestView(place);
  return place;
}

void RenderTestAnimation() {
  if (VideoForm1 == nullptr) return;
  TVideoFormBase& f = *VideoForm1;
  Randomize();
  bgo = true;
  ReadAnimationSettings();
  AnimationFPS = 4;
  const int32_t frames = int32_t(Round(4.0 * LayoutInfo.AnimSeconds));
  f.ResampleQuality = std::clamp(f.ResizeQCombo->ItemIndex(), 0, 3);
  f.BackColour = WinColorToColor32(f.BackShape->BrushColor());
  if (f.SWTestRun->IsOn() && f.TabPlayer->TabVisible()) f.PageControl1->SetActivePage(f.TabPlayer);

  // A bar position of 29 or more gives divisor 1. Position 25 gives 5, so the explosion range
  // equals the picture size. The range uses xpix and ypix as they stand before the resizing below.
  const int32_t divisor = std::max(1, 30 - f.VidExplBar->Position());
  ExplosionRangeX = int32_t(Round(5.0 * xpix / divisor));
  ExplosionRangeY = int32_t(Round(5.0 * ypix / divisor));
  MakeStartPlacements();
  if (f.RBAsOriginal->Checked()) {
    // Rounds down to a multiple of 16, for example 1000 to 992.
    xpix = xpix / 16 * 16;
    ypix = ypix / 16 * 16;
  } else {
    xpix = f.vidw;
    ypix = f.vidh;
  }

  const std::string folder = TestFramesFolder();
  if (folder.empty() || xpix <= 0 || ypix <= 0) {
    bgo = false;
    ShowMessageDlg("Warning: the animation did not complete its initalizations. Error code: DE",
                   TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  // Empties the folder so that the listing after the loop holds only this run's frames.
  VideoSupport::DeleteMatchingFiles(folder, "*");

  if (Form6 != nullptr) {
    // During the background render, the gauge counts grid cells; after the render it counts
    // frames.
    Form6->ProgGauge->SetMaxValue(XCells * YCells);
    if (Form6->FrameLbl) Form6->FrameLbl->SetVisible(true);
    Form6->ShowProgPanel(Interactive(165), Interactive(58), LayoutInfo.XCells * LayoutInfo.YCells, 0);
  }
  AnimationCanvas.SetSize(xpix, ypix);
  try {
    if (LayoutInfo.AnimQuick) {
      AnimationBackground = f.Viewer32->Picture;
    } else if (f.SmartGridActive) {
      if (SmartMosaic2xRenderer) SmartMosaic2xRenderer(AnimationBackground);
      else AnimationBackground = TBitmap32();
    } else {
      RenderMosaic2x(AnimationBackground);
    }
    AnimationBackground.ResetAlpha(255);
  } catch (const std::exception& e) {
    AddLogLine(std::string("test run: ") + e.what());
    AnimationBackground = TBitmap32();
  }
  // Both a failed render and an exception leave an empty background, and either one stops the run
  // here.
  if (AnimationBackground.Empty()) {
    bgo = false;
    FreeRunPictures();
    if (Form6 != nullptr) Form6->Hide();
    ShowMessageDlg("Warning: the animation did not complete its initalizations. Error code: DE2",
                   TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  if (Form6 != nullptr) {
    Form6->ProgLbl->SetCaption(Interactive(357) + "...");
    Form6->ProgGauge->SetMaxValue(frames);
    Form6->ProgGauge->SetProgress(0);
  }

  // Each frame step is 20 time units, and T is the end time. With lead-in, a logistic curve slows
  // the start: i = 0 gives about 0, and i = 6 gives 60 instead of 120. The last frame is always
  // forced to T, so the run ends at the final state whatever the easing.
  const int32_t T = 20 * frames;
  // The loop stops early as soon as bgo turns false.
  for (int32_t i = 0; i <= frames && bgo; ++i) {
    int32_t t = 20 * i;
    if (f.CBLeadIn->Checked()) t = int32_t(Round(20.0 * i / (std::exp(-(i - 6.0) / 1.2) + 1)));
    if (i == frames) t = T;
    if (f.CBBlendToOrig->Checked()) BlendBackgroundToOriginal(i, frames);
    if (LayoutInfo.AnimProduction)
      DrawAnimationStepFine(AnimationCanvas, AnimationBackground, t, T);
    else
      DrawAnimationStep(AnimationCanvas, AnimationBackground, t, T);
    TBitmap32 view = AnimationCanvas;
    view.ResetAlpha(255);
    // The number is zero-padded to four digits, so frame 7 becomes w_frame_0007.jpg and the first
    // frame matches the name loaded back after the loop.
    const std::string name = folder + Format("/w_frame_%4.4d.jpg", i);
    if (!Pictures::SavePicture(view, name, TPictureFormat::Jpeg, 90, TLinkWrite::Replace))
      AddLogLine("Cannot save " + name);
    f.VideoPlayer->Picture = std::move(view);
    f.VideoPlayer->Update();
    if (Form6 != nullptr) {
      Form6->ProgGauge->SetProgress(i);
      if (Form6->FrameLbl) Form6->FrameLbl->SetCaption(Interactive(357) + Format(" %d / %d", i, frames));
    }
    // Lets the interface repaint and react between frames.
    ProcessMessages();
  }

  // The frames are on disk and shown from there.
  FreeRunPictures();
  if (Form6 != nullptr) Form6->Hide();
  f.VideoBar->SetMax(frames);
  TBitmap32 first;
  if (Pictures::LoadPicture(folder + "/w_frame_0000.jpg", first)) {
    f.VideoPlayer->Picture = std::move(first);
    f.VideoPlayer->Update();
  }
  f.TestView->Clear();
  for (const std::string& name : ListFiles(folder, {".jpg"})) f.TestView->AddFile(folder + "/" + name);
  FitTestView(xpix, ypix, TestPanelWidth, TestPanelHeight);
  f.PageControl1->SetActivePage(f.TabPlayer);
}

// In the as-original mode, selects the largest centred area of the preview that has the video's
// shape; otherwise it clears the selection. In either case, the crop and the mosaic geometry are
// applied afterwards. Example: a 1000 x 500 preview with 1920 x 1080 video gives wide = 1.78,
// which is below 2, so columns 56 to 944 are selected at full height.
void ShowVideoCropSelection() {
  if (VideoForm1 == nullptr || !VideoForm1->FormActivated) return;
  TVideoFormBase& f = *VideoForm1;
  TImageView& view = *f.PreViewer;
  const int32_t W = view.Picture.Width(), H = view.Picture.Height();
  if (f.RBAsOriginal->Checked() && W > 0 && H > 0 && f.vidw > 0 && f.vidh > 0) {
    const double wide = double(f.vidw) / f.vidh, tall = double(f.vidh) / f.vidw;
    if (double(W) / H > wide)
      view.SetSelection(TRect{int32_t(Round((W - wide * H) / 2)), 0, int32_t(Round((W + wide * H) / 2)), H});
    else
      view.SetSelection(TRect{0, int32_t(Round((H - tall * W) / 2)), W, int32_t(Round((H + tall * W) / 2))});
  } else {
    view.ClearSelection();
  }
  VideoFunctions::ApplySourceCrop();
  VideoEngine::SetMosaicGeometry();
}

// Besides setting the label, this stores the chosen frame rate in AnimationFPS. The estimate
// counts 3 bytes per pixel in units of 1024 x 1024 for every frame, and the caption shows that
// figure divided by 75 next to the figure itself. Example: 1920 x 1080 at 25 fps with VidBar at 10
// and no lead-in or lead-out gives 1.875 * 1.055 * 3 * 250 = 1483, so the caption reads 20 - 1483
// MB.
void ShowEstimatedVideoSize() {
  if (VideoForm1 == nullptr) return;
  TVideoFormBase& f = *VideoForm1;
  AnimationFPS = FrameRateOf(f);
  int32_t extra = 0;
  // Lead-in adds 0.3 s and lead-out 0.8 s on top of their set lengths.
  if (f.CBLeadIn->Checked()) extra += int32_t(Round((f.InLen->Value() + 0.3) * AnimationFPS));
  if (f.CBLeadOut->Checked()) extra += int32_t(Round((f.OutLen->Value() + 0.8) * AnimationFPS));
  const int64_t e =
      Round(f.vidw / 1024.0 * f.vidh / 1024.0 * 3 * (double(AnimationFPS) * f.VidBar->Position() + extra));
  f.VidSizLbl->SetCaption(Format("%s: %2.0f - %lld MB", Interactive(304).c_str(), double(e) / 75,
                                 static_cast<long long>(e)));
}

// q counts hundredths, m counts minutes, and the middle field holds the seconds left over.
// Example: 7,523,400,000 gives q = 75234 and m = 12, so the text is 12.32,34.
std::string FormatMediaTime(int64_t position) {
  const int64_t q = position / 100000;
  const int64_t m = q / 6000;
  return Format("%2.2lld.%2.2lld,%2.2lld", static_cast<long long>(m), static_cast<long long>(q / 100 - 60 * m),
                static_cast<long long>(q % 100));
}

}  // namespace Animations

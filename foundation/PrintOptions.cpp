/*
 * Plans and prints a mosaic over a grid of pages and keeps the print-options window's preview in
 * step with the user's choices. TForm2::FormInitiate derives the preview sizes, insets and fit
 * scale from the mosaic and draws both page outlines; the orientation, position, scale and
 * page-count controls then update these shared PrintOptions globals and repaint. On Print,
 * PlanPrint turns the page size, zoom and grid into a device scale and offsets, and RenderPiece
 * cuts each page's share of the mosaic by PieceSourceRect. FormInitiate has to run before the
 * handlers, and after FreeLayers the outlines are gone until it runs again.
 */
#include "foundation/PrintOptions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/SysUtils.h"

TForm2* Form2 = nullptr;

using Printing::TPrinterOrientation;
using Support::ScaleForDPI;

// PictureWidth and PictureHeight are the full mosaic's size, so Scale means preview pixels per
// mosaic pixel. Example: a 1000×500 picture at Scale 0.4 is 400×200; in a 300×212 box f =
// min(0.75, 1.06) = 0.75 gives 300×150, and Centered puts it at y = 31.
TRect TPreviewImage::PictureRect() const {
  if (PictureWidth <= 0 || PictureHeight <= 0 || Width <= 0 || Height <= 0 || Scale <= 0) return TRect{};
  double w = PictureWidth * Scale, h = PictureHeight * Scale;
  if (w > Width || h > Height) {  // too large at this scale: shrunk to fit
    const double f = std::min(Width / w, Height / h);
    w *= f;
    h *= f;
  }
  const int32_t pw = std::max<int32_t>(1, int32_t(Round(w))), ph = std::max<int32_t>(1, int32_t(Round(h)));
  const int32_t x = Centered ? (Width - pw) / 2 : 0, y = Centered ? (Height - ph) / 2 : 0;
  return TRect{x, y, x + pw, y + ph};
}

namespace PrintOptions {

int32_t PrintMargin = 5;
int32_t PortraitPreviewHeight = 0;
int32_t LandscapePreviewWidth = 0;
int32_t PortraitInset = 0;
int32_t LandscapeInset = 0;
TColor32 OutlineBackColour = clWhite32, OutlineLineColour = clBlack32;
uint8_t PagesAcross = 1, PagesDown = 1;
float PreviewFitScale = 1;

void ResetState() {
  Form2 = nullptr;
  PrintMargin = 5;
  PortraitPreviewHeight = LandscapePreviewWidth = 0;
  PortraitInset = LandscapeInset = 0;
  OutlineBackColour = clWhite32;
  OutlineLineColour = clBlack32;
  PagesAcross = PagesDown = 1;
  PreviewFitScale = 1;
}

// Example: a 2000×3000 page and a 1000×1000 mosaic give s = min(3, 2) = 2; the page holds
// 1000×1500 mosaic pixels, so centring sets OffsetY = (1500 − 1000) / 2 = 250. Zoom 0.5 adds 250
// to both offsets and makes the picture 500×500; two pages across make each piece 500 wide.
TPrintPlan PlanPrint(int32_t pageWidth, int32_t pageHeight, int32_t mosaicWidth, int32_t mosaicHeight, double zoom,
                     bool centred, int32_t across, int32_t down) {
  TPrintPlan plan;
  if (pageWidth <= 0 || pageHeight <= 0 || mosaicWidth <= 0 || mosaicHeight <= 0) return plan;
  const double pw = pageWidth, ph = pageHeight, wb = mosaicWidth, hb = mosaicHeight;
  const double z = std::clamp(zoom, 0.0, 1.0);
  // Device pixels per mosaic pixel, as a 32-bit float.
  const float s = float(std::min(ph / hb, pw / wb));
  plan.Scale = s;
  // Centring shifts along the axis where the page has room to spare: OffsetY when the page is
  // relatively taller than the mosaic, otherwise OffsetX.
  if (centred) {
    if (ph / pw > hb / wb)
      plan.OffsetY = int32_t(Round((ph / double(s) - hb) / 2));
    else
      plan.OffsetX = int32_t(Round((pw / double(s) - wb) / 2));
  }
  // Zoom shrinks the picture about its own centre: each offset grows by half of what zoom takes
  // off that side.
  plan.OffsetX += int32_t(Round((1 - z) * wb / 2));
  plan.OffsetY += int32_t(Round((1 - z) * hb / 2));
  plan.PictureWidth = std::max<int32_t>(1, int32_t(Round(wb * z)));
  plan.PictureHeight = std::max<int32_t>(1, int32_t(Round(hb * z)));
  plan.PageImageWidth = int32_t(Round(pw / double(s)));
  plan.PageImageHeight = int32_t(Round(ph / double(s)));
  plan.Across = std::max<int32_t>(1, across);
  plan.Down = std::max<int32_t>(1, down);
  plan.PieceWidth = std::max<int32_t>(1, int32_t(Round(double(plan.PageImageWidth) / plan.Across)));
  plan.PieceHeight = std::max<int32_t>(1, int32_t(Round(double(plan.PageImageHeight) / plan.Down)));
  return plan;
}

// i and j count from 1. Edges come from the cumulative share of the page image, so neighbouring
// pieces meet without a gap: 1000 pixels over 3 pages give edges 0, 333, 667, 1000 (widths 333,
// 334, 333), while PieceWidth is 333.
TRect PieceSourceRect(const TPrintPlan& plan, int32_t i, int32_t j) {
  const double w = plan.PageImageWidth, h = plan.PageImageHeight;
  return TRect{int32_t(Round(w * (i - 1) / plan.Across)), int32_t(Round(h * (j - 1) / plan.Down)),
               int32_t(Round(w * i / plan.Across)), int32_t(Round(h * j / plan.Down))};
}

TPiece RenderPiece(const TBitmap32& mosaic, const TPrintPlan& plan, int32_t i, int32_t j) {
  TPiece piece;
  piece.Width = plan.PieceWidth;
  piece.Height = plan.PieceHeight;
  if (mosaic.Empty() || piece.Width <= 0 || piece.Height <= 0) return piece;
  // Only the part of the mosaic that reaches this page is drawn; the rest of the page stays paper.
  const TRect src = PieceSourceRect(plan, i, j);
  // kx and ky map this piece's source rectangle onto the common piece size, so a source one pixel
  // wider or narrower is stretched to match.
  const double kx = double(piece.Width) / std::max(1, src.Width());
  const double ky = double(piece.Height) / std::max(1, src.Height());
  const TRect picture{int32_t(Round((plan.OffsetX - src.Left) * kx)), int32_t(Round((plan.OffsetY - src.Top) * ky)),
                      int32_t(Round((plan.OffsetX + plan.PictureWidth - src.Left) * kx)),
                      int32_t(Round((plan.OffsetY + plan.PictureHeight - src.Top) * ky))};
  piece.Where = IntersectRect(picture, TRect{0, 0, piece.Width, piece.Height});
  if (piece.Where.IsEmpty()) {
    piece.Where = TRect{};
    return piece;
  }
  // The bitmap covers only the visible part; shifted places the whole picture relative to it, so
  // the drawing lands where it belongs and is cut at the bitmap's edges.
  piece.Picture = TBitmap32(piece.Where.Width(), piece.Where.Height(), clWhite32);
  const TRect shifted{picture.Left - piece.Where.Left, picture.Top - piece.Where.Top,
                      picture.Right - piece.Where.Left, picture.Bottom - piece.Where.Top};
  mosaic.StretchDrawTo(piece.Picture, shifted, TResamplerKind::Nearest, TDrawMode::dmBlend);
  return piece;
}

// A square grid keeps the user's choice; otherwise the orientation whose preview gives each page
// more room wins. Example: 3 across and 1 down with both preview sizes 400 compare 133 with 400
// and choose portrait.
TPrinterOrientation PagesOrientation(int32_t across, int32_t down, TPrinterOrientation chosen) {
  if (across == down) return chosen;
  return double(LandscapePreviewWidth) / across > double(PortraitPreviewHeight) / down
             ? TPrinterOrientation::poLandscape
             : TPrinterOrientation::poPortrait;
}

namespace {

// A line from (x1, y1) towards (x2, y2), without its last point; horizontal or vertical.
void StraightLine(TBitmap32& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c) {
  // Going backwards the range moves by one, so the start point is drawn and the end point is not:
  // from 5 to 0 fills pixels 1 to 5.
  auto span = [](int32_t from, int32_t to, int32_t& lo, int32_t& hi) {
    if (from <= to) {
      lo = from;
      hi = to;
    } else {
      lo = to + 1;
      hi = from + 1;
    }
  };
  int32_t l, r, t, bt;
  if (y1 == y2) {
    span(x1, x2, l, r);
    b.FillRect(TRect{l, y1, r, y1 + 1}, c);
  } else {
    span(y1, y2, t, bt);
    b.FillRect(TRect{x1, t, x1 + 1, bt}, c);
  }
}

}  // namespace

// The frame stands a margin inside the page drawn on the outline; short ticks in the margins mark
// where pages meet, at equal shares of the side. Portrait narrows the page by PortraitInset left
// and right, landscape by LandscapeInset top and bottom. Example: W 300, P 40 and A 2 put the top
// and bottom ticks at x = 40 + round(220 / 2) = 150.
void DrawPageOutline(TBitmap32& outline, bool portrait, int32_t width, int32_t height) {
  const int32_t W = width, H = height, M = PrintMargin, P = PortraitInset, L = LandscapeInset;
  const int32_t A = PagesAcross, D = PagesDown;
  const TColor32 line = OutlineLineColour;
  outline.SetSize(W, H);
  outline.Clear(OutlineBackColour);
  if (portrait) {
    outline.FrameRect(TRect{P + M, M, W - P - M, H - M}, line);
    for (int32_t b = 1; b < A; ++b) {
      const int32_t x = P + int32_t(Round(double(b) * (W - 2 * P) / A));
      StraightLine(outline, x, 0, x, M, line);
      StraightLine(outline, x, H - M, x, H, line);
    }
    for (int32_t c = 1; c < D; ++c) {
      const int32_t y = M + int32_t(Round(double(c) * (H - 2 * M) / D));
      StraightLine(outline, P, y, P + M, y, line);
      StraightLine(outline, W - P, y, W - P - M, y, line);
    }
  } else {
    outline.FrameRect(TRect{M, L + M, W - M, H - L - M}, line);
    for (int32_t e = 1; e < A; ++e) {
      const int32_t x = M + int32_t(Round(double(e) * (W - 2 * M) / A));
      StraightLine(outline, x, L, x, L + M, line);
      StraightLine(outline, x, H - L, x, H - L - M, line);
    }
    for (int32_t f = 1; f < D; ++f) {
      const int32_t y = L + int32_t(Round(double(f) * (H - 2 * L) / D));
      StraightLine(outline, 0, y, M, y, line);
      StraightLine(outline, W - M, y, W, y, line);
    }
  }
}

}  // namespace PrintOptions

using namespace PrintOptions;

// PrintTitle is the program title with " Print" added; PrintBrickBitmap gives it to the printer as
// the job's title.
TForm2::TForm2(std::string programTitle) : TForm("Form2"), PrintTitle(programTitle + " Print") {
  SetCaption("Print options");
  Width = DesignClientWidth;
  Height = DesignClientHeight;

  Panel1 = Make<TPanel>("Panel1");
  PageOutline = Make<TPreviewImage>("PageOutline");
  PageOutline->ParentName = "Panel1";
  PageOutline->Left = PageOutline->Top = 15;
  PageOutline->Width = Panel1Width - 30;
  PageOutline->Height = Panel1Height - 30;
  Preview = Make<TPreviewImage>("Preview");
  Preview->ParentName = "Panel1";

  OrientationGroup = Make<TGroupBox>("OrientationGroup");
  OrientationGroup->SetCaption("Orientation");
  Orient1 = Make<TRadioButton>("Orient1", "Landscape", true, "Orientation");
  Orient2 = Make<TRadioButton>("Orient2", "Portrait", false, "Orientation");
  Orient1->ParentName = Orient2->ParentName = "OrientationGroup";

  PositionGroup = Make<TGroupBox>("PositionGroup");
  PositionGroup->SetCaption("Position and size");
  OrientationGroup->HelpIcon = PositionGroup->HelpIcon = true;  // their caption lines open help
  CenterBox = Make<TRadioButton>("CenterBox", "Center the picture", false, "Position");
  FillBox = Make<TRadioButton>("FillBox", "Page fill", true, "Position");
  Label2 = Make<TLabel>("Label2");
  Label2->SetCaption("Scale");
  Label2->SetEnabled(false);
  ScaleBar = Make<TScrollBar>("ScaleBar", 1, 100, 100);
  Label3 = Make<TLabel>("Label3");
  Label3->SetCaption("100%");
  Label4 = Make<TLabel>("Label4");
  Label4->SetCaption("Nr. of pages over width");
  HorSpin = Make<TSpinEdit>("HorSpin", 1, 20, 1);
  Label5 = Make<TLabel>("Label5");
  Label5->SetCaption("Nr. of pages over height");
  VerSpin = Make<TSpinEdit>("VerSpin", 1, 20, 1);
  for (TControl* c : std::initializer_list<TControl*>{CenterBox, FillBox, Label2, ScaleBar, Label3, Label4, HorSpin,
                                                       Label5, VerSpin})
    c->ParentName = "PositionGroup";

  OKBtn = Make<TButton>("OKBtn");
  OKBtn->SetCaption("Print");
  CancelBtn = Make<TButton>("CancelBtn");
  CancelBtn->SetCaption("Cancel");

  Orient1->OnClick = Orient2->OnClick = [this](TObject* s) { ChangeOrientation(s); };
  CenterBox->OnClick = [this](TObject* s) { CenterImage(s); };
  // Page fill also places the picture top-left again, so the preview shows what prints.
  FillBox->OnClick = [this](TObject* s) {
    SetPageFill(s);
    CenterImage(s);
  };
  ScaleBar->OnChange = [this](TObject* s) { ScaleChange(s); };
  HorSpin->OnChange = VerSpin->OnChange = [this](TObject* s) { SetNrOfPages(s); };
  OKBtn->OnClick = [this](TObject* s) { PrintTheMosaic(s); };
  CancelBtn->OnClick = [this](TObject* s) { CancelPrinting(s); };
}

// Runs for each mosaic before the window is used: it fills the PrintOptions globals that the
// preview, the outlines and the printing read, then lays the preview out for the checked
// orientation.
void TForm2::FormInitiate(const TBitmap32& bmp32) {
  PrintMargin = ScaleForDPI(5);
  PortraitPreviewHeight = ScaleForDPI(Panel1Height) - ScaleForDPI(60);
  LandscapePreviewWidth = ScaleForDPI(Panel1Width) - ScaleForDPI(60);
  // (1 − 1/√2) / 2 of a side on each edge leaves 1/√2 of it in between, the page ratio that
  // ChangeOrientation also uses; each inset then gives up two margins.
  const double inset = (1 - 1 / std::sqrt(2.0)) / 2;
  PortraitInset = int32_t(Round(PageOutline->Width * inset - 2 * PrintMargin));
  LandscapeInset = int32_t(Round(PageOutline->Height * inset - 2 * PrintMargin));
  OutlineBackColour = WinColorToColor32(ButtonFaceColour);
  OutlineLineColour = WinColorToColor32(ButtonTextColour);
  PagesAcross = PagesDown = 1;

  // The preview never shows the picture larger than its box: a reduced copy serves.
  const int32_t wb = std::max(1, bmp32.Width()), hb = std::max(1, bmp32.Height());
  // The fit is by width only: page fill makes the mosaic exactly as wide as the landscape preview.
  PreviewFitScale = float(double(LandscapePreviewWidth) / wb);
  // The copy is at most twice the preview size: a 4000-pixel-wide mosaic with a 400-pixel preview
  // is resampled to 800 wide, unless the height limit is tighter.
  const double reduce = std::min({1.0, 2.0 * LandscapePreviewWidth / wb, 2.0 * PortraitPreviewHeight / hb});
  Preview->Bitmap = reduce < 1 ? Bitmap32Ops::Resample(bmp32, std::max<int32_t>(1, int32_t(Round(wb * reduce))),
                                                       std::max<int32_t>(1, int32_t(Round(hb * reduce))),
                                                       TResamplerKind::Linear)
                               : bmp32;
  Preview->PictureWidth = bmp32.Width();
  Preview->PictureHeight = bmp32.Height();

  Preview->Scale = PreviewFitScale;
  Width = ScaleForDPI(DesignClientWidth);
  Height = ScaleForDPI(DesignClientHeight);
  Preview->Centered = false;

  // The bar counts percent of the preview scale; its maximum is page fill, at the exact fit.
  // A mosaic so wide that the fit is below 1 % still has a bar of at least one step.
  const int32_t maxPos = std::max<int32_t>(1, int32_t(Round(double(PreviewFitScale) * 100)));
  // Example: a fit of 0.4 gives a bar from 4 to 40, that is from one tenth of page fill to page
  // fill.
  const int32_t minPos = std::max<int32_t>(1, int32_t(Round(double(PreviewFitScale) * 10)));
  ScaleBar->SetParams(maxPos, std::min(minPos, maxPos), maxPos);

  Preview->Color = ButtonFaceColour;
  PageOutline->Color = ButtonFaceColour;

  Lport = std::make_unique<TRotLayer>();
  DrawPageOutline(Lport->Bitmap, true, PageOutline->Width, PageOutline->Height);
  Lland = std::make_unique<TRotLayer>();
  DrawPageOutline(Lland->Bitmap, false, PageOutline->Width, PageOutline->Height);
  Lland->Visible = false;

  // Called last, because both read the preview sizes, the fit scale and the layers set above.
  ChangeOrientation(this);
  SetNrOfPages(this);
}

void TForm2::ChangeOrientation(TObject*) {
  const double root2 = std::sqrt(2.0);
  // The preview keeps a page's √2 ratio: landscape takes the full preview width and is centred
  // vertically, portrait takes the full height and is centred across.
  if (Orient1->Checked()) {
    Preview->Width = LandscapePreviewWidth;
    Preview->Height = int32_t(Round(Preview->Width / root2));
    Preview->Left = ScaleForDPI(30);
    Preview->Top = (ScaleForDPI(Panel1Height) - Preview->Height) / 2;
  } else {
    Preview->Height = PortraitPreviewHeight;
    Preview->Width = int32_t(Round(Preview->Height / root2));
    Preview->Top = ScaleForDPI(30);
    Preview->Left = (ScaleForDPI(Panel1Width) - Preview->Width) / 2;
  }
  if (Lport) Lport->Visible = !Orient1->Checked();
  if (Lland) Lland->Visible = Orient1->Checked();
  PageOutline->Repaint();
  Preview->Repaint();
  // The preview's size changed, so scale and placement are applied again; SetPageFill moves the
  // bar back to page fill when that is chosen.
  SetPageFill(this);
  CenterImage(this);
}

void TForm2::CenterImage(TObject*) {
  Preview->Centered = CenterBox->Checked();
  ScaleBar->SetEnabled(!FillBox->Checked());
  Label2->SetEnabled(!FillBox->Checked());
  Preview->Repaint();
}

void TForm2::SetPageFill(TObject*) {
  if (FillBox->Checked()) ScaleBar->SetPosition(ScaleBar->Max());
  ScaleChange(this);
  ScaleBar->SetEnabled(!FillBox->Checked());
  Label2->SetEnabled(!FillBox->Checked());
}

void TForm2::ScaleChange(TObject*) {
  // At the bar's end the exact fit, not the fit rounded to a whole percent.
  Preview->Scale = ScaleBar->Position() >= ScaleBar->Max() ? double(PreviewFitScale) : ScaleBar->Position() / 100.0;
  // The label shows percent of page fill: a fit of 0.4 and a bar at 20 give scale 0.2, shown as
  // 50%.
  const double percent = PreviewFitScale > 0 ? std::min(Preview->Scale * 100 / PreviewFitScale, 100.0) : 100.0;
  Label3->SetCaption(Format("%2.0f", percent) + "%");
  Preview->Repaint();
}

void TForm2::SetNrOfPages(TObject*) {
  // The spins' range of 1 to 20 fits the bytes; both outlines are redrawn because each carries the
  // grid's ticks.
  PagesAcross = uint8_t(HorSpin->Value());
  PagesDown = uint8_t(VerSpin->Value());
  if (Lport) DrawPageOutline(Lport->Bitmap, true, PageOutline->Width, PageOutline->Height);
  if (Lland) DrawPageOutline(Lland->Bitmap, false, PageOutline->Width, PageOutline->Height);
  PageOutline->Repaint();
}

void TForm2::GroupBoxMouseMove(TObject* Sender, int32_t X, int32_t Y) {
  auto* group = dynamic_cast<TGroupBox*>(Sender);
  if (group == nullptr) return;
  // The cursor changes only over the icon's area at the left of the caption line, and Sync runs
  // only on a change, not on every move.
  const bool onIcon = X >= ScaleForDPI(10) && X <= ScaleForDPI(30) && Y >= 0 && Y <= ScaleForDPI(20);
  const int32_t cursor = onIcon ? crHandPoint : crDefault;
  if (group->Cursor == cursor) return;
  group->Cursor = cursor;
  if (group->Sync) group->Sync();
}

void TForm2::GroupBoxMouseDown(TObject* Sender, int32_t, int32_t Y) {
  auto* group = dynamic_cast<TGroupBox*>(Sender);
  // Only a press on the caption line opens help, beside the group's screen position; the right
  // edge comes from MainWindowRight when bound and from Form1's width otherwise.
  if (group == nullptr || Form4 == nullptr || Y >= 20) return;
  int32_t ox = 0, oy = 0;
  if (ScreenOrigin) ScreenOrigin(group, ox, oy);
  const int32_t right = MainWindowRight ? MainWindowRight() : (Form1 != nullptr ? Form1->Width : 0);
  Form4->ShowHelpBeside(group, group->Caption(), ox, oy, right);
}

void TForm2::FreeLayers() {
  Lport.reset();
  Lland.reset();
  PageOutline->Repaint();
}

// A failure is logged and shown, then the window closes as after printing; only a declined print
// dialog leaves it open, since PrintBrickBitmap has shown it again.
void TForm2::PrintTheMosaic(TObject*) {
  bool cancelled = false;
  try {
    if (Form1 == nullptr) throw std::runtime_error("there is no mosaic to print");
    cancelled = !PrintBrickBitmap(Form1->Viewer32->Picture);
  } catch (const std::exception& e) {
    Support::AddLogLine(std::string("Error in PrintBrickBitmap: ") + e.what());
    MessageDlg(std::string("The mosaic could not be printed: ") + e.what() + "   ", TMsgDlgType::mtError,
               {TMsgDlgBtn::mbOK});
  }
  if (cancelled) return;  // the window is back for another try
  FreeLayers();
  Hide();
}

void TForm2::CancelPrinting(TObject*) {
  FreeLayers();
  Hide();
}

bool TForm2::PrintBrickBitmap(const TBitmap32& bmp32) {
  if (bmp32.Empty()) throw std::runtime_error("there is no mosaic to print");
  Printing::TPrinter printer;
  Hide();
  printer.SetTitle(PrintTitle);
  const TPrinterOrientation chosen = Orient1->Checked() ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
  printer.SetOrientation(chosen);
  if (!printer.Execute()) {
    Show();
    return false;
  }
  const int32_t pw = printer.PageWidth(), ph = printer.PageHeight();
  const int32_t across = PagesAcross, down = PagesDown;
  if (across != down) printer.SetOrientation(PagesOrientation(across, down, chosen));

  // The preview's scale as a fraction of page fill, at most 1, which PlanPrint turns into the
  // printed size.
  const double zoom = PreviewFitScale > 0 ? std::min(Preview->Scale / PreviewFitScale, 1.0) : 1.0;
  const TPrintPlan plan = PlanPrint(pw, ph, bmp32.Width(), bmp32.Height(), zoom, CenterBox->Checked(), across, down);

  printer.BeginDoc();
  try {
    // Column by column, top to bottom; each piece fitted to its page and centred on it.
    for (int32_t i = 1; i <= across; ++i) {
      for (int32_t j = 1; j <= down; ++j) {
        const TPiece piece = RenderPiece(bmp32, plan, i, j);
        const double pageW = printer.PageWidth(), pageH = printer.PageHeight();
        // Each piece is fitted to the whole page at its own ratio and centred; only the part
        // holding picture is drawn, the rest stays blank.
        const double f = std::min(pageW / piece.Width, pageH / piece.Height);
        const double x0 = (pageW - piece.Width * f) / 2, y0 = (pageH - piece.Height * f) / 2;
        if (!piece.Where.IsEmpty())
          printer.DrawBitmap(piece.Picture, x0 + piece.Where.Left * f, y0 + piece.Where.Top * f,
                             piece.Where.Width() * f, piece.Where.Height() * f);
        // Only the last piece has i × j equal to across × down, so each page but the last is
        // followed by a new one.
        if (i * j < across * down) printer.NewPage();
      }
    }
    printer.EndDoc();
  } catch (...) {
    // The job is aborted before the exception is passed on, so PrintTheMosaic logs and shows it.
    printer.Abort();
    throw;
  }
  return true;
}

// The print window: where the mosaic lands on the pages, the page outlines and their tick marks, the
// scale bar and its label, the preview's place per orientation, the help request of its group boxes,
// and whole print jobs into PDF files (pages, orientation, content, a cancelled dialog).
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/MainFormBase.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "foundation/PrintOptions.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/Printing.h"
#include "tests/support/TestSupport.h"

namespace {

using Printing::TPrinterOrientation;
using namespace PrintOptions;

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
constexpr TColor32 kFace = 0xFFF0F0F0u, kLine = 0xFF000000u;

// A mosaic whose left half is red and right half blue.
TBitmap32 HalfAndHalf(int32_t w, int32_t h) {
  TBitmap32 b(w, h, kRed);
  b.FillRect(TRect{w / 2, 0, w, h}, kBlue);
  return b;
}

// ---- Where the mosaic lands ----

struct PlanCase {
  const char* name;
  int32_t pageW, pageH, mosaicW, mosaicH;
  double zoom;
  bool centred;
  int32_t across, down;
  float scale;
  int32_t ox, oy, pictureW, pictureH, pageImageW, pageImageH, pieceW, pieceH;
};

class PrintPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PrintPlan, PlacesTheMosaicOnThePageImage) {
  const PlanCase& c = GetParam();
  const TPrintPlan p = PlanPrint(c.pageW, c.pageH, c.mosaicW, c.mosaicH, c.zoom, c.centred, c.across, c.down);
  EXPECT_FLOAT_EQ(p.Scale, c.scale);
  EXPECT_EQ(p.OffsetX, c.ox);
  EXPECT_EQ(p.OffsetY, c.oy);
  EXPECT_EQ(p.PictureWidth, c.pictureW);
  EXPECT_EQ(p.PictureHeight, c.pictureH);
  EXPECT_EQ(p.PageImageWidth, c.pageImageW);
  EXPECT_EQ(p.PageImageHeight, c.pageImageH);
  EXPECT_EQ(p.PieceWidth, c.pieceW);
  EXPECT_EQ(p.PieceHeight, c.pieceH);
}

// 7016 / 4.96 = 1414.52; (1414.52 - 500) / 2 = 457.26.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPlan,
    ::testing::Values(
        PlanCase{.name = "WideMosaicOnPortraitPageCentredVertically", .pageW = 4960, .pageH = 7016, .mosaicW = 1000,
                 .mosaicH = 500, .zoom = 1, .centred = true, .across = 1, .down = 1, .scale = 4.96f, .ox = 0,
                 .oy = 457, .pictureW = 1000, .pictureH = 500, .pageImageW = 1000, .pageImageH = 1415,
                 .pieceW = 1000, .pieceH = 1415},
        PlanCase{.name = "TopLeftWhenNotCentred", .pageW = 4960, .pageH = 7016, .mosaicW = 1000, .mosaicH = 500,
                 .zoom = 1, .centred = false, .across = 1, .down = 1, .scale = 4.96f, .ox = 0, .oy = 0,
                 .pictureW = 1000, .pictureH = 500, .pageImageW = 1000, .pageImageH = 1415, .pieceW = 1000,
                 .pieceH = 1415},
        PlanCase{.name = "TallMosaicOnLandscapePageCentredHorizontally", .pageW = 7016, .pageH = 4960,
                 .mosaicW = 500, .mosaicH = 1000, .zoom = 1, .centred = true, .across = 1, .down = 1,
                 .scale = 4.96f, .ox = 457, .oy = 0, .pictureW = 500, .pictureH = 1000, .pageImageW = 1415,
                 .pageImageH = 1000, .pieceW = 1415, .pieceH = 1000},
        // Half the size: a quarter of the mosaic's width and height added on each side.
        PlanCase{.name = "HalfScaleShrinksAroundTheCentre", .pageW = 4960, .pageH = 7016, .mosaicW = 1000,
                 .mosaicH = 500, .zoom = 0.5, .centred = true, .across = 1, .down = 1, .scale = 4.96f, .ox = 250,
                 .oy = 582, .pictureW = 500, .pictureH = 250, .pageImageW = 1000, .pageImageH = 1415,
                 .pieceW = 1000, .pieceH = 1415},
        PlanCase{.name = "HalfScaleTopLeftStillShrinksAroundTheCentre", .pageW = 4960, .pageH = 7016,
                 .mosaicW = 1000, .mosaicH = 500, .zoom = 0.5, .centred = false, .across = 1, .down = 1,
                 .scale = 4.96f, .ox = 250, .oy = 125, .pictureW = 500, .pictureH = 250, .pageImageW = 1000,
                 .pageImageH = 1415, .pieceW = 1000, .pieceH = 1415},
        // 1415 / 2 = 707.5 rounds to the even 708; 1000 / 3 = 333.3.
        PlanCase{.name = "ThreeAcrossTwoDown", .pageW = 4960, .pageH = 7016, .mosaicW = 1000, .mosaicH = 500,
                 .zoom = 1, .centred = true, .across = 3, .down = 2, .scale = 4.96f, .ox = 0, .oy = 457,
                 .pictureW = 1000, .pictureH = 500, .pageImageW = 1000, .pageImageH = 1415, .pieceW = 333,
                 .pieceH = 708}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Pieces, page by page from the mosaic ----

// Page 1000 x 1414, mosaic 200 x 100: 5 device pixels a mosaic pixel; page image 200 x 283 (282.8);
// centred: (282.8 - 100) / 2 = 91.4 -> 91; 2 x 2 pages of 100 x 142 (141.5 to the even 142).
TEST(PrintPieces, EachPageShowsItsQuarterOfThePageImage) {
  const TBitmap32 mosaic = HalfAndHalf(200, 100);
  const TPrintPlan plan = PlanPrint(1000, 1414, 200, 100, 1.0, true, 2, 2);
  ASSERT_EQ(plan.OffsetY, 91);
  ASSERT_EQ(plan.PageImageHeight, 283);

  const TPiece topLeft = RenderPiece(mosaic, plan, 1, 1);
  EXPECT_EQ(topLeft.Width, 100);
  EXPECT_EQ(topLeft.Height, 142);
  EXPECT_EQ(topLeft.Where, (TRect{0, 91, 100, 142}));
  // Page image rows 142..283 stretched onto 142 rows: the picture's rows 142..191 become 0..49.
  const TPiece bottomLeft = RenderPiece(mosaic, plan, 1, 2);
  EXPECT_EQ(bottomLeft.Where, (TRect{0, 0, 100, 49}));
  const TPiece topRight = RenderPiece(mosaic, plan, 2, 1);
  EXPECT_EQ(topRight.Where, (TRect{0, 91, 100, 142}));

  for (const auto& [piece, colour] : {std::pair{&topLeft, kRed}, std::pair{&bottomLeft, kRed},
                                      std::pair{&topRight, kBlue}}) {
    ASSERT_EQ(piece->Picture.Width(), piece->Where.Width());
    ASSERT_EQ(piece->Picture.Height(), piece->Where.Height());
    for (int32_t y = 0; y < piece->Picture.Height(); ++y)
      for (int32_t x = 0; x < piece->Picture.Width(); ++x)
        ASSERT_EQ(piece->Picture.Pixel(x, y), colour) << x << "," << y;
  }
}

TEST(PrintPieces, APageTheMosaicDoesNotReachIsBlank) {
  const TBitmap32 mosaic = HalfAndHalf(200, 100);
  // Top-left on 1 x 3 pages of 283 / 3 rows: the mosaic's 100 rows end inside the second page.
  const TPrintPlan plan = PlanPrint(1000, 1414, 200, 100, 1.0, false, 1, 3);
  const TPiece last = RenderPiece(mosaic, plan, 1, 3);
  EXPECT_TRUE(last.Where.IsEmpty());
  EXPECT_TRUE(last.Picture.Empty());
  EXPECT_EQ(last.Height, 94);  // 283 / 3 = 94.3
}

// A 90,000 x 2 strip on a portrait page: the page image is 90,000 x 127,307 mosaic pixels, but only
// the strip's own rows are ever drawn.
TEST(PrintPieces, AStripMosaicDrawsOnlyItsOwnRows) {
  const TBitmap32 mosaic(90000, 2, kRed);
  const TPrintPlan plan = PlanPrint(4960, 7016, 90000, 2, 1.0, false, 1, 1);
  EXPECT_EQ(plan.PageImageWidth, 90000);
  EXPECT_GT(plan.PageImageHeight, 100000);
  const TPiece piece = RenderPiece(mosaic, plan, 1, 1);
  EXPECT_EQ(piece.Where, (TRect{0, 0, 90000, 2}));
  EXPECT_EQ(piece.Picture.Height(), 2);
}

// ---- The window ----

class PrintWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    recorder_ = InstallDialogRecorder();
    main_ = std::make_unique<TMainFormBase>();
    Form1 = main_.get();
    help_ = std::make_unique<TForm4>();
    Form4 = help_.get();
    form_ = std::make_unique<TForm2>();
    Form2 = form_.get();
    form_->ButtonFaceColour = 0xF0F0F0;
    form_->ButtonTextColour = 0x000000;
  }
  void TearDown() override {
    Printing::SetPrintDialogHandler(nullptr);
    Form2 = nullptr;
    Form4 = nullptr;
    Form1 = nullptr;
    SetDialogHandler(nullptr);
  }

  // Prints main_'s result view into a PDF file through the Print button; the dialog answers yes.
  std::string PrintToPdf(const std::string& name) {
    const std::string file = home_ / name;
    Printing::SetPrintDialogHandler([file, this](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(file));
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setResolution(150);
      titles_.push_back(printer.docName().toStdString());
      orientationsAsked_.push_back(printer.pageLayout().orientation());
      return true;
    });
    form_->OKBtn->Click();
    return file;
  }

  TestSupport::TempHome home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TMainFormBase> main_;
  std::unique_ptr<TForm4> help_;
  std::unique_ptr<TForm2> form_;
  std::vector<std::string> titles_;
  std::vector<QPageLayout::Orientation> orientationsAsked_;
};

// The outline is 464 x 464 here: insets round(464 x (1 - 1/sqrt 2) / 2 - 10) = round(57.95) = 58.
// Three pages across: portrait ticks at 58 + round(348 b / 3) = 174, 290; landscape at
// 5 + round(454 e / 3) = 156, 308.
TEST_F(PrintWindow, ThreePagesAcrossDrawTwoTickPairsOnEachOutline) {
  form_->PageOutline->Width = form_->PageOutline->Height = 464;
  form_->FormInitiate(TBitmap32(100, 50, kRed));
  EXPECT_EQ(PortraitInset, 58);
  EXPECT_EQ(LandscapeInset, 58);
  EXPECT_EQ(PrintMargin, 5);
  form_->HorSpin->SetValue(3);
  ASSERT_TRUE(form_->Lport && form_->Lland);
  const TBitmap32& port = form_->Lport->Bitmap;
  const TBitmap32& land = form_->Lland->Bitmap;
  ASSERT_EQ(port.Width(), 464);
  ASSERT_EQ(port.Height(), 464);

  auto column = [](const TBitmap32& b, int32_t x, int32_t y0, int32_t y1) {
    std::string s;
    for (int32_t y = y0; y < y1; ++y) s += b.Pixel(x, y) == kLine ? '#' : (b.Pixel(x, y) == kFace ? '.' : '?');
    return s;
  };
  for (int32_t x : {174, 290}) {
    EXPECT_EQ(column(port, x, 0, 6), "######") << x;    // tick 0..4, then the frame's top at 5
    EXPECT_EQ(column(port, x, 457, 464), ".######") << x;  // frame's bottom at 458, tick 459..463
  }
  for (int32_t x : {173, 175, 289, 291}) EXPECT_EQ(column(port, x, 0, 5), ".....") << x;
  for (int32_t x : {156, 308}) {
    EXPECT_EQ(column(land, x, 57, 64), ".######") << x;   // tick 58..62, frame's top at 63
    // Frame's bottom at 464 - 58 - 5 - 1 = 400; the tick runs from 406 up to 401, without 401.
    EXPECT_EQ(column(land, x, 400, 408), "#.#####.") << x;
  }
  for (int32_t x : {155, 157, 307, 309}) EXPECT_EQ(column(land, x, 57, 63), "......") << x;
}

TEST_F(PrintWindow, OnePageHasNoTicks) {
  form_->PageOutline->Width = form_->PageOutline->Height = 464;
  form_->FormInitiate(TBitmap32(100, 50, kRed));
  const TBitmap32& port = form_->Lport->Bitmap;
  for (int32_t x = 0; x < 464; ++x) ASSERT_NE(port.Pixel(x, 2), kLine) << x;
}

// Panel 494 x 495: landscape preview 434 wide, 434 / sqrt 2 = 306.9 -> 307 high at (30, (495 - 307) div 2);
// portrait 435 high, 435 / sqrt 2 = 307.6 -> 308 wide at ((494 - 308) div 2, 30).
TEST_F(PrintWindow, ThePreviewTakesThePageShapeOfTheOrientation) {
  form_->FormInitiate(TBitmap32(100, 50, kRed));
  const TPreviewImage* p = form_->Preview;
  EXPECT_EQ((TRect{p->Left, p->Top, p->Left + p->Width, p->Top + p->Height}), (TRect{30, 94, 464, 401}));
  EXPECT_TRUE(form_->Lland->Visible);
  EXPECT_FALSE(form_->Lport->Visible);
  form_->Orient2->SetChecked(true);
  EXPECT_EQ((TRect{p->Left, p->Top, p->Left + p->Width, p->Top + p->Height}), (TRect{93, 30, 401, 465}));
  EXPECT_TRUE(form_->Lport->Visible);
  EXPECT_FALSE(form_->Lland->Visible);
}

// 1000 pixels wide: the fit is 434 / 1000; the bar runs from 4 to 43 and its end is the exact fit.
TEST_F(PrintWindow, TheScaleBarRunsFromATenthToPageFill) {
  form_->FormInitiate(TBitmap32(1000, 10, kRed));
  EXPECT_EQ(form_->ScaleBar->Max(), 43);
  EXPECT_EQ(form_->ScaleBar->Min(), 4);
  EXPECT_EQ(form_->ScaleBar->Position(), 43);
  EXPECT_DOUBLE_EQ(form_->Preview->Scale, double(0.434f));
  EXPECT_EQ(form_->Label3->Caption(), "100%");
  EXPECT_FALSE(form_->ScaleBar->Enabled());
  EXPECT_FALSE(form_->Label2->Enabled());

  form_->CenterBox->SetChecked(true);
  EXPECT_TRUE(form_->ScaleBar->Enabled());
  EXPECT_TRUE(form_->Preview->Centered);
  form_->ScaleBar->SetPosition(20);
  EXPECT_DOUBLE_EQ(form_->Preview->Scale, 0.2);
  EXPECT_EQ(form_->Label3->Caption(), "46%");  // 20 / 43.4

  form_->FillBox->SetChecked(true);
  EXPECT_EQ(form_->ScaleBar->Position(), 43);
  EXPECT_EQ(form_->Label3->Caption(), "100%");
  EXPECT_FALSE(form_->ScaleBar->Enabled());
  EXPECT_FALSE(form_->Preview->Centered);
}

// 434 / 90000 is below half a percent: the bar keeps one step, page fill is the exact fit, never 0.
TEST_F(PrintWindow, AMosaicNinetyThousandPixelsWideKeepsAScale) {
  form_->FormInitiate(TBitmap32(90000, 2, kRed));
  EXPECT_EQ(form_->ScaleBar->Min(), 1);
  EXPECT_EQ(form_->ScaleBar->Max(), 1);
  EXPECT_DOUBLE_EQ(form_->Preview->Scale, double(float(434.0 / 90000)));
  EXPECT_EQ(form_->Label3->Caption(), "100%");
  EXPECT_FALSE(form_->Preview->PictureRect().IsEmpty());
}

TEST_F(PrintWindow, ThePreviewHoldsAReducedCopyOfALargeMosaic) {
  form_->FormInitiate(TBitmap32(4000, 3000, kRed));
  EXPECT_EQ(form_->Preview->PictureWidth, 4000);
  EXPECT_EQ(form_->Preview->PictureHeight, 3000);
  EXPECT_LE(form_->Preview->Bitmap.Width(), 2 * 434);
  EXPECT_LE(form_->Preview->Bitmap.Height(), 2 * 435);
  // Page fill in the landscape box: 434 wide, 434 x 3000 / 4000 = 325.5 -> 326 (even), over the 307-high box:
  // shrunk to fit its height.
  EXPECT_EQ(form_->Preview->PictureRect(), (TRect{0, 0, 409, 307}));
}

struct OrientationCase { const char* name; int32_t across, down; TPrinterOrientation chosen, expected; };
class PagesOrientationRow : public PrintWindow, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(PagesOrientationRow, FollowsTheShareOfThePreviewPerPage) {
  form_->FormInitiate(TBitmap32(100, 50, kRed));
  const OrientationCase& c = GetParam();
  EXPECT_EQ(PagesOrientation(c.across, c.down, c.chosen), c.expected);
}

// Landscape 434 / A against portrait 435 / D.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagesOrientationRow,
    ::testing::Values(
        OrientationCase{"TwoAcrossPrintsPortrait", 2, 1, TPrinterOrientation::poLandscape, TPrinterOrientation::poPortrait},
        OrientationCase{"TwoDownPrintsLandscape", 1, 2, TPrinterOrientation::poPortrait, TPrinterOrientation::poLandscape},
        OrientationCase{"TwoByTwoKeepsLandscape", 2, 2, TPrinterOrientation::poLandscape, TPrinterOrientation::poLandscape},
        OrientationCase{"TwoByTwoKeepsPortrait", 2, 2, TPrinterOrientation::poPortrait, TPrinterOrientation::poPortrait},
        OrientationCase{"ThreeAcrossTwoDownPrintsPortrait", 3, 2, TPrinterOrientation::poLandscape,
                        TPrinterOrientation::poPortrait}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PrintWindow, TheGroupHelpOpensBesideTheGroupBox) {
  InteractiveTexts[169] = "Information on";
  InformationTexts[26] = "<p>Where the picture goes on the pages.</p>";
  form_->ScreenOrigin = [](const TControl*, int32_t& x, int32_t& y) {
    x = 300;
    y = 200;
  };
  form_->MainWindowRight = [] { return 2000; };
  form_->PositionGroup->SetCaption("Position and size ");

  form_->GroupBoxMouseDown(form_->PositionGroup, 50, 25);  // below the caption line: nothing
  EXPECT_FALSE(Form4->Visible());

  form_->GroupBoxMouseDown(form_->PositionGroup, 20, 10);
  EXPECT_TRUE(Form4->Visible());
  EXPECT_EQ(Form4->Caption(), "Information on Position and size ");
  EXPECT_NE(Form4->TipWeb->Document.find("Where the picture goes"), std::string::npos);
  EXPECT_EQ(Form4->Left, 324);
  EXPECT_EQ(Form4->Top, 224);

  // Past the main window's right edge it opens to the left of that point.
  form_->MainWindowRight = [] { return 400; };
  form_->GroupBoxMouseDown(form_->PositionGroup, 20, 10);
  EXPECT_EQ(Form4->Left, 324 - Form4->Width);
}

TEST_F(PrintWindow, TheHelpIconTakesTheHandPointer) {
  form_->GroupBoxMouseMove(form_->OrientationGroup, 20, 10);
  EXPECT_EQ(form_->OrientationGroup->Cursor, crHandPoint);
  form_->GroupBoxMouseMove(form_->OrientationGroup, 40, 10);
  EXPECT_EQ(form_->OrientationGroup->Cursor, crDefault);
}

// ---- Whole print jobs ----

// The pages of a PDF file and the width and height of each (points).
struct PdfPage { double width, height; };
std::vector<PdfPage> PdfPages(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string pdf = text.str();
  std::vector<PdfPage> pages;
  static const std::regex page(R"(/Type /Page\b[^s][\s\S]*?/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), page); it != std::sregex_iterator(); ++it)
    pages.push_back(PdfPage{std::stod((*it)[1]), std::stod((*it)[2])});
  return pages;
}

struct JobCase { const char* name; int32_t across, down; bool landscapeChosen; bool landscapePages; };
class PrintJob : public PrintWindow, public ::testing::WithParamInterface<JobCase> {};

TEST_P(PrintJob, PrintsAcrossTimesDownPagesInTheirOrientation) {
  const JobCase& c = GetParam();
  main_->Viewer32->Picture = HalfAndHalf(300, 200);
  form_->FormInitiate(main_->Viewer32->Picture);
  (c.landscapeChosen ? form_->Orient1 : form_->Orient2)->SetChecked(true);
  form_->HorSpin->SetValue(c.across);
  form_->VerSpin->SetValue(c.down);
  form_->Show();
  const std::string file = PrintToPdf(std::string(c.name) + ".pdf");

  EXPECT_TRUE(recorder_->Messages.empty()) << recorder_->LastText();
  const std::vector<PdfPage> pages = PdfPages(file);
  ASSERT_EQ(int32_t(pages.size()), c.across * c.down);
  for (const PdfPage& p : pages) EXPECT_EQ(p.width > p.height, c.landscapePages) << p.width << " x " << p.height;
  ASSERT_EQ(titles_.size(), 1u);
  EXPECT_EQ(titles_[0], "Vantrell Zel Print");
  // The dialog opens in the chosen orientation.
  EXPECT_EQ(orientationsAsked_[0], c.landscapeChosen ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Done: the window is left and its outline layers are gone.
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(form_->Lport);
  EXPECT_FALSE(form_->Lland);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintJob,
    ::testing::Values(JobCase{"OnePageLandscape", 1, 1, true, true}, JobCase{"OnePagePortrait", 1, 1, false, false},
                      JobCase{"TwoAcrossSwitchesToPortrait", 2, 1, true, false},
                      JobCase{"TwoDownSwitchesToLandscape", 1, 2, false, true},
                      JobCase{"TwoByTwoKeepsLandscape", 2, 2, true, true},
                      JobCase{"TwoByTwoKeepsPortrait", 2, 2, false, false},
                      JobCase{"ThreeAcrossTwoDown", 3, 2, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The pages of a PDF file rendered by pdftoppm (installed by the set-up script) at 20 dots per inch.
std::vector<QImage> RenderPdf(const std::string& file) {
  const std::string prefix = file + "-page";
  const std::string command = "pdftoppm -r 20 -png '" + file + "' '" + prefix + "'";
  std::vector<QImage> pages;
  if (std::system(command.c_str()) != 0) return pages;
  for (int n = 1;; ++n) {
    QImage page(QString::fromStdString(prefix + "-" + std::to_string(n) + ".png"));
    if (page.isNull()) break;
    pages.push_back(page.convertToFormat(QImage::Format_RGB32));
  }
  return pages;
}

// What a printed page shows at a point given in fractions of its width and height.
char Seen(const QImage& page, double fx, double fy) {
  const QRgb c = page.pixel(int(fx * (page.width() - 1)), int(fy * (page.height() - 1)));
  if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) return 'R';
  if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) return 'B';
  if (qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230) return 'W';
  return '?';
}

// 300 x 200, left half red: on two pages across, page 1 is the left half and page 2 the right, each
// filling its portrait page but for a white strip at the bottom (the page image is 300 x 212 there).
TEST_F(PrintWindow, TwoPagesAcrossShowTheLeftHalfThenTheRightHalf) {
  main_->Viewer32->Picture = HalfAndHalf(300, 200);
  form_->FormInitiate(main_->Viewer32->Picture);
  form_->HorSpin->SetValue(2);
  form_->Show();
  const std::vector<QImage> pages = RenderPdf(PrintToPdf("halves.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_LT(pages[0].width(), pages[0].height());
  EXPECT_EQ(std::string() + Seen(pages[0], 0.1, 0.1) + Seen(pages[0], 0.9, 0.85) + Seen(pages[0], 0.5, 0.99), "RRW");
  EXPECT_EQ(std::string() + Seen(pages[1], 0.1, 0.1) + Seen(pages[1], 0.9, 0.85) + Seen(pages[1], 0.5, 0.99), "BBW");
}

// Centred on one portrait page: the page image is 300 x 424 and the picture's rows 112..312 of it.
TEST_F(PrintWindow, ACentredWideMosaicHasWhiteAboveAndBelow) {
  main_->Viewer32->Picture = HalfAndHalf(300, 200);
  form_->FormInitiate(main_->Viewer32->Picture);
  form_->Orient2->SetChecked(true);
  form_->CenterBox->SetChecked(true);
  form_->Show();
  const std::vector<QImage> pages = RenderPdf(PrintToPdf("centred.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  const QImage& p = pages[0];
  EXPECT_EQ(std::string() + Seen(p, 0.5, 0.2) + Seen(p, 0.25, 0.3) + Seen(p, 0.75, 0.7) + Seen(p, 0.5, 0.8), "WRBW");
}

TEST_F(PrintWindow, ACancelledPrintDialogPrintsNothingAndShowsTheWindowAgain) {
  main_->Viewer32->Picture = HalfAndHalf(300, 200);
  form_->FormInitiate(main_->Viewer32->Picture);
  form_->Show();
  int asked = 0;
  Printing::SetPrintDialogHandler([&asked, this](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(home_ / "cancelled.pdf"));
    EXPECT_FALSE(Form2->Visible());  // hidden while the dialog is up
    return false;
  });
  form_->OKBtn->Click();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(std::filesystem::exists(home_ / "cancelled.pdf"));
  EXPECT_TRUE(form_->Visible());
  EXPECT_TRUE(form_->Lport && form_->Lland);  // the outline is still there for another try
  EXPECT_TRUE(recorder_->Messages.empty());
}

TEST_F(PrintWindow, APrinterThatCannotStartIsReportedAndTheWindowIsLeft) {
  main_->Viewer32->Picture = HalfAndHalf(300, 200);
  form_->FormInitiate(main_->Viewer32->Picture);
  form_->Show();
  Printing::SetPrintDialogHandler([this](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(home_ / "no-such-folder/out.pdf"));
    return true;
  });
  form_->OKBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtError);
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(form_->Lport);
}

TEST_F(PrintWindow, CancelLeavesTheWindowAndFreesTheOutlines) {
  form_->FormInitiate(TBitmap32(100, 50, kRed));
  form_->Show();
  form_->CancelBtn->Click();
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(form_->Lport);
  EXPECT_FALSE(form_->Lland);
}

}  // namespace

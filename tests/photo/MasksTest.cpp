// The mask, multiple-mask, texture, chroma-key and smart-mask handlers of the main window, on a window
// of its own in a temporary home.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorMath.h"
#include "foundation/Functions.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/photo/PhotoWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test gets a fresh main window owned by form_, with the global Form1 pointing at it for as
// long as the window lives. TearDown clears the global before it destroys the window, so no
// handler can reach a freed window through it.
class Masks : public PhotoHomeFixture {
 protected:
  void SetUp() override {
    PhotoHomeFixture::SetUp();
    // The built-in texts are loaded before the window is built, so the window and the messages
    // compared below use them.
    LanguageIO::Language.LoadBuiltInTexts();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
  }
  void TearDown() override {
    // Form1 is cleared first; resetting form_ before this would leave the global pointing at freed
    // memory for a moment.
    Form1 = nullptr;
    form_.reset();
    PhotoHomeFixture::TearDown();
  }
  // A white smart mask of w x h on the mask layer, as a loaded source leaves it.
  TBitmap32& WhiteMask(int32_t w, int32_t h) {
    // The view layers must exist before the picture and layer 0 are replaced. Both are set to the
    // same white w x h so that painting and reading agree in size. The returned reference is what
    // the tests paint on and then read back.
    Functions::CreateViewLayers();
    form_->DensMask->Picture = TBitmap32(w, h, clWhite32);
    form_->DensMask->Layers[0].Bitmap = TBitmap32(w, h, clWhite32);
    form_->DensMask->CurrentLayer = 1;
    form_->DensMask->UndoLimit = 10;  // as the program start sets it
    return Functions::DensityMaskPicture();
  }
  // Only the low 24 colour bits are compared, so opaque black (0xFF000000) and transparent black
  // both count as black.
  static bool Black(const TBitmap32& b, int32_t x, int32_t y) { return (b.Pixel(x, y) & 0xFFFFFF) == 0; }

  std::unique_ptr<TForm1> form_;
};

// The least zoom is the percent at which the texture fills the 200-wide view, and the most is five
// times that. For example, 400 wide gives 200/400 = 50 % and 250 %, and 800 wide gives 25 % and
// 125 %. The bar and the view both start at the least zoom.
TEST_F(Masks, ChosenTextureFillsTheViewWidthAndZoomsUpToFiveTimes) {
  struct Case {
    int32_t width;  // of the texture; the view is 200 wide before it has a widget
    int32_t min, max;
  };
  const Case cases[] = {{400, 50, 250}, {200, 100, 500}, {800, 25, 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string name = Format("t_%d.jpg", int(c.width));
    ASSERT_TRUE(Pictures::SavePicture(TBitmap32(c.width, 60, Color32(180, 150, 120)), TxtPath + "/" + name,
                                      TPictureFormat::Jpeg));
    // All slots are emptied first, so no file from an earlier case can be found. Combo item 0 maps
    // to slot 1, which is why TextureIndex is expected to be 1.
    FileIO::TextureFiles.assign(FileIO::ListSlots, std::string());
    FileIO::TextureFiles[1] = name;
    FileIO::TextureCount = 1;
    form_->TxtCombo->SetItems({Support::FileNameWithoutExt(name)});
    form_->TxtCombo->SetItemIndex(0);
    form_->ChangeTexture(form_->TxtCombo);
    EXPECT_EQ(FileIO::TextureIndex, 1);
    EXPECT_EQ(form_->TextureImg->Picture.Width(), c.width);
    EXPECT_EQ(form_->TextZoomBar->Min(), c.min);
    EXPECT_EQ(form_->TextZoomBar->Max(), c.max);
    EXPECT_EQ(form_->TextZoomBar->Position(), c.min);
    EXPECT_DOUBLE_EQ(form_->TextureImg->Zoom, c.min);
  }
  // A texture that has gone changes nothing.
  FileIO::TextureFiles[1] = "t_gone.jpg";
  // The 800-wide texture of the last case is still shown, so an unchanged width of 800 proves the
  // missing file was ignored.
  form_->ChangeTexture(form_->TxtCombo);
  EXPECT_EQ(form_->TextureImg->Picture.Width(), 800);
  // The bar zooms the texture view.
  form_->TextZoomBar->SetPosition(60);
  // The bar's position is taken as the zoom itself, with no scaling.
  EXPECT_DOUBLE_EQ(form_->TextureImg->Zoom, 60);
}

// The outline runs from 10 to 29 on each axis. Points 15 and 28 lie inside it and must fill; 5,5
// lies outside and 40,20 lies beyond its right edge, and both must stay white. Brush mode 2 is the
// fill tool that the button selects.
TEST_F(Masks, FillBlackensTheInsideOfAClosedOutlineOnly) {
  TBitmap32& mask = WhiteMask(60, 40);
  mask.FrameRect(Rect(10, 10, 30, 30), clBlack32);
  form_->MaskFillBtn->Click();
  ASSERT_EQ(MaskBrushMode, 2);
  form_->DensMouseDown(form_->DensMask, 20, 20);
  form_->DensMouseUp(form_->DensMask, 20, 20);
  EXPECT_TRUE(Black(mask, 15, 15));
  EXPECT_TRUE(Black(mask, 28, 28));
  EXPECT_FALSE(Black(mask, 5, 5));
  EXPECT_FALSE(Black(mask, 40, 20));
  // One press and release makes exactly one undo step, and a drawn mask turns on the smart-mask
  // switch.
  EXPECT_EQ(form_->DensMask->UndoCount(), 1);
  EXPECT_TRUE(form_->SWSmartMask->Enabled());
}

// This goes through the view's own mouse events with an explicit button number (0 left, 1 right, 2
// middle), so it checks the button filter that the handlers called by name skip.
TEST_F(Masks, OnlyALeftButtonReleaseRecordsAnUndoStep) {
  WhiteMask(60, 40);
  form_->MaskPenBtn->Click();
  constexpr int32_t kLeft = 0, kRight = 1, kMiddle = 2;
  for (int32_t button : {kRight, kMiddle}) {
    form_->DensMask->OnMouseDown(form_->DensMask, 20, 20, button);
    form_->DensMask->OnMouseUp(form_->DensMask, 20, 20, button);
  }
  EXPECT_EQ(form_->DensMask->UndoCount(), 0);
  form_->DensMask->OnMouseDown(form_->DensMask, 20, 20, kLeft);
  form_->DensMask->OnMouseUp(form_->DensMask, 20, 20, kLeft);
  EXPECT_EQ(form_->DensMask->UndoCount(), 1);
}

// With a pen width of 5, half the width is 2.5. The point at y = 22 is 2 from the stroke at y = 20
// and is painted; y = 26 is 6 away and is not. The stroke ends at x = 60, so x = 70 stays white.
TEST_F(Masks, PenPaintsAndEraserWipesAStrokeOfThePenWidth) {
  TBitmap32& mask = WhiteMask(80, 40);
  form_->PenWidthBar->SetPosition(5);
  form_->MaskPenBtn->Click();
  ASSERT_EQ(MaskBrushMode, 0);
  form_->DensMouseDown(form_->DensMask, 10, 20);
  form_->DensMouseMove(form_->DensMask, 40, 20);
  form_->DensMouseMove(form_->DensMask, 60, 20);
  form_->DensMouseUp(form_->DensMask, 60, 20);
  for (int32_t x : {10, 25, 40, 60}) EXPECT_TRUE(Black(mask, x, 20)) << x;
  EXPECT_TRUE(Black(mask, 30, 22));    // within half the pen's width
  EXPECT_FALSE(Black(mask, 30, 26));   // beyond it
  EXPECT_FALSE(Black(mask, 70, 20));   // past the end of the stroke
  // Moving without a press paints nothing.
  form_->DensMouseMove(form_->DensMask, 30, 5);
  EXPECT_FALSE(Black(mask, 30, 5));

  // The eraser stroke from 20 to 30 wipes 25 but leaves the black at 50. Each stroke adds one undo
  // step, giving two in all.
  form_->MaskEraseBtn->Click();
  form_->DensMouseDown(form_->DensMask, 20, 20);
  form_->DensMouseMove(form_->DensMask, 30, 20);
  form_->DensMouseUp(form_->DensMask, 30, 20);
  EXPECT_FALSE(Black(mask, 25, 20));
  EXPECT_TRUE(Black(mask, 50, 20));
  EXPECT_EQ(form_->DensMask->UndoCount(), 2);
}

// The question is asked before anything is cleared. With the answer No, the black corner stays;
// the second click, answered Yes, whitens it.
TEST_F(Masks, RestartAsksFirstAndNoKeepsTheMask) {
  TBitmap32& mask = WhiteMask(20, 20);
  mask.FillRect(Rect(0, 0, 10, 10), clBlack32);
  recorder_->Answers = {mrNo};
  form_->MaskRestartBtn->Click();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  // The message is two interactive texts, each followed by three spaces and separated by a
  // carriage return.
  EXPECT_EQ(recorder_->LastText(), Interactive(167) + "   \r" + Interactive(168) + "   ");
  EXPECT_TRUE(Black(mask, 5, 5));
  recorder_->Answers = {mrYes};
  form_->MaskRestartBtn->Click();
  EXPECT_FALSE(Black(Functions::DensityMaskPicture(), 5, 5));
}

// The 120 x 80 file is scaled to the 60 x 40 preview size, not kept at its own size. The file
// dialog opens in SmtPath.
TEST_F(Masks, SmartMaskFileIsLoadedAtThePreviewSize) {
  WhiteMask(60, 40);
  PreviewWidth = 60;
  PreviewHeight = 40;
  const std::string file = TestSupport::WriteUniformPng(SmtPath + "/mine.png", 120, 80, clBlack32);
  recorder_->FileAnswers = {file};
  form_->OpenMaskBtn->Click();
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, SmtPath);
  const TBitmap32& mask = Functions::DensityMaskPicture();
  EXPECT_EQ(mask.Width(), 60);
  EXPECT_EQ(mask.Height(), 40);
  EXPECT_TRUE(Black(mask, 30, 20));
  EXPECT_TRUE(form_->SWSmartMask->Enabled());
}

TEST_F(Masks, AMaskDraggedFromTheLeftListJoinsTheRightOne) {
  for (const char* name : {"o32_a.png", "o32_b.png", "o32_c.png"})
    TestSupport::WriteUniformPng(MskPath + "/" + name, 32, 32, clWhite32);
  form_->CBM32Bit->SetChecked(false);
  // Switching the box off and then on makes its handler run and list the three 32-bit masks on the
  // left. The right list starts with one entry.
  form_->CBM32Bit->SetChecked(true);  // the handler lists the 32-bit masks
  ASSERT_EQ(form_->LeftView->Count(), 3);
  ASSERT_EQ(form_->RightView->Count(), 1);

  // A press on one list arms a drop only on the other list.
  form_->LeftView->OnMouseDown(form_->LeftView, 5, 5, 0);
  EXPECT_FALSE(form_->LeftView->OnDragDrop);  // a list never takes its own drop
  ASSERT_TRUE(form_->RightView->OnDragDrop);
  // Item 2 is the third file, so o32_c is appended as item 1 of the right list.
  form_->LeftView->UserSelect(2);
  form_->RightView->OnDragDrop(form_->RightView, form_->LeftView);
  ASSERT_EQ(form_->RightView->Count(), 2);
  EXPECT_EQ(form_->RightView->Item(1).FileName, MskPath + "/o32_c.png");
  EXPECT_TRUE(form_->CBMultiMask->Enabled());

  // Dragged back out of the right list, the mask leaves it.
  form_->RightView->OnMouseDown(form_->RightView, 5, 5, 0);
  ASSERT_TRUE(form_->LeftView->OnDragDrop);
  EXPECT_FALSE(form_->RightView->OnDragDrop);
  form_->RightView->UserSelect(1);
  form_->LeftView->OnDragDrop(form_->LeftView, form_->RightView);
  EXPECT_EQ(form_->RightView->Count(), 1);
}

// While Loading is set, the button leaves the example empty. Once Loading is cleared, the one tile
// in the library is copied into both the shown picture and ChromaBitmap at its 30 x 20 size.
TEST_F(Masks, NewExampleShowsATileOfTheLibraryAndNothingWhileLoading) {
  const std::string tile = TestSupport::WriteUniformPng(home_ / "tile.png", 30, 20, Color32(10, 200, 30));
  LibraryIO::ResetLibraryArrays(1);
  LibraryIO::TileFiles[1] = tile;
  form_->Loading = true;
  form_->RandTransBtn->Click();
  EXPECT_TRUE(form_->ChromaImg->Picture.Empty());
  form_->Loading = false;
  form_->RandTransBtn->Click();
  EXPECT_EQ(form_->ChromaImg->Picture.Width(), 30);
  EXPECT_EQ(ChromaBitmap.Width(), 30);
  EXPECT_EQ(ChromaBitmap.Pixel(3, 3) & 0xFFFFFF, Color32(10, 200, 30) & 0xFFFFFF);

  // A click on the example takes its colour as the key.
  form_->ChromaImgMouseDown(form_->ChromaImg, 4, 4);
  EXPECT_EQ(form_->ChromaKey->BrushColor(), Color32ToWinColor(Color32(10, 200, 30)));
  float h = 0, sat = 0, l = 0;
  ColorMath::RGBToHSL(Color32(10, 200, 30), h, sat, l);
  // RGBToHSL gives the hue as a fraction of a turn; the bar holds it in degrees, rounded, so h is
  // scaled by 360.
  EXPECT_EQ(form_->HueBar->Position(), int32_t(Round(h * 360.0f)));
}

// A shape of 200 makes cells twice as wide as high. Checking the mask box while loading asks
// nothing. Outside loading it asks once, and the Yes answer sets the shape back to 100, meaning
// square cells.
TEST_F(Masks, TheMaskGroupWaitsWhileAProjectIsLoading) {
  form_->ShapeBar->SetPosition(200);  // cells twice as wide as high
  form_->Loading = true;
  form_->CBMask->SetChecked(true);
  EXPECT_TRUE(recorder_->Messages.empty());
  form_->Loading = false;
  recorder_->Answers = {mrYes};
  form_->CBMask->SetChecked(false);
  form_->CBMask->SetChecked(true);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(form_->ShapeBar->Position(), 100);
}

// The mask options below the mask picture: offered with a mask or an overlay, unchecked and not
// offered without either.
struct MaskOptionsCase {
  const char* name;
  // offered tells whether the rotation and resize controls are expected to be visible and their
  // boxes to stay checked.
  bool mask, overlay, offered;
};

class MaskOptions : public Masks, public ::testing::WithParamInterface<MaskOptionsCase> {};

// The boxes are all checked first, so a case that hides them can show that they were also
// unchecked.
TEST_P(MaskOptions, FollowTheMaskAndOverlayBoxes) {
  const MaskOptionsCase& c = GetParam();
  form_->CBMask->SetChecked(true);
  for (TCheckBox* box : {form_->CBRotMask, form_->CBResizeMask, form_->CBAltMaskRot, form_->CBAlsoRotate})
    box->SetChecked(true);
  form_->CBOverlay->SetChecked(c.overlay);
  form_->CBMask->SetChecked(c.mask);
  EXPECT_TRUE(recorder_->Messages.empty());
  for (TControl* control : std::initializer_list<TControl*>{
           form_->CBRotMask, form_->AngLbl1, form_->AngBar1, form_->AngBar2, form_->CBAlsoRotate, form_->CBResizeMask,
           form_->AngBar3, form_->CBAltMaskRot, form_->CBQuartRot, form_->CBHalfRot})
    EXPECT_EQ(control->Visible(), c.offered) << control->Name;
  for (TCheckBox* box : {form_->CBRotMask, form_->CBResizeMask, form_->CBAltMaskRot})
    EXPECT_EQ(box->Checked(), c.offered) << box->Name;
  // The mask picture and the boxes themselves stay.
  EXPECT_TRUE(form_->CBMask->Visible());
  EXPECT_TRUE(form_->CBOverlay->Visible());
  EXPECT_TRUE(form_->MskCombo->Visible());
}

// The name lambda turns each row's name into the test's name, so a failing case is reported by
// that name.
INSTANTIATE_TEST_SUITE_P(Cases, MaskOptions,
                         ::testing::Values(MaskOptionsCase{"NoMask", false, false, false},
                                           MaskOptionsCase{"Mask", true, false, true},
                                           MaskOptionsCase{"MaskAndOverlay", true, true, true},
                                           MaskOptionsCase{"OverlayLeftWithoutMask", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Colour swatches ----

struct SwatchCase {
  const char* name;
  // The swatch is a pointer to a member of TForm1, so one test body can serve each swatch of the
  // form.
  TShape* TForm1::*swatch;
};

class ColourSwatch : public Masks, public ::testing::WithParamInterface<SwatchCase> {};

TEST_P(ColourSwatch, OkTakesTheChosenColourAndCancelKeepsTheOldOne) {
  TShape* swatch = form_.get()->*GetParam().swatch;
  // A window colour keeps red in the low byte. The dialog works in RGB, so it is asked for
  // 0xFF0000 and its answer 0x123456 is stored back as 0x563412.
  swatch->SetBrushColor(0x0000FF);  // window colour: red in the low byte
  // The second answer, -1, stands for a cancelled dialog.
  recorder_->ColorAnswers = {0x123456, -1};

  ASSERT_TRUE(swatch->OnMouseUp);
  swatch->OnMouseUp(swatch);
  ASSERT_EQ(recorder_->ColorRequests.size(), 1u);
  EXPECT_EQ(recorder_->ColorRequests[0], 0xFF0000u);  // the dialog opens on the swatch's red
  EXPECT_EQ(swatch->BrushColor(), 0x563412u);         // R 12, G 34, B 56 as a window colour

  swatch->OnMouseUp(swatch);  // cancelled
  EXPECT_EQ(recorder_->ColorRequests.size(), 2u);
  // The second dialog opens on the colour chosen the first time. The cancel leaves the swatch at
  // 0x563412.
  EXPECT_EQ(recorder_->ColorRequests[1], 0x123456u);
  EXPECT_EQ(swatch->BrushColor(), 0x563412u);
}

INSTANTIATE_TEST_SUITE_P(Swatches, ColourSwatch,
                         ::testing::Values(SwatchCase{"Background", &TForm1::BackShape},
                                           SwatchCase{"GridLines", &TForm1::GridShape},
                                           SwatchCase{"AdaptiveGridLines", &TForm1::GridShpe2}),
                         [](const auto& row) { return std::string(row.param.name); });

// The same mouse-up handler serves the chroma-key swatch, but for it no colour dialog is requested
// even though an answer is queued.
TEST_F(Masks, TheChromaKeySwatchOpensNoColourDialog) {
  recorder_->ColorAnswers = {0x123456};
  form_->ColorShapeMouseUp(form_->ChromaKey);  // its colour comes from a click on the example
  EXPECT_TRUE(recorder_->ColorRequests.empty());
}

}  // namespace

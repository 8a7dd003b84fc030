// Main-window helpers: bar limits, saving, the density-mask brush, the source crop, the shape,
// texture, blend and chroma-key examples, the zoom frame, the panels and the label writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class HelpersTest : public TestSupport::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
  }

  // Reads at most n bytes, then shrinks the buffer to what was actually read. A missing or shorter
  // file therefore gives a shorter string, which cannot equal the expected signature, instead of
  // one padded with zero bytes.
  static std::string FirstBytes(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), std::streamsize(n));
    bytes.resize(size_t(in.gcount()));
    return bytes;
  }
  // Returns the whole file as a string. A file that cannot be opened gives an empty string, so
  // comparing the bytes of two saves still runs and simply fails.
  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A picture with enough detail that the JPEG quality shows in the file.
  static TBitmap32 Detailed(int32_t w, int32_t h) {
    TBitmap32 bmp(w, h);
    // Each channel is cast to uint8_t, so its value wraps modulo 256. x * 7 + y and y * 13 - x
    // change quickly between neighbouring pixels, which is why a JPEG of this picture differs from
    // one quality to the next.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        bmp.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t((x * y) % 251), uint8_t(y * 13 - x)));
    return bmp;
  }
};

// ---- Amount and cell-size limits ------------------------------------------------------------------

struct LimitCase {
  // Index into the six paper names that the test puts into PaperSizeCombo; 5 is XXL.
  int32_t paper;
  bool stone;
  // Expected maxima of AmountBar, CellsizeBar and DistBar after UpdateAmountLimits.
  int32_t amountMax, cellMax, varietyMax;
};

class AmountLimits : public HelpersTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AmountLimits, PaperSizeSetsTheBarMaxima) {
  // The items are filled in before the index is set, so that the index selects a real entry.
  Form1->PaperSizeCombo->SetItems({"A4", "A3", "A2", "A1", "A0", "XXL"});
  Form1->PaperSizeCombo->SetItemIndex(GetParam().paper);
  Form1->SWSaveStone->SetOn(GetParam().stone);
  Functions::UpdateAmountLimits();
  EXPECT_EQ(Form1->AmountBar->Max(), GetParam().amountMax);
  EXPECT_EQ(Form1->CellsizeBar->Max(), GetParam().cellMax);
  EXPECT_EQ(Form1->DistBar->Max(), GetParam().varietyMax);
}

// In the rows without stone mode, the amount maximum rises by 90 for each paper step (50 to 500)
// and variety by 2 (8 to 18). Cell size rises by 25 up to A0 and then jumps to 450 for XXL. Stone
// mode raises the amount maximum instead (200 and 800).
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountLimits,
    ::testing::Values(LimitCase{0, false, 50, 100, 8}, LimitCase{1, false, 140, 125, 10},
                      LimitCase{2, false, 230, 150, 12}, LimitCase{3, false, 320, 175, 14},
                      LimitCase{4, false, 410, 200, 16}, LimitCase{5, false, 500, 450, 18},
                      // stone mode keeps the cell-size limit as it was
                      LimitCase{0, true, 200, 100, 8}, LimitCase{5, true, 800, 100, 18}),
    [](const auto& info) {
      // Gives names such as Paper5_Stone.
      return "Paper" + std::to_string(info.param.paper) + (info.param.stone ? "_Stone" : "");
    });

TEST_F(HelpersTest, SmallerPaperPullsTheVarietyBackAndWritesTheLabels) {
  InteractiveTexts[44] = "Variety";
  InterfaceTexts[67] = "Amount";
  Form1->PaperSizeCombo->SetItems({"A4", "A3", "A2", "A1", "A0", "XXL"});
  Form1->PaperSizeCombo->SetItemIndex(5);
  Functions::UpdateAmountLimits();
  // Set while the XXL limits apply, where 15 lies under the variety maximum of 18.
  Form1->DistBar->SetPosition(15);
  Form1->PaperSizeCombo->SetItemIndex(0);
  Functions::UpdateAmountLimits();
  // A4 allows a variety of at most 8, so the position 15 is pulled down to 8. The label then shows
  // the pulled-back value, and the amount label shows the bar's current position of 24.
  EXPECT_EQ(Form1->DistBar->Position(), 8);
  EXPECT_EQ(Form1->DistLbl->Caption(), "Variety: 8");
  EXPECT_EQ(Form1->AmountLbl->Caption(), "Amount: 24");
}

// ---- Saving -------------------------------------------------------------------------------------

struct SaveCase {
  // Picks the format: in the cases below, 1 writes JPEG, 2 BMP and 3 PNG.
  int32_t filterIndex;
  const char* typed;
  const char* written;
  // Leading bytes that the written file must start with for the chosen format.
  const char* magic;
};

class SaveMosaicType : public HelpersTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveMosaicType, WritesTheChosenFormatWhateverWasTyped) {
  TestSupport::TempHome home;
  Form1->Viewer32->Picture = Detailed(64, 48);
  // TempHome joins with a file name through operator/, so the dialog receives a full path inside
  // the temporary folder.
  Functions::SaveMosaicDlg.fileName = home / GetParam().typed;
  Functions::SaveMosaicDlg.filterIndex = GetParam().filterIndex;
  ASSERT_TRUE(Functions::SaveMosaicImage());
  const std::string written = home / GetParam().written;
  ASSERT_TRUE(FileExists(written)) << written;
  const std::string magic = GetParam().magic;
  // Checks the content itself, not just the extension, so a file saved in the typed format under
  // the new name would fail here.
  EXPECT_EQ(FirstBytes(written, magic.size()), magic);
  TBitmap32 back;
  ASSERT_TRUE(Pictures::LoadPicture(written, back));
  EXPECT_EQ(back.Width(), 64);
  // A successful save shows no dialog at all.
  EXPECT_TRUE(recorder_->Messages.empty());
}

// The typed extension never decides the format. A name without an extension gets the chosen one,
// and only the last dot part is replaced, so "my.mosaic.txt" becomes "my.mosaic.png".
INSTANTIATE_TEST_SUITE_P(Cases, SaveMosaicType,
                         ::testing::Values(SaveCase{1, "mosaic.png", "mosaic.jpg", "\xFF\xD8\xFF"},
                                           SaveCase{2, "mosaic.jpg", "mosaic.bmp", "BM"},
                                           SaveCase{3, "mosaic.bmp", "mosaic.png", "\x89PNG"},
                                           SaveCase{1, "mosaic", "mosaic.jpg", "\xFF\xD8\xFF"},
                                           SaveCase{3, "my.mosaic.txt", "my.mosaic.png", "\x89PNG"}),
    [](const auto& info) {
      return TestSupport::RowName("Filter " + std::to_string(info.param.filterIndex) + " " + info.param.typed);
    });

// A shaded mosaic: tiles on an opaque canvas with a border whose alpha the shade lowered.
struct AlphaSaveCase {
  const char* name;
  // Value put into the global SourceHasAlpha before saving.
  bool sourceHasAlpha;
  // Whether the reloaded PNG is expected to carry an alpha channel.
  bool alphaKept;
};

class SaveMosaicAlpha : public HelpersTest, public ::testing::WithParamInterface<AlphaSaveCase> {};

TEST_P(SaveMosaicAlpha, APngKeepsAlphaOnlyForASourceWithAnAlphaChannel) {
  TestSupport::TempHome home;
  TBitmap32 mosaic(40, 30, Color32(30, 120, 200));
  // Strip 4 pixels high along the top, drawn with alpha 120 over the opaque blue canvas.
  mosaic.FillRect(Rect(0, 0, 40, 4), Color32(90, 60, 30, 120));
  Form1->Viewer32->Picture = mosaic;
  SourceHasAlpha = GetParam().sourceHasAlpha;
  Functions::SaveMosaicDlg.fileName = home / "shaded.png";
  Functions::SaveMosaicDlg.filterIndex = 3;
  ASSERT_TRUE(Functions::SaveMosaicImage());
  // Put back right after the save, so the global returns to its default before the checks that
  // follow.
  SourceHasAlpha = false;

  TBitmap32 back;
  bool hasAlpha = false;
  // LoadPicture reports through the pointer whether the file holds an alpha channel.
  ASSERT_TRUE(Pictures::LoadPicture(home / "shaded.png", back, &hasAlpha));
  EXPECT_EQ(hasAlpha, GetParam().alphaKept);
  const TColor32 border = back.Pixel(20, 1);
  // 0x5A, 0x3C and 0x1E are 90, 60 and 30, the colour the strip was filled with. The mask drops
  // the alpha byte, so the colour is compared the same way whether alpha was kept or not.
  EXPECT_EQ(border & 0x00FFFFFFu, 0x005A3C1Eu) << "the colour the screen shows";
  // Alpha 120 survives only when the source had alpha; otherwise the border is written fully
  // opaque.
  EXPECT_EQ(AlphaComponent(border), GetParam().alphaKept ? 120 : 255);
  // A pixel below the 4-pixel strip keeps the canvas colour.
  EXPECT_EQ(back.Pixel(20, 20), Color32(30, 120, 200));
  EXPECT_EQ(Form1->Viewer32->Picture.Pixel(20, 1), mosaic.Pixel(20, 1)) << "the shown mosaic is left as it is";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveMosaicAlpha,
                         ::testing::Values(AlphaSaveCase{"OpaqueSourceSavesOpaque", false, false},
                                           AlphaSaveCase{"TransparentSourceKeepsAlpha", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpersTest, JpegQualityComesFromTheSpinEdit) {
  TestSupport::TempHome home;
  const TBitmap32 picture = Detailed(64, 48);
  Form1->Viewer32->Picture = picture;
  Form1->JPGQSpin->SetValue(10);
  // Spin value 10 gives quality 83 and 12 gives 100; only these two points are checked.
  EXPECT_EQ(Functions::MosaicJpegQuality(), 83);
  Functions::SaveMosaicDlg.fileName = home / "q.jpg";
  Functions::SaveMosaicDlg.filterIndex = 1;
  ASSERT_TRUE(Functions::SaveMosaicImage());
  ASSERT_TRUE(Pictures::SavePicture(picture, home / "q83.jpg", TPictureFormat::Jpeg, 83));
  ASSERT_TRUE(Pictures::SavePicture(picture, home / "q90.jpg", TPictureFormat::Jpeg, 90));
  // Matching a direct save at 83, and differing from one at 90, shows that the save used
  // MosaicJpegQuality. This relies on the encoder giving the same bytes for the same picture and
  // quality.
  EXPECT_EQ(FileBytes(home / "q.jpg"), FileBytes(home / "q83.jpg"));
  EXPECT_NE(FileBytes(home / "q.jpg"), FileBytes(home / "q90.jpg"));
  Form1->JPGQSpin->SetValue(12);
  EXPECT_EQ(Functions::MosaicJpegQuality(), 100);
}

TEST_F(HelpersTest, AVeryLargeMosaicIsSavedAsBitmapAfterTheMessage) {
  TestSupport::TempHome home;
  InteractiveTexts[130] = "Mosaic bitmap is too large for jpeg compression.";
  Form1->Viewer32->Picture = Detailed(32, 32);
  // Only this global is raised; the bitmap stays 32 x 32. The JPEG refusal follows MosaicSizeMB
  // and not the real size of the picture.
  MosaicSizeMB = 350;
  Functions::SaveMosaicDlg.fileName = home / "big.jpg";
  Functions::SaveMosaicDlg.filterIndex = 1;
  ASSERT_TRUE(Functions::SaveMosaicImage());
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  // The message is the text twice, each copy followed by three spaces and the two joined by \r.
  EXPECT_EQ(recorder_->Messages[0].text,
            "Mosaic bitmap is too large for jpeg compression.   \rMosaic bitmap is too large for jpeg compression.   ");
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtInformation);
  // Nothing is written under the .jpg name; a bitmap goes to the same name with .bmp.
  EXPECT_FALSE(FileExists(home / "big.jpg"));
  EXPECT_EQ(FirstBytes(home / "big.bmp", 2), "BM");
}

TEST_F(HelpersTest, AFailedSaveIsReportedAndAnsweredFalse) {
  TestSupport::TempHome home;
  Form1->Viewer32->Picture = Detailed(16, 16);
  // The folder does not exist, so writing fails.
  Functions::SaveMosaicDlg.fileName = home / "no such folder/m.png";
  Functions::SaveMosaicDlg.filterIndex = 3;
  EXPECT_FALSE(Functions::SaveMosaicImage());
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtError);
  // The error message names the file that could not be written.
  EXPECT_NE(recorder_->Messages[0].text.find("m.png"), std::string::npos);
  EXPECT_FALSE(FileExists(home / "no such folder/m.png"));
}

TEST_F(HelpersTest, SaveAsAsksInTheSaveFolderAndSavesTheChosenType) {
  TestSupport::TempHome home;
  // SavPath must show up as the dialog's starting folder.
  SavPath = home.Path();
  Form1->Viewer32->Picture = Detailed(16, 16);
  // Answers are taken in order: the file name the dialog returns, then the filter index chosen in
  // it.
  recorder_->FileAnswers.push_back(home / "asked.jpg");
  recorder_->FilterIndexAnswers.push_back(3);
  ASSERT_TRUE(Functions::SaveMosaicImageAs());
  ASSERT_EQ(recorder_->FileRequests.size(), 1u);
  EXPECT_EQ(recorder_->FileRequests[0].initialDir, home.Path());
  EXPECT_TRUE(recorder_->FileRequests[0].save);
  // "asked.jpg" was typed with filter 3, so the PNG lands under asked.png.
  EXPECT_EQ(FirstBytes(home / "asked.png", 4), "\x89PNG");

  // An empty file answer stands for a cancelled dialog: SaveMosaicImageAs returns false.
  recorder_->FileAnswers.push_back("");  // cancelled
  EXPECT_FALSE(Functions::SaveMosaicImageAs());
  // Cleared so that other tests do not start their dialogs in a folder that no longer exists.
  SavPath.clear();
}

// Saved as PNG, then as JPEG under the PNG's name: the next save offers and asks about the JPEG.
TEST_F(HelpersTest, SavingUnderAnotherTypeAsksAboutTheFileThatIsWritten) {
  TestSupport::TempHome home;
  SavPath = home.Path();
  Form1->Viewer32->Picture = Detailed(16, 16);
  // The first call writes rect1.png from "rect1" with PNG. The second call types "rect1.png" with
  // the JPEG filter and writes rect1.jpg, leaving the PNG as it was.
  recorder_->FileAnswers = {home / "rect1", home / "rect1.png"};
  recorder_->FilterIndexAnswers = {3, 1};
  ASSERT_TRUE(Functions::SaveMosaicImageAs());
  ASSERT_TRUE(Functions::SaveMosaicImageAs());
  EXPECT_EQ(FirstBytes(home / "rect1.png", 4), "\x89PNG");
  const std::string jpeg = FileBytes(home / "rect1.jpg");
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_TRUE(recorder_->Messages.empty()) << "rect1.jpg did not exist yet";

  // Third call: the dialog returns rect1.jpg, the replace question is answered No, and the dialog
  // opens again and is cancelled with "". That makes two more requests, four in all.
  recorder_->FileAnswers = {home / "rect1.jpg", ""};
  recorder_->Answers = {mrNo};
  EXPECT_FALSE(Functions::SaveMosaicImageAs());
  ASSERT_EQ(recorder_->FileRequests.size(), 4u);
  // The third request offers rect1.jpg with filter 1, the file and type last written, not the
  // rect1.png that was typed.
  EXPECT_EQ(recorder_->FileRequests[2].fileName, home / "rect1.jpg");
  EXPECT_EQ(recorder_->FileRequests[2].filterIndex, 1);
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].text, "rect1.jpg already exists.\rDo you want to replace it?");
  // Declining the replacement leaves the earlier JPEG unchanged, byte for byte.
  EXPECT_EQ(FileBytes(home / "rect1.jpg"), jpeg);
  SavPath.clear();
}

TEST_F(HelpersTest, AVeryLargeMosaicAsksBeforeItsBitmapReplacesAnotherFile) {
  TestSupport::TempHome home;
  Form1->Viewer32->Picture = Detailed(32, 32);
  MosaicSizeMB = 350;
  // An existing big.bmp with known content, which the fallback save would overwrite.
  std::ofstream(home / "big.bmp") << "keep";
  Functions::SaveMosaicDlg.fileName = home / "big.jpg";
  Functions::SaveMosaicDlg.filterIndex = 1;
  // mrOk acknowledges the too-large message; mrNo declines to replace big.bmp.
  recorder_->Answers = {mrOk, mrNo};
  // Declining the replacement makes the save report false.
  EXPECT_FALSE(Functions::SaveMosaicImage());
  ASSERT_EQ(recorder_->Messages.size(), 2u);
  EXPECT_EQ(recorder_->Messages[1].text, "big.bmp already exists.\rDo you want to replace it?");
  EXPECT_EQ(FileBytes(home / "big.bmp"), "keep");
  // Put back so that later saves are not treated as too large.
  MosaicSizeMB = 0;
}

TEST_F(HelpersTest, SmartMaskIsSavedFromTheMaskLayer) {
  TestSupport::TempHome home;
  Functions::CreateViewLayers();
  // The view picture is red, while the mask layer is white with a black left third. The saved
  // black and white file proves that SaveSmartMaskImage reads DensityMaskPicture and not the view
  // picture.
  Form1->DensMask->Picture = TBitmap32(30, 20, Color32(200, 0, 0));
  Functions::DensityMaskPicture() = TBitmap32(30, 20, clWhite32);
  Functions::DensityMaskPicture().FillRect(TRect{0, 0, 10, 20}, clBlack32);
  Functions::SaveMosaicDlg.fileName = home / "mask.jpg";
  Functions::SaveMosaicDlg.filterIndex = 3;
  // Typed as mask.jpg, but filter 3 makes it mask.png.
  ASSERT_TRUE(Functions::SaveSmartMaskImage());
  TBitmap32 back;
  ASSERT_TRUE(Pictures::LoadPicture(home / "mask.png", back));
  EXPECT_EQ(back.Pixel(5, 5), clBlack32);
  EXPECT_EQ(back.Pixel(25, 5), clWhite32);
}

// ---- Density-mask brush ---------------------------------------------------------------------------

TEST_F(HelpersTest, BrushButtonsSelectModeCursorAndPressedButton) {
  Functions::CreateViewLayers();
  // Each case gives the button pressed, the MaskBrushMode expected and the cursor DensMask should
  // show.
  struct Case { TButton* button; uint8_t mode; int32_t cursor; };
  for (const Case& c : {Case{Form1->MaskEraseBtn, 1, Functions::crMaskEraser},
                        Case{Form1->MaskFillBtn, 2, Functions::crMaskFill},
                        Case{Form1->MaskPenBtn, 0, Functions::crMaskPen}}) {
    Functions::SetMaskBrushButtons(c.button);
    EXPECT_EQ(MaskBrushMode, c.mode) << c.button->Name;
    EXPECT_EQ(Form1->DensMask->Cursor, c.cursor);
    // Exactly one of the three brush buttons is down: the one just pressed.
    for (TButton* b : {Form1->MaskPenBtn, Form1->MaskEraseBtn, Form1->MaskFillBtn})
      EXPECT_EQ(b->Down, b == c.button) << b->Name;
  }
}

TEST_F(HelpersTest, UndoStepsBackAndClearsTheMaskWhenNoStepIsLeft) {
  Functions::CreateViewLayers();
  TImageView* dens = Form1->DensMask;
  // Leaves room for the two steps saved below.
  dens->UndoLimit = 10;
  dens->Picture = TBitmap32(20, 20, Color32(0, 0, 200));
  TBitmap32& mask = Functions::DensityMaskPicture();
  mask = TBitmap32(20, 20, clWhite32);
  mask.SetPixel(1, 1, clBlack32);  // first stroke
  dens->SaveUndo();
  Functions::DensityMaskPicture().SetPixel(2, 2, clBlack32);  // second stroke
  dens->SaveUndo();

  // Fill is chosen first so the test can see that undo keeps the brush mode (2).
  Functions::SetMaskBrushButtons(Form1->MaskFillBtn);
  Functions::SetMaskBrushButtons(Form1->MaskUndoBtn);
  // One step back: the first stroke stays and the second is gone.
  EXPECT_EQ(Functions::DensityMaskPicture().Pixel(1, 1), clBlack32);
  EXPECT_EQ(Functions::DensityMaskPicture().Pixel(2, 2), clWhite32);
  EXPECT_EQ(dens->Picture.Pixel(0, 0), Color32(0, 0, 200));  // the preview under the mask is untouched
  EXPECT_EQ(MaskBrushMode, 2);

  Functions::SetMaskBrushButtons(Form1->MaskUndoBtn);  // only one step was left
  // With no earlier step, undo whitens the whole mask and puts the brush back to pen (mode 0).
  EXPECT_EQ(Functions::DensityMaskPicture().Pixel(1, 1), clWhite32);
  EXPECT_EQ(MaskBrushMode, 0);
  EXPECT_TRUE(Form1->MaskPenBtn->Down);
}

TEST_F(HelpersTest, RestartClearsEveryStep) {
  Functions::CreateViewLayers();
  TImageView* dens = Form1->DensMask;
  dens->UndoLimit = 10;
  Functions::DensityMaskPicture() = TBitmap32(8, 8, clBlack32);
  dens->SaveUndo();
  // Two saved steps, so Restart has to clear more than one.
  dens->SaveUndo();
  Functions::SetMaskBrushButtons(Form1->MaskRestartBtn);
  // Restart empties the undo stack and whitens the mask in a single action, whatever the number of
  // steps.
  EXPECT_EQ(dens->UndoCount(), 0);
  EXPECT_EQ(Functions::DensityMaskPicture().Pixel(4, 4), clWhite32);
  EXPECT_TRUE(Form1->MaskPenBtn->Down);
}

TEST_F(HelpersTest, MaskFileNameFollowsTheComboAndShowsTheMask) {
  TestSupport::TempHome home;
  MskPath = home / "Masks";
  TestSupport::WriteUniformPng(MskPath + "/a_Circle.png", 20, 20, Color32(9, 9, 9));
  Form1->MskCombo->SetItems({"a_Circle", "b_Missing"});
  Form1->MskCombo->SetItemIndex(0);
  int32_t maskIndex = 0;
  // The name list starts with an empty entry, so combo index 0 maps to maskIndex 1. MaskFileName
  // is MskPath and the entry joined by "/".
  Functions::SetMaskFileName({"", "a_Circle.png", "b_Missing.png"}, maskIndex);
  EXPECT_EQ(maskIndex, 1);
  EXPECT_EQ(MaskFileName, MskPath + "/a_Circle.png");
  EXPECT_EQ(Form1->MaskImg32->Picture.Pixel(3, 3), Color32(9, 9, 9));

  Form1->MskCombo->SetItemIndex(1);
  Functions::SetMaskFileName({"", "a_Circle.png", "b_Missing.png"}, maskIndex);
  // b_Missing.png does not exist; the index still moves on to 2.
  EXPECT_EQ(maskIndex, 2);
  EXPECT_EQ(Form1->MaskImg32->Picture.Pixel(3, 3), Color32(9, 9, 9));  // a missing mask leaves the view
  // Both globals are cleared so the mask folder does not carry over to other tests.
  MskPath.clear();
  MaskFileName.clear();
}

// ---- Source crop --------------------------------------------------------------------------------

class SourceCrop : public HelpersTest {
 protected:
  // Blue source with a red bottom-right quarter, so the pixels of the cropped copy show which part
  // of the source was taken. The layers are made before the thumbnail is drawn on them.
  void Prepare(int32_t sourceW, int32_t sourceH, int32_t previewW, int32_t previewH) {
    SourceBitmap = TBitmap32(sourceW, sourceH, Color32(0, 0, 255));
    SourceBitmap.FillRect(TRect{sourceW / 2, sourceH / 2, sourceW, sourceH}, Color32(255, 0, 0));
    Form1->PreViewer->Picture = TBitmap32(previewW, previewH, clWhite32);
    PreviewWidth = previewW;
    PreviewHeight = previewH;
    Form1->ImgSource32->SetViewSize(240, 180);
    Functions::CreateViewLayers();
    Functions::ShowSourceThumbnail();
  }
};

TEST_F(SourceCrop, ATooSmallSelectionIsRemovedAndTheWholeSourceUsed) {
  Prepare(400, 300, 200, 150);
  // With 40 cells across, a selection narrower than 20 preview pixels is refused.
  XCells = 40;
  YCells = 30;
  Form1->PreViewer->SetSelection(TRect{50, 50, 60, 60});  // 10 < 40 / 2
  Functions::ApplySourceCrop();
  EXPECT_FALSE(Form1->PreViewer->HasSelection());
  EXPECT_EQ(WorkBitmap.Width(), 400);
  EXPECT_EQ(WorkBitmap.Height(), 300);
  // The crop falls back to the whole preview, 200 x 150, in preview coordinates; the aspect is 300
  // / 400 = 0.75.
  EXPECT_EQ(CropRect, (TRect{0, 0, 200, 150}));
  EXPECT_FLOAT_EQ(SourceAspect, 0.75f);
}

TEST_F(SourceCrop, ASelectionCropsTheScaledPartAndIsFramedOnTheThumbnail) {
  Prepare(400, 300, 200, 150);
  XCells = 40;
  YCells = 30;
  // A 100 x 50 selection in a 200-wide preview of a 400-wide source maps to source (100,
  // 100)–(300, 200), 200 x 100 pixels.
  Form1->PreViewer->SetSelection(TRect{50, 50, 150, 100});
  Functions::ApplySourceCrop();
  ASSERT_EQ(WorkBitmap.Width(), 200);
  ASSERT_EQ(WorkBitmap.Height(), 100);
  EXPECT_EQ(WorkBitmap.Pixel(10, 10), Color32(0, 0, 255));     // source (110, 110)
  EXPECT_EQ(WorkBitmap.Pixel(150, 90), Color32(255, 0, 0));    // source (250, 190)
  // SourceWidth and SourceHeight hold the selection in preview pixels, not source pixels; the
  // aspect is 50 / 100.
  EXPECT_EQ(SourceWidth, 100);
  EXPECT_EQ(SourceHeight, 50);
  EXPECT_FLOAT_EQ(SourceAspect, 0.5f);
  // The thumbnail is 240 x 180, the preview 200 wide: the frame starts at 60, 60.
  const TBitmap32& frame = Functions::SourceThumbLayer->Bitmap;
  // The frame's left edge at x 60 is drawn opaque, while (100, 70) inside the frame stays
  // transparent so the thumbnail shows through.
  EXPECT_EQ(frame.Pixel(60, 70), 0xFF7F7F7Fu);
  EXPECT_EQ(frame.Pixel(100, 70), clTransparentWhite32);
}

TEST_F(SourceCrop, TheSmallestPictureKeepsAPixel) {
  Prepare(16, 16, 600, 600);
  XCells = 2;
  YCells = 2;
  // 5 preview pixels of a 600-wide preview cover 5 × 16 / 600 ≈ 0.13 source pixels. With 2 cells,
  // 5 is not below 2 / 2 = 1, so the selection is kept and shrinks to a single pixel.
  Form1->PreViewer->SetSelection(TRect{0, 0, 5, 5});
  Functions::ApplySourceCrop();
  EXPECT_EQ(WorkBitmap.Width(), 1);
  EXPECT_EQ(WorkBitmap.Height(), 1);
  EXPECT_EQ(WorkBitmap.Pixel(0, 0), Color32(0, 0, 255));
  // A 1 x 1 crop gives an aspect of exactly 1.
  EXPECT_FLOAT_EQ(SourceAspect, 1.0f);
}

// ---- Shape example ------------------------------------------------------------------------------

struct ShapeCase {
  int32_t shape;
  // Expected ShiftBar maximum after DrawShapePreview.
  int32_t shiftMax;
};

class ShapePreview : public HelpersTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapePreview, ShiftLimitFollowsTheShape) {
  Form1->ShapeBar->SetPosition(GetParam().shape);
  Functions::DrawShapePreview();
  EXPECT_EQ(Form1->ShiftBar->Max(), GetParam().shiftMax);
  // CellShape is the ShapeBar position divided by 100.
  EXPECT_FLOAT_EQ(CellShape, GetParam().shape / 100.0f);
  EXPECT_EQ(Form1->ShapeImg->Picture.Width(), 105);
}

// The cases fit six times the larger of the ratio and its inverse: 1 gives 6, 1.5 gives 9, 0.5 and
// 2 give 12, 0.25 and 4 give 24.
INSTANTIATE_TEST_SUITE_P(Cases, ShapePreview,
                         ::testing::Values(ShapeCase{100, 6}, ShapeCase{150, 9}, ShapeCase{200, 12},
                                           ShapeCase{50, 12}, ShapeCase{25, 24}, ShapeCase{400, 24}),
    [](const auto& info) { return "ShapeBar" + std::to_string(info.param.shape); });

TEST_F(HelpersTest, SquareShapeDrawsACheckerboardOfFourteenPixelCells) {
  Form1->ShapeBar->SetPosition(100);
  Functions::DrawShapePreview();
  EXPECT_EQ(Form1->ShapeLbl->Caption(), "1.00");
  const TBitmap32& bmp = Form1->ShapeImg->Picture;
  // The three window colours in the checks: the light and dark cell fills and the outline pen.
  const TColor32 light = WinColorToColor32(0xDCDCDC), dark = WinColorToColor32(0xC8C8C8);
  const TColor32 pen = WinColorToColor32(0x505050);
  // 7 × 7 cells of 14 pixels cover 98 of the example's 105 pixels.
  for (int32_t i = 1; i <= 7; ++i) {
    for (int32_t j = 1; j <= 7; ++j) {
      // Cell (i, j) spans (i - 1) * 14 .. i * 14 with its outline on both edges.
      const int32_t x = (i - 1) * 14 + 7, y = (j - 1) * 14 + 7;
      // Cells with i + j odd are dark and the others light, as on a checkerboard.
      EXPECT_EQ(bmp.Pixel(x, y), (i + j) % 2 == 1 ? dark : light) << i << "," << j;
      EXPECT_EQ(bmp.Pixel(i * 14, y), pen);
      // The pixel just left of the outline still has the fill colour, so the vertical outline is
      // one pixel wide.
      EXPECT_EQ(bmp.Pixel(i * 14 - 1, y), (i + j) % 2 == 1 ? dark : light);
      EXPECT_EQ(bmp.Pixel(x, j * 14), pen);
    }
  }
}

TEST_F(HelpersTest, WideCellsShiftEveryOtherRow) {
  Form1->ShapeBar->SetPosition(200);
  Functions::DrawShapePreview();  // raises the shift limit to 12
  Form1->ShiftBar->SetPosition(10);
  Functions::DrawShapePreview();
  const TBitmap32& bmp = Form1->ShapeImg->Picture;
  const TColor32 pen = WinColorToColor32(0x505050);
  // Cells are 28 x 14. Row j = 1 (y 0..14) is odd and moves right by 10; row j = 2 stays.
  EXPECT_EQ(bmp.Pixel(38, 7), pen);
  EXPECT_NE(bmp.Pixel(28, 7), pen);
  EXPECT_EQ(bmp.Pixel(28, 21), pen);
  EXPECT_NE(bmp.Pixel(38, 21), pen);
}

// ---- Texture and blend examples -----------------------------------------------------------------

TEST_F(HelpersTest, TextureShrunkBelowAPixelStillCoversTheLayer) {
  Functions::CreateViewLayers();
  Form1->MosaicReady = true;
  // The result picture is 2000 wide against a 20-wide example. The 2 x 2 texture, shrunk by that
  // ratio, ends far below one pixel, yet every layer pixel must still come out red.
  Form1->Viewer32->Picture = TBitmap32(2000, 2000, clWhite32);
  Form1->ViewB32->Picture = TBitmap32(20, 20, clWhite32);
  Functions::TexturePreviewLayer->Bitmap = TBitmap32(20, 20, clTransparent32);
  Form1->TextureImg->Picture = TBitmap32(2, 2, Color32(255, 0, 0));
  Form1->TextZoomBar->SetPosition(20);
  Functions::ShowTexturePreview();
  const TBitmap32& layer = Functions::TexturePreviewLayer->Bitmap;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(layer.Pixel(x, y), Color32(255, 0, 0)) << x << "," << y;
}

TEST_F(HelpersTest, TextureTilesAtTheZoomScaledToTheExample) {
  Functions::CreateViewLayers();
  Form1->MosaicReady = true;
  Form1->Viewer32->Picture = TBitmap32(200, 200, clWhite32);
  Form1->ViewB32->Picture = TBitmap32(100, 100, clWhite32);
  Functions::TexturePreviewLayer->Bitmap = TBitmap32(100, 100, clTransparent32);
  TBitmap32 texture(40, 40, Color32(0, 255, 0));
  texture.FillRect(TRect{0, 0, 20, 40}, Color32(0, 0, 255));
  Form1->TextureImg->Picture = texture;
  Form1->TextZoomBar->SetPosition(100);  // z 1, c 2: tiles of 20 x 20
  Functions::ShowTexturePreview();
  const TBitmap32& layer = Functions::TexturePreviewLayer->Bitmap;
  // The blue left half of the texture is 10 pixels of each 20-pixel tile: x 2 is blue, 17 green,
  // 22 blue again (2 in the next tile) and 97 green (17 in the fifth tile).
  EXPECT_EQ(layer.Pixel(2, 5), Color32(0, 0, 255));
  EXPECT_EQ(layer.Pixel(17, 5), Color32(0, 255, 0));
  EXPECT_EQ(layer.Pixel(22, 45), Color32(0, 0, 255));
  EXPECT_EQ(layer.Pixel(97, 97), Color32(0, 255, 0));
}

TEST_F(HelpersTest, BlendExampleMixesTileAndSourceAndSetsTheTextureTransparency) {
  Functions::CreateViewLayers();
  Form1->MosaicReady = true;
  Form1->Viewer32->Picture = TBitmap32(40, 40, clWhite32);
  Form1->ViewL32->Picture = TBitmap32(20, 20, clBlack32);
  Form1->ViewR32->Picture = TBitmap32(20, 20, clWhite32);
  Form1->CBColorize->SetChecked(false);
  Form1->CBBlend->SetChecked(true);
  Form1->BlendBar->SetPosition(50);
  Form1->BlurBar->SetPosition(0);
  // TransBar3 at 80 gives MasterAlpha 51, that is 255 × (100 − 80) / 100.
  Form1->TransBar3->SetPosition(80);
  Form1->PreBlurBar->SetPosition(6);
  Functions::UpdateBlendPreviews();
  // Half black and half white gives the middle gray 128 in each channel.
  EXPECT_EQ(Form1->ViewB32->Picture.Pixel(10, 10), Color32(128, 128, 128));
  // The texture layer is resized to the 20-pixel example.
  EXPECT_EQ(Functions::TexturePreviewLayer->Bitmap.Width(), 20);
  EXPECT_EQ(Functions::TexturePreviewLayer->MasterAlpha, 51);
  // The globals copy PreBlurBar and BlendBar, so the engines read what the examples showed.
  EXPECT_EQ(ColBlurRadius, 6);
  EXPECT_EQ(BlendPct, 50);

  Form1->CBBlend->SetChecked(false);
  Functions::UpdateBlendPreviews();
  EXPECT_EQ(Form1->ViewB32->Picture.Pixel(10, 10), clWhite32);  // neither on: the plain tile part

  // While Busy is set nothing is redrawn, so the emptied picture stays empty.
  Form1->Busy = true;
  Form1->ViewB32->Picture = TBitmap32();
  Functions::UpdateBlendPreviews();
  EXPECT_TRUE(Form1->ViewB32->Picture.Empty());
}

TEST_F(HelpersTest, BlendBlurScaledBeyondAByteIsBounded) {
  Functions::CreateViewLayers();
  Form1->MosaicReady = true;
  Form1->Viewer32->Picture = TBitmap32(2000, 10, clWhite32);  // example 100 / result 2000: q = 0.05
  TBitmap32 source(100, 10, clBlack32);
  source.FillRect(TRect{50, 0, 100, 10}, clWhite32);
  Form1->ViewL32->Picture = source;
  Form1->ViewR32->Picture = TBitmap32(100, 10, Color32(0, 0, 255));
  Form1->CBBlend->SetChecked(true);
  Form1->BlendBar->SetPosition(60);
  Form1->BlurBar->SetPosition(20);  // 20 / 0.05 = 400
  Functions::UpdateBlendPreviews();

  // Rebuilds the preview's own pipeline for a given radius: blur the source part, then blend it
  // with the tile through BlendTile.
  auto expected = [&](uint8_t radius) {
    TBitmap32 s = source, t = Form1->ViewR32->Picture;
    Support::GaussianBlur32(s, radius);
    Functions::BlendTile(s, t);
    return s;
  };
  const TBitmap32 bounded = expected(255), wrapped = expected(uint8_t(400 & 0xFF));  // what a byte held
  const TBitmap32& shown = Form1->ViewB32->Picture;
  ASSERT_EQ(shown.Width(), 100);
  bool differs = false;
  // The shown row must match the radius 255 result pixel by pixel. differs confirms that radius
  // 144 would have given another picture, so the check really tells the two apart.
  for (int32_t x = 0; x < 100; ++x) {
    EXPECT_EQ(shown.Pixel(x, 5), bounded.Pixel(x, 5)) << x;
    differs = differs || bounded.Pixel(x, 5) != wrapped.Pixel(x, 5);
  }
  EXPECT_TRUE(differs);
}

// ---- Zoom frame ---------------------------------------------------------------------------------

class ZoomFrame : public HelpersTest {
 protected:
  // Thumbnail 200 x 100 against a 1000 x 500 mosaic, so frame coordinates are the mosaic's divided
  // by 5. The view shows 500 x 250 of it.
  void SetUp() override {
    HelpersTest::SetUp();
    Functions::CreateViewLayers();
    Form1->ImgSource32->Picture = TBitmap32(200, 100, clWhite32);
    Form1->PreViewer->Picture = TBitmap32(400, 200, clWhite32);
    Form1->Viewer32->Picture = TBitmap32(1000, 500, clWhite32);
    Form1->Viewer32->SetViewSize(500, 250);
    ViewerZoom = 0.5f;
  }
  // The frame is drawn as white pixels on an otherwise cleared layer.
  static bool IsFrame(int32_t x, int32_t y) { return Functions::ZoomFrameLayer->Bitmap.Pixel(x, y) == clWhite32; }
};

TEST_F(ZoomFrame, WholeMosaicInViewFramesTheWholeThumbnail) {
  // The frame layer stays hidden until the first SyncViewerZoom.
  EXPECT_FALSE(Functions::ZoomFrameLayer->Visible);
  // Zoom 50 fits the whole 1000 x 500 mosaic into the view, so the frame runs along the
  // thumbnail's edges (0 and 199) and leaves (100, 50) empty.
  Form1->Viewer32->SetZoom(50);
  Functions::SyncViewerZoom();
  EXPECT_TRUE(Functions::ZoomFrameLayer->Visible);
  EXPECT_TRUE(IsFrame(0, 50));
  EXPECT_TRUE(IsFrame(199, 50));
  EXPECT_FALSE(IsFrame(100, 50));
}

TEST_F(ZoomFrame, ZoomedInFramesThePartShownAndFollowsTheScroll) {
  // At zoom 100 the view shows mosaic (0, 0)–(500, 250), which on the thumbnail is (0, 0)–(100,
  // 50).
  Form1->Viewer32->SetZoom(100);
  Functions::SyncViewerZoom();
  EXPECT_TRUE(IsFrame(99, 10));   // right edge of (0, 0, 100, 50)
  EXPECT_TRUE(IsFrame(10, 49));
  EXPECT_FALSE(IsFrame(150, 10));

  // Scrolling by 500, 250 in mosaic pixels moves the frame by 100, 50 on the thumbnail.
  Form1->Viewer32->SetScroll(500, 250);
  Functions::SyncViewerZoom();
  EXPECT_TRUE(IsFrame(100, 60));  // left edge of (100, 50, 200, 100)
  EXPECT_FALSE(IsFrame(99, 10));
}

// ---- Panels, layers and layout ------------------------------------------------------------------

TEST_F(HelpersTest, ViewLayersAreMadeOnceWithTheirRoles) {
  Functions::CreateViewLayers();
  Functions::CreateViewLayers();
  // The second call adds no layers: the source view keeps exactly two.
  EXPECT_EQ(Form1->ImgSource32->Layers.size(), 2u);
  EXPECT_TRUE(Functions::SourceThumbLayer.Valid());
  EXPECT_TRUE(Functions::ZoomFrameLayer.Valid());
  EXPECT_FALSE(Functions::ZoomFrameLayer->Visible);
  EXPECT_TRUE(Functions::LibPicLayer.Valid());
  EXPECT_GT(Functions::LibPicLayer->Bitmap.Width(), 0);
  EXPECT_TRUE(Functions::TexturePreviewLayer.Valid());
  // The preview's first layer multiplies over the picture at alpha 60. The density mask's first
  // layer has alpha 120 and drawing goes to layer 1.
  EXPECT_EQ(Form1->PreViewer->Layers[0].Op, TImageView::TLayerOp::Multiply);
  EXPECT_EQ(Form1->PreViewer->Layers[0].MasterAlpha, 60);
  EXPECT_EQ(Form1->DensMask->Layers[0].MasterAlpha, 120);
  EXPECT_EQ(Form1->DensMask->CurrentLayer, 1);
}

TEST_F(HelpersTest, ALoadedLibraryRedrawsItsColourView) {
  // Cleared first, so the check below proves that CreateViewLayers installs the hook.
  LibraryIO::RedrawLibraryViews = nullptr;
  Functions::CreateViewLayers();
  ASSERT_TRUE(LibraryIO::RedrawLibraryViews);
  // Even with no tiles loaded, both library views get a picture.
  LibraryIO::TileCount = 0;
  LibraryIO::RedrawLibraryViews();
  EXPECT_FALSE(Form1->ImgLib32->Picture.Empty());
  EXPECT_FALSE(Form1->LibPrev32->Picture.Empty());
  // Cleared again so the hook does not reach into a form that later tests destroy.
  LibraryIO::RedrawLibraryViews = nullptr;
}

TEST_F(HelpersTest, LayersNameTheCurrentWindowsViews) {
  Functions::CreateViewLayers();
  auto other = std::make_unique<TMainFormBase>();
  // The layer handles resolve through whatever Form1 points to, so they are invalid against
  // another window and valid again once form_ is restored.
  Form1 = other.get();
  EXPECT_FALSE(Functions::SourceThumbLayer.Valid());
  Form1 = form_.get();
  EXPECT_TRUE(Functions::SourceThumbLayer.Valid());
}

TEST_F(HelpersTest, PatternPanelFollowsThePattern) {
  InterfaceTexts[125] = "Rectangular";
  InterfaceTexts[126] = "Circle";
  InterfaceTexts[124] = "Hexagons";
  // The counters record how often each hook fires while the pattern changes.
  int32_t inits = 0, params = 0, circs = 0;
  Functions::InitCircularBarsHook = [&] { ++inits; };
  Functions::ParamChangeEvent = [&](TObject*) { ++params; };
  Functions::CircParamChangeEvent = [&](TObject*) { ++circs; };
  // FlipBar at 4 and smart on give the circle pattern something to reset.
  Form1->FlipBar->SetPosition(4);
  Form1->SWSmart->SetOn(true);

  Form1->RBCircle->SetChecked(true);
  Functions::UpdatePatternPanel();
  EXPECT_EQ(Form1->CircularsGroup->Caption(), "Circle");
  EXPECT_TRUE(Form1->CircularsGroup->Visible());
  EXPECT_FALSE(Form1->RandomGroup->Visible());
  EXPECT_FALSE(Form1->SmartGroup->Enabled());
  EXPECT_FALSE(Form1->SWSmart->IsOn());
  EXPECT_FALSE(Form1->ShapeBar->Enabled());
  EXPECT_EQ(Form1->FlipBar->Position(), 0);
  EXPECT_FALSE(Form1->FlipBar->Enabled());
  // Nudging the cell size fires the circular change handler once, showing which handler the bar is
  // wired to.
  Form1->CellsizeBar->SetPosition(Form1->CellsizeBar->Position() + 1);
  EXPECT_EQ(circs, 1);

  // Density starts at its maximum so the reset to the minimum by the hexagon pattern shows.
  Form1->CircDensityBar->SetPosition(Form1->CircDensityBar->Max());
  Form1->RBHexagons->SetChecked(true);
  Functions::UpdatePatternPanel();
  EXPECT_FALSE(Form1->Label46->Visible());
  EXPECT_FALSE(Form1->CircBalanceBar->Visible());
  EXPECT_EQ(Form1->CircDensityBar->Position(), Form1->CircDensityBar->Min());

  Form1->RBRectangular->SetChecked(true);
  Functions::UpdatePatternPanel();
  // The caption follows the pattern even though the group is hidden.
  EXPECT_EQ(Form1->CircularsGroup->Caption(), "Rectangular");
  EXPECT_FALSE(Form1->CircularsGroup->Visible());
  EXPECT_TRUE(Form1->FlipBar->Enabled());
  EXPECT_TRUE(Form1->Label46->Visible());
  Form1->CellsizeBar->SetPosition(Form1->CellsizeBar->Position() + 1);
  EXPECT_EQ(params, 1);
  // One InitCircularBarsHook call for each of the three UpdatePatternPanel calls.
  EXPECT_EQ(inits, 3);

  // The hooks capture local counters, so they are cleared before those counters go out of scope.
  Functions::InitCircularBarsHook = nullptr;
  Functions::ParamChangeEvent = nullptr;
  Functions::CircParamChangeEvent = nullptr;
}

TEST_F(HelpersTest, NonSquareMaskAsksAndNoUnchecksTheMask) {
  InteractiveTexts[99] = "You cannot apply a mask with a non-square shape.";
  InteractiveTexts[100] = "We will now reset the shape. Do you wish to do continue?";
  Form1->ShapeBar->SetPosition(150);
  // Set directly to 1.5, matching ShapeBar 150.
  CellShape = 1.5f;
  Form1->CBMask->SetChecked(true);
  recorder_->Answers.push_back(mrNo);
  Functions::CheckMaskOptions();
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  // Texts 99 and 100, each with three trailing spaces, joined by \r.
  EXPECT_EQ(recorder_->Messages[0].text,
            "You cannot apply a mask with a non-square shape.   \rWe will now reset the shape. Do you wish to do "
            "continue?   ");
  // Answering No unchecks the mask and leaves the shape as it was.
  EXPECT_FALSE(Form1->CBMask->Checked());
  EXPECT_EQ(Form1->ShapeBar->Position(), 150);

  Form1->CBMask->SetChecked(true);
  // A nonzero shift shows that answering Yes also zeroes the shift.
  Form1->ShiftBar->SetPosition(3);
  recorder_->Answers.push_back(mrYes);
  Functions::CheckMaskOptions();
  EXPECT_TRUE(Form1->CBMask->Checked());
  // Yes resets the shape to square (100), enables the overlay option and locks the shape bar while
  // the mask is on.
  EXPECT_EQ(Form1->ShapeBar->Position(), 100);
  EXPECT_EQ(Form1->ShiftBar->Position(), 0);
  EXPECT_TRUE(Form1->CBOverlay->Enabled());
  EXPECT_FALSE(Form1->ShapeBar->Enabled());
}

TEST_F(HelpersTest, WithoutMaskOrOverlayTheMaskTransformsAreCleared) {
  // With the mask and the overlay both unchecked, these three options are cleared without any
  // message.
  Form1->CBRotMask->SetChecked(true);
  Form1->CBResizeMask->SetChecked(true);
  Form1->CBAltMaskRot->SetChecked(true);
  Functions::CheckMaskOptions();
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_FALSE(Form1->CBRotMask->Checked());
  EXPECT_FALSE(Form1->CBResizeMask->Checked());
  EXPECT_FALSE(Form1->CBAltMaskRot->Checked());
  EXPECT_FALSE(Form1->CBOverlay->Enabled());
  EXPECT_TRUE(Form1->ShapeBar->Enabled());
}

TEST_F(HelpersTest, LayoutSizesTheWindowAndColoursTheViews) {
  // The start client size becomes the window's Width and Height.
  Form1->StartClientWidth = 1300;
  Form1->StartClientHeight = 800;
  Form1->StyleFaceColour = 0x202020;
  Functions::ApplyFormLayout();
  EXPECT_EQ(Form1->Width, 1300);
  EXPECT_EQ(Form1->Height, 800);
  for (const TImageView* v : {Form1->PreViewer, Form1->Viewer32, Form1->ImgSource32, Form1->EditImage})
    EXPECT_EQ(v->BackgroundColor, 0x202020u) << v->Name;
  EXPECT_EQ(Form1->LibImgFiles->BackgroundColor, 0x202020u);
}

TEST_F(HelpersTest, ButtonsOfTheWindowsGetTheHandCursor) {
  TForm6 progress;
  // Registered as tool window 6 so SetButtonCursors reaches its buttons. It is unregistered with
  // nullptr before the local window is destroyed.
  Functions::RegisterToolWindow(6, &progress);
  Functions::SetButtonCursors();
  EXPECT_EQ(Form1->StartBtn->Cursor, crHandPoint);
  EXPECT_EQ(progress.CancelBtn->Cursor, crHandPoint);
  // Bars keep the default cursor; only buttons get the hand.
  EXPECT_EQ(Form1->ZoomBar->Cursor, crDefault);
  Functions::RegisterToolWindow(6, nullptr);
}

TEST_F(HelpersTest, ImageListsScaleWithTheWindow) {
  Functions::ScaleImageLists();
  EXPECT_EQ(Functions::VirtualImageList40.Width, Support::ScaleForDPI(40));
  EXPECT_EQ(Functions::VirtualImageList24.Height, Support::ScaleForDPI(24));
  EXPECT_EQ(Functions::VirtualImageList30.Width, Support::ScaleForDPI(30));
}

// ---- Labels -------------------------------------------------------------------------------------

TEST_F(HelpersTest, ParamLabelsCarryTheSmartRangeAndTheStoneUnit) {
  InterfaceTexts[67] = "Amount";
  InterfaceTexts[100] = "Cell size";
  InterfaceTexts[15] = "Colorize";
  InterfaceTexts[173] = "Texture size";
  InteractiveTexts[51] = "Multiplier";
  InterfaceTexts[71] = "Super size";
  Form1->SWSmart->SetOn(true);
  // Eight levels turn the amount of 24 into the range 24 / 8 = 3 to 24, and the cell size of 36
  // into 36 to 36 × 8 = 288.
  Form1->NestBar->SetPosition(3);  // 8 levels
  Form1->AmountBar->SetPosition(24);
  Form1->CellsizeBar->SetPosition(36);
  Form1->SWSaveStone->SetOn(true);
  Form1->ColBar->SetPosition(30);
  Form1->MultBar->SetPosition(75);
  Form1->TextZoomBar->SetPosition(100);
  Form1->SuperSizeBar->SetPosition(Form1->SuperSizeBar->Min());
  Functions::UpdateParamLabels();
  EXPECT_EQ(Form1->AmountLbl->Caption(), "Amount: 3 - 24");
  // In stone mode the cell-size label carries the unit mm.
  EXPECT_EQ(Form1->CellsizeLbl->Caption(), "Cell size: 36 - 288 mm");
  EXPECT_EQ(Form1->CBColorize->Caption(), "Colorize: 30%");
  // MultBar 75 reads as 1.50.
  EXPECT_EQ(Form1->Label51->Caption(), "Multiplier: 1.50");
  // TextZoomBar 100 reads as 0.5 x.
  EXPECT_EQ(Form1->TxtSizeLbl->Caption(), "Texture size: 0.5 x");
  EXPECT_EQ(Form1->Label5->Caption(), Format("Super size: %d MB", Form1->SuperSizeBar->Min()));

  Form1->SWSmart->SetOn(false);
  Form1->SWSaveStone->SetOn(false);
  Functions::UpdateParamLabels();
  // Without smart mode or stone mode, each label shows a single value and no unit.
  EXPECT_EQ(Form1->AmountLbl->Caption(), "Amount: 24");
  EXPECT_EQ(Form1->CellsizeLbl->Caption(), "Cell size: 36");
}

TEST_F(HelpersTest, CircularLabelsNameTheBarsOfEachPattern) {
  InterfaceTexts[69] = "Balance";
  InterfaceTexts[100] = "Cell size";
  InterfaceTexts[68] = "Density";
  InteractiveTexts[44] = "Variety";
  InteractiveTexts[49] = "Shift";
  InteractiveTexts[48] = "Orientation";
  // A marker caption shows that the rectangular pattern writes no circular label.
  Form1->Label48->SetCaption("unchanged");
  Functions::UpdateCircularLabels();  // rectangular: nothing
  EXPECT_EQ(Form1->Label48->Caption(), "unchanged");

  Form1->CircBalanceBar->SetPosition(10);
  Form1->RBSpiral->SetChecked(true);
  Functions::UpdateCircularLabels();
  EXPECT_EQ(Form1->Label48->Caption(), Format("Shift: %d", Form1->CircAngleBar->Position()));
  EXPECT_EQ(Form1->Label44->Caption(), Format("Density: %d", Form1->CircDensityBar->Position()));
  // The balance position 10 is shown as 9.
  EXPECT_EQ(Form1->Label46->Caption(), "Balance: 9");

  Form1->RBHexagons->SetChecked(true);
  Functions::UpdateCircularLabels();
  EXPECT_EQ(Form1->Label48->Caption(), Format("Orientation: %d", Form1->CircAngleBar->Position()));
  EXPECT_EQ(Form1->Label44->Caption(), Format("Variety: %d", Form1->CircDensityBar->Position()));
  // In the hexagon pattern Label46 shows the cell size with the raw position 10.
  EXPECT_EQ(Form1->Label46->Caption(), "Cell size: 10");
}

// ---- Chroma key ---------------------------------------------------------------------------------

struct KeyCase {
  uint32_t colour;  // window colour
  // Expected HueBar, SatBar and LumBar positions for the key colour.
  int32_t hue, sat, lum;
  bool gray, swap;
};

class ChromaKeyPatch : public HelpersTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ChromaKeyPatch, KeyColourSetsTheBarsAndTheGrayAndSwapBoxes) {
  // The gray box starts opposite to the expected state, so the test sees ShowChromaKeyPatch set
  // it.
  Form1->CBGray->SetChecked(!GetParam().gray);
  Form1->ChromaKey->SetBrushColor(GetParam().colour);
  Functions::ShowChromaKeyPatch();
  EXPECT_EQ(Form1->HueBar->Position(), GetParam().hue);
  EXPECT_EQ(Form1->SatBar->Position(), GetParam().sat);
  EXPECT_EQ(Form1->LumBar->Position(), GetParam().lum);
  EXPECT_EQ(Form1->CBGray->Checked(), GetParam().gray);
  EXPECT_EQ(Form1->CBSwap->Checked(), GetParam().swap);
}

// Gray, black and white all set the gray box. Only black also sets swap, and its luminance reads
// 98 instead of 0.
INSTANTIATE_TEST_SUITE_P(Cases, ChromaKeyPatch,
                         ::testing::Values(KeyCase{0x0000FF, 0, 98, 51, false, false},    // red: hue 0, a colour
                                           KeyCase{0xFF0000, 240, 98, 51, false, false},  // blue
                                           KeyCase{0x808080, 0, 0, 51, true, false},      // gray
                                           KeyCase{0x000000, 0, 0, 98, true, true},       // black
                                           KeyCase{0xFFFFFF, 0, 0, 100, true, false}),  // white (102 clamped)
    [](const auto& info) { return "Colour" + Format("%06X", unsigned(info.param.colour)); });

TEST_F(HelpersTest, GrayRampRunsFromWhiteOrFromBlack) {
  // The view is 100 wide, so the ramp is 100 pixels across.
  Form1->HueSat32->SetViewSize(100, 10);
  Form1->CBGray->SetChecked(true);
  Form1->LumBar->SetPosition(0);
  Functions::UpdateChromaKeyViews();
  const TBitmap32& ramp = Form1->HueSat32->Picture;
  ASSERT_EQ(ramp.Width(), 100);
  EXPECT_EQ(ramp.Pixel(0, 5), Color32(255, 255, 255));
  EXPECT_EQ(ramp.Pixel(50, 5), Color32(128, 128, 128));  // 127.5 rounds to even
  // The lightness view is hidden in gray mode.
  EXPECT_FALSE(Form1->SatLum32->Visible());
  Form1->CBSwap->SetChecked(true);
  Functions::UpdateChromaKeyViews();
  // With swap checked the ramp starts from black instead of white.
  EXPECT_EQ(Form1->HueSat32->Picture.Pixel(0, 5), Color32(0, 0, 0));
}

TEST_F(HelpersTest, ColourRangesCentreOnTheKeyHue) {
  Form1->HueSat32->SetViewSize(100, 50);
  Form1->HueBar->SetPosition(0);
  Form1->SatBar->SetPosition(50);
  Form1->LumBar->SetPosition(100);
  Form1->CBGray->SetChecked(false);
  Functions::UpdateChromaKeyViews();
  EXPECT_TRUE(Form1->SatLum32->Visible());
  // Full red in column 50 shows the key hue 0 placed in the middle of the range, with full
  // saturation in the top row.
  EXPECT_EQ(Form1->HueSat32->Picture.Pixel(50, 0), Color32(255, 0, 0));  // full saturation at the top
  const TColor32 bottom = Form1->HueSat32->Picture.Pixel(50, 49);
  EXPECT_GT(GreenComponent(bottom), 50);  // toward the chosen saturation
  // The lightness view starts from black in its top row.
  EXPECT_EQ(Form1->SatLum32->Picture.Pixel(50, 0), Color32(0, 0, 0));  // lightness from 0 downward
}

TEST_F(HelpersTest, ChromaMaskMakesTheKeyColourTransparentInTheExample) {
  ChromaBitmap = TBitmap32(10, 10, Color32(0, 255, 0));
  // The left half is a reddish colour far from the key; the right half is the key green itself.
  ChromaBitmap.FillRect(TRect{0, 0, 5, 10}, Color32(200, 40, 40));
  Form1->ChromaImg->Picture = ChromaBitmap;
  Form1->ChromaKey->SetBrushColor(0x00FF00);
  Form1->CBSelected->SetChecked(true);
  // Tolerance 10 with no feathering, so each pixel is either keyed out or kept whole.
  Form1->TolBar->SetPosition(10);
  Form1->FthrBar->SetPosition(0);
  Form1->CBChroma->SetChecked(true);
  Functions::UpdateChromaKeyViews();
  const TBitmap32& shown = Form1->ChromaImg->Picture;
  // The key green becomes fully transparent, while the reddish half stays fully opaque.
  EXPECT_EQ(AlphaComponent(shown.Pixel(8, 5)), 0);
  EXPECT_EQ(AlphaComponent(shown.Pixel(2, 5)), 255);
  // The example view switches to drawing with alpha so that the keyed pixels show as transparent.
  EXPECT_TRUE(Form1->ChromaImg->UseAlpha);
}

}  // namespace

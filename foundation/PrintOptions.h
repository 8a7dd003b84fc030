// The print window Form2: prints the finished mosaic spread over a grid of pages, after a preview of
// the page outline with the page joins marked and the mosaic at the chosen scale and place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Vcl.h"

namespace Printing {
enum class TPrinterOrientation;
}

// A picture box of the print window: a picture drawn at Scale, top-left or centred, shrunk to fit
// when at that scale it would not fit; painted over Color.
class TPreviewImage : public TControl {
 public:
  using TControl::TControl;
  TBitmap32 Bitmap;  // what is shown; may be a reduced copy of the picture that Scale refers to
  int32_t PictureWidth = 0, PictureHeight = 0;  // the size of the picture Scale refers to
  double Scale = 1;
  bool Centered = false;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Color = 0xF0F0F0;  // window colour
  // The rectangle the picture takes inside the box (box pixels).
  TRect PictureRect() const;
  void Repaint() { Changed(); }
};

// An outline layer on PageOutline: a bitmap of the outline's size, centred on it.
struct TRotLayer {
  TBitmap32 Bitmap;
  bool Visible = true;
};

namespace PrintOptions {

// Set by FormInitiate.
extern int32_t PrintMargin;             // gap between the outline bitmap's edge and the page frame; tick length
extern int32_t PortraitPreviewHeight;
extern int32_t LandscapePreviewWidth;
extern int32_t PortraitInset;           // side gap of the portrait frame
extern int32_t LandscapeInset;          // top and bottom gap of the landscape frame
extern TColor32 OutlineBackColour, OutlineLineColour;
extern uint8_t PagesAcross, PagesDown;
extern float PreviewFitScale;           // the preview scale at which the mosaic fills the landscape width: 100 %
void ResetState();

// Where the mosaic lands on the pages, in mosaic pixels: the page image is the whole printable area
// of all pages at Scale device pixels per mosaic pixel; the picture (the mosaic at zoom) sits in it
// at (OffsetX, OffsetY); each of the pages across x down shows a PieceWidth x PieceHeight part.
struct TPrintPlan {
  float Scale = 0;
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t PictureWidth = 0, PictureHeight = 0;
  int32_t PageImageWidth = 0, PageImageHeight = 0;
  int32_t PieceWidth = 0, PieceHeight = 0;
  int32_t Across = 1, Down = 1;
};
TPrintPlan PlanPrint(int32_t pageWidth, int32_t pageHeight, int32_t mosaicWidth, int32_t mosaicHeight, double zoom,
                     bool centred, int32_t across, int32_t down);
// The part of the page image that page (column i, row j), 1-based, shows.
TRect PieceSourceRect(const TPrintPlan& plan, int32_t i, int32_t j);

// One page's content: a PieceWidth x PieceHeight page part, white but for Picture at Where.
struct TPiece {
  int32_t Width = 0, Height = 0;
  TRect Where;       // inside the piece; empty when the mosaic does not reach this page
  TBitmap32 Picture;  // Where's size
};
TPiece RenderPiece(const TBitmap32& mosaic, const TPrintPlan& plan, int32_t i, int32_t j);

// The orientation the pages are printed in: the chosen one for as many pages across as down,
// otherwise the one whose preview share per page is wider.
Printing::TPrinterOrientation PagesOrientation(int32_t across, int32_t down, Printing::TPrinterOrientation chosen);

// The page outline of one orientation with the tick marks where the pages meet.
void DrawPageOutline(TBitmap32& outline, bool portrait, int32_t width, int32_t height);

}  // namespace PrintOptions

class TForm2 : public TForm {
 public:
  // programTitle: "Vantrell Zel" or "Vantrell Video"; the print job is titled after it.
  explicit TForm2(std::string programTitle = "Vantrell Zel");

  static constexpr int32_t DesignClientWidth = 757, DesignClientHeight = 495;
  static constexpr int32_t Panel1Width = 494, Panel1Height = 495;

  TPanel* Panel1;
  TPreviewImage* PageOutline;  // 15-pixel margins inside Panel1
  TPreviewImage* Preview;
  TGroupBox* OrientationGroup;
  TRadioButton *Orient1, *Orient2;
  TGroupBox* PositionGroup;
  TRadioButton *CenterBox, *FillBox;
  TLabel* Label2;
  TScrollBar* ScaleBar;
  TLabel *Label3, *Label4, *Label5;
  TSpinEdit *HorSpin, *VerSpin;
  TButton *OKBtn, *CancelBtn;
  std::unique_ptr<TRotLayer> Lport, Lland;
  const std::string PrintTitle;

  void FormInitiate(const TBitmap32& bmp32);
  void ChangeOrientation(TObject* Sender);
  void CenterImage(TObject* Sender);
  void SetPageFill(TObject* Sender);
  void ScaleChange(TObject* Sender);
  void SetNrOfPages(TObject* Sender);
  void GroupBoxMouseMove(TObject* Sender, int32_t X, int32_t Y);
  void GroupBoxMouseDown(TObject* Sender, int32_t X, int32_t Y);
  void PrintTheMosaic(TObject* Sender);
  void CancelPrinting(TObject* Sender);
  // False when the user cancelled the print dialog (the window is shown again); throws when printing fails.
  bool PrintBrickBitmap(const TBitmap32& bmp32);

  // Set by the window: the screen origin of a control's client area and the main window's right edge.
  std::function<void(const TControl* control, int32_t& x, int32_t& y)> ScreenOrigin;
  std::function<int32_t()> MainWindowRight;
  // Set by the window: its button-face and button-text colours (window colours).
  uint32_t ButtonFaceColour = 0xF0F0F0, ButtonTextColour = 0x000000;

 private:
  void FreeLayers();
};

extern TForm2* Form2;

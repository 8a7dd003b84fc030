// Tile effects and run preparations of the main window's helper module: source correction, crop to
// the cell shape, blend and colorize toward the source, chroma-key masks and shades, mask variants,
// the cell positions of the rectangular grid, the single-cell tile and the self-tile library.
// The routines read their settings from the main window's controls (Form1) and the shared geometry
// (foundation/Geometry.h); they keep no state of their own except the single-cell picture below.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Support.h"
#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/Vcl.h"

class TMainFormBase;

namespace Functions {

// The picture chosen for the single-cell mode.
extern std::string SinglePictureFile;
// The single-cell picture as loaded: every run derives SingleCellBitmap from it afresh, so a kept
// picture is never cropped, stretched or corrected twice.
extern TBitmap32 SingleCellOriginal;

// Brightness, contrast and saturation from BrgtBar, CntrBar and SatnBar; untouched when all are 0.
void AdjustBrightnessContrastSaturation(TBitmap32& bitmap);
// Whether the brightness, contrast or saturation bar asks for a change at all.
bool SourceCorrectionSet();
// Centre crop to CellShape (width / height).
void CropToCellShape(TBitmap32& bitmap);
// The same for the shape given (worker threads cannot share CellShape).
void CropToCellShape(TBitmap32& bitmap, float shape);
// Blends the tile toward the source part by BlendPct; both end with the blended tile. betweenRows
// follows every row (a whole mosaic passes ProcessMessages).
void BlendTile(TBitmap32& sourcePart, TBitmap32& tile, const Support::TBetweenRows& betweenRows = {});
// Mixes the softened source part into the tile by ColorizePct; the result goes to the tile when
// resultToTile is true, otherwise to the source part. With CBUseLum the tile keeps its lightness,
// and with keepSaturation (the circular mosaics, the video program) its saturation as well; with
// opaque (the video program) such a result is also made opaque. betweenRows follows every row.
void ColorizeTile(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile, bool keepSaturation = false,
                  bool opaque = false, const Support::TBetweenRows& betweenRows = {});
// The grayscale engine's colorizing by ColBar. Unless keepSource is true, the source ends as a copy
// of the tile; with keepSource it is given back unsoftened.
void ColorizeTileGray(TBitmap32& source, TBitmap32& tile, bool keepSource);

// Chroma-key transparency (only while CBChroma is checked); ApplyTileMask also builds the shade.
void ApplyTileMask(TBitmap32& tile, TBitmap32& shade);
void ApplyTileMaskInPlace(TBitmap32& tile);
// Marks the key-coloured pixels of the tile opaque white in the mask (which starts transparent
// black and may be larger than the tile, the tile then being centred in it).
void BuildChromaKeyMask(const TBitmap32& tile, TBitmap32& mask);
void BuildInvertedChromaKeyMask(const TBitmap32& tile, TBitmap32& mask);
// Each of R, G and B of colour within TolBar of the key's channel (both ends included).
bool ColorsMatch(TColor32 colour, TColor32 key);
// The drop shade of a tile, (tile + 8 ShadeSize) on each side, alpha = shade strength.
void MakeShadeBitmap(TBitmap32& shade, const TBitmap32& tile);

// Mask variants: entry 0 a plain copy of the mask, entries 1..n rotated and resized copies
// (25 sizes as rows, 25 angles as columns, as CBResizeMask and CBRotMask say). create makes the
// list anew; build clear frees its bitmaps instead of building them.
void TransformMask(std::vector<TBitmap32>& variants, const TBitmap32& mask, bool whiteFill, bool build, bool create);
// Number of mask variants for the current check boxes (1, 25 or 625).
int32_t MaskVariantCount();
// Angle (degrees) and scale of mask variant n (1-based) for the current controls.
void MaskVariantTransform(int32_t variant, float& angle, float& scale);
// Rotates by angle degrees about the centre and scales by scale about the centre; uncovered pixels
// get fill's colour with alpha 0; with a white fill the transparent parts turn white, edges gray.
void TransformBitmap32(TBitmap32& bitmap, float angle, float scale, TColor32 fill);

// Fills CellPositions for cells 1..XCells * YCells (grid, row or column shift, random displacement).
void BuildCellPositions();
// Prepares SingleCellBitmap for the single-cell mode.
void LoadSingleCellTile();
// Replaces the library in memory by tiles cut from WorkBitmap and sets SelfTilesActive. There is no
// picture file behind a self-tile: TileFiles holds only empty names, and a self-tile's picture must
// be cut from the source again.
void CreateSelfTileLibrary();

}  // namespace Functions

// ---- Views, size read-outs and main-window helpers ----------------------------------------------
// The small views beside the controls (source and library colours, sizes, thumbnail, preview with
// its cell pattern, result and example views, shape and chroma-key examples, mask lists) and the
// helpers that keep the main window consistent with its parameters (layers, crop, saving, the
// density-mask brush, bar limits, labels). All of it works on the control models of Form1.

// State shared by the views, the window's handlers and the engines.
extern float MosaicSizeMB;                      // xpix / 1000 * ypix / 1024 * 4
extern float SourceAspect;                      // height / width of the working source (or crop)
extern int32_t PreviewWidth, PreviewHeight;     // the source fitted into PreViewer
extern TRect CropRect;                          // the crop in preview pixels
extern float ViewerZoom;                        // result-view scale that shows the whole mosaic
extern std::string MaskFileName;                // the mask picture of the mask mode
extern std::vector<std::string> MaskViewFiles;  // the masks chosen in RightView (full paths)
extern int32_t MaskDragState;                   // 0: a mask drag began in LeftView, 1: in RightView
extern int32_t LeftViewIndex, RightViewIndex;   // the mask last selected in each view
extern uint8_t MaskBrushMode;                   // density-mask brush: 0 pen, 1 eraser, 2 fill

namespace Functions {

// The helpers' state at program start: no crop, no masks chosen, no single-cell picture, no hooks,
// no tool windows registered.
void ResetState();

// Hue, saturation and lightness (0..1) of each cell of CellColourBitmap in entries 1..3; cells are
// 1-based, column by column (index 0 unused).
extern std::vector<std::array<float, 4>> CellHSL;

// A layer that CreateViewLayers puts on a view of Form1: the view (as a member of the main window,
// so it always names the current window's view) and the layer's index in its Layers.
struct TViewLayer {
  TImageView* TMainFormBase::*View;
  int32_t Index;
  TImageView* Owner() const;  // Form1's view, nullptr without a window
  bool Valid() const;         // the view carries the layer
  TImageView::TLayer* operator->() const { return &Layer(); }
  TImageView::TLayer& Layer() const;  // only when Valid()
  TBitmap32& Bitmap() const { return Layer().Bitmap; }
};
extern const TViewLayer SourceThumbLayer;     // crop frame over the source thumbnail ImgSource32
extern const TViewLayer ZoomFrameLayer;       // frame of the part the result view shows, on ImgSource32
extern const TViewLayer LibPicLayer;          // drawing layer over LibPic32
extern const TViewLayer TexturePreviewLayer;  // texture over the blend example ViewB32

// Icon sizes of the window's buttons (square), set by ScaleImageLists.
struct TImageListSize {
  int32_t Width = 0, Height = 0;
};
extern TImageListSize VirtualImageList40, VirtualImageList24, VirtualImageList30;

// Brush cursors of the density-mask view (the picture platform's numbers).
constexpr int32_t crMaskPen = 1783, crMaskEraser = 1781, crMaskFill = 1799;

// The tool windows Form2 (print), Form3 (control panels), Form4 (help), Form5 (web update) and
// Form6 (progress) by number; the program registers each as it makes it. Unregistered Form4 and Form6
// are found through their own globals.
void RegisterToolWindow(int32_t number, TForm* form);
TForm* ToolWindow(int32_t number);

// Tools > Manual of both programs: opens the manual with open(path). A missing file gets [interactive]
// 166; a file that no program could open says so and where the file is.
void OpenManual(const std::string& manual, const std::function<bool(const std::string&)>& open);

// Call sites that other modules fill: the main window's change handlers that CellsizeBar switches
// between (ParamChange, CircParamChange), and the circular layouts' InitCircularBars. Unset hooks are
// skipped.
extern TNotifyEvent ParamChangeEvent, CircParamChangeEvent;
extern std::function<void()> InitCircularBarsHook;
// Called when a control panel's content changed its size (groups shown or hidden): the tool window
// that holds the panel takes its new size. Unset: skipped.
extern std::function<void(TControl* panel)> PanelResizedHook;
// The running program's own size texts (its CalculateAndShowSize), written again when a library is
// loaded or made; the main window base fills it. Unset: CalculateAndShowSize.
extern std::function<void()> ShowMosaicSizeHook;

// The save dialog of the mosaic and the smart mask: file name and chosen type (filter index 1 JPEG,
// 2 BMP, 3 PNG) after it was confirmed.
extern TFileDialogRequest SaveMosaicDlg;

// Client size of a view: the widget's when the window shows it, else the view's design size.
void ViewClientSize(const TImageView* view, int32_t& width, int32_t& height);

// ---- Source, library and size views ----
// CellColourBitmap and CellHSL from WorkBitmap, then the source colour view (or the gray graphs).
void UpdateSourceColourMap();
void DrawSourceColourScatter(TImageView* view);
void DrawLibraryColourScatter(TImageView* view, TImageView* preview);
void DrawGrayHistograms();
void DrawColourChartBackground(TBitmap32& bitmap, int32_t width, int32_t height);
// MosaicSizeMB, PrintDPI and the size texts (status panel 3, Label7, Label15, PaperLbl, TileLbl) and
// the too-few-tiles sign WarnImg.
void CalculateAndShowSize();
// The parts of it that every pattern shows from the mosaic as it is now: Label7's ratio of library
// tiles to XCells x YCells (the label greyed while the cells are fewer than the tiles), and PrintDPI
// with the print size of xpix x ypix (PaperLbl) and of a cell of cellWidth x cellHeight pixels times
// multiplier (TileLbl).
void ShowLibraryRatio();
void ShowPrintSize(int32_t cellWidth, int32_t cellHeight, float multiplier);
// The status bar's size text of MosaicSizeMB (" Size: 1.1 MB", " Size: 2.35 GB").
std::string MosaicSizeText();
// The same with another label (the video program's).
std::string MosaicSizeText(const std::string& label);
void UpdateSizeWarning();
void ShowSourceThumbnail();
// Gray text on a picture, its top-left corner at (x, y), in the application's font; nothing without
// a Gui application.
void DrawGrayText(TBitmap32& bitmap, int32_t x, int32_t y, const std::string& text);
// 12 x 12 squares of gray and white over the view's whole picture.
void FillCheckerboard(TImageView* view);
void FitPreviewToSource();
void DrawPatternPreviewLayer();
// The cell grid into layer `layer` of PreViewer; shifted: rows or columns moved by ShiftBar.
void DrawPatternPreviewLayer(int32_t layer, bool shifted);
// mode 0: the working source into ViewL32; mode 1: the result into ViewR32.
void ShowResultViews(int32_t mode);
void UpdateZoomLabel();
// "hide" hides the showing tool windows and remembers them; "show" shows those again.
void ShowHelperForms(const std::string& command);
void UpdateShadePreview();
void ListMaskFiles();
void MoveMaskToRightView();

// ---- Main-window helpers ----
void ScaleImageLists();
void UpdatePatternPanel();
// CircularsGroup's caption: the name of the chosen pattern.
void ShowCircularsCaption();
void CreateViewLayers();
// What a window's views carry: the crop frame zooms with the thumbnail or stays in view pixels; the
// blend example has a texture layer or none.
struct TViewLayerStyle {
  bool ScaledCropFrame = true;
  bool TextureLayer = true;
};
void CreateViewLayers(const TViewLayerStyle& style);
void ApplySourceCrop();
// JPEG quality of saved pictures: Round(JPGQSpin * 100 / 12).
int32_t MosaicJpegQuality();
// Asks for the file (SaveMosaicDlg in SavPath) and saves the shown mosaic; false when cancelled or
// when the save failed (the user has then been told).
bool SaveMosaicImageAs();
// Saves the result view's picture under SaveMosaicDlg's name in the chosen type (a BMP above 300 MB);
// a failure is reported to the user and answered false.
bool SaveMosaicImage();
// LargeAsBmp: a mosaic above 300 MB is told about and written as BMP; JpegQuality 0: from JPGQSpin.
struct TMosaicSaveRules {
  bool LargeAsBmp = true;
  int32_t JpegQuality = 0;
};
bool SaveMosaicImage(const TMosaicSaveRules& rules);
bool SaveMosaicImageAs(const TMosaicSaveRules& rules);
bool SaveSmartMaskImage();
// The density mask's picture: DensMask's current layer (the mask layer 1 made by CreateViewLayers).
TBitmap32& DensityMaskPicture();
// After a new preview: DensMask shows it under its mask layer (made with the view layers when missing),
// and the mask follows the preview's size (white when none was painted yet).
void FitDensityMaskToPreview();
void SetMaskBrushButtons(TButton* button);
// The pen on DensMask (points in the mask's pixels): a press starts a stroke, or fills up to black
// borders with the fill brush; a move draws while the stroke lasts; the release ends it, enables
// SWSmartMask and records an undo step.
struct TMaskPen {
  bool PaintDragging = false;  // a stroke is under way
  int32_t LastX = 0, LastY = 0;
};
void DensMouseDown(TMaskPen& pen, int32_t X, int32_t Y);
void DensMouseMove(TMaskPen& pen, int32_t X, int32_t Y);
void DensMouseUp(TMaskPen& pen);
// A brush button; the restart button first asks whether the design may be erased.
void SelectMaskBrush(TObject* Sender);
// MaskIndex := MskCombo index + 1 and MaskFileName from the mask list; MaskImg32 shows the mask.
void SetMaskFileName(const std::vector<std::string>& maskFiles, int32_t& maskIndex);
void SetButtonCursors();
void UpdateAmountLimits();
void ApplyFormLayout();
void CheckMaskOptions();
// The mask's resize, rotation and alternation options are shown only with a mask or an overlay.
void ShowMaskOptions();
void ShowTexturePreview();
void UpdateBlendPreviews();
// The same with another colorize routine (nullptr: ColorizeTile).
void UpdateBlendPreviews(void (*colorize)(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile));
void SyncViewerZoom();
// FollowsSelection: the frame relates to PreViewer's selection; otherwise nothing is drawn while there
// is one and the frame relates to the whole thumbnail. Colour: the frame's.
struct TZoomFrameStyle {
  bool FollowsSelection = true;
  TColor32 Colour = clWhite32;
};
void SyncViewerZoom(const TZoomFrameStyle& style);
void UpdateCircularLabels();
void UpdateParamLabels();
void DrawShapePreview();
// The shape example's drawing: a Size x Size picture of cells Base pixels on the short side, columns
// 0..Round(Columns / CellShape), rows 0..Round(8 x CellShape); Shifted: every second row or column
// moves by ShiftBar (whose limit follows the shape).
struct TShapePreviewStyle {
  int32_t Size = 105, Base = 14;
  double Columns = 9;
  bool Shifted = true;
};
void DrawShapePreview(const TShapePreviewStyle& style);
void ShowChromaKeyPatch();
void UpdateChromaKeyViews();
void ShowChromaKeyMask();

}  // namespace Functions

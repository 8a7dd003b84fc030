// The video program's variants of the foundation's view and tile helpers. Each one differs from the
// photo program's routine of the same name only where the video mosaic needs it (a plain grid, the
// output video size, the colour of a colorized tile) and calls the shared routine for the rest.
#pragma once
#include <cstdint>

#include "foundation/Functions.h"
#include "platform/Bitmap32.h"

namespace VideoFunctions {

// CellPositions of a plain grid: cell n (column by column from 1) at (column x CellWidth,
// row x CellHeight); no shift, no displacement.
void BuildCellPositions();

// MosaicSizeMB and the size texts: status panel 3 ([interactive] 306), Label7 with the ratio of
// library tiles to cells, enabled only when there are at least as many cells as tiles, Label15 (cells across x rows by the source aspect),
// CellsizeLbl (the cell size in the output video) and VideoSizeLbl (the output video size).
void CalculateAndShowSize();
// As the photo program's, with the video's colour rule under CBUseLum: hue of the mix, saturation
// and lightness of the tile, opaque.
void ColorizeTile(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile);
// As the photo program's; nothing while the result view has no picture.
void UpdateZoomLabel();
// The plain cell grid (no shift) into layer 1 of PreViewer; nothing without cells.
void DrawPatternPreviewLayer();
// As the photo program's, and it logs the number of pictures and each picture it keeps.
void ShowSelectedImagesInfo();

// ---- Main-window helpers (VideoFunctions_Views.cpp) ----
// WorkBitmap := the part of SourceBitmap under PreViewer's selection (the whole source without one,
// or when it is narrower than XCells / 2 or lower than YCells / 2), copied pixel for pixel; CropRect,
// SourceWidth, SourceHeight, SourceAspect follow, and the crop is framed on the source thumbnail.
void ApplySourceCrop();
// The labels of the bars, with the video program's texts.
void UpdateParamLabels();
// CellShape from ShapeBar, the 81 x 81 shape example (no shift) and ShapeSizLbl.
void DrawShapePreview();
// The window's icon sizes: the shared three and VirtualImageList20.
extern Functions::TImageListSize VirtualImageList20;
// The icon size before ScaleImageLists.
void ResetState();
void ScaleImageLists();
// The view layers, the crop frame in view pixels and no texture layer.
void CreateViewLayers();
// The result view's picture under SaveMosaicDlg's name in the chosen type, JPEG at quality 90; no
// size limit.
bool SaveMosaicImage();
// Asks for the file (SaveMosaicDlg in SavPath), then SaveMosaicImage.
bool SaveMosaicImageAs();
// PreViewer takes the style's face colour; the result, example and source views take PreViewer's.
void ApplyFormLayout();
// The blend examples with the video colorize routine.
void UpdateBlendPreviews();
// The zoom frame on the source thumbnail in gray; left as it is while PreViewer has a selection.
void SyncViewerZoom();

}  // namespace VideoFunctions

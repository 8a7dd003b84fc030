// Tile effects and run preparations of the main window's helper module: source correction, crop to
// the cell shape, blend and colorize toward the source, chroma-key masks and shades, mask variants,
// the cell positions of the rectangular grid, the single-cell tile and the self-tile library.
// The routines read their settings from the main window's controls (Form1) and the shared geometry
// (foundation/Geometry.h); they keep no state of their own except the single-cell picture below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace Functions {

// The picture chosen for the single-cell mode.
extern std::string SinglePictureFile;
// The single-cell picture as loaded: every run derives SingleCellBitmap from it afresh, so a kept
// picture is never cropped, stretched or corrected twice.
extern TBitmap32 SingleCellOriginal;

// Brightness, contrast and saturation from BrgtBar, CntrBar and SatnBar; untouched when all are 0.
void AdjustBrightnessContrastSaturation(TBitmap32& bitmap);
// Centre crop to CellShape (width / height).
void CropToCellShape(TBitmap32& bitmap);
// Blends the tile toward the source part by BlendPct; both end with the blended tile.
void BlendTile(TBitmap32& sourcePart, TBitmap32& tile);
// Mixes the softened source part into the tile by ColorizePct; the result goes to the tile when
// resultToTile is true, otherwise to the source part.
void ColorizeTile(TBitmap32& sourcePart, TBitmap32& tile, bool resultToTile);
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

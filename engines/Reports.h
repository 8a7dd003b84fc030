// Report files that describe a computed mosaic, written to SavPath: the tile-frequency table
// (MosaicFrequencies.csv), the tile-details table and picture sheet (TileDetails.csv,
// TileDetails.jpg), the numbered layout drawing (Mosaic_Layout.jpg) and the picture of every cell
// (Picture_Locations.csv). The engines decide when; every report is rewritten whole each time.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class TBitmap32;

namespace Reports {

// Per tile (1-based) four values, of which [1], [2], [3] hold hue, saturation and lightness (0..1)
// of the tile's mean colour; filled by ComputeTileHSL.
extern std::vector<std::array<float, 4>> TileHSL;
// No tile colours taken yet.
void ResetState();

// The placement lists are 1-based (index 0 unused): tiles[k] the tile placed (0 or less: none),
// cells[k] the cell it was placed in (numbered column by column from 1).

// MosaicFrequencies.csv: every library tile with its use count, and a summary.
void SaveFrequencyReport(const std::vector<int32_t>& tiles);
// The picture of self-tile n (a tile without a file, cut from the source); false when there is none.
using TSelfTilePicture = bool (*)(int32_t n, TBitmap32& picture);

// TileDetails.csv (used tiles only), TileDetails.jpg (a sheet of the first 72 tiles) and
// Mosaic_Layout.jpg (the cells with their tile numbers on a centimetre grid). While the tiles are cut
// from the source, the sheet shows what selfTile cuts; a library picture that cannot be read only
// leaves its place empty (and is logged). A file that cannot be written is noted for WarnUnwrittenReports.
void SaveTileDetails(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells,
                     TSelfTilePicture selfTile = nullptr);
// The reports are extras to the mosaic: one that cannot be written costs the run nothing. After a
// run's reports, one warning names the files that could not be written (none while the stress test
// runs); the list is then cleared.
void WarnUnwrittenReports();
// For a run that ends with a message of its own: the reports it could not write were only logged.
void ForgetUnwrittenReports();
// Picture_Locations.csv: the file name of the tile of every cell, a row per grid row.
void SavePictureLocations(const std::vector<int32_t>& tiles, const std::vector<int32_t>& cells);
// The label under tile t on the sheet: "t. name", or for a name of 19 characters or more "t. " with
// its first 19 characters and then the rest as a second line. Characters, not bytes: a UTF-8 name is
// never cut inside a character.
std::vector<std::string> TileSheetLabel(int32_t t, const std::string& name);

// True when the file exists and cannot be had for reading and writing on its own (no write access,
// or another program holds a lock on it); false when it is missing or free.
bool IsFileInUse(const std::string& path);
void ComputeTileHSL();
// The text rotated by angle (tenths of a degree, counter-clockwise) and centred on (x, y).
void DrawRotatedText(QPainter& canvas, int32_t angle, int32_t x, int32_t y, bool bold, bool italic,
                     const std::string& text);

}  // namespace Reports

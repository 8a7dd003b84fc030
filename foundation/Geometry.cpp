#include "foundation/Geometry.h"

float CellShape = 1.0f;
float TileMultiplier = 1.0f;
int32_t SourceWidth = 0, SourceHeight = 0;
int32_t CellWidth = 0, CellHeight = 0;
int32_t XCells = 0, YCells = 0;
int32_t xpix = 0, ypix = 0;

int32_t BlendPct = 0, ColorizePct = 0;
int32_t ColBlurRadius = 0, ColBlurScaled = 0;
int32_t RandomIntensity = 0, RandomDensity = 0;
int32_t ShadeSize = 0, ShadeDepth = 0;
bool OverlayMode = false;

std::vector<TCellPosition> CellPositions;

int32_t SelfTileWidth = 0, SelfTileHeight = 0, SelfTileCols = 0, SelfTileRows = 0;

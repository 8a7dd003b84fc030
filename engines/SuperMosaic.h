// The super mosaic: a mosaic too large for one picture. The engine runs once on the whole mosaic at a
// small cell size, recording where every tile goes, and the full-size picture is then rendered part
// by part (H across, V down), each part saved as its own BMP in the output folder. Only one part is
// in memory at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/SuperPlacements.h"

namespace SuperMosaic {

// The record the engines fill while a super mosaic is set up.
using SuperPlacements::Placements;
using SuperPlacements::SmartPlacements;
using SuperPlacements::StorePlacement;
using SuperPlacements::StorePlacementCell;
using SuperPlacements::TPlaced;

// Parts across and down; set by the split check and by the fine-tune panel.
extern int32_t SuperPartsH, SuperPartsV;
// One part each way.
void ResetState();

// n is one of the primes 5..199 (2 and 3 are not listed).
bool IsListedPrime(int32_t n);
// True when the current parameters make a super mosaic; sets the split (SuperPartsH, SuperPartsV,
// FineH, FineV, MinDivLbl) and the indicators SuperBtn and SuperInfo.
bool CheckSuperMosaic();
// SuperBtn's caption: [interactive] 123 and, on a second line, the split SuperPartsH x SuperPartsV.
void ShowSuperParts();
// The super-mosaic run (only with RBRectangular checked): the whole pass, then every part.
void CreateRectangularMosaic();

// The part renderers: part (i, j) from 1, pw x ph mosaic pixels, whose top-left corner lies at
// (sx, sy) of the whole mosaic; the geometry and WorkBitmap are the whole mosaic's. Each draws its
// window of the whole mosaic's underlay, blend source and texture, so the parts join as the mosaic
// made at once; it saves its part (not when Cancel came) and throws when the part cannot be made or
// saved.
void RenderSuperPartEngine(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy);
void RenderSuperPartSmart(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy);
void RenderSuperPartGray(int32_t i, int32_t j, int32_t pw, int32_t ph, int32_t sx, int32_t sy);

// The file of part (i, j): SavPath/<source name>_Super_i_j.bmp.
std::string SuperPartFileName(int32_t i, int32_t j);

}  // namespace SuperMosaic

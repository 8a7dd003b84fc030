/*
 * Returns the foundation and every engine module that keeps state to its start-up values, with the
 * foundation reset first and then each engine module's own reset.
 */
#include "engines/EnginesState.h"

#include "engines/Circulars.h"
#include "engines/Engine.h"
#include "engines/GrayEngine.h"
#include "engines/Reports.h"
#include "engines/SmartGrid.h"
#include "engines/SuperMosaic.h"
#include "engines/SuperPlacements.h"
#include "foundation/FoundationState.h"

void ResetEnginesState() {
  ResetFoundationState();
  Engine::ResetState();
  GrayEngine::ResetState();
  Circulars::ResetState();
  SmartGrid::ResetState();
  SuperMosaic::ResetState();
  SuperPlacements::ResetState();
  Reports::ResetState();
}

/*
 * Resets each video module in turn to its start state, with the shared engine state reset between
 * the input and the rest.
 */
#include "video_engine/VideoEngineState.h"

#include "engines/EnginesState.h"
#include "video_engine/AnimationTiles.h"
#include "video_engine/Animations.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/PathEditor.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoLayout.h"
#include "video_engine/VideoOutput.h"
#include "video_engine/VideoPanels.h"
#include "video_engine/VideoSmartGrid.h"

void ResetVideoEngineState() {
  // The encoder and the player go first: their threads and timers must not outlive what they read.
  VideoOutput::ResetState();
  VideoInput::ResetState();
  // The shared photo-engine state is reset before the video modules that use its routines.
  ResetEnginesState();
  VideoFormBase::ResetState();
  VideoFunctions::ResetState();
  VideoEngine::ResetState();
  VideoSmartGrid::ResetState();
  VideoLayout::ResetState();
  CameraPath::ResetState();
  PathEditor::ResetState();
  MovieMosaic::ResetState();
  AnimationTiles::ResetState();
  Animations::ResetState();
  VideoPanels::ResetState();
}

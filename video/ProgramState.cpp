/*
 * Resets the video engine, then the tool windows, then FileIO, in that order.
 */
#include "video/ProgramState.h"

#include "foundation/ToolWindowState.h"
#include "video/FileIO.h"
#include "video_engine/VideoEngineState.h"

void MainProgram::ResetProgramState() {
  ResetVideoEngineState();
  ResetToolWindowState();
  FileIO::ResetState();
}

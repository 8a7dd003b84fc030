/*
 * Resets state layer by layer: the engines first, then the shared tool windows, file input and
 * output, projects and the main program.
 */
#include "photo/ProgramState.h"

#include "engines/EnginesState.h"
#include "foundation/ToolWindowState.h"
#include "photo/FileIO.h"
#include "photo/MainProgram.h"
#include "photo/Projects.h"

void MainProgram::ResetProgramState() {
  ResetEnginesState();
  ResetToolWindowState();
  FileIO::ResetState();
  Projects::ResetState();
  MainProgram::ResetState();
}

#include "photo/ProgramState.h"

#include "engines/EnginesState.h"
#include "foundation/ToolWindowState.h"
#include "photo/FileIO.h"
#include "photo/LanguageIO.h"
#include "photo/MainProgram.h"
#include "photo/Projects.h"

void MainProgram::ResetProgramState() {
  ResetEnginesState();
  ResetToolWindowState();
  FileIO::ResetState();
  LanguageIO::ResetState();
  Projects::ResetState();
  MainProgram::ResetState();
}

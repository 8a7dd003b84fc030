// The whole state of the photo program, as at program start.
#pragma once

namespace MainProgram {
// Resets the engines and the foundation below them, the shared tool windows and every module of
// the program. Windows are not closed: only the pointers to them are cleared.
void ResetProgramState();
}  // namespace MainProgram

// The whole state of the video program, as at program start.
#pragma once

namespace MainProgram {
// Resets the video engine and every layer below it, the shared tool windows and the program's own
// modules. Windows are not closed: only the pointers to them are cleared.
void ResetProgramState();
}  // namespace MainProgram

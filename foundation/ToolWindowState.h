// The state of the tool windows that both programs share, as at program start.
#pragma once

// Resets the print window, the web update, the splash screen and the control panel window. The
// windows themselves belong to whoever made them; only the pointers are cleared.
void ResetToolWindowState();

// The whole state of the shared foundation (and of the platform below it) as at program start.
#pragma once

// Resets the platform and every foundation module with state. The windows' own modules (print,
// web update, splash, control panel) are reset by ResetToolWindowState, which needs Widgets.
void ResetFoundationState();

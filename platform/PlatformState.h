// The platform layer's own state between runs: the shared random generator and the dialog handler.
#pragma once

// RandSeed 0 and the headless dialogs, as at program start.
void ResetPlatformState();

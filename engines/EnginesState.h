// The whole state of the engines and of the layers below them, as at program start.
#pragma once

// Resets the foundation first, then every engine module with state.
void ResetEnginesState();

// The whole state of the video engine and of the layers below it, as at program start.
#pragma once

// Resets the engines and the foundation first, then every video-engine module with state (the
// movie decoder, player, logger and encoder are released).
void ResetVideoEngineState();

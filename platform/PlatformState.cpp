/*
 * Returns the random seed, thread count and dialog handler to their start values.
 */
#include "platform/PlatformState.h"

#include "platform/Dialogs.h"
#include "platform/Parallel.h"
#include "platform/SysUtils.h"

void ResetPlatformState() {
  RandSeed = 0;
  Parallel::Threads = 0;
  SetDialogHandler(nullptr);
}

#include "platform/PlatformState.h"

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

void ResetPlatformState() {
  RandSeed = 0;
  SetDialogHandler(nullptr);
}

/*
 * Returns the shared tool windows to program start, calling each one's ResetState in turn.
 */
#include "foundation/ToolWindowState.h"

#include "foundation/ControlForm.h"
#include "foundation/PrintOptions.h"
#include "foundation/SplashForm.h"
#include "foundation/UpdateForm.h"

void ResetToolWindowState() {
  ControlForm::ResetState();
  SplashForm::ResetState();
  PrintOptions::ResetState();
  UpdateForm::ResetState();
}

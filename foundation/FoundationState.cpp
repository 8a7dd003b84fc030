/*
 * Returns the shared foundation, and the platform beneath it, to its program-start state through
 * one call that runs each stateful module's ResetState in turn.
 */
#include "foundation/FoundationState.h"

#include "foundation/Desktop.h"
#include "foundation/FileLists.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/LanguageFiles.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "platform/PlatformState.h"

void ResetFoundationState() {
  // The platform's state is reset first, ahead of every foundation module that works on top of it.
  ResetPlatformState();
  MainFormBase::ResetState();
  TipForm::ResetState();
  PopUpForm::ResetState();
  Globals::ResetState();
  Texts::ResetState();
  LanguageFiles::ResetState();
  Geometry::ResetState();
  Support::ResetState();
  LibraryIO::ResetState();
  FileLists::ResetState();
  LayoutInfoState::ResetState();
  Functions::ResetState();
  Desktop::ResetState();
}

// A fixture for the tests of the main-window helpers (header only: it needs the foundation
// library, which only the test binaries above platform link).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/FoundationState.h"
#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"

namespace TestSupport {

// A main window of its own for each test and the dialog recorder, on the state of a fresh start, so
// that no test sees what another left behind.
class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFoundationState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    recorder_ = InstallDialogRecorder();
  }
  void TearDown() override {
    Form1 = nullptr;
    SetDialogHandler(nullptr);
    LibraryIO::RedrawLibraryViews = nullptr;  // set by CreateViewLayers
  }

  std::unique_ptr<TMainFormBase> form_;
  std::shared_ptr<TDialogRecorder> recorder_;
};

}  // namespace TestSupport

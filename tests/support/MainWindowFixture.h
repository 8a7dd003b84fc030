// A fixture for the tests of the main-window helpers (header only: it needs the foundation
// library, which only the test binaries above platform link).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"

namespace TestSupport {

// A main window of its own for each test, the dialog recorder, empty language tables and the shared
// geometry and view sizes reset, so that no test sees what another left behind.
class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    recorder_ = InstallDialogRecorder();
    InterfaceTexts.assign(351, "");
    InteractiveTexts.assign(351, "");
    CellShape = 1.0f;
    TileMultiplier = 1.0f;
    XCells = YCells = 0;
    xpix = ypix = 0;
    SourceAspect = 1.0f;
    MosaicSizeMB = 0;
    PreviewWidth = PreviewHeight = 0;
    ViewerZoom = 1.0f;
    SourceHasAlpha = false;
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

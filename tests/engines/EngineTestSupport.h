// Fixtures of the engine tests: a main window of their own, a library of flat-colour tiles made in
// memory, and sources painted in code.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engines/Engine.h"
#include "engines/EnginesState.h"
#include "foundation/Globals.h"
#include "foundation/LayoutInfo.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace EngineTest {

struct Rgb {
  int32_t r, g, b;
};

// The library in memory sized for n tiles, every signature, key and file name empty.
inline void SizeLibrary(int32_t n) {
  using namespace LibraryIO;
  GridSize = 3;
  TileCount = n;
  TileR.Reset(n);
  TileG.Reset(n);
  TileB.Reset(n);
  TileFiles.assign(size_t(n) + 1, "");
  TileKeys.assign(size_t(n) + 1, 0);
}

// A library whose tile t has the luminance key keys[t - 1] (no signatures, no pictures), sorted.
inline void MakeKeyedLibrary(const std::vector<int32_t>& keys) {
  using namespace LibraryIO;
  SizeLibrary(int32_t(keys.size()));
  for (int32_t t = 1; t <= TileCount; ++t) TileKeys[size_t(t)] = keys[size_t(t) - 1];
  SortTilesByLuminance();
}

// A library of flat-colour tiles: every block of tile t has colours[t - 1], sorted by key.
inline void MakeFlatLibrary(const std::vector<Rgb>& colours) {
  using namespace LibraryIO;
  const int32_t n = int32_t(colours.size());
  SizeLibrary(n);
  for (int32_t t = 1; t <= n; ++t) {
    const Rgb c = colours[size_t(t) - 1];
    for (int32_t k = 1; k <= 9; ++k) {
      TileR.Tile(t)[k] = c.r;
      TileG.Tile(t)[k] = c.g;
      TileB.Tile(t)[k] = c.b;
    }
    TileKeys[size_t(t)] = c.g * 100;
  }
  SortTilesByLuminance();
}

inline int32_t FlatDistance(const Rgb& a, const Rgb& b) {
  return 9 * (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b));
}

// The tile each cell ended with, by cell number (robust to placement order).
inline std::vector<int32_t> TilesByCell() {
  const size_t cells = size_t(XCells) * size_t(YCells);
  std::vector<int32_t> byCell(cells + 1, -1);
  for (size_t k = 1; k < Engine::CellNumbers.size() && k <= cells; ++k) {
    const int32_t cell = Engine::CellNumbers[k];
    if (cell >= 1 && size_t(cell) <= cells) byCell[size_t(cell)] = Engine::CellTiles[k];
  }
  return byCell;
}

// Runs run() with the progress window's Cancel pressed at the first progress write that `when`
// accepts, and answers how many times messages were pumped from the Cancel to the end of the run.
inline uint64_t PumpsAfterCancel(const std::function<bool()>& when, const std::function<void()>& run) {
  bool cancelled = false;
  uint64_t atCancel = 0;
  Form6->ProgGauge->Sync = [&] {
    if (cancelled || !bgo || !when()) return;
    cancelled = true;
    Form6->CancelBtn->Click();
    atCancel = MessagePumps.load();
  };
  run();
  Form6->ProgGauge->Sync = nullptr;
  EXPECT_TRUE(cancelled) << "the run wrote no progress that the Cancel waited for";
  return MessagePumps.load() - atCancel;
}

// PumpsAfterCancel of a run started with the run flag set, first as the form stands and then once
// more after change(); answers both counts.
inline std::pair<uint64_t, uint64_t> PumpsAfterCancelBeforeAndAfter(const std::function<void()>& change,
                                                                     const std::function<bool()>& when,
                                                                     const std::function<void()>& run) {
  bgo = true;
  const uint64_t before = PumpsAfterCancel(when, run);
  change();
  bgo = true;
  return {before, PumpsAfterCancel(when, run)};
}

// A small brown texture laid over the mosaic.
inline void UseTexture(TMainFormBase& f) {
  f.CBTexture->SetChecked(true);
  f.TextureImg->Picture = TBitmap32(20, 20, Color32(90, 60, 30));
}

inline bool LogHas(const std::string& text) {
  for (const auto& line : Form1->LogBook->Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEnginesState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    Form1->LogEnabled = true;
  }
  void TearDown() override { Form1 = nullptr; }

  std::unique_ptr<TMainFormBase> form_;
};

// A whole run's surroundings: SavPath and DeskPath in a temporary folder, a dialog recorder, a
// progress window, the run flag set.
class RunFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    home_ = std::make_unique<TestSupport::TempHome>();
    SavPath = home_->Path();
    DeskPath = home_->Path();
    recorder_ = std::make_shared<TDialogRecorder>();
    SetDialogHandler(recorder_);
    form6_ = std::make_unique<TForm6>();
    Form6 = form6_.get();
    bgo = true;
  }
  void TearDown() override {
    Form6 = nullptr;
    SetDialogHandler(nullptr);
    EngineFixture::TearDown();
  }

  std::unique_ptr<TestSupport::TempHome> home_;
  std::shared_ptr<TDialogRecorder> recorder_;
  std::unique_ptr<TForm6> form6_;
};

}  // namespace EngineTest

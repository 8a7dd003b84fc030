// The picture views in the built window: the preview with its cell pattern, the source thumbnail, the
// result and the example views show what the view routines put into their models.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "photo/MainProgram.h"
#include "photo/ProgramState.h"

namespace {

// Each test gets a freshly built and shown window at 1400 by 900, so view widgets have a size to
// paint into. It also gets an 8 by 6 cell grid and a source picture whose two halves differ in
// colour.
class ViewsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program state is reset before the window is built, so nothing left by an earlier test
    // reaches the views.
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TForm1>();
    // The global Form1 points at the fixture's window while a test runs; TearDown sets it back to
    // null after the window is destroyed.
    Form1 = form_.get();
    form_->BuildWindow();
    form_->Window()->resize(1400, 900);
    form_->Show();
    // Pending events run first, so the shown window is laid out before the view layers are
    // created.
    QApplication::processEvents();
    Functions::CreateViewLayers();
    XCells = 8;
    YCells = 6;
    CellShape = 1.0f;
    // The source is 400 by 300: red at x 0 to 199 and blue at x 200 to 399, so a view that shows
    // only one half fails one of the colour checks.
    SourceBitmap = TBitmap32(400, 300, Color32(200, 40, 40));
    SourceBitmap.FillRect(TRect{200, 0, 400, 300}, Color32(40, 40, 200));
    WorkBitmap = SourceBitmap;
  }
  void TearDown() override {
    form_.reset();
    Form1 = nullptr;
  }
  // What the widget of a view shows, after the window had its turn.
  QImage Shown(const TImageView* view, TTabSheet* page) {
    // The view's page is made active first, because a widget on a hidden tab page may not paint
    // what its model holds.
    form_->PageControl1->SetActivePage(page);
    QApplication::processEvents();
    // The widget is found by its object name, which is the view's Name. A view without a widget
    // gives a null image, which each test's ASSERT_FALSE catches.
    QWidget* w = form_->Window()->findChild<QWidget*>(QString::fromStdString(view->Name));
    if (w == nullptr) return QImage();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Whether the picture shows a colour close to c somewhere.
  static bool Shows(const QImage& image, TColor32 c) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Each channel may differ by up to 12, so a pixel of (205, 35, 45) still counts as (200,
        // 40, 40) after scaling and blending.
        if (std::abs(qRed(p) - RedComponent(c)) <= 12 && std::abs(qGreen(p) - GreenComponent(c)) <= 12 &&
            std::abs(qBlue(p) - BlueComponent(c)) <= 12)
          return true;
      }
    return false;
  }
  std::unique_ptr<TForm1> form_;
};

TEST_F(ViewsWindow, PreviewAndThumbnailShowTheSource) {
  form_->PreViewer->Picture = SourceBitmap;
  Functions::FitPreviewToSource();
  Functions::DrawPatternPreviewLayer();
  const QImage preview = Shown(form_->PreViewer, form_->TabPreproc);
  ASSERT_FALSE(preview.isNull());
  EXPECT_TRUE(Shows(preview, Color32(200, 40, 40)));
  EXPECT_TRUE(Shows(preview, Color32(40, 40, 200)));

  Functions::ShowSourceThumbnail();
  const QImage thumb = Shown(form_->ImgSource32, form_->TabPreproc);
  ASSERT_FALSE(thumb.isNull());
  EXPECT_TRUE(Shows(thumb, Color32(200, 40, 40)));
}

TEST_F(ViewsWindow, ResultAndExampleViewsShowTheirPictures) {
  form_->Viewer32->Picture = TBitmap32(600, 400, Color32(30, 160, 60));
  form_->Viewer32->Update();
  Functions::UpdateZoomLabel();
  const QImage result = Shown(form_->Viewer32, form_->TabResult);
  ASSERT_FALSE(result.isNull());
  EXPECT_TRUE(Shows(result, Color32(30, 160, 60)));

  // Both calls run before the checks: the left colour view is expected to show the red of the
  // source, and the right one the green result set above.
  Functions::ShowResultViews(0);
  Functions::ShowResultViews(1);
  EXPECT_TRUE(Shows(Shown(form_->ViewL32, form_->TabColour), Color32(200, 40, 40)));
  EXPECT_TRUE(Shows(Shown(form_->ViewR32, form_->TabColour), Color32(30, 160, 60)));

  Functions::UpdateSourceColourMap();
  EXPECT_TRUE(Shows(Shown(form_->ImgSrc32, form_->TabColour), Color32(200, 40, 40)));
}

}  // namespace

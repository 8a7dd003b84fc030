/*
 * Keeps the one global splash model, draws its picture as a mosaic of coloured tiles in memory,
 * and builds the Qt window that shows it. The model holds only a square size and the picture.
 * BuildSplashWindow binds a frameless, always-on-top widget to the model, so each update resizes
 * and repaints the widget, shows it centred when the model turns visible and hides it when the
 * model turns invisible. When the binding ends, the widget forgets the model and paints only
 * white.
 */
#include "foundation/SplashForm.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/SysUtils.h"
#include "platform/Widgets.h"

// The single splash model; ResetState only sets this pointer back to null and frees nothing.
TSplash* Splash = nullptr;

namespace SplashForm {
void ResetState() { Splash = nullptr; }
}  // namespace SplashForm

TSplash::TSplash() : TForm("Splash") {
  Width = DesignClientSize;
  Height = DesignClientSize;
  Picture = SplashForm::SplashPicture();
}

// Example: at scale 1.5 each side becomes Round(96 x 1.5) = 144 pixels.
void TSplash::StyledFormChangeScale(double scale) {
  const int32_t side = int32_t(Round(DesignClientSize * scale));
  Width = side;
  Height = side;
  Changed();
}

namespace SplashForm {

TBitmap32 SplashPicture() {
  // A 6 x 6 mosaic whose tiles run from deep blue to warm orange along the diagonal, with a "V" of
  // light tiles: the first thing a user sees is a mosaic.
  constexpr int32_t kTiles = 6, kTile = 16, kGap = 2, kSide = kTiles * kTile;
  TBitmap32 bmp(kSide, kSide, clWhite32);
  auto inV = [](int32_t col, int32_t row) {
    // Two strokes meeting at the bottom middle.
    const int32_t left = row / 2, right = kTiles - 1 - row / 2;
    // Row r lights columns r/2 and 5 - r/2, so rows 0 and 1 light columns 0 and 5, and rows 4 and
    // 5 light columns 2 and 3.
    return row < kTiles && (col == left || col == right);
  };
  for (int32_t row = 0; row < kTiles; ++row) {
    for (int32_t col = 0; col < kTiles; ++col) {
      // t runs from 0 at the top left to 1 at the bottom right as (row+col)/10; tile (2,3) gets t
      // = 0.5, so red 133, green 105 and blue 110.
      const double t = (row + col) / double(2 * (kTiles - 1));
      uint8_t r = uint8_t(std::lround(30 + t * (235 - 30)));
      uint8_t g = uint8_t(std::lround(70 + t * (140 - 70)));
      uint8_t b = uint8_t(std::lround(160 + t * (60 - 160)));
      if (inV(col, row)) {
        // r + 150 is computed as an int, so the cap at 255 applies before the value is narrowed
        // back to a byte.
        r = uint8_t(std::min(255, r + 150));
        g = uint8_t(std::min(255, g + 150));
        b = uint8_t(std::min(255, b + 150));
      }
      // Each 16-pixel tile is inset by one pixel on every side, which leaves 2-pixel white seams
      // between tiles on the 96-pixel bitmap.
      const int32_t x = col * kTile + kGap / 2, y = row * kTile + kGap / 2;
      bmp.FillRect(Rect(x, y, x + kTile - kGap, y + kTile - kGap), Color32(r, g, b));
    }
  }
  return bmp;
}

}  // namespace SplashForm

namespace {

class SplashWindow : public QWidget {
 public:
  explicit SplashWindow(TSplash* splash)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), splash_(splash) {
    // The window appears without taking focus from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }
  void Unbind() { splash_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // With no model bound or an empty picture, the window stays plain white.
    if (!splash_ || splash_->Picture.Empty()) return;
    const QImage image = splash_->Picture.AsQImage().copy();
    const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
  }

 private:
  TSplash* splash_;
};

// Uses the available area of the primary screen, which excludes panels; without a primary screen
// the window is not moved.
void CentreOnScreen(QWidget* w) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace

QWidget* BuildSplashWindow(TSplash* splash) {
  auto* win = new SplashWindow(splash);
  Widgets::BindControl(
      splash, win,
      [splash, win] {
        // Sizes below 1 are raised to 1, so the fixed size is never zero or negative.
        win->setFixedSize(std::max(1, splash->Width), std::max(1, splash->Height));
        // The window is centred only on the step from hidden to visible, so later updates never
        // move it again.
        if (splash->Visible() && !win->isVisible()) {
          CentreOnScreen(win);
          win->show();
          win->raise();
        } else if (!splash->Visible() && win->isVisible()) {
          win->hide();
        }
        win->update();
      },
      [win] { win->Unbind(); });
  return win;
}

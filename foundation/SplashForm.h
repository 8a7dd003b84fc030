// The splash window shown while the program starts: a small borderless square on top of everything,
// centred on the screen, white, with the program's picture fitted into it.
#pragma once
#include <cstdint>

#include "platform/Bitmap32.h"
#include "platform/Vcl.h"

class QWidget;

class TSplash : public TForm {
 public:
  TSplash();

  static constexpr int32_t DesignClientSize = 96;
  TBitmap32 Picture;  // drawn stretched proportionally and centred

  // The window keeps a client size of Round(96 x scale) square.
  void StyledFormChangeScale(double scale);
};

extern TSplash* Splash;

namespace SplashForm {
// No splash window (the pointer only).
void ResetState();
// The program's mark: a small mosaic of coloured tiles (drawn, so it needs no file).
TBitmap32 SplashPicture();
}  // namespace SplashForm

// The Qt window of the splash model: frameless, on top, centred on the primary screen.
QWidget* BuildSplashWindow(TSplash* splash);

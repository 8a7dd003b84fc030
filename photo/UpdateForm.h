// The web-update window Form5: tells whether a newer version is published and downloads it.
#pragma once
#include "platform/Vcl.h"

class TForm5 : public TForm {
 public:
  TForm5();

  static constexpr int32_t DesignClientWidth = 537, DesignClientHeight = 361;
};

extern TForm5* Form5;

// The print window Form2: prints the finished mosaic spread over a grid of pages, after a preview.
#pragma once
#include "platform/Vcl.h"

class TForm2 : public TForm {
 public:
  TForm2();

  static constexpr int32_t DesignClientWidth = 757, DesignClientHeight = 495;
};

extern TForm2* Form2;

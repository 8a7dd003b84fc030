/*
 * Builds the global Form5 window with its caption and design size.
 */
#include "photo/UpdateForm.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() : TForm("Form5") {
  SetCaption("Vantrell Zel - Web-Update");
  Width = DesignClientWidth;
  Height = DesignClientHeight;
}

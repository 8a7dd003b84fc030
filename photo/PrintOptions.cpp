/*
 * Defines the global Form2 pointer and builds the print window at its design client size.
 */
#include "photo/PrintOptions.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : TForm("Form2") {
  SetCaption("Print options");
  Width = DesignClientWidth;
  Height = DesignClientHeight;
}

// The Qt window of the print window Form2: the page outline and the preview on the left, the
// orientation, position and page-count controls and the buttons on the right. It only mirrors the
// models; closing it is the Cancel button.
#pragma once

class QWidget;
class TForm2;

QWidget* BuildPrintWindow(TForm2* form);

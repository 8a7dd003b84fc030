// The program's dialogs: real Qt message boxes, file, folder and input dialogs behind the
// dialog handler of Dialogs.h.
#pragma once
#include <QString>
#include <QStringList>
#include <string>

#include "platform/Dialogs.h"

// Makes every dialog of Dialogs.h a modal Qt dialog from now on.
void InstallQtDialogHandler();

// "JPEG (*.jpg)|*.jpg|PNG (*.png;*.jpeg)|*.png;*.jpeg" -> {"JPEG (*.jpg)", "PNG (*.png *.jpeg)"}:
// one Qt name filter per pair, its patterns taken from the pair's pattern part.
QStringList QtNameFilters(const std::string& filter);
// A message text as shown: "\r" (and "\r\n") become line breaks.
QString DialogText(const std::string& text);

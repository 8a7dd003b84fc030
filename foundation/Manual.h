// The manual: a PDF written from the program's built-in help pages, installed beside the settings
// where the Manual command looks for it. Both programs write theirs this way, each from its own pages.
#pragma once
#include <string>
#include <vector>

#include "foundation/TipForm.h"

namespace Manual {
// Writes the manual to path: title, then the help page of each control of pages in the current
// language, each under the caption of the control it belongs to; false when it cannot be written.
bool WriteManual(const std::string& path, const std::string& title, const std::vector<TipForm::HelpPage>& pages);
// Writes the manual at path when it is not there yet; false when it is missing afterwards.
bool InstallManual(const std::string& path, const std::string& title, const std::vector<TipForm::HelpPage>& pages);
}  // namespace Manual

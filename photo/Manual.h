// The manual: a PDF written from the built-in help pages, installed beside the settings where the
// Manual command looks for it.
#pragma once
#include <string>

namespace Manual {
// HomPath + "/VantrellZel_Manual.pdf".
std::string ManualPath();
// Writes the manual to path from the help pages of the current language, each under the caption of
// the control it belongs to; false when it cannot be written.
bool WriteManual(const std::string& path);
// Writes the manual at ManualPath() when it is not there yet; false when it is missing afterwards.
bool InstallManual();
}  // namespace Manual

// The language tables: the entries of the language file's sections, 1-based (index 0 unused).
// Filled by the program's language module; every other module reads its texts by number here.
#pragma once
#include <string>
#include <vector>

extern std::vector<std::string> InterfaceTexts;    // [interface] 1..350
extern std::vector<std::string> InteractiveTexts;  // [interactive] 1..350
extern std::vector<std::string> TooltipTexts;      // [tooltips] 1..350
extern std::vector<std::string> InformationTexts;  // [information] 1..100

namespace Texts {
// Empty tables of the start sizes.
void ResetState();
}  // namespace Texts

// Entry n of a table; "" when n lies outside it.
std::string Interface(int n);
std::string Interactive(int n);
std::string Tooltip(int n);
std::string Information(int n);

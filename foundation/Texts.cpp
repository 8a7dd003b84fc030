/*
 * Holds the four language tables as 1-based vectors and answers lookups by number. ResetState
 * refills each table with empty strings at its start size, and every reader goes through one
 * bounds test.
 */
#include "foundation/Texts.h"

namespace {
// Each size is one more than the last entry number, because slot 0 stays unused: 351 holds entries
// 1..350.
constexpr size_t kInterfaceSize = 351, kInteractiveSize = 351, kTooltipSize = 351, kInformationSize = 101;
}

std::vector<std::string> InterfaceTexts(kInterfaceSize);
std::vector<std::string> InteractiveTexts(kInteractiveSize);
std::vector<std::string> TooltipTexts(kTooltipSize);
std::vector<std::string> InformationTexts(kInformationSize);

namespace Texts {

void ResetState() {
  InterfaceTexts.assign(kInterfaceSize, std::string());
  InteractiveTexts.assign(kInteractiveSize, std::string());
  TooltipTexts.assign(kTooltipSize, std::string());
  InformationTexts.assign(kInformationSize, std::string());
}

}  // namespace Texts

namespace {
std::string Entry(const std::vector<std::string>& table, int n) {
  // Index 0 is the unused slot, so n = 0 gives "" just like n = 351 in a 351-entry table.
  if (n < 1 || size_t(n) >= table.size()) return std::string();
  return table[size_t(n)];
}
}  // namespace

std::string Interface(int n) { return Entry(InterfaceTexts, n); }
std::string Interactive(int n) { return Entry(InteractiveTexts, n); }
std::string Tooltip(int n) { return Entry(TooltipTexts, n); }
std::string Information(int n) { return Entry(InformationTexts, n); }

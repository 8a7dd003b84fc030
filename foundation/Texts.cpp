#include "foundation/Texts.h"

std::vector<std::string> InterfaceTexts(351);
std::vector<std::string> InteractiveTexts(351);
std::vector<std::string> TooltipTexts(351);
std::vector<std::string> InformationTexts(101);

namespace {
std::string Entry(const std::vector<std::string>& table, int n) {
  if (n < 1 || size_t(n) >= table.size()) return std::string();
  return table[size_t(n)];
}
}  // namespace

std::string Interface(int n) { return Entry(InterfaceTexts, n); }
std::string Interactive(int n) { return Entry(InteractiveTexts, n); }
std::string Tooltip(int n) { return Entry(TooltipTexts, n); }
std::string Information(int n) { return Entry(InformationTexts, n); }

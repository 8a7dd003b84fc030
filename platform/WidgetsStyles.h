// The visual styles the programs offer, as a style manager: "Windows" is the plain system look (the
// style, palette and style sheet the application started with); the others are our own, Qt's Fusion
// style with a palette and the style sheet resources/styles/Vantrell.qss filled with the style's
// colours (compiled into the program).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Styles {

inline constexpr const char* SystemStyleName = "Windows";
inline constexpr const char* DefaultStyleName = "Diamond";

// Every style known here, sorted by name (SystemStyleName among them).
std::vector<std::string> StyleNames();
// The known style's name as written here, "" for an unknown name (names match without regard to case).
std::string CanonicalStyleName(const std::string& name);

// Applies the named style to the running application. False, and nothing changed, for an unknown name
// or when the style sheet cannot be read. Without a QApplication the style is only remembered.
bool TrySetStyle(const std::string& name);
// The style set last; SystemStyleName until one is set.
std::string ActiveStyleName();

// Window colours (R | G << 8 | B << 16) of the active style.
uint32_t FaceColour();       // button face and window background
uint32_t HighlightColour();  // selection and accents
uint32_t TextColour();       // button text

// The style sheet of a style of our own with its colours filled in; "" for SystemStyleName, an
// unknown name or a missing template.
std::string StyleSheetOf(const std::string& name);

}  // namespace Styles

/*
 * Keeps the name of the active style and applies styles to the running QApplication. TrySetStyle
 * restores the system look from a snapshot taken just before the first own style was applied. For
 * an own style it switches to Fusion, sets a palette built from the style's colour table, and sets
 * a style sheet read from a resource with its colour tokens replaced. The colour queries read the
 * active style's table first, then the saved system palette, then the live palette, and finally
 * fixed constants when no application exists yet.
 */
#include "platform/WidgetsStyles.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <utility>

#include "platform/SysUtils.h"

namespace Styles {

namespace {

// Colours as 0xRRGGBB (the style sheet's notation).
struct TStyleColours {
  // Each field is written 0xRRGGBB. StyleSheetOf maps every field to one @token of the style
  // sheet, and PaletteOf maps most of them to palette roles.
  uint32_t face, panel, base, ink, title, border, btnTop, btnBottom, accent, accentInk, muted, status, statusInk;
};

// The name is matched case-insensitively by FindStyle and is returned as written by
// CanonicalStyleName.
struct TStyleDef {
  const char* name;
  TStyleColours colours;
};

// Our own styles. Diamond: cool light grays with a clear blue; Carbon: dark with amber accents;
// Emerald: soft greens.
const TStyleDef kStyles[] = {
    {"Carbon",
     {0x26292E, 0x2E3238, 0x1E2125, 0xE3E6EA, 0xF0B44C, 0x4A5058, 0x3C4148, 0x2F3339, 0xD9932B, 0x1A1A1A, 0x7C838C,
      0x1B1D21, 0xD0D4DA}},
    {"Diamond",
     {0xE9EDF2, 0xF5F7FA, 0xFFFFFF, 0x1F2733, 0x23508C, 0xB8C2CF, 0xFFFFFF, 0xE1E7EE, 0x2F6FC0, 0xFFFFFF, 0x8A93A0,
      0x23508C, 0xFFFFFF}},
    {"Emerald",
     {0xE8F0EA, 0xF4F8F5, 0xFFFFFF, 0x1E2B23, 0x1F6B45, 0xB3C7BA, 0xFFFFFF, 0xDCE8E0, 0x2E8B57, 0xFFFFFF, 0x8A968E,
      0x1F6B45, 0xFFFFFF}},
};

// The system look's colours before the application could tell them (the platform's button face and
// highlight).
constexpr uint32_t kSystemFace = 0xF0F0F0, kSystemHighlight = 0xD77800, kSystemText = 0x000000;

// Set by every successful TrySetStyle, including a call made before a QApplication exists.
// FindStyle(Active) finds nothing for SystemStyleName, so the colour queries then fall through to
// the system palette.
std::string Active = SystemStyleName;

// What the application looked like before the first style was set: "Windows" brings it back.
struct TSystemLook {
  // Set once by SaveSystemLook, so later own styles never overwrite the startup look with another
  // own style.
  bool saved = false;
  QString styleName;
  QPalette palette;
  QString sheet;
};
TSystemLook SystemLook;

// Linear search over kStyles. The returned pointer points into the static table and stays valid
// for the program's life. It is null for SystemStyleName and for unknown names.
const TStyleDef* FindStyle(const std::string& name) {
  for (const TStyleDef& s : kStyles)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

// 0xRRGGBB -> window colour R | G << 8 | B << 16.
uint32_t ToWinColour(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// Takes 0xRRGGBB, so 0x102030 gives QColor(16, 32, 48).
QColor ToQColor(uint32_t rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Gives the window order, with red in the low byte: QColor(16, 32, 48) gives 0x302010.
uint32_t FromQColor(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

// Formats the 0xRRGGBB value straight into the style sheet's notation: 0x102030 gives "#102030".
std::string Hex(uint32_t rgb) { return Format("#%06X", unsigned(rgb & 0xFFFFFF)); }

// Button takes the lower of the two button colours. The disabled text roles at the end all use the
// muted colour, so greyed-out labels, texts and buttons share one tone.
QPalette PaletteOf(const TStyleColours& c) {
  QPalette p;
  p.setColor(QPalette::Window, ToQColor(c.face));
  p.setColor(QPalette::WindowText, ToQColor(c.ink));
  p.setColor(QPalette::Base, ToQColor(c.base));
  p.setColor(QPalette::AlternateBase, ToQColor(c.panel));
  p.setColor(QPalette::Text, ToQColor(c.ink));
  p.setColor(QPalette::Button, ToQColor(c.btnBottom));
  p.setColor(QPalette::ButtonText, ToQColor(c.ink));
  p.setColor(QPalette::Highlight, ToQColor(c.accent));
  p.setColor(QPalette::HighlightedText, ToQColor(c.accentInk));
  p.setColor(QPalette::ToolTipBase, ToQColor(c.base));
  p.setColor(QPalette::ToolTipText, ToQColor(c.ink));
  p.setColor(QPalette::PlaceholderText, ToQColor(c.muted));
  p.setColor(QPalette::Mid, ToQColor(c.border));
  p.setColor(QPalette::Midlight, ToQColor(c.panel));
  p.setColor(QPalette::Light, ToQColor(c.base));
  p.setColor(QPalette::Link, ToQColor(c.accent));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, ToQColor(c.muted));
  return p;
}

// Null while no application exists, or when the instance is not a QApplication.
QApplication* App() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Runs just before the first switch to Fusion, so the snapshot holds the style name, palette and
// sheet the application started with.
void SaveSystemLook(QApplication* app) {
  if (SystemLook.saved) return;
  SystemLook.saved = true;
  SystemLook.styleName = app->style() ? app->style()->name() : QString();
  SystemLook.palette = QApplication::palette();
  SystemLook.sheet = app->styleSheet();
}

}  // namespace

// Sorted case-insensitively, with SystemStyleName placed among the own styles rather than first.
std::vector<std::string> StyleNames() {
  std::vector<std::string> names{SystemStyleName};
  for (const TStyleDef& s : kStyles) names.emplace_back(s.name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  return names;
}

// SystemStyleName is checked first because it has no entry in kStyles.
std::string CanonicalStyleName(const std::string& name) {
  if (SameText(name, SystemStyleName)) return SystemStyleName;
  const TStyleDef* s = FindStyle(name);
  return s ? s->name : std::string();
}

// Returns "" for SystemStyleName because FindStyle does not know it, and "" when the compiled-in
// template cannot be opened.
std::string StyleSheetOf(const std::string& name) {
  const TStyleDef* s = FindStyle(name);
  if (!s) return std::string();
  QFile file(":/styles/Vantrell.qss");
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  std::string sheet = file.readAll().toStdString();
  const TStyleColours& c = s->colours;
  // Longer tokens first, so "@status" never eats the start of "@statusink".
  const std::pair<const char*, uint32_t> tokens[] = {
      {"@statusink", c.statusInk}, {"@accentink", c.accentInk}, {"@btnbottom", c.btnBottom}, {"@btntop", c.btnTop},
      {"@border", c.border},       {"@status", c.status},       {"@accent", c.accent},       {"@muted", c.muted},
      {"@panel", c.panel},         {"@title", c.title},         {"@face", c.face},           {"@base", c.base},
      {"@ink", c.ink}};
  // Each token is replaced everywhere before the next one, so the order of the array decides which
  // token claims a shared prefix.
  for (const auto& [token, colour] : tokens) sheet = StringReplaceAll(sheet, token, Hex(colour));
  return sheet;
}

// The failure checks all come before the first change to the application, so a false result leaves
// style, palette and sheet as they were.
bool TrySetStyle(const std::string& name) {
  const std::string canonical = CanonicalStyleName(name);
  if (canonical.empty()) return false;
  QApplication* app = App();
  // Without a QApplication only the name is stored; nothing is applied later from here.
  if (!app) {
    Active = canonical;
    return true;
  }
  // If no own style was ever applied, the application still shows its startup look, so only the
  // name changes.
  if (canonical == SystemStyleName) {
    if (SystemLook.saved) {
      app->setStyleSheet(SystemLook.sheet);
      // When the saved style name cannot be recreated, the current Qt style stays in place while
      // the sheet and palette are restored.
      if (QStyle* style = QStyleFactory::create(SystemLook.styleName)) app->setStyle(style);
      QApplication::setPalette(SystemLook.palette);
    }
    Active = canonical;
    return true;
  }
  const std::string sheet = StyleSheetOf(canonical);
  // Created before the sheet check so that a missing template and a missing Fusion style both fail
  // without touching the application. Deleting null is harmless.
  QStyle* fusion = QStyleFactory::create("Fusion");
  if (sheet.empty() || !fusion) {
    delete fusion;
    return false;
  }
  SaveSystemLook(app);
  app->setStyle(fusion);  // resets the palette to the style's own, so the palette comes after
  // FindStyle cannot return null here because canonical came from the same table.
  QApplication::setPalette(PaletteOf(FindStyle(canonical)->colours));
  app->setStyleSheet(QString::fromStdString(sheet));
  Active = canonical;
  return true;
}

std::string ActiveStyleName() { return Active; }

// Example: with Active "Windows" and no own style applied yet, a running application answers from
// its live palette. Before any application exists, the answer is kSystemFace.
uint32_t FaceColour() {
  if (const TStyleDef* s = FindStyle(Active)) return ToWinColour(s->colours.face);
  if (SystemLook.saved) return FromQColor(SystemLook.palette.color(QPalette::Button));
  if (App()) return FromQColor(QApplication::palette().color(QPalette::Button));
  return kSystemFace;
}

uint32_t HighlightColour() {
  if (const TStyleDef* s = FindStyle(Active)) return ToWinColour(s->colours.accent);
  if (SystemLook.saved) return FromQColor(SystemLook.palette.color(QPalette::Highlight));
  if (App()) return FromQColor(QApplication::palette().color(QPalette::Highlight));
  return kSystemHighlight;
}

uint32_t TextColour() {
  if (const TStyleDef* s = FindStyle(Active)) return ToWinColour(s->colours.ink);
  if (SystemLook.saved) return FromQColor(SystemLook.palette.color(QPalette::ButtonText));
  if (App()) return FromQColor(QApplication::palette().color(QPalette::ButtonText));
  return kSystemText;
}

}  // namespace Styles

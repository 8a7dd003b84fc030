// The help window: which page a sender gets, and how the window sizes itself to a text.
#include <gtest/gtest.h>

#include <string>

#include "foundation/MainFormBase.h"
#include "foundation/TipForm.h"
#include "foundation/Texts.h"

namespace {

struct SizeCase {
  const char* label;
  std::string text;
  int lines;       // what the measuring memo reports
  int width;       // page and client width
  int height;      // client height
};

// Builds a text of exactly n characters: an optional leading <ul>, then 'a'; for n below 4 the
// substr cuts the tag short.
std::string Text(size_t n, bool list = false) {
  std::string s = list ? "<ul>" : "";
  while (s.size() < n) s += 'a';
  return s.substr(0, n);
}

class HelpPageSize : public ::testing::TestWithParam<SizeCase> {};

// Texts of up to 350 characters get width 350, up to 650 width 500 and longer ones 650, as the
// rows len350, len351, len650 and len651 pin down.
TEST_P(HelpPageSize, WidthByLengthHeightByWrappedLines) {
  const SizeCase& c = GetParam();
  TForm4 form;
  int measuredAt = -1;
  // Stands in for the real line measuring: it records the width it is asked about and returns the
  // row's line count.
  form.WrappedLineCount = [&](const std::string&, int32_t width) {
    measuredAt = width;
    return c.lines;
  };
  // One call sizes the form: the width from the text length, then the height from the lines
  // measured at that width.
  form.AddTextToWebBrowser(c.text);
  EXPECT_EQ(form.Width, c.width);
  EXPECT_EQ(measuredAt, c.width);
  EXPECT_EQ(form.Height, c.height);
  // The browser is 17 pixels wider than the client area, at the same height.
  EXPECT_EQ(form.TipWeb->Width, c.width + 17);
  EXPECT_EQ(form.TipWeb->Height, c.height);
}

// Line height 11 px x 2.1 = 23.1; the height is (lines + 2, or 4 with a list) x 23.1, at least 100.
INSTANTIATE_TEST_SUITE_P(
    Rules, HelpPageSize,
    ::testing::Values(SizeCase{"empty", "", 0, 350, 100},
                      SizeCase{"len350", Text(350), 2, 350, 100},
                      SizeCase{"len350tall", Text(350), 4, 350, 139},     // 6 x 23.1 = 138.6
                      SizeCase{"len351", Text(351), 6, 500, 185},         // 8 x 23.1 = 184.8
                      SizeCase{"len650", Text(650), 6, 500, 185},
                      SizeCase{"len651", Text(651), 10, 650, 277},        // 12 x 23.1 = 277.2
                      SizeCase{"list", Text(100, true), 6, 350, 231},     // (6 + 4) x 23.1
                      SizeCase{"nolist", Text(100), 6, 350, 185}),
    [](const auto& info) { return std::string(info.param.label); });

// No stub is installed here, so the form's own measuring runs; an empty text gives the minimum
// page of 350 x 100.
TEST(HelpPage, EmptyTextMeasuresNoLinesAndGetsTheMinimumPage) {
  TForm4 form;
  form.AddTextToWebBrowser("");
  EXPECT_EQ(form.Width, 350);
  EXPECT_EQ(form.Height, 100);
}

// MeasureWrappedLines lays out real text in a named font at a pixel width: a short phrase is one
// line, about 640 characters need more than two lines at 500 pixels and more still at 350, an
// empty text is 0 lines and a CRLF forces a second line.
TEST(HelpPage, LongerTextsWrapToMoreLines) {
  std::string words;
  while (words.size() < 640) words += "mosaic tiles ";
  const int shortLines = TipForm::MeasureWrappedLines("mosaic tiles", 500, "Tahoma", 11);
  const int longLines = TipForm::MeasureWrappedLines(words, 500, "Tahoma", 11);
  EXPECT_EQ(shortLines, 1);
  EXPECT_GT(longLines, 2);
  EXPECT_GT(TipForm::MeasureWrappedLines(words, 350, "Tahoma", 11), longLines);
  EXPECT_EQ(TipForm::MeasureWrappedLines("", 500, "Tahoma", 11), 0);
  EXPECT_EQ(TipForm::MeasureWrappedLines("one\r\ntwo", 500, "Tahoma", 11), 2);
}

TEST(HelpPage, PageHasFiveLinesWithTheColourFontAndText) {
  TForm4 form;
  const std::string info = "<p>Some <i>help</i></p><ul><li>one</li></ul>";
  form.AddTextToWebBrowser(info);
  // The info text is placed unchanged between a fixed head with the background colour and a font
  // div, with CRLF line ends.
  const std::string expected =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title></title>\r\n"
      "</head><body bgColor=#FAFAFA>\r\n"
      "<div style=\"font-family: Segoe UI, Helvetica, sans-serif; font-size: 0.800em\">\r\n" +
      info + "\r\n</font></div></body></html>\r\n";
  EXPECT_EQ(form.TipWeb->Document, expected);
  EXPECT_TRUE(form.TipWeb->HasDocument);
  EXPECT_FALSE(form.Visible());  // showing is the caller's
}

TEST(HelpPage, FontSizeFollowsTheSquareRootOfTheScaleFactor) {
  // The em size is 0.8 times the square root of the scale factor: at 2.25 the root is 1.5, which
  // gives 1.200em.
  EXPECT_NE(TForm4::BuildPage("x", 1.0f).find("font-size: 0.800em"), std::string::npos);
  EXPECT_NE(TForm4::BuildPage("x", 2.25f).find("font-size: 1.200em"), std::string::npos);
}

// entry is the InformationTexts index expected for the sender with that page active; 0 means an
// empty text.
struct SenderCase { const char* sender; const char* activePage; int entry; };

class HelpPageForSender : public ::testing::TestWithParam<SenderCase> {};

TEST_P(HelpPageForSender, PicksTheInformationEntry) {
  const SenderCase& c = GetParam();
  // The table is saved and restored so the texts written below do not reach other tests.
  auto saved = InformationTexts;
  // Entries 1 to 100 read "page n", so the returned text names the entry chosen.
  for (int i = 1; i <= 100; ++i) InformationTexts[size_t(i)] = "page " + std::to_string(i);
  TMainFormBase main;
  Form1 = &main;
  auto* page = dynamic_cast<TTabSheet*>(main.FindControl(c.activePage));
  ASSERT_NE(page, nullptr);
  main.PageControl1->SetActivePage(page);
  // A panel named after the sender stands in when the main form has no control of that name.
  TPanel printGroup(c.sender);  // the print window's groups are found by name too
  TControl* sender = main.FindControl(c.sender);
  if (!sender) sender = &printGroup;
  TForm4 form;
  const std::string got = form.ShowInformation(sender);
  Form1 = nullptr;
  InformationTexts = saved;
  EXPECT_EQ(got, c.entry ? "page " + std::to_string(c.entry) : std::string());
}

// Groups map to fixed entries, while TabHelpBtn depends on the active page: 27 on TabPreproc, 30
// on TabLib, 31 on TabMask and none on TabLog; StartBtn gets no entry.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpPageForSender,
    ::testing::Values(SenderCase{"BotGroup", "TabPreproc", 1}, SenderCase{"LeftGroup", "TabPreproc", 10},
                      SenderCase{"QualSizeGroup", "TabPreproc", 18},
                      SenderCase{"TranspGroup", "TabPreproc", 24},
                      SenderCase{"OrientationGroup", "TabPreproc", 25},
                      SenderCase{"PositionGroup", "TabPreproc", 26},
                      SenderCase{"TabHelpBtn", "TabPreproc", 27}, SenderCase{"TabHelpBtn", "TabLib", 30},
                      SenderCase{"TabHelpBtn", "TabMask", 31}, SenderCase{"TabHelpBtn", "TabLog", 0},
                      SenderCase{"MainHelpBtn", "TabPreproc", 32},
                      SenderCase{"EditHelpBtn", "TabPreproc", 33}, SenderCase{"StartBtn", "TabPreproc", 0}),
    [](const auto& info) {
      return std::string(info.param.sender) + "_" + info.param.activePage;
    });

}  // namespace

// The video window's help pages: which page each help request gets, and the page's layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Texts.h"
#include "foundation/TipForm.h"
#include "video/FileIO.h"
#include "video/LanguageIO.h"
#include "video/ProgramState.h"
#include "video_engine/VideoFormBase.h"

namespace {

class VideoHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    MainProgram::ResetProgramState();
    form_ = std::make_unique<TVideoFormBase>();
    InstallVideoForm(form_.get());
    // Every page distinct, so a wrong entry cannot pass for the right one.
    for (int n = 1; n <= 100; ++n) InformationTexts[size_t(n)] = "page " + std::to_string(n);
    LanguageIO::PrepareHelpWindow(&help_);
  }
  void TearDown() override {
    InstallVideoForm(nullptr);
  }
  std::unique_ptr<TVideoFormBase> form_;
  TForm4 help_;
};

struct PageCase {
  const char* sender;   // a control of the video window
  const char* tab;      // the active page of PageControl1 for TabHelpBtn, else ""
  int entry;            // 0: no page
};

class VideoHelpPages : public VideoHelp, public ::testing::WithParamInterface<PageCase> {};

TEST_P(VideoHelpPages, SenderGetsItsPage) {
  const PageCase& c = GetParam();
  if (*c.tab) form_->PageControl1->SetActivePage(dynamic_cast<TTabSheet*>(form_->FindControl(c.tab)));
  TControl* sender = form_->FindControl(c.sender);
  ASSERT_NE(sender, nullptr) << c.sender;
  EXPECT_EQ(help_.ShowInformation(sender), c.entry ? "page " + std::to_string(c.entry) : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, VideoHelpPages,
    ::testing::Values(PageCase{.sender = "BotGroup", .tab = "", .entry = 1},
                      PageCase{.sender = "OpenLibGroup", .tab = "", .entry = 34},
                      PageCase{.sender = "EncoderGroup", .tab = "", .entry = 35},
                      PageCase{.sender = "VideoSizeGroup", .tab = "", .entry = 44},
                      PageCase{.sender = "MainHelpBtn", .tab = "", .entry = 51},
                      PageCase{.sender = "TabHelpBtn", .tab = "TabMask", .entry = 31},
                      PageCase{.sender = "TabHelpBtn", .tab = "TabMovie", .entry = 49},
                      PageCase{.sender = "TabHelpBtn", .tab = "TabPlayer", .entry = 50},
                      // The photo program's pages that the video window does not have.
                      PageCase{.sender = "CircularsGroup", .tab = "", .entry = 0},
                      PageCase{.sender = "EditHelpBtn", .tab = "", .entry = 0},
                      PageCase{.sender = "TabHelpBtn", .tab = "TabControls", .entry = 0}),
    [](const auto& row) { return std::string(row.param.sender) + row.param.tab; });

TEST_F(VideoHelp, PrintWindowGroupsHaveNoPage) {
  TForm print("Form2");
  TGroupBox* orientation = print.Make<TGroupBox>("OrientationGroup");
  TGroupBox* position = print.Make<TGroupBox>("PositionGroup");
  EXPECT_EQ(help_.ShowInformation(orientation), "");
  EXPECT_EQ(help_.ShowInformation(position), "");
}

TEST_F(VideoHelp, PageFillsTheWindowWithAFixedFont) {
  help_.WrappedLineCount = [](const std::string&, int32_t) { return 10; };
  const std::string info(400, 'a');  // over 350 characters: a page 500 wide
  help_.AddTextToWebBrowser(info);
  EXPECT_EQ(help_.Width, 500);
  EXPECT_EQ(help_.TipWeb->Width, 500);   // no allowance for a scroll bar
  EXPECT_EQ(help_.Height, 277);          // (10 + 2) lines x 11 x 2.1 = 277.2
  EXPECT_EQ(help_.TipWeb->Height, 277);
  const std::string& page = help_.TipWeb->Document;
  EXPECT_NE(page.find("\r\n<div><font color=#000000 size=2 face=\"Trebuchet MS,Helvetica,sans-serif\">\r\n" + info),
            std::string::npos);
  // A short text still gets the least height.
  help_.WrappedLineCount = [](const std::string&, int32_t) { return 1; };
  help_.AddTextToWebBrowser("<p>short</p>");
  EXPECT_EQ(help_.Width, 350);
  EXPECT_EQ(help_.Height, 100);
}

}  // namespace

/*
 * Tests the dialog layer through three handlers. The recorder from InstallDialogRecorder answers
 * message, file, folder and input requests from queues and keeps each request. The headless
 * default set by SetDialogHandler(nullptr) answers at once and logs to stderr. The Qt handler is
 * driven by WhenModal, a polling timer that acts on whichever modal widget appears, so each Qt
 * test schedules its clicks or keys before calling the blocking dialog function. Each fixture
 * resets the handler in TearDown so one test's handler never reaches the next.
 */
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "platform/QtDialogs.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using B = TMsgDlgBtn;
using T = TMsgDlgType;

// Puts the dialogs back to the headless default after each test.
class DialogTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDialogHandler(nullptr); }
};

// ---- The recorder ----

// A save dialog whose type decides the extension of the file written.
struct TypedSaveCase {
  // Names the case both in failure output, through PrintTo, and in the generated test name,
  // through TestSupport::NameBy.
  const char* name = "";
  std::string offered{};                 // the name the dialog is opened with (type JPEG)
  std::vector<std::string> existing{};   // files there before
  std::vector<std::string> typed{};      // each showing of the dialog: the name chosen ("" cancels)
  std::vector<int> answers{};            // to the replace question
  bool saved = false;
  std::string written{};                 // the name that comes back
  std::vector<std::string> asked{};      // the questions, in order
  std::vector<std::string> shown{};      // the name each showing of the dialog offered
};

// Without this overload gtest would print the struct as raw bytes when a case fails.
void PrintTo(const TypedSaveCase& c, std::ostream* os) { *os << c.name; }

class TypedSaveDialog : public DialogTest, public ::testing::WithParamInterface<TypedSaveCase> {};

// Creates the existing files with the text "old" and queues the typed names as full paths. It then
// opens a JPEG save dialog and checks the result, each replace question and the name each showing
// offered. Existing files must be unchanged, since the dialog only picks a name and never writes.
TEST_P(TypedSaveDialog, OffersAsksAndAnswersTheNameThatIsWritten) {
  const TypedSaveCase& c = GetParam();
  TestSupport::TempHome home;
  for (const std::string& f : c.existing) std::ofstream(home / f) << "old";
  auto rec = InstallDialogRecorder();
  // An empty answer stays empty so that it still means Cancel instead of being joined to the home
  // folder.
  for (const std::string& f : c.typed) rec->FileAnswers.push_back(f.empty() ? f : home / f);
  for (int a : c.answers) rec->Answers.push_back(a);

  TFileDialogRequest request;
  request.save = true;
  request.typeSetsExtension = true;
  request.filter = "JPEG Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png";
  // The filter index is one-based: 1 is JPEG, so the name that comes back ends in .jpg.
  request.filterIndex = 1;
  request.fileName = home / c.offered;
  EXPECT_EQ(PromptForFile(request), c.saved);
  if (c.saved) {
    EXPECT_EQ(request.fileName, home / c.written);
  }
  std::vector<std::string> asked, shown;
  for (const auto& m : rec->Messages) asked.push_back(m.text);
  // ExtractFileName drops the folder so the cases can list bare names; each recorded request holds
  // the name that showing was opened with.
  for (const auto& r : rec->FileRequests) shown.push_back(ExtractFileName(r.fileName));
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(shown, c.shown);
  for (const std::string& f : c.existing) {
    std::ifstream in(home / f);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old") << f << " is the dialog's to leave alone";
  }
}

// The question names the file that would be written, rect1.jpg, not the name typed; \r separates
// its two lines.
const char* const kReplaceRect1 = "rect1.jpg already exists.\rDo you want to replace it?";

// In the first case the offered rect1.png shows as rect1.jpg and the typed rect1.png is written as
// rect1.jpg. In the third only rect1.png exists, so nothing is asked. In the fourth, No reopens
// the dialog, which still offers rect1.jpg; the second typed name, rect2, becomes rect2.jpg, which
// does not exist and is not asked about.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedSaveDialog,
    ::testing::Values(
        TypedSaveCase{.name = "OfferedNameCarriesTheChosenTypesExtension", .offered = "rect1.png",
                      .typed = {"rect1.png"}, .saved = true, .written = "rect1.jpg", .shown = {"rect1.jpg"}},
        TypedSaveCase{.name = "ExistingFileOfTheWrittenNameIsAskedAbout", .offered = "rect1.png",
                      .existing = {"rect1.png", "rect1.jpg"}, .typed = {"rect1.png"}, .answers = {mrYes},
                      .saved = true, .written = "rect1.jpg", .asked = {kReplaceRect1}, .shown = {"rect1.jpg"}},
        TypedSaveCase{.name = "TypedNameThatIsNotWrittenIsNotAskedAbout", .offered = "rect1.png",
                      .existing = {"rect1.png"}, .typed = {"rect1.png"}, .saved = true, .written = "rect1.jpg",
                      .shown = {"rect1.jpg"}},
        TypedSaveCase{.name = "NoShowsTheDialogAgain", .offered = "rect1.jpg", .existing = {"rect1.jpg"},
                      .typed = {"rect1", "rect2"}, .answers = {mrNo}, .saved = true, .written = "rect2.jpg",
                      .asked = {kReplaceRect1}, .shown = {"rect1.jpg", "rect1.jpg"}},
        TypedSaveCase{.name = "NoThenCancelWritesNothing", .offered = "rect1.jpg", .existing = {"rect1.jpg"},
                      .typed = {"rect1.jpg", ""}, .answers = {mrNo}, .saved = false, .asked = {kReplaceRect1},
                      .shown = {"rect1.jpg", "rect1.jpg"}}),
    TestSupport::NameBy<&TypedSaveCase::name>());

// The type index is one-based, and the first pattern of the type wins (.jpg, not .jpeg). Only the
// extension after the file name's last dot is replaced, so dots in folders are ignored, and a name
// without one gets one added. A *.* type (3) or an index past the last type (4) leaves the name as
// it is, and an empty name stays empty.
TEST(TypeExtension, FollowsThePatternOfTheChosenType) {
  const std::string filter = "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG|*.png|All files|*.*";
  EXPECT_EQ(NameWithTypeExtension("/a/b.c/mosaic.png", filter, 1), "/a/b.c/mosaic.jpg");
  EXPECT_EQ(NameWithTypeExtension("/a/b.c/mosaic", filter, 2), "/a/b.c/mosaic.png");
  EXPECT_EQ(NameWithTypeExtension("/a/my.mosaic.txt", filter, 2), "/a/my.mosaic.png");
  EXPECT_EQ(NameWithTypeExtension("/a/mosaic.png", filter, 3), "/a/mosaic.png");
  EXPECT_EQ(NameWithTypeExtension("/a/mosaic.png", filter, 4), "/a/mosaic.png");
  EXPECT_EQ(NameWithTypeExtension("", filter, 1), "");
}

// Queued answers are used first; once the queue is empty the first offered button answers: mrYes
// for Yes/No, and mrCancel when Cancel comes first.
TEST_F(DialogTest, RecorderKeepsEachMessageAndAnswersFromItsQueue) {
  auto rec = InstallDialogRecorder();
  rec->Answers = {mrNo};
  const std::string text = std::string("Delete the library?") + "   \r" + "It cannot be undone.   ";
  // The text is recorded as given, trailing spaces and \r included.
  EXPECT_EQ(MessageDlg(text, T::mtConfirmation, {B::mbYes, B::mbNo}), mrNo);
  // The queue is empty: the first button answers.
  EXPECT_EQ(ShowMessageDlg("Saved", T::mtInformation, {B::mbOK}), mrOk);
  EXPECT_EQ(MessageDlg("Again?", T::mtConfirmation, {B::mbYes, B::mbNo}), mrYes);
  EXPECT_EQ(MessageDlg("Stop?", T::mtWarning, {B::mbCancel, B::mbOK}), mrCancel);
  // ShowMessage is recorded as an mtCustom message with an OK button only.
  ShowMessage("Plain");

  ASSERT_EQ(rec->Messages.size(), 5u);
  EXPECT_EQ(rec->Messages[0].text, text);
  EXPECT_EQ(rec->Messages[0].type, T::mtConfirmation);
  EXPECT_EQ(rec->Messages[0].buttons, (std::vector<B>{B::mbYes, B::mbNo}));
  EXPECT_EQ(rec->Messages[4].type, T::mtCustom);
  EXPECT_EQ(rec->Messages[4].buttons, (std::vector<B>{B::mbOK}));
  EXPECT_EQ(rec->LastText(), "Plain");
}

// File and folder dialogs take their answers from the one FileAnswers queue in call order, so
// "/libs" is the fourth file answer and goes to SelectDirectory. An empty answer cancels and
// leaves the request untouched. The second queued input answer makes InputQuery cancel.
TEST_F(DialogTest, RecorderAnswersFileFolderAndInputQueries) {
  auto rec = InstallDialogRecorder();
  rec->FileAnswers = {"/pics/a.png", "", "/pics/b.jpg", "/libs"};
  rec->FilterIndexAnswers = {2};
  rec->InputAnswers = {"My library", "\x1b"};

  TFileDialogRequest save;
  save.save = true;
  save.title = "Save mosaic";
  save.filter = "JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png";
  ASSERT_TRUE(PromptForFile(save));
  EXPECT_EQ(save.fileName, "/pics/a.png");
  // The queued filter index replaces the request's own.
  EXPECT_EQ(save.filterIndex, 2);

  TFileDialogRequest cancelled;
  cancelled.fileName = "proposed.jpg";
  EXPECT_FALSE(PromptForFile(cancelled));
  EXPECT_EQ(cancelled.fileName, "proposed.jpg");

  TFileDialogRequest open;
  open.filterIndex = 1;
  ASSERT_TRUE(PromptForFile(open));
  EXPECT_EQ(open.fileName, "/pics/b.jpg");
  EXPECT_EQ(open.filterIndex, 1);  // no index queued: the proposed one stays

  std::string folder = "/start";
  ASSERT_TRUE(SelectDirectory("Choose a folder", folder));
  EXPECT_EQ(folder, "/libs");
  EXPECT_FALSE(SelectDirectory("Again", folder));  // nothing queued: Cancel
  EXPECT_EQ(folder, "/libs");

  std::string name = "old";
  ASSERT_TRUE(InputQuery("New library", "Name:", name));
  EXPECT_EQ(name, "My library");
  EXPECT_FALSE(InputQuery("New library", "Name:", name));
  EXPECT_EQ(name, "My library");

  ASSERT_EQ(rec->FileRequests.size(), 3u);
  EXPECT_EQ(rec->FileRequests[0].title, "Save mosaic");
  EXPECT_TRUE(rec->FileRequests[0].save);
  EXPECT_EQ(rec->FileRequests[0].fileName, "");  // recorded as asked, before the answer
  EXPECT_EQ(rec->FolderTitles, (std::vector<std::string>{"Choose a folder", "Again"}));
  ASSERT_EQ(rec->InputRequests.size(), 2u);
  EXPECT_EQ(rec->InputRequests[0].value, "old");
  EXPECT_EQ(rec->InputRequests[1].prompt, "Name:");
}

// Without a handler nothing blocks: a message answers with its first button, and file and input
// requests report Cancel without touching the value. Both lines of the message text still reach
// stderr.
TEST_F(DialogTest, DefaultHandlerNeverWaitsAndLogsToStderr) {
  SetDialogHandler(nullptr);
  ::testing::internal::CaptureStderr();
  const int answer = MessageDlg("Out of memory   \rTry a smaller size   ", T::mtWarning, {B::mbYes, B::mbNo});
  TFileDialogRequest request;
  const bool file = PromptForFile(request);
  std::string value = "v";
  const bool input = InputQuery("c", "p", value);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, mrYes);
  EXPECT_FALSE(file);
  EXPECT_FALSE(input);
  EXPECT_EQ(value, "v");
  EXPECT_NE(log.find("Out of memory"), std::string::npos);
  EXPECT_NE(log.find("Try a smaller size"), std::string::npos);
}

// ---- The Qt dialogs ----

// Runs act on the modal dialog as soon as it is shown.
void WhenModal(std::function<void(QWidget*)> act) {
  // The timer has no parent and deletes itself once it finds a modal widget. It polls every 10 ms
  // because the dialog only becomes the active modal widget after the blocking call has started
  // its event loop.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopping before act runs matters, because act may lead to another modal widget that this
      // timer must not act on; nested steps register their own WhenModal.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start();
}

// Another dialog than expected: fail and close it so that the test cannot hang.
void Unexpected(QWidget* w) {
  ADD_FAILURE() << "unexpected modal widget " << w->metaObject()->className();
  // Closing ends the modal loop, so the blocking call returns and the test can finish.
  w->close();
}

// As typed by the user (selectFile leaves a focused name field alone once the dialog is shown).
void TypeFileName(QFileDialog* dialog, const char* name) {
  // Looks the name field up by its Qt object name; if no such field exists the test fails instead
  // of accepting a name that was never set.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit) edit->setText(QString::fromUtf8(name));
  else ADD_FAILURE() << "no file name field";
}

void PressKey(QWidget* w, int key) {
  // sendEvent delivers the key press synchronously to the widget itself, with no modifiers.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

QAbstractButton* ButtonOf(QWidget* w, QMessageBox::StandardButton which) {
  auto* box = qobject_cast<QMessageBox*>(w);
  // Returns null when w is not a message box or lacks that button; the cases click through the
  // result directly.
  return box ? box->button(which) : nullptr;
}

struct BoxCase {
  const char* what;
  T type;
  std::vector<B> buttons;
  std::function<void(QWidget*)> act;
  int want;
  QMessageBox::Icon icon;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.what; }

// The cases map mtConfirmation, mtWarning, mtInformation, mtError and mtCustom to the Question,
// Warning, Information, Critical and no icon. Escape or closing gives No on a Yes/No question,
// Cancel when Cancel is offered and OK on a lone OK. Enter takes the first button.
const BoxCase kBoxCases[] = {
    {"Escape on a Yes/No question means No", T::mtConfirmation, {B::mbYes, B::mbNo},
     [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, mrNo, QMessageBox::Question},
    {"closing a Yes/No question means No", T::mtConfirmation, {B::mbYes, B::mbNo}, [](QWidget* w) { w->close(); }, mrNo,
     QMessageBox::Question},
    {"Yes clicked", T::mtConfirmation, {B::mbYes, B::mbNo},
     [](QWidget* w) { ButtonOf(w, QMessageBox::Yes)->click(); }, mrYes, QMessageBox::Question},
    {"Enter takes the first button", T::mtWarning, {B::mbYes, B::mbNo}, [](QWidget* w) { PressKey(w, Qt::Key_Return); },
     mrYes, QMessageBox::Warning},
    {"Escape with Cancel offered means Cancel", T::mtWarning, {B::mbOK, B::mbCancel},
     [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, mrCancel, QMessageBox::Warning},
    {"Escape on a message means OK", T::mtInformation, {B::mbOK}, [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, mrOk,
     QMessageBox::Information},
    {"an error shows the error icon", T::mtError, {B::mbOK}, [](QWidget* w) { ButtonOf(w, QMessageBox::Ok)->click(); },
     mrOk, QMessageBox::Critical},
    {"a plain message has no icon", T::mtCustom, {B::mbOK}, [](QWidget* w) { ButtonOf(w, QMessageBox::Ok)->click(); },
     mrOk, QMessageBox::NoIcon},
};

class QtMessageBox : public ::testing::TestWithParam<BoxCase> {
 protected:
  void TearDown() override { SetDialogHandler(nullptr); }
};

TEST_P(QtMessageBox, AnswersAndLooks) {
  InstallQtDialogHandler();
  const BoxCase& c = GetParam();
  QString shownText;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  int buttonCount = -1;
  // The text, icon and button count are read before act runs, because act closes the box.
  WhenModal([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shownText = box->text();
      shownIcon = box->icon();
      buttonCount = int(box->buttons().size());
    }
    c.act(w);
  });
  std::vector<B> buttons = c.buttons;
  // The \r becomes \n in the box while the trailing spaces stay, as the next checks expect.
  const int answer =
      DialogHandler().MessageDlg("First line   \rSecond line   ", c.type, buttons);
  EXPECT_EQ(answer, c.want) << c.what;
  EXPECT_EQ(shownText, QStringLiteral("First line   \nSecond line   ")) << c.what;
  EXPECT_EQ(shownIcon, c.icon) << c.what;
  // Each requested button becomes exactly one Qt button.
  EXPECT_EQ(buttonCount, int(c.buttons.size())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, QtMessageBox, ::testing::ValuesIn(kBoxCases), TestSupport::NameBy<&BoxCase::what>());

// Each description|patterns pair becomes one Qt filter. Semicolons become spaces, a description
// without parentheses gets its patterns appended, and *.* becomes *. An empty filter gives no
// filters. DialogText turns \r, \r\n and \n into \n.
TEST(QtDialogHelpers, FiltersBecomeQtNameFilters) {
  struct Case { const char* filter; QStringList want; };
  const Case cases[] = {
      {"JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png", {"JPEG (*.jpg)", "PNG (*.png)"}},
      {"Pictures|*.jpg;*.JPEG;*.png", {"Pictures (*.jpg *.JPEG *.png)"}},
      {"Bitmap (*.bmp;*.dib)|*.bmp;*.dib", {"Bitmap (*.bmp *.dib)"}},
      {"All files (*.*)|*.*", {"All files (*)"}},
      {"Text (*.x)|*.x|Projects|*.mpr", {"Text (*.x)", "Projects (*.mpr)"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.want) << c.filter;
  EXPECT_EQ(DialogText("a\rb\r\nc\nd"), QStringLiteral("a\nb\nc\nd"));
}

class QtFileDialogs : public DialogTest {};

// Filter index 3 preselects Bitmap, and choosing the second filter comes back as 2, so the index
// is one-based in both directions.
TEST_F(QtFileDialogs, ChosenFileAndFilterComeBackOneBased) {
  TestSupport::TempHome home;
  InstallQtDialogHandler();
  QStringList offered;
  QString preselected;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return Unexpected(w);
    offered = dialog->nameFilters();
    preselected = dialog->selectedNameFilter();
    dialog->selectNameFilter(offered[1]);
    TypeFileName(dialog, "result.png");
    static_cast<QDialog*>(dialog)->accept();
  });
  TFileDialogRequest request;
  request.save = true;
  request.title = "Save";
  request.filter = "JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png|Bitmap (*.bmp)|*.bmp";
  request.initialDir = home.Path();
  request.defaultExt = "jpg";
  request.filterIndex = 3;
  ASSERT_TRUE(PromptForFile(request));
  EXPECT_EQ(offered, (QStringList{"JPEG (*.jpg)", "PNG (*.png)", "Bitmap (*.bmp)"}));
  EXPECT_EQ(preselected, QStringLiteral("Bitmap (*.bmp)"));
  EXPECT_EQ(request.fileName, home / "result.png");
  EXPECT_EQ(request.filterIndex, 2);
}

TEST_F(QtFileDialogs, ANameWithoutExtensionGetsTheChosenTypes) {
  TestSupport::TempHome home;
  InstallQtDialogHandler();
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return Unexpected(w);
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    // The signal is emitted by hand, as a user's choice would emit it, so that the handler's
    // reaction to a type change runs.
    emit dialog->filterSelected(dialog->nameFilters()[1]);
    TypeFileName(dialog, "mosaic");
    static_cast<QDialog*>(dialog)->accept();
  });
  TFileDialogRequest request;
  request.save = true;
  request.filter = "JPEG (*.jpg)|*.jpg|PNG (*.png)|*.png";
  request.initialDir = home.Path();
  request.defaultExt = "jpg";
  ASSERT_TRUE(PromptForFile(request));
  // The chosen PNG type wins over the default extension jpg.
  EXPECT_EQ(request.fileName, home / "mosaic.png");
  EXPECT_EQ(request.filterIndex, 2);
}

// The offered rect1.png shows as rect1.jpg under JPEG and becomes rect1.png under PNG. After
// switching back to JPEG, rect1.png is typed over the field. Accepting then asks about rect1.jpg,
// which exists, and No brings back a file dialog, where Escape cancels the whole prompt.
TEST_F(QtFileDialogs, AnotherTypeRenamesTheTypedFileAndTheQuestionNamesTheFileWritten) {
  TestSupport::TempHome home;
  std::ofstream(home / "rect1.png") << "png";
  std::ofstream(home / "rect1.jpg") << "jpg";
  InstallQtDialogHandler();
  QString offered, afterTypeChange, question;
  bool secondDialog = false;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return Unexpected(w);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return Unexpected(w);
    offered = edit->text();
    const QString png = dialog->nameFilters()[2];
    dialog->selectNameFilter(png);
    emit dialog->filterSelected(png);
    afterTypeChange = edit->text();
    const QString jpeg = dialog->nameFilters()[0];
    dialog->selectNameFilter(jpeg);
    emit dialog->filterSelected(jpeg);
    TypeFileName(dialog, "rect1.png");  // typed over: the JPEG type still decides
    // This is registered before accept, because accepting opens the replace question as a modal
    // box inside this call; the outer timer has already stopped.
    WhenModal([&](QWidget* box) {
      if (auto* message = qobject_cast<QMessageBox*>(box)) {
        question = message->text();
        ButtonOf(box, QMessageBox::No)->click();
        // The No answer must reopen the file dialog, checked here before Escape cancels it.
        WhenModal([&](QWidget* again) {
          secondDialog = qobject_cast<QFileDialog*>(again) != nullptr;
          PressKey(again, Qt::Key_Escape);
        });
      } else {
        Unexpected(box);
      }
    });
    static_cast<QDialog*>(dialog)->accept();
  });
  TFileDialogRequest request;
  request.save = true;
  request.typeSetsExtension = true;
  request.filter = "JPEG Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png";
  request.initialDir = home.Path();
  request.defaultExt = "jpg";
  request.filterIndex = 1;
  request.fileName = home / "rect1.png";
  EXPECT_FALSE(PromptForFile(request));
  EXPECT_EQ(offered, QStringLiteral("rect1.jpg"));
  EXPECT_EQ(afterTypeChange, QStringLiteral("rect1.png"));
  EXPECT_EQ(question, QStringLiteral("rect1.jpg already exists.\nDo you want to replace it?"));
  EXPECT_TRUE(secondDialog) << "No goes back to the dialog";
}

// Escape returns false and keeps the proposed name; the filter index, never set, still reads 1.
TEST_F(QtFileDialogs, CancelLeavesTheRequestAlone) {
  InstallQtDialogHandler();
  WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  TFileDialogRequest request;
  request.fileName = "proposed.jpg";
  request.filter = "JPEG (*.jpg)|*.jpg";
  EXPECT_FALSE(PromptForFile(request));
  EXPECT_EQ(request.fileName, "proposed.jpg");
  EXPECT_EQ(request.filterIndex, 1);
}

TEST_F(QtFileDialogs, InputQueryReturnsTheTypedText) {
  InstallQtDialogHandler();
  QString offered;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    if (!dialog) return Unexpected(w);
    // The dialog opens with the current value, and the accepted text replaces it.
    offered = dialog->textValue();
    dialog->setTextValue("Flowers");
    dialog->accept();
  });
  std::string value = "Old name";
  ASSERT_TRUE(InputQuery("Library", "Name:", value));
  EXPECT_EQ(offered, QStringLiteral("Old name"));
  EXPECT_EQ(value, "Flowers");

  WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  // Escape returns false and keeps the value from the accepted query.
  EXPECT_FALSE(InputQuery("Library", "Name:", value));
  EXPECT_EQ(value, "Flowers");
}

// The window is wide enough for its whole title beside the frame's buttons.
TEST_F(QtFileDialogs, InputQueryIsWiderThanItsTitle) {
  InstallQtDialogHandler();
  const std::string caption = "Vantrell Video - Library creation";
  int width = 0, titleWidth = 0;
  WhenModal([&](QWidget* w) {
    QFont bold = w->font();
    bold.setBold(true);
    // The bold font approximates the title's font.
    titleWidth = QFontMetrics(bold).horizontalAdvance(QString::fromStdString(caption));
    width = w->width();
    PressKey(w, Qt::Key_Escape);
  });
  std::string value = "Pictures 30";
  EXPECT_FALSE(InputQuery(caption, "Enter the name of the library", value));
  EXPECT_GT(titleWidth, 0);
  // The 64 pixels leave room for the frame's buttons beside the title.
  EXPECT_GT(width, titleWidth + 64);
}

// A tool window kept above the others must not cover a dialog's buttons: while one is shown, every
// kind of dialog joins the stay-on-top layer (where the window shown last is on top).
struct LayerCase {
  const char* what;
  std::function<void()> open;
};

class DialogLayer : public ::testing::TestWithParam<LayerCase> {
 protected:
  void TearDown() override { SetDialogHandler(nullptr); }
};

TEST_P(DialogLayer, ComesAboveAToolWindowKeptOnTop) {
  InstallQtDialogHandler();
  // Each kind runs without and then with the tool window. onTop starts at the opposite of the
  // expected value, so a dialog that never appears fails both passes.
  for (const bool toolShown : {false, true}) {
    // The tool window is rebuilt for each pass and destroyed at its end, so the first pass sees
    // none.
    QWidget tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    if (toolShown) tool.show();
    bool onTop = !toolShown;
    WhenModal([&](QWidget* w) {
      onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      PressKey(w, Qt::Key_Escape);
    });
    GetParam().open();
    EXPECT_EQ(onTop, toolShown) << GetParam().what << (toolShown ? " with" : " without") << " the tool window";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogLayer,
    ::testing::Values(
        LayerCase{"Message", [] { MessageDlg("Text   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}); }},
        LayerCase{"SaveFile",
                  [] {
                    TFileDialogRequest request;
                    request.save = true;
                    PromptForFile(request);
                  }},
        LayerCase{"Folder",
                  [] {
                    std::string folder = "/";
                    // SelectFolder and ColorDialog are called on the handler directly.
                    DialogHandler().SelectFolder("Folder", folder);
                  }},
        LayerCase{"Input",
                  [] {
                    std::string value = "x";
                    InputQuery("Library", "Name:", value);
                  }},
        LayerCase{"Colour",
                  [] {
                    uint32_t colour = 0x123456;
                    DialogHandler().ColorDialog(colour);
                  }}),
    TestSupport::NameBy<&LayerCase::what>());

// ---- Work clock ----

// A handler whose every dialog keeps the user 5 seconds by the test's clock, which stands still
// otherwise; a message may open another one inside it.
class TTimedAnswers : public TDialogRecorder {
 public:
  // Milliseconds: each dialog adds 5000, the 5 seconds of the comment above.
  uint64_t Clock = 100000;
  std::function<void()> Inside;
  int MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) override {
    Clock += 5000;
    // std::exchange clears Inside before running it, so a message opened inside runs with Inside
    // empty and nests only one level.
    if (Inside) std::exchange(Inside, nullptr)();
    return TDialogRecorder::MessageDlg(text, type, buttons);
  }
  bool ColorDialog(uint32_t& colour) override {
    Clock += 5000;
    return TDialogRecorder::ColorDialog(colour);
  }
};

// The clock starts at 100000. Work of 300 and 200 counts, but the four dialogs ("one", "outer"
// with "inner" inside, and the colour) add 20000 that is not counted, giving 500. After Stop, the
// 9000 and a message change nothing. A Start inside a message restarts from zero when it closes,
// so the 700 spent inside is skipped and only the 40 afterwards counts.
TEST(WorkClock, CountsTheWorkAndNotTheDialogsNestedOrNot) {
  auto answers = std::make_shared<TTimedAnswers>();
  SetDialogHandler(answers);
  TWorkClock clock;
  // The clock reads the handler's fake time instead of real time.
  clock.Ticks = [&answers] { return answers->Clock; };
  clock.Start();
  answers->Clock += 300;  // work
  MessageDlg("one", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  answers->Inside = [] { MessageDlg("inner", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}); };
  MessageDlg("outer", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
  uint32_t colour = 0;
  ColorDialog(colour);
  answers->Clock += 200;  // work
  EXPECT_EQ(clock.ElapsedMs(), 500);
  clock.Stop();
  answers->Clock += 9000;
  MessageDlg("after the run", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  EXPECT_EQ(clock.ElapsedMs(), 500);
  EXPECT_FALSE(clock.Running());

  // Started while a message is open: the clock counts from the moment it closes.
  answers->Inside = [&clock, &answers] {
    clock.Start();
    answers->Clock += 700;  // still inside the message
  };
  MessageDlg("open", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  answers->Clock += 40;
  EXPECT_EQ(clock.ElapsedMs(), 40);
  // This TEST has no fixture, so it resets the handler itself.
  SetDialogHandler(nullptr);
}

}  // namespace

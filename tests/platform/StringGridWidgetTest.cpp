// The string grid's table: the fixed row and column as headers, mirroring without firing, and the
// user's edits, selections and keys reaching the model once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/Vcl.h"
#include "platform/Widgets.h"

namespace {

// SetCell and Cell take the column first and the row second, and row 0 and column 0 are the fixed
// cells the table turns into headers, so model cell (c, r) appears as table item (r-1, c-1): (1,
// 0) "Frame" heads table column 0, and (1, 1) "25" is item (0, 0).
struct GridFixture : ::testing::Test {
  void SetUp() override {
    grid = std::make_unique<TStringGrid>("PathGrid", 4, 4);
    grid->SetCell(1, 0, "Frame");
    grid->SetCell(2, 0, "Hor");
    grid->SetCell(0, 1, "1");
    grid->SetCell(1, 1, "25");
    // The widths shift with the cells: 36 belongs to the fixed column, so model width 60 is
    // checked on table column 1.
    grid->ColWidths = {36, 54, 60, 70};
    // The handlers only record into the fixture's vectors; each test then checks what reached the
    // model and in which order.
    grid->OnSetEditText = [this](TObject*, int32_t c, int32_t r, const std::string& t) {
      edits.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + t);
    };
    grid->OnKeyDown = [this](TObject*, uint16_t& key) { keys.push_back(key); };
    // The cast yields null when the created widget is not a table, and the assertion then stops
    // the setup.
    table.reset(dynamic_cast<QTableWidget*>(Widgets::CreateWidget(grid.get(), nullptr)));
    ASSERT_NE(table, nullptr);
  }
  // The table goes before the grid, so the widget never outlives the model it mirrors.
  void TearDown() override {
    table.reset();
    grid.reset();
  }
  std::unique_ptr<TStringGrid> grid;
  std::unique_ptr<QTableWidget> table;
  std::vector<std::string> edits;
  std::vector<uint16_t> keys;
};

TEST_F(GridFixture, FixedCellsBecomeHeadersAndTheRestTheTable) {
  EXPECT_EQ(table->objectName().toStdString(), "PathGrid");
  ASSERT_EQ(table->rowCount(), 3);
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), "Frame");
  EXPECT_EQ(table->verticalHeaderItem(0)->text().toStdString(), "1");
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), "25");
  EXPECT_EQ(table->columnWidth(1), 60);
  // A change from code shows and fires nothing.
  grid->SetCell(2, 3, "70");
  EXPECT_EQ(table->item(2, 1)->text().toStdString(), "70");
  grid->SetRowCount(6);
  EXPECT_EQ(table->rowCount(), 5);
  EXPECT_TRUE(edits.empty());
}

TEST_F(GridFixture, AUserEditReachesTheModelOnce) {
  // Table item (1, 2) is model column 3, row 2, so exactly one "3,2=x" is expected.
  table->item(1, 2)->setText("x");
  EXPECT_EQ(grid->Cell(3, 2), "x");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], "3,2=x");
}

TEST_F(GridFixture, ASelectionAndTheKeysReachTheModel) {
  int32_t selected = 0;
  // The handler packs column and row into one number: table cell (2, 1) is model column 2, row 3,
  // giving 23.
  grid->OnSelectCell = [&](TObject*, int32_t c, int32_t r, bool&) { selected = c * 10 + r; };
  table->setCurrentCell(2, 1);
  EXPECT_EQ(selected, 23);
  EXPECT_EQ(grid->Col, 2);
  EXPECT_EQ(grid->Row, 3);
  // Return and Down are expected to arrive as 13 and 40, and the letter key not to reach the
  // handler at all.
  for (int key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_A}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(table.get(), &press);
  }
  EXPECT_EQ(keys, (std::vector<uint16_t>{13, 40}));
}

// Enter in a cell's editor ends the edit: the model gets the typed text first, then the key, so a
// handler of the key reads the edited table. Escape gives neither.
TEST_F(GridFixture, EnterInACellsEditorGivesTheTextThenTheKey) {
  std::vector<std::string> events;
  grid->OnSetEditText = [&](TObject*, int32_t c, int32_t r, const std::string& t) {
    events.push_back(std::to_string(c) + "," + std::to_string(r) + "=" + t);
  };
  grid->OnKeyDown = [&](TObject*, uint16_t& key) { events.push_back("key " + std::to_string(key)); };
  table->show();
  const auto typeInto = [this](int row, int col, const char* text, int key) {
    table->editItem(table->item(row, col));
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(row, col)));
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    QApplication::processEvents();
  };
  // Table cell (0, 0) is model cell (1, 1), so the text arrives as "1,1=40" before the key.
  typeInto(0, 0, "40", Qt::Key_Return);
  EXPECT_EQ(events, (std::vector<std::string>{"1,1=40", "key 13"}));
  EXPECT_EQ(grid->Cell(1, 1), "40");
  events.clear();
  // Escape cancels the edit: model cell (2, 2) keeps its empty text and no event is recorded.
  typeInto(1, 1, "70", Qt::Key_Escape);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(grid->Cell(2, 2), "");
}

TEST_F(GridFixture, ARefusedSelectionStaysOnTheModelsCell) {
  // Refusing the selection must leave both the model's Col and Row and the table's current cell
  // where they were.
  grid->OnSelectCell = [](TObject*, int32_t, int32_t, bool& canSelect) { canSelect = false; };
  table->setCurrentCell(1, 1);
  EXPECT_EQ(grid->Col, 1);
  EXPECT_EQ(grid->Row, 1);
  EXPECT_EQ(table->currentRow(), 0);
  EXPECT_EQ(table->currentColumn(), 0);
}

}  // namespace

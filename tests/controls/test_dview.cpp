/*
 * Tests the TDView grid control by sending it synthetic Qt mouse, key, wheel and focus events and
 * checking selection, multi-key sorting, header drags and resizes, hidden empty columns, zoom,
 * filtering, saved settings and painted colours. The fixture feeds the grid from a table of
 * TDValue cells through the OnGetRowCount and OnGetDataEx callbacks. After Cells changes, SetTable
 * or DataChanged must run so the grid picks up the new rows. The helpers turn display positions
 * into pixel points from RowHeight and ColumnLeft, with the header taking the first row height. A
 * brute-force insertion sort gives the order the multi-key sort must match.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <random>

#include "ControlsTestSupport.h"
#include "controls/uDView.h"
#include "settings/uDIniFile.h"

namespace movarix {
namespace {

// A grid of 60-pixel columns over a table of values, driven by synthetic events.
class DViewTest : public testing::Test {
 protected:
  // Some tests call this again to start over with a fresh grid. The callbacks capture this, so
  // they read whatever Cells holds when the grid asks; col and row are data indexes, not display
  // positions.
  void SetUp() override {
    View = std::make_unique<TDView>();
    View->setObjectName("DView1");
    View->resize(400, 300);
    View->OnGetRowCount = [this](TDView&) { return static_cast<int32_t>(Cells.size()); };
    View->OnGetDataEx = [this](TDView&, TDValue& data, int32_t col, int32_t row, const TRect&) {
      data = Cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
    };
  }

  // Only adds columns, named "C0", "C1" and so on, each 60 pixels wide, until the count is
  // reached. A call with fewer columns keeps the extra ones. SetRowCount and DataChanged make the
  // grid reread the new cells.
  void SetTable(int32_t columns, std::vector<std::vector<TDValue>> cells) {
    Cells = std::move(cells);
    while (View->ColumnCount() < columns)
      View->AddColumn("C" + std::to_string(View->ColumnCount()), 60);
    View->SetRowCount(static_cast<int32_t>(Cells.size()));
    View->DataChanged();
  }

  // Rows of texts "r<row>c<col>".
  void SetTextTable(int32_t columns, int32_t rows) {
    // One vector per row, each filled with one text per column, so that Cells[r][c] is the cell
    // "r<r>c<c>".
    std::vector<std::vector<TDValue>> cells(static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        TDValue v;
        v = "r" + std::to_string(r) + "c" + std::to_string(c);
        cells[static_cast<size_t>(r)].push_back(v);
      }
    SetTable(columns, std::move(cells));
  }

  // A release reports no buttons held. A move reports NoButton as the changing button but keeps
  // the given button in the held set, which is how Drag makes its middle move a drag with the left
  // button down.
  void Mouse(QEvent::Type type, int32_t x, int32_t y, Qt::MouseButton button,
             Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(x, y), View->mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(View.get(), &event);
  }
  // The move first puts the mouse over the point, as a real click would, before the press and
  // release.
  void Click(int32_t x, int32_t y, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseMove, x, y, Qt::NoButton, mods);
    Mouse(QEvent::MouseButtonPress, x, y, button, mods);
    Mouse(QEvent::MouseButtonRelease, x, y, button, mods);
  }
  void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Mouse(QEvent::MouseMove, x1, y1, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, x1, y1, Qt::LeftButton);
    Mouse(QEvent::MouseMove, x2, y2, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, x2, y2, Qt::LeftButton);
  }
  void Key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(View.get(), &event);
  }
  // position + 1 skips the header row, and the half height hits the row's middle; with a row
  // height of 20, position 2 gives 20 * 3 + 10 = 70.
  int32_t RowY(int32_t position) const { return View->RowHeight() * (position + 1) + View->RowHeight() / 2; }
  int32_t HeaderY() const { return View->RowHeight() / 2; }
  // 20 pixels in from the left edge lands well inside a 60-pixel column.
  int32_t ColumnX(int32_t position) const { return View->ColumnLeft(position) + 20; }
  void ClickRow(int32_t position, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
    Click(ColumnX(0), RowY(position), mods, b);
  }
  // Header clicks go to display positions, so the data column is looked up in ColumnOrder first;
  // after a header drag the two no longer match.
  void ClickHeaderOfColumn(int32_t dataColumn, Qt::KeyboardModifiers mods = {}) {
    const auto& order = View->ColumnOrder();
    const int32_t position =
        static_cast<int32_t>(std::find(order.begin(), order.end(), dataColumn) - order.begin());
    Click(ColumnX(position), HeaderY(), mods);
  }
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < View->RowCount(); ++r)
      if (View->IsSelected(r)) rows.push_back(r);
    return rows;
  }
  std::vector<int32_t> Shown() const {
    // The first FilteredRowCount entries of RowOrder are the rows on show, in display order.
    return {View->RowOrder().begin(), View->RowOrder().begin() + View->FilteredRowCount()};
  }

  // Rebuilt by SetUp, so it never outlives the Cells the callbacks read.
  std::unique_ptr<TDView> View;
  // Rows of cells indexed [row][column]; the callbacks read it, and the grid learns of changes
  // only through SetRowCount or DataChanged.
  std::vector<std::vector<TDValue>> Cells;
};

// Eight rows of text. Each step acts and is then checked for the selected rows and the current
// row.
TEST_F(DViewTest, SelectionRulesOfClicksAndKeys) {
  SetTextTable(2, 8);
  const Qt::KeyboardModifiers none{}, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  struct TStep {
    std::function<void()> Action;
    std::vector<int32_t> Selected;
    int32_t Actual;
  };
  // PageDown is expected to move one page: the rows below the header that fit in NowMaxHeight,
  // capped at the last row 7. With a height of 300 and rows of 20, (300 - 20) / 20 = 14 gives row
  // 7. Plain Space selects only the current row, Ctrl+Space toggles it off, and SelectRow(8) names
  // no row, so the selection stays.
  const TStep steps[] = {
      {[&] { ClickRow(2); }, {2}, 2},
      {[&] { ClickRow(4, shift); }, {2, 3, 4}, 4},
      {[&] { ClickRow(3, ctrl); }, {2, 4}, 3},
      {[&] { ClickRow(1); }, {1}, 1},
      {[&] { Key(Qt::Key_Down); }, {2}, 2},
      {[&] { Key(Qt::Key_Down, shift); }, {2, 3}, 3},
      {[&] { Key(Qt::Key_Down, ctrl); }, {2, 3, 4}, 4},
      {[&] { Key(Qt::Key_Space); }, {4}, 4},
      {[&] { Key(Qt::Key_Space, ctrl); }, {}, 4},
      {[&] { Key(Qt::Key_End); }, {7}, 7},
      {[&] { Key(Qt::Key_Down); }, {7}, 7},  // nothing below the last row
      {[&] { Key(Qt::Key_Home, shift); }, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      {[&] { Key(Qt::Key_Up); }, {0, 1, 2, 3, 4, 5, 6, 7}, 0},  // nothing above the first row
      {[&] { Key(Qt::Key_PageDown); },
       {std::min(7, (View->NowMaxHeight() - View->RowHeight()) / View->RowHeight())},
       std::min(7, (View->NowMaxHeight() - View->RowHeight()) / View->RowHeight())},
      {[&] { ClickRow(5); }, {5}, 5},
      {[&] { Key(Qt::Key_A, ctrl); }, {0, 1, 2, 3, 4, 5, 6, 7}, 5},
      {[&] { View->SelectInvert(); }, {}, 5},
      {[&] { View->SelectRow(6); }, {6}, 6},
      {[&] { View->SelectRow(8); }, {6}, 6},
  };
  // Step numbers go into the failure messages to show which step went wrong.
  int i = 0;
  for (const TStep& s : steps) {
    s.Action();
    EXPECT_EQ(Selected(), s.Selected) << "step " << i;
    EXPECT_EQ(View->ActualRow(), s.Actual) << "step " << i;
    ++i;
  }
  EXPECT_EQ(View->SelCount(), 1);
  (void)none;
}

// A right click on a selected row keeps a multiple selection, while one on an unselected row
// selects only that row. A click below the rows clears the selection unless Ctrl is held.
TEST_F(DViewTest, RightClickKeepsASelectionAndClickBelowTheRowsClearsIt) {
  SetTextTable(2, 6);
  ClickRow(1);
  ClickRow(3, Qt::ControlModifier);
  ClickRow(3, {}, Qt::RightButton);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 3}));
  ClickRow(4, {}, Qt::RightButton);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{4}));
  ClickRow(2, Qt::ControlModifier);
  Click(ColumnX(0), RowY(10), Qt::ControlModifier);  // below the last row, with Ctrl: kept
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 4}));
  Click(ColumnX(0), RowY(10));
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(View->HitTest(ColumnX(0), RowY(10)), vaNone);
  EXPECT_EQ(View->HitTest(ColumnX(1), RowY(5)), vaRow);
  // HitTest leaves the data column and row it found in IX and IY.
  EXPECT_EQ(View->IX, 1);
  EXPECT_EQ(View->IY, 5);
  EXPECT_EQ(View->HitTest(ColumnX(1), HeaderY()), vaColumnClick);
  // One pixel right of a column's right edge is its resize grip, and IX then names the column left
  // of that edge.
  EXPECT_EQ(View->HitTest(View->ColumnRight(0) + 1, HeaderY()), vaColumnResize);
  EXPECT_EQ(View->IX, 0);
  EXPECT_EQ(View->HitTest(View->ColumnRight(1) + 30, RowY(1)), vaNone);  // right of the last column
}

// Ctrl+click adds keys in turn. The glyph is ▲ or ▼, followed by the rank from the second key on,
// while the primary key shows no number.
TEST_F(DViewTest, CtrlClickedSortKeysShowTheirRanks) {
  SetTextTable(4, 5);
  for (int32_t c : {0, 1, 2})
    ClickHeaderOfColumn(c, Qt::ControlModifier);
  EXPECT_EQ(View->SortByIndexes(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(View->SortGlyph(0), "\u25B2");
  EXPECT_EQ(View->SortGlyph(1), "\u25B22");
  EXPECT_EQ(View->SortGlyph(2), "\u25B23");
  EXPECT_EQ(View->SortGlyph(3), "");
  ClickHeaderOfColumn(1, Qt::ControlModifier);  // a key already: flips and keeps its rank
  EXPECT_EQ(View->SortGlyph(1), "\u25BC2");
  ClickHeaderOfColumn(1);  // plain click: the only key, ascending
  EXPECT_EQ(View->SortByIndexes(), (std::vector<int32_t>{1}));
  EXPECT_EQ(View->SortGlyph(1), "\u25B2");
  ClickHeaderOfColumn(1);  // the primary key again: flips
  EXPECT_EQ(View->SortGlyph(1), "\u25BC");
  // Column 1 holds "r0c1" to "r4c1", so sorting it descending reverses the data order.
  EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 3, 2, 1, 0}));
  // A column with Click off takes no key, neither from a header click nor from SetSortBy, and
  // SetSortBy on it also drops the key that was set.
  View->Column(3).Click = false;
  ClickHeaderOfColumn(3);
  EXPECT_EQ(View->SortByIndexes(), (std::vector<int32_t>{1}));
  View->SetSortBy(3);  // not clickable: no key
  EXPECT_TRUE(View->SortByIndexes().empty());
}

// The reference order: every key in its own direction; rows equal in all keys keep their data order, or
// the reverse of it when an odd number of the passes reversed.
std::vector<int32_t> ReferenceOrder(const std::vector<std::vector<int32_t>>& data,
                                    const std::vector<int32_t>& keys, const std::vector<bool>& descending) {
  // p != (d != p) reduces to d, so after the loop parity equals the direction of the last key, or
  // false when there are no keys. For directions {true, false}, the first pass gives true and the
  // second gives false.
  bool parity = false;
  for (size_t k = 0; k < keys.size(); ++k)
    parity = parity != (descending[k] != parity);
  std::vector<int32_t> order;
  for (int32_t r = 0; r < static_cast<int32_t>(data.size()); ++r) {
    // Insertion sort: each new data row is placed before the first placed row it must precede, or
    // at the end.
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
      int cmp = 0;
      // Keys are compared in rank order until one differs; a descending key negates its result.
      for (size_t k = 0; k < keys.size() && cmp == 0; ++k) {
        const int32_t a = data[static_cast<size_t>(r)][static_cast<size_t>(keys[k])];
        const int32_t b = data[static_cast<size_t>(order[i])][static_cast<size_t>(keys[k])];
        cmp = a < b ? -1 : a > b ? 1 : 0;
        if (descending[k]) cmp = -cmp;
      }
      // Rows equal in every key go before the equal rows already placed when parity is set, so
      // ties come out in reverse data order; otherwise they follow them.
      if (cmp < 0 || (cmp == 0 && parity)) {
        at = i;
        break;
      }
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), r);
  }
  return order;
}

TEST_F(DViewTest, MultiKeySortMatchesABruteForceReference) {
  // A fixed seed, so every run checks the same data and rounds.
  std::mt19937 random(7);
  std::vector<std::vector<int32_t>> data(150, std::vector<int32_t>(4));
  std::vector<std::vector<TDValue>> cells(data.size());
  for (size_t r = 0; r < data.size(); ++r)
    for (size_t c = 0; c < 4; ++c) {
      // Column c holds only values 0 to c + 1; column 0 is just 0 or 1, so most rows tie on
      // several keys.
      data[r][c] = static_cast<int32_t>(random() % (c + 2));  // few distinct values: many ties
      TDValue v;
      v = data[r][c];
      cells[r].push_back(v);
    }
  SetTable(4, std::move(cells));
  for (int round = 0; round < 30; ++round) {
    // A random set of keys in random order, built by clicks; a second Ctrl+click flips a key.
    std::vector<int32_t> columns{0, 1, 2, 3};
    std::shuffle(columns.begin(), columns.end(), random);
    const size_t count = 1 + random() % 4;
    std::vector<int32_t> keys(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<bool> descending(count);
    // A plain click makes keys[0] the only key. Since a plain click on the primary key flips it, a
    // second click brings it back to ascending if it came out descending.
    ClickHeaderOfColumn(keys[0]);
    if (View->SortByOrders()[0]) ClickHeaderOfColumn(keys[0]);
    for (size_t k = 1; k < count; ++k)
      ClickHeaderOfColumn(keys[k], Qt::ControlModifier);
    // A Ctrl+click on a key that is already set flips it in place and keeps its rank.
    for (size_t k = 0; k < count; ++k) {
      descending[k] = random() % 2;
      if (descending[k]) ClickHeaderOfColumn(keys[k], Qt::ControlModifier);
    }
    // ASSERT stops the test if the clicks did not build the intended keys, since the order check
    // would then mean nothing.
    ASSERT_EQ(View->SortByIndexes(), keys);
    ASSERT_EQ(View->SortByOrders(), descending);
    EXPECT_EQ(Shown(), ReferenceOrder(data, keys, descending)) << "round " << round;
  }
}

// Integers of any width or sign, bools and doubles compare by value, and texts come after them. In
// the first case, -3, then the two 7s in data order (2 before 4), then 5000000000, then "N/A" give
// {3, 2, 4, 0, 1}; in the second, true lands between -1 and 3. The text case expects "a", "File9",
// "file10", "file010b".
TEST_F(DViewTest, ValuesOfAnotherKindSortAfterTheNumbers) {
  const auto value = [](auto v) {
    TDValue d;
    d = v;
    return d;
  };
  const struct {
    std::vector<TDValue> Column;
    std::vector<int32_t> Ascending;
  } cases[] = {
      {{value(uint64_t{5000000000}), value("N/A"), value(uint64_t{7}), value(int64_t{-3}),
        value(uint64_t{7})},
       {3, 2, 4, 0, 1}},
      {{value(int32_t{3}), value("x"), value(true), value(int8_t{-1})}, {3, 2, 0, 1}},
      {{value(2.5), value(uint32_t{1}), value(-1.0)}, {2, 0, 1}},
      {{value("file10"), value("File9"), value("file010b"), value("a")}, {3, 1, 0, 2}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<TDValue>> cells;
    for (const TDValue& v : c.Column)
      cells.push_back({v});
    // A fresh grid for each case, so the sort key and columns of the case before do not carry
    // over.
    View = std::make_unique<TDView>();
    SetUp();
    SetTable(1, cells);
    View->SetSortBy(0);
    EXPECT_EQ(Shown(), c.Ascending);
  }
  // An empty first value leaves the order as it was.
  Cells = {{TDValue()}, {value(3)}, {value(1)}};
  View->SetRowCount(3);
  View->SetSortBy(0);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 2}));
}

// Header movements of up to 2 pixels count as clicks and sort; 3 pixels count as neither. Longer
// ones move the column, and its sort key goes with the data column.
TEST_F(DViewTest, HeaderDragMovesColumnsAndSmallMovementsSort) {
  SetTextTable(3, 4);
  const int32_t y = HeaderY();
  Drag(ColumnX(0), y, ColumnX(0) + 3, y);  // 3 pixels: neither sort nor move
  EXPECT_TRUE(View->SortByIndexes().empty());
  EXPECT_EQ(View->ColumnOrder(), (std::vector<int32_t>{0, 1, 2}));
  Drag(ColumnX(0), y, ColumnX(0) + 2, y);  // 2 pixels: a click
  EXPECT_EQ(View->SortByIndexes(), (std::vector<int32_t>{0}));
  Drag(ColumnX(0), y, ColumnX(2), y);
  EXPECT_EQ(View->ColumnOrder(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(View->SortByIndexes(), (std::vector<int32_t>{0}));
  EXPECT_EQ(View->SortGlyph(0), "\u25B2");
  Drag(ColumnX(2), y, ColumnX(0), y);
  EXPECT_EQ(View->ColumnOrder(), (std::vector<int32_t>{0, 1, 2}));
}

// Dragging the grip of column 0 from its right edge at 60 sets the width to the mouse: 40 pixels
// right gives 100. Moving to x = 1 stops at 3, the smallest width. Escape while the button is down
// restores 60, and the later release does not reapply the drag. Neither resize sorts.
TEST_F(DViewTest, ResizeFollowsTheMouseAndEscapeRestores) {
  SetTextTable(3, 4);
  const int32_t edge = View->ColumnRight(0), y = HeaderY();
  Mouse(QEvent::MouseMove, edge, y, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, edge, y, Qt::LeftButton);
  Mouse(QEvent::MouseMove, edge + 40, y, Qt::LeftButton);
  EXPECT_EQ(View->Columns()[0].Width, 100);
  EXPECT_EQ(View->ColumnRight(0), 100);
  Mouse(QEvent::MouseMove, 1, y, Qt::LeftButton);
  EXPECT_EQ(View->Columns()[0].Width, 3);
  Key(Qt::Key_Escape);
  EXPECT_EQ(View->Columns()[0].Width, 60);
  Mouse(QEvent::MouseButtonRelease, 1, y, Qt::LeftButton);
  EXPECT_EQ(View->Columns()[0].Width, 60);
  EXPECT_TRUE(View->SortByIndexes().empty());
  // Without Escape the new width stays.
  Drag(edge, y, edge + 15, y);
  EXPECT_EQ(View->Columns()[0].Width, 75);
  EXPECT_TRUE(View->SortByIndexes().empty());
}

// A column empty in every row is hidden and takes no width, so the point where column 1 was now
// hits data column 2. SelectionText joins visible cells with tabs, ends each row with CRLF and
// lists rows in display order, so row 1 comes before row 3 though 3 was clicked first. Once a
// value returns, the column shows again and its empty cells are copied.
TEST_F(DViewTest, AllEmptyColumnIsHiddenAndCopiedSelectionSkipsIt) {
  SetTextTable(3, 4);
  for (auto& row : Cells)
    row[1].Clear();
  View->DataChanged();
  EXPECT_FALSE(View->Columns()[1].Visible);
  EXPECT_EQ(View->ColumnRight(1), 60);  // takes no room
  EXPECT_EQ(View->HitTest(ColumnX(1), RowY(0)), vaRow);
  EXPECT_EQ(View->IX, 2);  // the visible column shown there
  ClickRow(3);
  ClickRow(1, Qt::ControlModifier);
  const std::string expected = "r1c0\tr1c2\r\nr3c0\tr3c2\r\n";
  EXPECT_EQ(View->SelectionText(), expected);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
  Cells[2][1] = "back";
  View->DataChanged();
  EXPECT_TRUE(View->Columns()[1].Visible);
  EXPECT_EQ(View->SelectionText(), "r1c0\t\tr1c2\r\nr3c0\t\tr3c2\r\n");
}

TEST_F(DViewTest, CtrlWheelZoomsFontRowHeightAndColumnWidths) {
  SetTextTable(3, 5);
  // Width 0 makes the column take an equal share of the area left of the vertical scroll bar.
  View->Column(2).Width = 0;  // an equal share of the control
  View->DataChanged();
  const int32_t share = (View->width() - View->ScrollBarVWidth()) / 3;
  const int32_t basePixels = QFontInfo(View->font()).pixelSize();
  int32_t lastHeight = 0;
  for (const int notches : {-2, 0, 1, 4}) {
    SCOPED_TRACE(notches);
    // Zoom is reset before each case. The wheel notches run -2, 0, 1, 4, so the row height must
    // grow from case to case.
    View->SetZoom(1);
    for (int i = 0; i < std::abs(notches); ++i) {
      QWheelEvent wheel(QPointF(50, 50), View->mapToGlobal(QPointF(50, 50)), QPoint(),
                        QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(View.get(), &wheel);
    }
    // Each Ctrl+wheel notch multiplies the zoom by 2^(1/4); -2 notches give 2^-0.5, about 0.707,
    // and 4 notches give 2.
    const double zoom = std::pow(2.0, notches / 4.0);
    EXPECT_NEAR(View->Zoom(), zoom, 1e-12);
    QFont zoomed = View->font();
    zoomed.setPixelSize(std::max(1, static_cast<int32_t>(std::lround(basePixels * zoom))));
    // The row height is the height of the font at the zoomed pixel size plus 5.
    EXPECT_EQ(View->RowHeight(), QFontMetrics(zoomed).height() + 5);
    EXPECT_GT(View->RowHeight(), lastHeight);
    lastHeight = View->RowHeight();
    const int32_t w60 = static_cast<int32_t>(std::lround(60 * zoom));
    const int32_t wShare = static_cast<int32_t>(std::lround(share * zoom));
    EXPECT_EQ(View->Columns()[0].RealWidth, w60);
    EXPECT_EQ(View->Columns()[2].RealWidth, wShare);
    // The right edge is the sum of the three real widths minus one. The bottom spans the header
    // and five rows.
    EXPECT_EQ(View->UserArea().Right, 2 * w60 + wShare - 1);
    EXPECT_EQ(View->UserArea().Bottom, 6 * View->RowHeight());
  }
}

// OptimalColumnsWidth sets each visible column to its widest text as the bitmap canvas measures
// it. Column 1 is measured through CellText, so the check uses the number as the grid renders it.
TEST_F(DViewTest, OptimalColumnsWidthIsTheWidestText) {
  const auto v = [](auto x) {
    TDValue value;
    value = x;
    return value;
  };
  SetTable(4, {{v("a"), v(5), v(""), v("x")},
               {v("wwwwwww"), v(1234567), v(""), v("xx")},
               {v("mm"), v(12), v(""), TDValue()}});
  View->Column(3).Width = 200;
  View->Column(3).Visible = false;  // hidden columns keep their width
  View->OptimalColumnsWidth();
  const TDCanvas& canvas = View->Bitmap().Canvas();
  const struct {
    int32_t Column;
    int32_t Width;
  } cases[] = {
      {0, canvas.TextWidth(std::string("wwwwwww"))}, {1, canvas.TextWidth(View->CellText(1, 1))}, {3, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(View->Columns()[static_cast<size_t>(c.Column)].Width, c.Width) << c.Column;
    EXPECT_GT(View->Columns()[static_cast<size_t>(c.Column)].Width, 3) << c.Column;
  }
  EXPECT_GT(canvas.TextWidth(std::string("wwwwwww")), canvas.TextWidth(std::string("mm")));
  // With no data callback there is no text to measure, and the width drops to the smallest width,
  // 3.
  View->OnGetDataEx = nullptr;
  View->OptimalColumnsWidth();
  EXPECT_EQ(View->Columns()[0].Width, 3);
  EXPECT_EQ(View->Columns()[0].RealWidth, 3);
}

// With row selection the whole selected row takes the highlight colour when the grid has focus and
// the button face colour without it. With column selection only the current column does. Pixels
// just under row 0's top edge are checked, and row 2, left unselected, must keep the window
// colour.
TEST_F(DViewTest, SelectionColourInTheRowOrOnlyInTheCurrentColumn) {
  const TColor window = ColorToRGB(clWindow), highlight = ColorToRGB(clHighlight),
               face = ColorToRGB(clBtnFace);
  const struct {
    bool ColumnSelection, Focused;
    std::vector<TColor> Cells;  // the background of the selected row, column by column
  } cases[] = {{false, true, {highlight, highlight, highlight}},
               {true, true, {window, highlight, window}},
               {false, false, {face, face, face}},
               {true, false, {window, face, window}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ColumnSelection) + std::to_string(c.Focused));
    // A fresh grid per case, so the selection and focus of the case before are gone.
    SetUp();
    SetTextTable(3, 4);
    View->EnableColumnSelection = c.ColumnSelection;
    Click(ColumnX(1), RowY(0));
    ASSERT_EQ(View->ActualColumn(), 1);
    QFocusEvent focus(c.Focused ? QEvent::FocusIn : QEvent::FocusOut);
    QApplication::sendEvent(View.get(), &focus);
    View->Invalidate();
    View->FillNow();
    for (int32_t p = 0; p < 3; ++p) {
      EXPECT_EQ(View->Bitmap().GetPixel(View->ColumnLeft(p) + 2, View->RowHeight() + 1), c.Cells[p]) << p;
      EXPECT_EQ(View->Bitmap().GetPixel(View->ColumnLeft(p) + 2, 3 * View->RowHeight() + 1), window) << p;
    }
  }
}

TEST_F(DViewTest, FindDialogFilterHidesRows) {
  const auto v = [](const char* x) {
    TDValue value;
    value = x;
    return value;
  };
  SetTable(
      2,
      {{v("apple"), v("red")}, {v("banana"), v("yellow")}, {v("cherry"), v("red")}, {v("date"), v("brown")}});
  std::string pattern;
  std::vector<const TTextFilter*> filters;
  // Ctrl+F calls this hook in place of a dialog; here it sets the pattern at once. The global hook
  // is reset at the end so other tests do not run it.
  TViewFilterHooks::ShowFindDialog = [&](QWidget* owner, TTextFilter& filter) {
    EXPECT_EQ(owner, View.get());
    filters.push_back(&filter);
    filter.SetPattern(pattern);
  };
  const struct {
    const char* Pattern;
    bool Descending;
    std::vector<int32_t> Shown;
  } cases[] = {{"red", false, {0, 2}},    {"an", false, {1}},    {"zzz", false, {}},
               {"", false, {0, 1, 2, 3}}, {"red", true, {2, 0}}, {"", true, {3, 2, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    View->SetSortKeys({0}, {c.Descending});
    pattern = c.Pattern;
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Shown(), c.Shown);
    // The drawn area ends below the header and the rows shown.
    EXPECT_EQ(View->UserArea().Bottom, static_cast<int32_t>(c.Shown.size() + 1) * View->RowHeight());
  }
  // One filter, made by the first Ctrl+F and kept by the grid.
  ASSERT_EQ(filters.size(), std::size(cases));
  for (const TTextFilter* f : filters)
    EXPECT_EQ(f, View->TextFilter());
  TViewFilterHooks::ShowFindDialog = nullptr;
}

TEST_F(DViewTest, RowsAddedUnderAFilterAreTestedAloneAndShownAsAWholeRunWould) {
  // Appends rows in the same "r<row>c<col>" texts up to the given count, then tells the grid the
  // new count.
  const auto grow = [&](int32_t rows) {
    for (int32_t r = static_cast<int32_t>(Cells.size()); r < rows; ++r) {
      Cells.emplace_back(2);
      Cells.back()[0] = "r" + std::to_string(r) + "c0";
      Cells.back()[1] = "r" + std::to_string(r) + "c1";
    }
    View->SetRowCount(rows);
  };
  SetTextTable(2, 6);
  // "r1" matches as a substring, so later rows 10 to 13 pass too.
  View->EnsureTextFilter().SetPattern("r1");
  ASSERT_EQ(Shown(), (std::vector<int32_t>{1}));
  std::vector<int32_t> asked;
  const TDView::TOnGetDataEx data = View->OnGetDataEx;
  View->OnGetDataEx = [&](TDView& view, TDValue& value, int32_t col, int32_t row, const TRect& rect) {
    asked.push_back(row);
    data(view, value, col, row, rect);
  };
  grow(14);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{1, 10, 11, 12, 13}));
  // Rows 6 to 13 are new, so a smallest read row of 6 shows that the rows already filtered were
  // not read again.
  EXPECT_EQ(*std::min_element(asked.begin(), asked.end()), 6) << "only the new rows are read";
  EXPECT_EQ(View->UserArea().Bottom, 6 * View->RowHeight());
  View->DataChanged();
  EXPECT_EQ(Shown(), (std::vector<int32_t>{1, 10, 11, 12, 13}));
  // With a sort key the new rows take their place in the order.
  View->SetSortKeys({0}, {true});
  grow(16);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{15, 14, 13, 12, 11, 10, 1}));
}

// Serialize with true writes the grid's layout and sort keys to the INI section named after the
// object, and with false reads them back.
TEST_F(DViewTest, SerializeRoundTripAndRepeatedOrders) {
  SetTextTable(4, 3);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "movarix_test_dview.ini";
  std::filesystem::remove(file);
  {
    TDIniFile ini(file.string());
    // Column 2 becomes the primary key ascending. Column 0 is added by the first Ctrl+click and
    // flipped to descending by the second, which is stored as SortBySwap1=1.
    ClickHeaderOfColumn(2);
    ClickHeaderOfColumn(0, Qt::ControlModifier);
    ClickHeaderOfColumn(0, Qt::ControlModifier);
    // Dragging the header at position 3 to position 0 puts data column 3 first, stored as
    // Order0=3.
    Drag(ColumnX(3), HeaderY(), ColumnX(0), HeaderY());
    View->Column(1).Width = 77;
    View->Serialize(ini, true);
    // It reads the same section only because it has the same object name, and it needs four
    // columns for the stored order and widths to apply.
    TDView loaded;
    loaded.setObjectName("DView1");
    for (int i = 0; i < 4; ++i)
      loaded.AddColumn("x", 10);
    loaded.Serialize(ini, false);
    EXPECT_EQ(loaded.ColumnOrder(), View->ColumnOrder());
    EXPECT_EQ(loaded.SortByIndexes(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(loaded.SortByOrders(), (std::vector<bool>{false, true}));
    EXPECT_EQ(loaded.Columns()[1].Width, 77);
    EXPECT_EQ(ini.ReadString("DView1", "SortBySwap1", ""), "1");
    EXPECT_EQ(ini.ReadString("DView1", "Order0", ""), "3");

    ini.DeleteSection("DView1");
    // The order repeats 2. The read keeps the first occurrence of each column and appends the
    // missing ones in data order. SortBy0 is absent and reads as 0, and SortBy1=9 names no column
    // and is dropped.
    ini.ParseString("[DView1]\r\nOrder0=2\r\nOrder1=2\r\nOrder2=0\r\nSortByCount=2\r\nSortBy1=9\r\n");
    loaded.Serialize(ini, false);
    EXPECT_EQ(loaded.ColumnOrder(), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_EQ(loaded.SortByIndexes(),
              (std::vector<int32_t>{0}));  // missing SortBy gives 0; 9 names no column
  }
  std::filesystem::remove(file);
}

// Each step types one character and checks the current row after it. Matching ignores letter case,
// as the first 'b' lands on "Banana", and a character that matches nothing, such as 'x', leaves
// the current row in place.
TEST_F(DViewTest, TypeAheadJumpsInTheCurrentColumn) {
  std::vector<std::vector<TDValue>> cells;
  for (const char* name : {"apple", "Banana", "bravo", "cherry", "blue"}) {
    TDValue v;
    v = name;
    cells.push_back({v});
  }
  SetTable(1, cells);
  ClickRow(0);
  const struct {
    QChar Key;
    int32_t Row;
  } steps[] = {{u'b', 1}, {u'r', 2}, {u'r', 2}, {u'b', 2}, {u'b', 4},
               {u'b', 1}, {u'x', 1}, {u'c', 1}, {u'h', 3}};
  for (const auto& s : steps) {
    Key(Qt::Key_unknown, {}, QString(s.Key));
    EXPECT_EQ(View->ActualRow(), s.Row) << QString(s.Key).toStdString();
  }
}

// With no columns nothing can be hit, and the whole bitmap is painted in the work-space colour.
// With columns but zero rows, Down leaves no current row (-1), and the area below the header gets
// the same colour.
TEST_F(DViewTest, NoColumnsAndNoRows) {
  View->SetRowCount(3);
  EXPECT_EQ(View->HitTest(10, RowY(0)), vaNone);
  View->FillNow();
  EXPECT_EQ(View->Bitmap().GetPixel(100, 100), ColorToRGB(clAppWorkSpace));
  SetTextTable(2, 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(View->ActualRow(), -1);
  View->Invalidate();
  View->FillNow();
  EXPECT_EQ(View->Bitmap().GetPixel(ColumnX(0), RowY(2)), ColorToRGB(clAppWorkSpace));
}

}  // namespace
}  // namespace movarix

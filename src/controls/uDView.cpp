/*
 * Implements the grid on top of the zoomable image control: it keeps columns with a display order,
 * a row order array mapping display positions to data rows, one selection flag per data row, sort
 * keys and a text filter, and asks its owner for every cell value through OnGetData (text, checked
 * first) or OnGetDataEx (TDValue). SetRowCount, DataChanged, SetSortBy, SetSortKeys, Serialize and
 * each filter change all end in FilterAndSort. FilterAndSort rebuilds the shown prefix of the row
 * order and then runs one stable sort pass per key. UpdateColumnWidths turns widths, zoom and the
 * shown row count into the scrollable content area. Settings load and save through a single
 * Serialize path.
 */
#include "controls/uDView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numeric>

#include "log/uMessages.h"
#include "settings/uDIniFile.h"

namespace movarix {

std::function<void(QWidget*, TTextFilter&)> TViewFilterHooks::ShowFindDialog;

namespace {

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, before narrowing to
// int32_t.
int32_t RoundHalfAway(double v) {
  return static_cast<int32_t>(std::lround(v));
}

bool IsAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Sorts the first n entries of order stably by their keys.
template <class K, class Less>
void SortByKeys(std::vector<int32_t>& order, std::vector<std::pair<K, int32_t>>& keyed, Less less) {
  // The sort must be stable, because the multi-key sort in FilterAndSort relies on ties keeping
  // the order of the previous pass; only the first keyed.size() entries of order are rewritten.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  for (size_t i = 0; i < keyed.size(); ++i)
    order[i] = keyed[i].second;
}

}  // namespace

// Runs of ASCII digits are compared by length after their leading zeros are skipped, then digit by
// digit, so "a9" < "a10" because run "9" has length 1 and "10" has length 2; other characters
// compare by case-folded code unit.
int LogicalCompare(const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
      while (i < a.size() && a[i] == u'0')
        ++i;
      while (j < b.size() && b[j] == u'0')
        ++j;
      const qsizetype si = i, sj = j;
      while (i < a.size() && IsAsciiDigit(a[i]))
        ++i;
      while (j < b.size() && IsAsciiDigit(b[j]))
        ++j;
      if (i - si != j - sj) return i - si < j - sj ? -1 : 1;
      for (qsizetype k = 0; k < i - si; ++k)
        if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
      // Equal runs continue past the digits, so "x007" and "x7" compare as equal.
      continue;
    }
    const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
  // When one text is a prefix of the other, the shorter sorts first: "ab" < "abc".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

TDView::TDView(QWidget* parent) : TDImage(parent) {
  SetEnableZoom(true);
  QFont f = QApplication::font();
  // The font is sized from the logical DPI: 96 / 9 = 10.67 rounds to 11 pixels; the row height is
  // the text height plus 5.
  f.setPixelSize(std::max(1, RoundHalfAway(logicalDpiY() / 9.0)));
  setFont(f);
  Bitmap().Canvas().SetFont(f);
  FRowHeight = Bitmap().Canvas().TextHeight() + 5;
}

TDView::~TDView() = default;

// ---- columns

void TDView::SetColumnCount(int32_t n) {
  // A negative count is treated as 0.
  n = std::max(0, n);
  if (n == ColumnCount()) return;
  const int32_t old = ColumnCount();
  FColumns.resize(static_cast<size_t>(n));
  // Shrinking drops display positions that name removed columns; growing appends the new columns
  // at the end of the display order.
  if (n < old) std::erase_if(FColumnOrder, [n](int32_t c) { return c >= n; });
  for (int32_t i = old; i < n; ++i)
    FColumnOrder.push_back(i);
  // Sort keys on removed columns are dropped.
  std::erase_if(FSortByIndexes, [&](int32_t c) { return c >= n; });
  FSortByOrders.resize(FSortByIndexes.size());
  // The current column is cleared when it no longer exists.
  if (FActualColumn >= n) FActualColumn = -1;
  UpdateColumnWidths();
  Invalidate();
}

void TDView::SetColumn(int32_t index, const std::string& caption, int32_t width, TAlignment alignment,
                       bool sortable, bool ownDraw) {
  // An out-of-range index is ignored without error.
  if (index < 0 || index >= ColumnCount()) return;
  TColumn& c = Column(index);
  c.Caption = caption;
  c.Width = width;
  c.Alignment = alignment;
  c.Click = sortable;
  c.OwnDraw = ownDraw;
  // RealWidth is zoomed and derived; UpdateColumnWidths recomputes it from Width.
  c.RealWidth = 0;
  UpdateColumnWidths();
}

void TDView::AddColumn(const std::string& caption, int32_t width, TAlignment alignment, bool sortable,
                       bool ownDraw) {
  SetColumnCount(ColumnCount() + 1);
  SetColumn(ColumnCount() - 1, caption, width, alignment, sortable, ownDraw);
}

// Columns added here keep the TColumn defaults for sortable and own-draw, and widths are
// recomputed once after the loop.
void TDView::AddColumns(const std::vector<TColumnOptions>& columns) {
  for (const TColumnOptions& o : columns) {
    SetColumnCount(ColumnCount() + 1);
    TColumn& c = Column(ColumnCount() - 1);
    c.Caption = o.Caption;
    c.Width = o.Width;
    c.Alignment = o.Alignment;
    c.RealWidth = 0;
  }
  UpdateColumnWidths();
}

void TDView::SetAllSortable(bool sortable) {
  for (TColumn& c : FColumns)
    c.Click = sortable;
}

// Sums the RealWidth of the visible columns at the display positions before position; hidden
// columns take no space, and a position past the end gives the total width.
int32_t TDView::ColumnLeft(int32_t position) const {
  int32_t x = 0;
  for (int32_t p = 0; p < position && p < ColumnCount(); ++p) {
    const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(p)])];
    if (c.Visible) x += c.RealWidth;
  }
  return x;
}

int32_t TDView::ColumnRight(int32_t position) const {
  // The position must be a valid display position; it indexes FColumnOrder without a check.
  const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(position)])];
  return ColumnLeft(position) + (c.Visible ? c.RealWidth : 0);
}

void TDView::UpdateColumnWidths() {
  // Columns with Width 0 share the width left of the vertical scroll bar equally: 500 wide, 17 for
  // the bar and 3 columns gives 161 each, before zoom.
  const int32_t share = ColumnCount() ? (width() - ScrollBarVWidth()) / ColumnCount() : 0;
  int32_t total = 0;
  for (TColumn& c : FColumns) {
    c.RealWidth = std::max(0, RoundHalfAway((c.Width == 0 ? share : c.Width) * ActualZoom()));
    if (c.Visible) total += c.RealWidth;
  }
  TRect area = UserArea();
  area.Left = 0;
  area.Top = 0;
  area.Right = total - 1;
  // One extra row height is reserved, for the header: 10 shown rows of 16 pixels give 176.
  area.Bottom = (FFilteredRowCount + 1) * FRowHeight;
  SetUserArea(area);
}

void TDView::UpdateContentHeight() {
  // The content height is set inside UpdateColumnWidths, so recomputing everything is how the
  // height follows a new shown row count.
  UpdateColumnWidths();
}

// The row count is refreshed first; a column then stays visible only if at least one data row,
// shown or filtered out, gives it non-empty text, and the scan of a column stops at its first such
// row.
void TDView::UpdateColumnVisibility() {
  RefreshRowCount();
  for (TColumn& c : FColumns)
    c.Visible = true;
  if (!HasDataEvent() || FAllRowCount == 0) return;
  for (int32_t col = 0; col < ColumnCount(); ++col) {
    bool visible = false;
    for (int32_t row = 0; row < FAllRowCount && !visible; ++row)
      visible = !CellText(col, row).empty();
    Column(col).Visible = visible;
  }
}

void TDView::ApplyZoom() {
  TDCanvas& canvas = Bitmap().Canvas();
  // The base size comes from the widget font, which stays unzoomed; only the canvas font receives
  // the zoom.
  const int32_t base = QFontInfo(font()).pixelSize();
  QFont f = font();
  f.setPixelSize(std::max(1, RoundHalfAway(base * ActualZoom())));
  if (canvas.Font() != f) canvas.SetFont(f);
  FRowHeight = canvas.TextHeight() + 5;
  UpdateColumnWidths();
}

void TDView::SetZoom(double zoom) {
  // The base class runs first so that ActualZoom already reflects the new zoom when fonts and
  // widths are recomputed.
  TDImage::SetZoom(zoom);
  ApplyZoom();
  Invalidate();
}

// ---- rows and selection

void TDView::EnsureCapacity(int32_t rows) {
  // Capacity grows by doubling from 8 to the first power of two at or above rows, e.g. 100 gives
  // 128, and never shrinks here; both arrays grow together so every data row below the capacity
  // indexes both.
  if (rows <= static_cast<int32_t>(FRowOrder.size())) return;
  size_t capacity = 8;
  while (capacity < static_cast<size_t>(rows))
    capacity *= 2;
  FRowOrder.resize(capacity, 0);
  FSelectedRows.resize(capacity, false);
}

void TDView::SetRowCount(int32_t n) {
  n = std::max(0, n);
  if (n == FAllRowCount) return;
  EnsureCapacity(n);
  // New rows are mapped to themselves and start unselected; existing entries stay until
  // FilterAndSort rebuilds them.
  if (n > FAllRowCount) {
    for (int32_t p = FAllRowCount; p < n; ++p) {
      FRowOrder[static_cast<size_t>(p)] = p;
      FSelectedRows[static_cast<size_t>(p)] = false;
    }
  } else if (n > 0) {
    // On shrinking, old entries may name rows at or above n, so the whole prefix restarts as the
    // identity; flags of the remaining rows keep their selection.
    std::iota(FRowOrder.begin(), FRowOrder.begin() + n, 0);
  }
  if (n == 0) {
    // With no rows both arrays are released; EnsureCapacity grows them again later.
    FRowOrder.clear();
    FSelectedRows.clear();
  }
  const int32_t old = FAllRowCount;
  FAllRowCount = n;
  // The current row is cleared when its data row no longer exists.
  if (FActualRow >= n) FActualRow = -1;
  // Rows added under a filter without sort keys: only the new ones are tested, and those that pass follow
  // the rows shown, in data order as a whole run would put them (a log that grows while filtered).
  if (n > old && old > 0 && FSortByIndexes.empty() && FTextFilter && !FTextFilter->IsEmpty() &&
      HasDataEvent()) {
    AppendFilteredRows(old);
  } else {
    // The shown count is set to n first, so FilterAndSort updates the height only when the filter
    // then drops rows; with n = 0 FilterAndSort returns at once and the count stays 0.
    FFilteredRowCount = n;
    FilterAndSort();
  }
  UpdateContentHeight();
  Invalidate();
}

void TDView::RefreshRowCount() {
  // Without OnGetRowCount the row count is left unchanged.
  if (OnGetRowCount) SetRowCount(OnGetRowCount(*this));
}

bool TDView::IsSelected(int32_t dataRow) const {
  return dataRow >= 0 && dataRow < FAllRowCount && FSelectedRows[static_cast<size_t>(dataRow)];
}

int32_t TDView::SelCount() const {
  // Only the first FAllRowCount flags are counted, since the array may be larger than the row
  // count.
  return static_cast<int32_t>(std::count(FSelectedRows.begin(), FSelectedRows.begin() + FAllRowCount, true));
}

// A linear search over the shown positions gives -1 for a negative row or a row the filter hides.
int32_t TDView::PositionOfRow(int32_t dataRow) const {
  if (dataRow < 0) return -1;
  for (int32_t p = 0; p < FFilteredRowCount; ++p)
    if (FRowOrder[static_cast<size_t>(p)] == dataRow) return p;
  return -1;
}

void TDView::SetActualRow(int32_t row) {
  if (row == FActualRow) return;
  FActualRow = row;
  ScrollCurrentIntoView();
  Invalidate();
}

// Takes a display position, adds its row to the selection without clearing other rows and reports
// column -1 with the position to OnCellClick.
void TDView::SelectRow(int32_t position) {
  if (position < 0 || position >= FAllRowCount || position >= FFilteredRowCount) return;
  FActualRow = FRowOrder[static_cast<size_t>(position)];
  FSelectedRows[static_cast<size_t>(FActualRow)] = true;
  if (OnCellClick) OnCellClick(*this, -1, position, Qt::NoModifier);
  Invalidate();
}

void TDView::SelectAll() {
  std::fill(FSelectedRows.begin(), FSelectedRows.begin() + FAllRowCount, true);
  // Column and row are both -1 for a change to every row's selection.
  if (OnCellClick) OnCellClick(*this, -1, -1, Qt::NoModifier);
  Invalidate();
}

void TDView::DeselectAll() {
  std::fill(FSelectedRows.begin(), FSelectedRows.begin() + FAllRowCount, false);
  if (OnCellClick) OnCellClick(*this, -1, -1, Qt::NoModifier);
  Invalidate();
}

void TDView::SelectInvert() {
  for (int32_t r = 0; r < FAllRowCount; ++r)
    FSelectedRows[static_cast<size_t>(r)] = !FSelectedRows[static_cast<size_t>(r)];
  if (OnCellClick) OnCellClick(*this, -1, -1, Qt::NoModifier);
  Invalidate();
}

// Without Ctrl the selection is cleared first; with Shift and a current row the range between the
// anchor and the clicked position is selected, e.g. anchor 2 and click 5 select positions 2 to 5;
// otherwise the clicked row toggles, so a plain click selects it, and it becomes the anchor.
void TDView::CellClick(int32_t column, int32_t row, Qt::KeyboardModifiers shift) {
  const bool valid = row >= 0 && row < FFilteredRowCount;
  if (!(shift & Qt::ControlModifier))
    std::fill(FSelectedRows.begin(), FSelectedRows.begin() + FAllRowCount, false);
  if ((shift & Qt::ShiftModifier) && FActualRow >= 0 && valid) {
    const int32_t from = std::clamp(FStartShift, 0, FFilteredRowCount - 1);
    for (int32_t p = std::min(from, row); p <= std::max(from, row); ++p)
      FSelectedRows[static_cast<size_t>(FRowOrder[static_cast<size_t>(p)])] = true;
  } else if (valid) {
    FStartShift = row;
    const size_t r = static_cast<size_t>(FRowOrder[static_cast<size_t>(row)]);
    FSelectedRows[r] = !FSelectedRows[r];
  }
  // The current row moves only on a shown row, while the column is always taken, including -1.
  if (valid) FActualRow = FRowOrder[static_cast<size_t>(row)];
  FActualColumn = column;
  if (OnCellClick) OnCellClick(*this, column, row, shift);
  ScrollCurrentIntoView();
  Invalidate();
}

void TDView::ScrollCurrentIntoView() {
  // Without a current column the rectangle spans the full content width; with one it runs from 24
  // pixels left of the column to its right edge.
  TRect r{0, 0, std::max(0, UserWidth() - 1), 0};
  if (FActualColumn >= 0 && FActualColumn < ColumnCount()) {
    const int32_t left = ColumnLeft(FActualColumn);
    r.Left = left - 24;
    r.Right =
        left + FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(FActualColumn)])].RealWidth - 1;
  }
  const int32_t pos = PositionOfRow(FActualRow);
  if (pos >= 0) {
    // The target spans two row heights from position × row height: position 3 at 16 pixels gives
    // 48 to 79.
    r.Top = pos * FRowHeight;
    r.Bottom = r.Top + 2 * FRowHeight - 1;
  } else {
    // When the current row is not shown, the vertical target is the current offset itself.
    r.Top = OfsY();
    r.Bottom = OfsY();
  }
  OffsetOnRect(r);
}

void TDView::ScrollPageV(int32_t pages) {
  // A page holds as many rows as fit in the visible height less one row, at least 1: 400 pixels at
  // 16 give 24 rows.
  const int32_t page = std::max(1, (NowMaxHeight() - FRowHeight) / std::max(1, FRowHeight));
  ScrollLineV(pages * page);
}

void TDView::ScrollLineV(int32_t lines) {
  // Scrolling snaps to whole rows: offset 37 at 16 pixels plus one line gives (2 + 1) × 16 = 48.
  ScrollTo(OfsX(), (OfsY() / std::max(1, FRowHeight) + lines) * FRowHeight);
}

// ---- values, filter and sort

std::string TDView::CellText(int32_t dataColumn, int32_t dataRow, const TRect& rect) {
  // OnGetData takes precedence over OnGetDataEx; without either event, or after an event throws
  // and is reported, the text is empty.
  try {
    if (OnGetData) {
      std::string text;
      OnGetData(*this, text, dataColumn, dataRow, rect);
      return text;
    }
    if (OnGetDataEx) {
      TDValue value;
      OnGetDataEx(*this, value, dataColumn, dataRow, rect);
      return value.Text();
    }
  } catch (...) {
    ReportCurrentException();
  }
  return {};
}

TTextFilter& TDView::EnsureTextFilter() {
  // The filter is created on first use, and every later change of it filters and sorts again and
  // repaints.
  if (!FTextFilter) {
    FTextFilter = std::make_unique<TTextFilter>();
    FTextFilter->OnUpdate = [this] {
      FilterAndSort();
      Invalidate();
    };
  }
  return *FTextFilter;
}

// Requires the filter to exist and a data event to be set, since OnGetDataEx is called without a
// check when OnGetData is absent; hidden columns are tested too, and the first accepted cell ends
// the scan.
bool TDView::FilterAccepts(int32_t row) {
  // Errors of the data event here go to the caller of the filter run.
  for (int32_t col = 0; col < ColumnCount(); ++col) {
    if (OnGetData) {
      std::string text;
      OnGetData(*this, text, col, row, {0, 0, 0, 0});
      if (FTextFilter->Accept(text)) return true;
      continue;
    }
    TDValue value;
    OnGetDataEx(*this, value, col, row, {0, 0, 0, 0});
    if (FTextFilter->Accept(value.Text())) return true;
  }
  return false;
}

void TDView::AppendFilteredRows(int32_t from) {
  // Writing starts after the shown entries, and the shown count never exceeds the old row count
  // that from holds, so the writes stay within the capacity; no sorting or height update happens
  // here.
  int32_t count = FFilteredRowCount;
  for (int32_t row = from; row < FAllRowCount; ++row)
    if (FilterAccepts(row)) FRowOrder[static_cast<size_t>(count++)] = row;
  FFilteredRowCount = count;
}

void TDView::FilterAndSort() {
  // With no rows the order and shown count are left as they are.
  if (FAllRowCount == 0) return;
  int32_t count = 0;
  // A filter run rebuilds the shown prefix in data order; otherwise every row is shown in data
  // order.
  if (FTextFilter && !FTextFilter->IsEmpty() && HasDataEvent()) {
    for (int32_t row = 0; row < FAllRowCount; ++row)
      if (FilterAccepts(row)) FRowOrder[static_cast<size_t>(count++)] = row;
  } else {
    std::iota(FRowOrder.begin(), FRowOrder.begin() + FAllRowCount, 0);
    count = FAllRowCount;
  }
  if (count != FFilteredRowCount) {
    FFilteredRowCount = count;
    UpdateContentHeight();
  }
  if (count <= 1) return;
  // Passes from the least significant key; each flag makes up for the reversals of the keys above it.
  const size_t keys = FSortByIndexes.size();
  // Example with keys A descending then B ascending: flag 0 is true and parity becomes true, flag
  // 1 is false != true, so true; B sorts ascending and is reversed, then A sorts ascending with
  // B's order kept in ties and is reversed, leaving A descending and B ascending within ties.
  std::vector<bool> flags(keys);
  bool parity = false;
  for (size_t k = 0; k < keys; ++k) {
    flags[k] = FSortByOrders[k] != parity;
    parity = parity != flags[k];
  }
  for (size_t k = keys; k-- > 0;) {
    // Each pass has its own try, so a throwing pass is reported and the remaining passes still
    // run.
    try {
      SortPass(FSortByIndexes[k], flags[k]);
    } catch (...) {
      ReportCurrentException();
    }
  }
}

// Only the first FFilteredRowCount entries are sorted; with OnColumnClick set, the pass goes to
// the owner with FSortBy set to the column, and the reversal is applied to whatever order the
// owner leaves.
void TDView::SortPass(int32_t column, bool reverse) {
  if (column < 0 || column >= ColumnCount()) return;
  const int32_t n = FFilteredRowCount;
  const auto reversal = [&] {
    if (reverse) std::reverse(FRowOrder.begin(), FRowOrder.begin() + n);
  };
  if (OnColumnClick) {
    FSortBy = column;
    OnColumnClick(*this, FColumns[static_cast<size_t>(column)]);
    reversal();
    return;
  }
  const TRect none{0, 0, 0, 0};
  if (OnGetData) {
    // Text keys are ordered by LogicalCompare.
    std::vector<std::pair<QString, int32_t>> keyed(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
      std::string text;
      const int32_t row = FRowOrder[static_cast<size_t>(p)];
      OnGetData(*this, text, column, row, none);
      keyed[static_cast<size_t>(p)] = {QString::fromStdString(text), row};
    }
    SortByKeys(FRowOrder, keyed, [](const QString& a, const QString& b) { return LogicalCompare(a, b) < 0; });
    reversal();
    return;
  }
  if (!OnGetDataEx) return;
  std::vector<TDValue> values(static_cast<size_t>(n));
  for (int32_t p = 0; p < n; ++p)
    OnGetDataEx(*this, values[static_cast<size_t>(p)], column, FRowOrder[static_cast<size_t>(p)], none);
  // The kind of the first shown row chooses the key; rows of another kind get the largest key, so
  // before any reversal they gather at the end, e.g. empty cells in an Int32 column.
  const TValueKind first = values[0].Kind();
  const auto sortBy = [&](auto keyOf) {
    using K = decltype(keyOf(values[0]));
    std::vector<std::pair<K, int32_t>> keyed(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p)
      keyed[static_cast<size_t>(p)] = {keyOf(values[static_cast<size_t>(p)]),
                                       FRowOrder[static_cast<size_t>(p)]};
    SortByKeys(FRowOrder, keyed, std::less<K>());
    reversal();
  };
  // Boolean through UInt32 compare as int32_t keys.
  const auto small = [](TValueKind k) { return k >= vkBoolean && k <= vkUInt32; };
  if (small(first)) {
    sortBy([&](const TDValue& v) { return small(v.Kind()) ? static_cast<int32_t>(v.AsInt64()) : INT32_MAX; });
    return;
  }
  // Both 64-bit kinds compare as int64_t keys.
  if (first == vkInt64 || first == vkUInt64) {
    sortBy([](const TDValue& v) {
      return v.Kind() == vkInt64 || v.Kind() == vkUInt64 ? v.AsInt64() : int64_t{INT64_MAX};
    });
    return;
  }
  // Only values of the first row's floating kind keep their number; LDBL_MAX puts every other kind
  // after all real values.
  if (values[0].IsFloat()) {
    sortBy([first](const TDValue& v) {
      return v.Kind() == first ? static_cast<long double>(v.AsDouble()) : LDBL_MAX;
    });
    return;
  }
  // String columns sort by their text; any other first kind, such as vkEmpty, leaves the order
  // untouched and applies no reversal.
  if (first == vkString) {
    std::vector<std::pair<QString, int32_t>> keyed(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p)
      keyed[static_cast<size_t>(p)] = {QString::fromStdString(values[static_cast<size_t>(p)].Text()),
                                       FRowOrder[static_cast<size_t>(p)]};
    SortByKeys(FRowOrder, keyed, [](const QString& a, const QString& b) { return LogicalCompare(a, b) < 0; });
    reversal();
  }
}

void TDView::SetSortBy(int32_t column) {
  // An invalid or non-sortable column clears all keys; otherwise it becomes the single ascending
  // key.
  if (column < 0 || column >= ColumnCount() || !FColumns[static_cast<size_t>(column)].Click) column = -1;
  FSortBy = column;
  FSortByIndexes.clear();
  FSortByOrders.clear();
  if (column >= 0) {
    FSortByIndexes.push_back(column);
    FSortByOrders.push_back(false);
  }
  FilterAndSort();
  Invalidate();
}

void TDView::SetSortKeys(std::vector<int32_t> columns, std::vector<bool> descending) {
  // The descending flags are padded with false or cut to the number of columns; the columns are
  // not checked here, and SortPass skips those out of range.
  descending.resize(columns.size(), false);
  FSortByIndexes = std::move(columns);
  FSortByOrders = std::move(descending);
  FilterAndSort();
  Invalidate();
}

QString TDView::SortGlyph(int32_t dataColumn) const {
  const auto it = std::find(FSortByIndexes.begin(), FSortByIndexes.end(), dataColumn);
  if (it == FSortByIndexes.end()) return {};
  const size_t rank = static_cast<size_t>(it - FSortByIndexes.begin());
  QString glyph = FSortByOrders[rank] ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2");
  // Only keys from the second on carry a 1-based rank: the third key has rank 2 and shows "3".
  if (rank > 0) glyph += QString::number(rank + 1);
  return glyph;
}

void TDView::DataChanged() {
  // Filtering and sorting run before the visibility scan, which refreshes the row count and can
  // filter again through SetRowCount.
  FilterAndSort();
  UpdateColumnVisibility();
  UpdateColumnWidths();
  Invalidate();
}

// ---- measuring and copying

int32_t TDView::CellWidth(const std::string& text) {
  TDCanvas& canvas = Bitmap().Canvas();
  canvas.SetFontRegular();
  // The width is the regular-font text width plus 16 pixels of padding, at least 3.
  return std::max(3, canvas.TextWidth(text) + 16);
}

int32_t TDView::IdealHeight() const {
  // All data rows count, not just the shown ones, plus a header row, the horizontal scroll bar and
  // 2 pixels.
  return (FAllRowCount + 1) * FRowHeight + ScrollBarHHeight() + 2;
}

// Width becomes the widest cell text of each visible column with no padding, at least 3, measured
// over all data rows; hidden columns keep their Width.
void TDView::OptimalColumnsWidth() {
  RefreshRowCount();
  if (FAllRowCount > 0) {
    TDCanvas& canvas = Bitmap().Canvas();
    for (int32_t col = 0; col < ColumnCount(); ++col) {
      TColumn& c = Column(col);
      if (!c.Visible) continue;
      int32_t widest = 3;
      if (HasDataEvent())
        for (int32_t row = 0; row < FAllRowCount; ++row) {
          canvas.SetFontRegular();
          const std::string text = CellText(col, row);
          if (!text.empty()) widest = std::max(widest, canvas.TextWidth(text));
        }
      c.Width = widest;
    }
  }
  UpdateColumnWidths();
  Invalidate();
}

std::string TDView::SelectionText() {
  if (!HasDataEvent()) return {};
  std::string result;
  // Rows follow the shown order and columns the display order, so selected rows the filter hides
  // are left out.
  for (int32_t p = 0; p < FFilteredRowCount; ++p) {
    const int32_t row = FRowOrder[static_cast<size_t>(p)];
    if (!FSelectedRows[static_cast<size_t>(row)]) continue;
    std::string line;
    for (int32_t col : FColumnOrder) {
      if (!FColumns[static_cast<size_t>(col)].Visible) continue;
      line += CellText(col, row);
      line += '\t';
    }
    if (!line.empty()) line.pop_back();
    result += line + "\r\n";
  }
  return result;
}

void TDView::CopySelection() {
  const std::string text = SelectionText();
  // The clipboard is left untouched when the text is empty.
  if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
}

// ---- settings

void TDView::Serialize(TDIniFile& ini, bool save) {
  // Loading and saving share one path: each RW call either writes the referenced value or reads
  // into it.
  TDImage::Serialize(ini, save);
  const std::string section = SectionName();
  if (save) ini.EmptySection(section);
  TDImage::Serialize(ini, save);
  // The first key is stored as "SortBy" and "SortBySwap", later keys with the suffixes 1, 2 and so
  // on.
  int32_t count = save ? static_cast<int32_t>(FSortByIndexes.size()) : 0;
  ini.RWNum(section, "SortByCount", count, save);
  if (!save) {
    // A loaded key count is clamped to the column count: 9 stored with 4 columns gives 4.
    count = std::clamp(count, 0, std::max(0, ColumnCount()));
    FSortByIndexes.assign(static_cast<size_t>(count), 0);
    FSortByOrders.assign(static_cast<size_t>(count), false);
  }
  for (int32_t k = 0; k < count; ++k) {
    const std::string suffix = k ? std::to_string(k) : "";
    ini.RWNum(section, "SortBy" + suffix, FSortByIndexes[static_cast<size_t>(k)], save);
    bool swap = FSortByOrders[static_cast<size_t>(k)];
    ini.RWBool(section, "SortBySwap" + suffix, swap, save);
    FSortByOrders[static_cast<size_t>(k)] = swap;
  }
  const int32_t n = ColumnCount();
  std::vector<bool> taken(static_cast<size_t>(n), false);
  for (int32_t j = 0; j < n; ++j) {
    const std::string suffix = std::to_string(j);
    ini.RWNum(section, "Width" + suffix, Column(j).Width, save);
    // Saving stores the data column shown at position j; loading reads it back into position j.
    int32_t order = save ? FColumnOrder[static_cast<size_t>(j)] : j;
    ini.RWNum(section, "Order" + suffix, order, save);
    if (save) continue;
    // On load each order is clamped, and a repeat is replaced by the lowest index not yet taken,
    // so stored orders 2, 2, 0 become 2, 0, 1 and no data column appears twice.
    order = std::clamp(order, 0, n - 1);
    if (taken[static_cast<size_t>(order)])
      order = static_cast<int32_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    taken[static_cast<size_t>(order)] = true;
    FColumnOrder[static_cast<size_t>(j)] = order;
  }
  if (save) return;
  // Keys naming no column are dropped.
  for (size_t k = FSortByIndexes.size(); k-- > 0;)
    if (FSortByIndexes[k] < 0 || FSortByIndexes[k] >= n) {
      FSortByIndexes.erase(FSortByIndexes.begin() + static_cast<std::ptrdiff_t>(k));
      FSortByOrders.erase(FSortByOrders.begin() + static_cast<std::ptrdiff_t>(k));
    }
  // After loading, widths are recomputed and the loaded keys are applied by filtering and sorting
  // again.
  UpdateColumnWidths();
  FilterAndSort();
  Invalidate();
}

}  // namespace movarix

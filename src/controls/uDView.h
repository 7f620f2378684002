// TDView: the grid control. It asks its owner for the row count and, cell by cell, for the value to show,
// and keeps only the presentation: columns and their order, row order, selection, sort keys, filter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/uDImage.h"
#include "controls/uDText.h"
#include "controls/uDValue.h"
#include "util/uTextFilter.h"

namespace movarix {

struct TColumnOptions {
  std::string Caption;
  int32_t Width = 64;
  TAlignment Alignment = taLeftJustify;
};

struct TColumn {
  std::string Caption = "<Empty>";
  int32_t Width = 64;  // unzoomed pixels; 0 takes an equal share of the control
  int32_t MaxWidth = 3;
  int32_t RealWidth = 0;
  TAlignment Alignment = taLeftJustify;
  bool Click = true;
  bool Visible = true;
  bool OwnDraw = false;
};

enum TViewAction : uint8_t { vaNone, vaRow, vaColumnClick, vaColumnResize };

// The find dialog that Ctrl+F shows on a grid's text filter; empty until the dialogs set it.
struct TViewFilterHooks {
  static std::function<void(QWidget* owner, TTextFilter& filter)> ShowFindDialog;
};

// Whether Scroll Lock is on; the grid then scrolls instead of moving the current row.
extern std::function<bool()> ScrollLockOn;

// Compares texts as people read them: without regard to case, runs of digits by their numeric value.
int LogicalCompare(const QString& a, const QString& b);

class TDView : public TDImage {
 public:
  using TOnGetRowCount = std::function<int32_t(TDView&)>;
  using TOnGetData =
      std::function<void(TDView&, std::string& data, int32_t colIndex, int32_t rowIndex, const TRect&)>;
  using TOnGetDataEx =
      std::function<void(TDView&, TDValue& data, int32_t colIndex, int32_t rowIndex, const TRect&)>;
  using TOnColumnClick = std::function<void(TDView&, const TColumn&)>;
  using TOnCellClick = std::function<void(TDView&, int32_t column, int32_t row, Qt::KeyboardModifiers shift)>;

  explicit TDView(QWidget* parent = nullptr);
  ~TDView() override;

  TOnGetRowCount OnGetRowCount;
  TOnGetData OnGetData;
  TOnGetDataEx OnGetDataEx;
  TOnColumnClick OnColumnClick;
  TOnCellClick OnCellClick;
  std::function<void(TDView&)> OnDblClick;
  bool EnableColumnSelection = false;

  int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
  void SetColumnCount(int32_t n);
  const std::vector<TColumn>& Columns() const { return FColumns; }
  TColumn& Column(int32_t index) { return FColumns[static_cast<size_t>(index)]; }
  const std::vector<int32_t>& ColumnOrder() const { return FColumnOrder; }
  void SetColumn(int32_t index, const std::string& caption, int32_t width, TAlignment alignment,
                 bool sortable = true, bool ownDraw = false);
  void AddColumn(const std::string& caption, int32_t width, TAlignment alignment = taLeftJustify,
                 bool sortable = true, bool ownDraw = false);
  void AddColumns(const std::vector<TColumnOptions>& columns);
  void SetAllSortable(bool sortable);

  int32_t RowCount() const { return FAllRowCount; }
  void SetRowCount(int32_t n);
  int32_t FilteredRowCount() const { return FFilteredRowCount; }
  // Entry p is the data row shown at display position p; the first FilteredRowCount entries are shown.
  const std::vector<int32_t>& RowOrder() const { return FRowOrder; }
  std::vector<int32_t>& RowOrder() { return FRowOrder; }
  int32_t RowHeight() const { return FRowHeight; }
  int32_t ActualRow() const { return FActualRow; }
  void SetActualRow(int32_t row);
  int32_t ActualColumn() const { return FActualColumn; }
  int32_t SelCount() const;
  // Selection flag per data row index.
  const std::vector<bool>& SelectedRows() const { return FSelectedRows; }
  bool IsSelected(int32_t dataRow) const;
  int32_t SortBy() const { return FSortBy; }
  void SetSortBy(int32_t column);
  // Sets all sort keys at once (most significant first) and sorts.
  void SetSortKeys(std::vector<int32_t> columns, std::vector<bool> descending);
  const std::vector<int32_t>& SortByIndexes() const { return FSortByIndexes; }
  const std::vector<bool>& SortByOrders() const { return FSortByOrders; }
  // The header glyph of a column: "▲" or "▼" and the key's rank from 2 on; empty for no key.
  QString SortGlyph(int32_t dataColumn) const;

  void DataChanged();
  void SelectRow(int32_t position);
  void SelectAll();
  void DeselectAll();
  void SelectInvert();
  int32_t CellWidth(const std::string& text);
  int32_t IdealHeight() const;
  void OptimalColumnsWidth();
  // The selected shown rows, visible columns tab-separated, CR LF after each line.
  std::string SelectionText();
  void CopySelection();
  void SetZoom(double zoom) override;
  void ScrollPageV(int32_t pages) override;
  void ScrollLineV(int32_t lines) override;
  void Serialize(TDIniFile& ini, bool save);

  // The cell text as the grid shows it; errors of the data event are reported and give "".
  std::string CellText(int32_t dataColumn, int32_t dataRow, const TRect& rect = {0, 0, 0, 0});
  // Sets IX and IY for a control point and tells what lies there.
  TViewAction HitTest(int32_t x, int32_t y);
  int32_t IX = -1, IY = -1;
  int32_t HotRow = -1, HotColumn = -1;
  TViewAction Where = vaNone, LWhere = vaNone;
  // The x of the right edge (exclusive) of the column at a display position, in content pixels.
  int32_t ColumnRight(int32_t position) const;
  int32_t ColumnLeft(int32_t position) const;
  // The row filter, nullptr until the first Ctrl+F or EnsureTextFilter; while its pattern is not empty only
  // the rows with a cell it accepts are shown, and every change of it filters and sorts anew.
  TTextFilter* TextFilter() { return FTextFilter.get(); }
  TTextFilter& EnsureTextFilter();

 protected:
  void FillContent() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CellClick(int32_t column, int32_t row, Qt::KeyboardModifiers shift);
  void ScrollCurrentIntoView();
  void FilterAndSort();
  // Whether the filter accepts a cell of the data row.
  bool FilterAccepts(int32_t row);
  // Tests the rows from a data row on and shows those that pass after the rows shown.
  void AppendFilteredRows(int32_t from);
  void SortPass(int32_t column, bool reverse);
  void UpdateColumnVisibility();
  void UpdateColumnWidths();
  void UpdateContentHeight();
  void ApplyZoom();
  void RefreshRowCount();
  bool HasDataEvent() const { return OnGetData || OnGetDataEx; }
  int32_t PositionOfRow(int32_t dataRow) const;
  void Navigate(int32_t target, Qt::KeyboardModifiers shift);
  void TypeAhead(QChar c);
  void PaintCells(int32_t position, int32_t x);
  void PaintHeader(int32_t position, int32_t x);
  void EnsureCapacity(int32_t rows);

  std::vector<TColumn> FColumns;
  std::vector<int32_t> FColumnOrder;
  int32_t FAllRowCount = 0;
  int32_t FFilteredRowCount = 0;
  std::vector<int32_t> FRowOrder;
  std::vector<bool> FSelectedRows;
  int32_t FActualRow = -1;
  int32_t FActualColumn = -1;
  int32_t FStartShift = 0;
  std::vector<int32_t> FSortByIndexes;
  std::vector<bool> FSortByOrders;
  int32_t FSortBy = -1;
  int32_t FRowHeight = 16;
  int32_t DragColumn = -1, DragFrom = -1;
  int32_t ColumnMove = -1, ColumnMoveX = 0, ColumnMoveW = 0;
  bool BDown = false;
  QString FSearchText;
  QChar FLastKey;
  std::unique_ptr<TTextFilter> FTextFilter;
  QString FHint;
};

}  // namespace movarix

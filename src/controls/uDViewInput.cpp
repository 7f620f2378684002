// TDView: painting, hit test, mouse and keys.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "controls/uDView.h"

namespace movarix {

namespace {

// The two hit results with a column under the mouse. A resize edge also sets IX, but gives no hot
// column.
bool IsRowOrHeader(TViewAction a) {
  return a == vaRow || a == vaColumnClick;
}

}  // namespace

// ---- painting

void TDView::FillContent() {
  // Zoom is applied before the bitmap is read. The hint is cleared so that only texts cut off in
  // this pass become the tooltip.
  ApplyZoom();
  TDBitmap& b = Bitmap();
  if (b.Empty()) return;
  FHint.clear();
  const int32_t w = b.Width(), h = b.Height();
  // Skips the visible columns that end at or left of the window's left edge, leaving x at the
  // start of the first shown column, possibly negative. Example: OfsX 150 with widths 100 and 80
  // skips the first, which ends at -50, and draws the second from -50.
  int32_t x = -OfsX();
  int32_t p = 0;
  for (; p < ColumnCount(); ++p) {
    const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(p)])];
    if (!c.Visible) continue;
    if (x + c.RealWidth > 0) break;
    x += c.RealWidth;
  }
  for (; p < ColumnCount() && x < w; ++p) {
    const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(p)])];
    if (!c.Visible || c.RealWidth <= 0) continue;
    // Cells go first, so the header covers the part of a scrolled row that starts inside the
    // header band.
    PaintCells(p, x);
    PaintHeader(p, x);
    x += c.RealWidth;
  }
  // The space right of the last column takes the workspace colour. max keeps a negative x from
  // starting the bar off the bitmap.
  if (x < w) b.Bar(std::max(0, x), 0, w - 1, h - 1, clAppWorkSpace, ef16);
  if (IsFocused()) {
    b.Rec(0, 0, w - 1, h - 1, clHighlight, ef08);
    b.Rec(1, 1, w - 2, h - 2, clHighlight, ef08);
  }
  // The tooltip is set only when the hint changed.
  if (toolTip() != FHint) setToolTip(FHint);
}

void TDView::PaintCells(int32_t position, int32_t x) {
  TDBitmap& b = Bitmap();
  TDCanvas& canvas = b.Canvas();
  const int32_t col = FColumnOrder[static_cast<size_t>(position)];
  TColumn& c = FColumns[static_cast<size_t>(col)];
  const int32_t rw = c.RealWidth, rh = FRowHeight, h = b.Height();
  const bool focused = IsFocused();
  // MaxWidth restarts at 3 and grows to the widest text drawn in this pass plus 6. The double
  // click on a resize edge uses it as the fitted width, so it covers only the rows painted.
  c.MaxWidth = 3;
  // The first row band starts below the header, raised by the scrolled part of a row. Example: rh
  // 20 and OfsY 45 give y = 15 and pos 2, which matches HitTest's (15 + 45 - 20) / 20 = 2.
  int32_t y = rh - OfsY() % rh;
  int32_t pos = OfsY() / rh;
  for (; y < h; y += rh, ++pos) {
    // Past the last filtered row, the rest of the column is filled and painting stops.
    if (pos >= FFilteredRowCount) {
      b.Bar(x, y, x + rw - 1, h - 1, clAppWorkSpace, ef16);
      break;
    }
    // FRowOrder maps a shown position to a data row, and selection is kept per data row. With
    // column selection, only the actual column shows it.
    const int32_t row = FRowOrder[static_cast<size_t>(pos)];
    const bool selected =
        FSelectedRows[static_cast<size_t>(row)] && !(EnableColumnSelection && position != FActualColumn);
    TColor background = selected ? (focused ? clHighlight : clBtnFace) : clWindow;
    // Odd positions get a shaded background, so rows alternate.
    if (pos & 1) background = ColorDiv(background, 63109);
    canvas.BrushColor = background;
    RefreshRowCount();
    std::string text;
    if (HasDataEvent()) {
      canvas.SetFontRegular();
      canvas.FontColor =
          selected ? (focused ? clWindow : clBtnText) : (pos == HotRow ? clHotLight : clWindowText);
      // Cells whose column or data row lies past the current counts get no text. CellText receives
      // the cell rectangle inside its grid lines.
      if (col < ColumnCount() && row < FAllRowCount)
        text = CellText(col, row, {x + 1, y + 1, x + rw - 2, y + rh - 2});
    }
    // The bar takes the canvas brush colour as it stands after CellText, not the local background.
    b.Bar(x, y, x + rw - 2, y + rh - 2, canvas.BrushColor, ef16);
    if (HasDataEvent() && rw > 3 && !c.OwnDraw && !text.empty()) {
      const QString q = QString::fromStdString(text);
      // When DrawCutText returns true for the cell that HitTest last found under the mouse, the
      // full text becomes the tooltip.
      if (DrawCutText(canvas, {x + 3, y + 1, x + rw - 3, y + rh - 3}, q, c.Alignment) && IX == position &&
          IY == pos && Where == vaRow)
        FHint = q;
      c.MaxWidth = std::max(c.MaxWidth, canvas.TextWidth(q) + 6);
    }
    // The bottom and right grid lines take the last pixel of each cell, which the cell bar leaves
    // free.
    b.Bar(x, y + rh - 1, x + rw - 1, y + rh - 1, clBtnFace, ef16);
    b.Bar(x + rw - 1, y, x + rw - 1, y + rh - 2, clBtnFace, ef16);
    // The actual row gets a focus rectangle in every column, but only while the view has focus.
    if (row == FActualRow && focused) b.Rec(x, y, x + rw - 2, y + rh - 2, cl3DDkShadow, ef12);
  }
}

void TDView::PaintHeader(int32_t position, int32_t x) {
  TDBitmap& b = Bitmap();
  TDCanvas& canvas = b.Canvas();
  const int32_t col = FColumnOrder[static_cast<size_t>(position)];
  const TColumn& c = FColumns[static_cast<size_t>(col)];
  const int32_t rw = c.RealWidth, rh = FRowHeight;
  // A header is hot only with hot tracking, with the mouse over the header itself rather than its
  // resize edge, and for a clickable column.
  const bool hot = HotTrack() && Where == vaColumnClick && HotColumn == position && c.Click;
  const TColor base = hot ? clHighlight : clBtnFace;
  const TColor light = LighterColor(base, 64), dark = DarkerColor(base, 64);
  b.GenerateRGBEx(x + 1, 1, x + rw - 2, rh - 2, gfFade2x, light, dark, light, dark, ef16);
  canvas.SetFontRegular();
  canvas.FontColor = hot ? clWindow : clBtnText;
  TRect area{x + 3, 1, x + rw - 3, rh - 3};
  const int32_t fontHeight = canvas.Font().pixelSize();
  const int32_t shadow = HeaderShadowOffset(fontHeight);
  // A sort glyph is drawn first in a monospace font of the same pixel size. The caption then
  // starts 2 pixels after it, and the font stack brings the regular font back.
  const QString glyph = SortGlyph(col);
  if (!glyph.isEmpty() && area.Right >= area.Left) {
    TFontStack stack;
    stack.Push(canvas);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(std::max(1, fontHeight));
    canvas.SetFont(mono);
    DrawMultilineText(canvas, area, taLeftJustify, shadow, false, glyph, tlCenter);
    area.Left += canvas.TextWidth(glyph) + 2;
    stack.Pop(canvas);
  }
  if (area.Right >= area.Left) {
    const QString caption = QString::fromStdString(c.Caption);
    // A hot header whose caption DrawMultilineText reports as true gives its caption as the hint.
    if (DrawMultilineText(canvas, area, c.Alignment, shadow, false, caption, tlCenter) && hot)
      FHint = caption;
  }
  // Clickable headers get a raised border and others the swapped one. A sorted column, one with a
  // glyph, overrides both with its own pair.
  TColor a = clBtnHighlight, d = clBtnShadow;
  if (!c.Click) std::swap(a, d);
  if (!glyph.isEmpty()) a = cl3DDkShadow, d = cl3DLight;
  b.Border(x, 0, x + rw - 1, rh - 1, a, d, 1, ef16);
}

// ---- hit test

TViewAction TDView::HitTest(int32_t x, int32_t y) {
  // A miss leaves IX and IY at -1. Callers read them after the call.
  IX = IY = -1;
  if (ZoneAt(x, y) != mwScroll) return vaNone;
  // cx is in content coordinates, the same as the column edges summed below.
  const int32_t cx = x + OfsX();
  int32_t right = 0;
  for (int32_t p = 0; p < ColumnCount(); ++p) {
    const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(p)])];
    if (!c.Visible) continue;
    right += c.RealWidth;
    // right >= cx gives a point exactly on an edge to the column on its left. IX is a position in
    // FColumnOrder, not a column index.
    if (right >= cx) {
      IX = p;
      break;
    }
  }
  // A point right of all columns hits nothing.
  if (IX < 0) return vaNone;
  if (y < FRowHeight) {
    TViewAction result = vaColumnClick;
    // The tolerance is 4 pixels at 96 dpi, scaled: 6 at 144 dpi. Each closer edge shrinks the
    // tolerance, so the nearest edge wins, and on equal distance the later one.
    int32_t tolerance = static_cast<int32_t>(std::lround(4 * logicalDpiX() / 96.0));
    right = 0;
    for (int32_t p = 0; p < ColumnCount(); ++p) {
      const TColumn& c = FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(p)])];
      if (!c.Visible) continue;
      right += c.RealWidth;
      const int32_t distance = std::abs(cx - right);
      if (distance <= tolerance) {
        IX = p;
        tolerance = distance;
        result = vaColumnResize;
      }
    }
    return result;
  }
  // The header band is subtracted before dividing, and y >= FRowHeight here keeps the numerator
  // non-negative. Example: rh 20, OfsY 0 and y 45 give position 1.
  IY = (y + OfsY() - FRowHeight) / FRowHeight;
  if (IY >= 0 && IY < FFilteredRowCount) return vaRow;
  IY = -1;
  return vaNone;
}

// ---- mouse

void TDView::mouseMoveEvent(QMouseEvent* event) {
  TDImage::mouseMoveEvent(event);
  const QPoint pt = event->position().toPoint();
  // While an edge is dragged, the width follows the mouse from the offset stored at the press,
  // never below 3. Example: a press at x 300 on a width of 120 stores 180, and a move to 350 gives
  // 170.
  if (ColumnMove >= 0) {
    Column(ColumnMove).Width = std::max(3, pt.x() - ColumnMoveX);
    UpdateColumnWidths();
    Invalidate();
    return;
  }
  // During a header drag, the hover state stays as it was at the press.
  if (DragColumn >= 0) return;
  Qt::CursorShape shape = Qt::ArrowCursor;
  const int32_t oldHot = HotColumn, oldRow = HotRow;
  Where = HitTest(pt.x(), pt.y());
  HotColumn = IsRowOrHeader(Where) ? IX : -1;
  if (Where == vaColumnResize) {
    shape = Qt::SplitHCursor;
    Invalidate();
  }
  // A repaint follows any change of hot column, hot row or hit type. LWhere is the hit type last
  // painted.
  if (HotColumn != oldHot && HotTrack()) Invalidate();
  if (HotTrack()) HotRow = IY;
  if (HotRow != oldRow) Invalidate();
  if (Where != LWhere) {
    LWhere = Where;
    Invalidate();
  }
  SetAreaCursor(shape);
  if (ZoneAt(pt.x(), pt.y()) == mwScroll && MouseAction() != mwScroll) setCursor(shape);
}

void TDView::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // The hit test is repeated only when no drag or resize is in progress, so a press during one
  // keeps its state.
  if (ColumnMove < 0 && DragColumn < 0) {
    Where = HitTest(pt.x(), pt.y());
    HotColumn = IsRowOrHeader(Where) ? IX : -1;
    if (HotTrack()) HotRow = IY;
  }
  BDown = true;
  const bool onContent = ZoneAt(pt.x(), pt.y()) == mwScroll;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
  if (onContent && (left || right)) {
    if (Where == vaRow) {
      // A right click on an already selected row leaves the selection as it is. Every other left
      // or right click on a row goes to CellClick with the modifiers.
      if (!(right && IsSelected(FRowOrder[static_cast<size_t>(IY)]))) CellClick(IX, IY, mods);
    } else if (Where == vaColumnClick && left) {
      // A header press may become a drag or a click. DragFrom lets the release tell them apart.
      DragColumn = IX;
      DragFrom = pt.x();
    } else if (Where == vaColumnResize && left) {
      // Stores the column index, its width for Escape to restore, and the offset from which
      // mouseMoveEvent derives the width.
      ColumnMove = FColumnOrder[static_cast<size_t>(IX)];
      ColumnMoveW = Column(ColumnMove).Width;
      ColumnMoveX = pt.x() - ColumnMoveW;
    } else if (Where == vaNone && !(mods & (Qt::ShiftModifier | Qt::ControlModifier))) {
      DeselectAll();
    }
  }
  TDImage::mousePressEvent(event);
}

void TDView::mouseReleaseEvent(QMouseEvent* event) {
  // Taken before the base release handler runs.
  const bool scrollBar = DraggingScrollBar();
  TDImage::mouseReleaseEvent(event);
  BDown = false;
  const QPoint pt = event->position().toPoint();
  if (!scrollBar && event->button() == Qt::LeftButton && Where == vaColumnClick) {
    // The repeated hit test leaves in IX the position under the release point.
    const TViewAction over = HitTest(pt.x(), pt.y());
    if (DragColumn >= 0 && IX >= 0 && IX != DragColumn && over != vaNone) {
      const int32_t moved = FColumnOrder[static_cast<size_t>(DragColumn)];
      // Erase, then insert at IX. Example: [a,b,c,d] dragged from 0 to 2 becomes [b,c,a,d], so the
      // column lands after the one it was dropped on.
      FColumnOrder.erase(FColumnOrder.begin() + DragColumn);
      FColumnOrder.insert(FColumnOrder.begin() + IX, moved);
      Invalidate();
    } else if (ColumnMove < 0 && std::abs(pt.x() - DragFrom) < 3 && IX >= 0 &&
               FColumns[static_cast<size_t>(FColumnOrder[static_cast<size_t>(IX)])].Click) {
      const int32_t col = FColumnOrder[static_cast<size_t>(IX)];
      const auto it = std::find(FSortByIndexes.begin(), FSortByIndexes.end(), col);
      // Ctrl adds the column as a further ascending key, or flips its direction if it is already a
      // key.
      if (event->modifiers() & Qt::ControlModifier) {
        if (it == FSortByIndexes.end()) {
          FSortByIndexes.push_back(col);
          FSortByOrders.push_back(false);
        } else {
          const size_t k = static_cast<size_t>(it - FSortByIndexes.begin());
          FSortByOrders[k] = !FSortByOrders[k];
        }
      } else {
        // Without Ctrl, the column becomes the only key. It flips only if it was the first key,
        // otherwise it starts ascending. Example: from [2 asc, 5 desc], clicking 5 gives [5 asc]
        // and clicking 2 gives [2 desc].
        const bool flip = it == FSortByIndexes.begin() && it != FSortByIndexes.end();
        const bool descending = flip ? !FSortByOrders[0] : false;
        FSortByIndexes = {col};
        FSortByOrders = {descending};
      }
      DataChanged();
    }
  }
  // Every release ends both drag states.
  DragColumn = -1;
  ColumnMove = -1;
}

void TDView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The press handling runs first, so selection and hit state match a single click.
  mousePressEvent(event);
  const QPoint pt = event->position().toPoint();
  if (event->button() == Qt::LeftButton && !DraggingScrollBar() &&
      HitTest(pt.x(), pt.y()) == vaColumnResize) {
    TColumn& c = Column(FColumnOrder[static_cast<size_t>(IX)]);
    // Fits the width to the widest text of the last paint. The press has just set ColumnMove,
    // which is cleared again.
    c.Width = c.MaxWidth;
    ColumnMove = -1;
    UpdateColumnWidths();
    Invalidate();
  }
  // OnDblClick runs for every left double click, also after a width fit.
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(*this);
}

void TDView::leaveEvent(QEvent* event) {
  // A running drag or resize keeps its hover state when the mouse leaves.
  if (DragColumn < 0 && ColumnMove < 0) {
    Where = vaNone;
    HotRow = HotColumn = -1;
    if (HotTrack()) Invalidate();
  }
  TDImage::leaveEvent(event);
}

void TDView::resizeEvent(QResizeEvent* event) {
  TDImage::resizeEvent(event);
  UpdateColumnWidths();
}

// ---- keys

std::function<bool()> ScrollLockOn = [] { return false; };

void TDView::Navigate(int32_t target, Qt::KeyboardModifiers shift) {
  CellClick(-1, target, shift);
}

void TDView::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is stripped so keypad keys match. Modifiers compare exactly, so Ctrl+Shift+A
  // does not select all.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::ControlModifier && key == Qt::Key_A) return SelectAll();
  if (mods == Qt::ControlModifier && key == Qt::Key_C) return CopySelection();
  if (mods == Qt::ControlModifier && key == Qt::Key_F) {
    // The text filter is created even when no find dialog hook is set.
    TTextFilter& filter = EnsureTextFilter();
    if (TViewFilterHooks::ShowFindDialog) TViewFilterHooks::ShowFindDialog(this, filter);
    return;
  }
  const int32_t count = FFilteredRowCount, pos = PositionOfRow(FActualRow);
  // Rows that fit below the header, at least 1. Example: height 420 and rh 20 give (420 - 20) / 20
  // = 19.
  const int32_t page = std::max(1, (NowMaxHeight() - FRowHeight) / std::max(1, FRowHeight));
  const bool scrollLock = ScrollLockOn && ScrollLockOn();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (OnDblClick) {
        // Enter acts like a double click on a row for OnDblClick.
        Where = vaRow;
        OnDblClick(*this);
      }
      return TDImage::keyPressEvent(event);
    case Qt::Key_Escape:
      // Escape clears the type-ahead text. During a resize it also restores the width from the
      // press; event() claims the key first so it reaches this handler.
      FSearchText.clear();
      if (ColumnMove >= 0) {
        Column(ColumnMove).Width = ColumnMoveW;
        ColumnMove = -1;
        DragColumn = -1;
        UpdateColumnWidths();
        Invalidate();
        return;
      }
      return TDImage::keyPressEvent(event);
    case Qt::Key_Space:
      // Space sends the actual position to CellClick with the held modifiers.
      CellClick(-1, pos, mods);
      return TDImage::keyPressEvent(event);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // With scroll lock, the keys scroll the view and leave the actual row alone.
      if (scrollLock) {
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) ScrollPageV(key == Qt::Key_PageUp ? -1 : 1);
        if (key == Qt::Key_Home) ScrollHome();
        if (key == Qt::Key_End) ScrollEnd();
        if (key == Qt::Key_Up || key == Qt::Key_Down) ScrollLineV(key == Qt::Key_Up ? -1 : 1);
        return;
      }
      if (count == 0) return;
      int32_t target = -1;
      if (key == Qt::Key_PageUp) target = std::max(0, pos - page);
      if (key == Qt::Key_PageDown) target = std::min(count - 1, pos + page);
      if (key == Qt::Key_Home) target = 0;
      if (key == Qt::Key_End) target = count - 1;
      // Up on the first row or Down on the last leaves target at -1, so nothing happens.
      if (key == Qt::Key_Up && pos > 0) target = pos - 1;
      if (key == Qt::Key_Down && pos < count - 1) target = pos + 1;
      if (target >= 0) Navigate(target, mods);
      return;
    }
    default:
      break;
  }
  TDImage::keyPressEvent(event);
  const QString text = event->text();
  // Printable characters without Ctrl or Alt start a type-ahead search in the actual column.
  if (!text.isEmpty() && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
    TypeAhead(text[0]);
}

void TDView::TypeAhead(QChar c) {
  if (!HasDataEvent() || FFilteredRowCount == 0 || FActualColumn < 0 || FActualColumn >= ColumnCount())
    return;
  const int32_t col = FColumnOrder[static_cast<size_t>(FActualColumn)];
  const int32_t count = FFilteredRowCount, start = PositionOfRow(FActualRow);
  // Only ASCII letters are upper-cased. Other characters compare as typed.
  const auto asciiUpper = [](QString s) {
    for (QChar& ch : s)
      if (ch >= u'a' && ch <= u'z') ch = QChar(ch.unicode() - 32);
    return s;
  };
  // The same key again searches for that one letter, cycling through the rows that start with it.
  // A new key extends the search text, e.g. "b", "o" seeks "BO".
  const bool same = c == FLastKey;
  if (!same) FSearchText += c;
  const QString wanted = asciiUpper(same ? QString(c) : FSearchText);
  int32_t found = -1;
  for (int32_t k = 1; k <= count && found < 0; ++k) {
    // Starts after the actual row and wraps round, so the actual row is tried last. The double
    // modulo keeps p in 0..count-1 even when start is negative.
    const int32_t p = ((start + k) % count + count) % count;
    const QString text = QString::fromStdString(CellText(col, FRowOrder[static_cast<size_t>(p)]));
    if (asciiUpper(text).startsWith(wanted)) found = p;
  }
  // With no match, the search text shrinks to the last typed character, so the next key starts a
  // new word.
  if (found < 0 && !same) FSearchText = FSearchText.right(1);
  if (found >= 0) CellClick(FActualColumn, found, Qt::NoModifier);
  FLastKey = c;
}

bool TDView::event(QEvent* event) {
  // Accepting the shortcut override sends Escape to keyPressEvent during a resize instead of
  // letting a shortcut take it.
  if (event->type() == QEvent::ShortcutOverride && ColumnMove >= 0 &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return TDImage::event(event);
}

}  // namespace movarix

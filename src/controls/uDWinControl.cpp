/*
 * Keeps an off-screen TDBitmap in step with the widget. Invalidate, a resize, a focus change or a
 * screen change marks the bitmap for a new fill. paintEvent then refills it through FillNow when
 * it is marked or was made for another pixel ratio, and copies it to the window. Fill is virtual
 * and sets the bitmap's size, font and colour.
 */
#include "controls/uDWinControl.h"

#include <QPaintEvent>
#include <QPainter>

namespace movarix {

TDWinControl::TDWinControl(QWidget* parent) : QWidget(parent) {
  // Each paint copies the whole bitmap over the widget, so Qt is told it need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TDWinControl::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Invalidate();
}

void TDWinControl::Invalidate() {
  FNeedFill = true;
  update();
}

std::string TDWinControl::SectionName() const {
  const std::string own = objectName().toStdString();
  if (!parentWidget()) return own;
  return parentWidget()->objectName().toStdString() + "." + own;
}

void TDWinControl::FillNow() {
  // A bitmap still marked clean is redrawn anyway when its ratio differs from the widget's current
  // devicePixelRatioF.
  if (!FNeedFill && FBitmap.Ratio() == devicePixelRatioF()) return;
  Fill();
  // Painting on the canvas is ended after the fill, before the bitmap is copied or captured.
  FBitmap.Canvas().EndPaint();
}

void TDWinControl::Fill() {
  FNeedFill = false;
  FBitmap.Canvas().SetFont(font());
  FBitmap.SetSize(width(), height(), FColor, devicePixelRatioF());
  FBitmap.SetFullRect();
}

void TDWinControl::paintEvent(QPaintEvent*) {
  FillNow();
  QPainter painter(this);
  // An empty bitmap leaves nothing to copy, so the widget is filled with the workspace colour.
  if (FBitmap.Empty()) {
    painter.fillRect(rect(), ToQColor(clAppWorkSpace));
    return;
  }
  FBitmap.DrawTo(painter, 0, 0);
}

void TDWinControl::resizeEvent(QResizeEvent* event) {
  FNeedFill = true;
  QWidget::resizeEvent(event);
}

bool TDWinControl::event(QEvent* event) {
  // A window moved to another screen may have another pixel ratio.
  if (event->type() == QEvent::ScreenChangeInternal) Invalidate();
  return QWidget::event(event);
}

void TDWinControl::focusInEvent(QFocusEvent* event) {
  FIsFocused = true;
  Invalidate();
  QWidget::focusInEvent(event);
}

void TDWinControl::focusOutEvent(QFocusEvent* event) {
  FIsFocused = false;
  Invalidate();
  QWidget::focusOutEvent(event);
}

}  // namespace movarix

/*
 * Gives the line and multi-line text controls one read-only palette and a Ctrl+A that selects all
 * text, and makes a label pass the focus to its linked control when clicked; both edit classes go
 * through the same two helpers.
 */
#include "controls/uDEdit.h"

#include <QKeyEvent>

#include "controls/uColors.h"

namespace movarix {

namespace {

void ApplyReadOnlyLook(QWidget* w, bool readOnly) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, ToQColor(readOnly ? clGrayText : clWindowText));
  // The read-only background is the contrast colour of the gray text, so the gray text stays
  // readable on it.
  p.setColor(QPalette::Base, ToQColor(readOnly ? ContrastColor(clGrayText) : clWindow));
  w->setPalette(p);
}

bool IsSelectAll(const QKeyEvent* e) {
  // The keypad flag is masked off, so Ctrl+A counts even when the key event also carries the
  // keypad modifier.
  return (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && e->key() == Qt::Key_A;
}

}  // namespace

void TDEdit::SetReadOnlyLook(bool readOnly) {
  ApplyReadOnlyLook(this, readOnly);
}

void TDEdit::keyPressEvent(QKeyEvent* event) {
  // Select-all is handled here and is not passed on to the base class.
  if (IsSelectAll(event)) return selectAll();
  QLineEdit::keyPressEvent(event);
}

void TDMemo::SetReadOnlyLook(bool readOnly) {
  ApplyReadOnlyLook(this, readOnly);
}

void TDMemo::keyPressEvent(QKeyEvent* event) {
  if (IsSelectAll(event)) return selectAll();
  QPlainTextEdit::keyPressEvent(event);
}

void TQoLabel::mousePressEvent(QMouseEvent* event) {
  // The click still reaches the label after the focus has moved.
  if (FocusControl) FocusControl->setFocus(Qt::MouseFocusReason);
  QLabel::mousePressEvent(event);
}

}  // namespace movarix

// Small text controls: TDEdit and TDMemo (Ctrl+A selects all, a read-only look) and TQoLabel, whose click
// moves the focus to its FocusControl.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace movarix {

class TDEdit : public QLineEdit {
 public:
  explicit TDEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  // Gray text on its contrast colour when read-only, else window text on the window colour.
  void SetReadOnlyLook(bool readOnly);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TDMemo : public QPlainTextEdit {
 public:
  explicit TDMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
  void SetReadOnlyLook(bool readOnly);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TQoLabel : public QLabel {
 public:
  explicit TQoLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  QWidget* FocusControl = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace movarix

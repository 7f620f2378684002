// TDialogForm: the base of the input dialogs: a window that belongs to the window it is opened over, fits
// the work area, answers Enter with its default button and Escape with its cancel button, and runs
// modally through a seam that the tests replace.
#pragma once

#include <QPointer>
#include <functional>
#include <initializer_list>
#include <string>

#include "controls/uDForm.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace movarix {

class TDButton;

enum TModalResult : uint8_t { mrNone, mrOK, mrCancel };

// How a dialog window runs modally: by default it is shown application-modal and the call returns when it
// is hidden (a QDialog runs its own loop). Tests replace it to drive the dialog and close it without a loop.
using TFormRunner = std::function<void(QWidget& window)>;
TFormRunner& RunDialogForm();

// The window a dialog opened now belongs to: the active modal window, else the active window, else the
// main window ("fMain"); nullptr when there is none.
QWidget* DialogOwner();

// A new child of parent with an object name; args go before the parent to the constructor.
template <class W, class... A>
W* NewNamed(QWidget* parent, const char* name, A&&... args) {
  auto* widget = new W(std::forward<A>(args)..., parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// The caption of a dialog window: without "&" markers, translated.
std::string DialogCaption(const std::string& caption);

class TDialogForm : public TDForm {
 public:
  explicit TDialogForm(const std::string& name, QWidget* parent = nullptr);

  // Clicked by Enter (unless a button has the focus) and by Escape.
  QPushButton* DefaultButton = nullptr;
  QPushButton* CancelButton = nullptr;

  TModalResult ModalResult() const { return FModalResult; }
  // Ends the dialog with this result (the window closes).
  void CloseWith(TModalResult result);
  // Makes the window belong to owner (taken from a former owner) and places it over the owner's middle,
  // no larger than the work area and inside it.
  void AttachTo(QWidget* owner);
  // Runs the window modally through RunDialogForm and gives how it ended: mrCancel unless it was ended
  // with another result. A dialog without an owner is freed afterwards (when the event loop runs again).
  TModalResult ShowModal();
  // Shows the window without waiting, above the other windows; a dialog without an owner is freed when it
  // closes.
  void ShowLive();
  bool Live() const { return FLive; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Called whenever the window closes, by any means, with ModalResult set.
  virtual void FormClose() {}
  // A push button of the window.
  TDButton* AddButton(const char* name, const char* caption);
  // "&OK" (ButtonOK, the default button) and "&Cancel" (ButtonCancel, the cancel button).
  void AddOKCancel(TDButton*& ok, TDButton*& cancel);
  // "&OK" (ButtonOK) alone, the default and the cancel button at once: it closes the window with mrOK.
  TDButton* AddCloseOK();
  // The window's layout: a column inside the common margin.
  QVBoxLayout* ColumnLayout(int spacing);
  // A row of buttons, after a stretch when alignRight.
  static QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons, bool alignRight);

 private:
  TModalResult FModalResult = mrNone;
  bool FLive = false;
};

// A dialog kept for reuse while its owner lives: made by create(owner) when there is none, then attached
// to the current owner.
template <class T, class Create>
T& KeptDialog(QPointer<T>& kept, Create create) {
  QWidget* owner = DialogOwner();
  if (!kept) kept = create(owner);
  kept->AttachTo(owner);
  return *kept;
}

}  // namespace movarix

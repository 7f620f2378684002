/*
 * Shows the program's dialog forms, either modally or as a live window. ShowModal hands the form
 * to a replaceable runner, which uses exec for a QDialog and otherwise a local event loop that
 * ends when the window is hidden. ShowLive shows the form non-modal and on top. CloseWith or the
 * close event sets the modal result, mrCancel unless something else was set. Return and Escape are
 * routed to the default and cancel buttons. A form without a parent deletes itself after either
 * way of showing.
 */
#include "settings/ui/uDialogForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/uDButton.h"
#include "settings/uDictionary.h"

namespace movarix {

namespace {

// Quits a loop when the watched window is hidden.
class THideWatch : public QObject {
 public:
  THideWatch(QWidget& window, QEventLoop& loop) : FWindow(window), FLoop(loop) {
    window.installEventFilter(this);
  }
  ~THideWatch() override { FWindow.removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the Hide event reach the window as usual.
    if (watched == &FWindow && event->type() == QEvent::Hide) FLoop.quit();
    return false;
  }

 private:
  QWidget& FWindow;
  QEventLoop& FLoop;
};

void RunModally(QWidget& window) {
  if (auto* dialog = qobject_cast<QDialog*>(&window)) {
    dialog->exec();
    return;
  }
  window.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  THideWatch watch(window, loop);
  window.show();
  // The loop ends only on a Hide event, so if show() left the window hidden, exec would never
  // return.
  if (window.isVisible()) loop.exec(QEventLoop::DialogExec);
  window.setWindowModality(Qt::NonModal);
}

QRect WorkArea(const QWidget* widget) {
  const QScreen* s = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  // The fixed 1024x768 rectangle is used only when no screen exists at all.
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

TFormRunner& RunDialogForm() {
  // Callers may replace the runner through the returned reference; ShowModal always calls whatever
  // it holds.
  static TFormRunner runner = RunModally;
  return runner;
}

QWidget* DialogOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Used only when there is neither a modal nor an active window.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fMain")) return w;
  return nullptr;
}

std::string DialogCaption(const std::string& caption) {
  return TranslateText(RemoveAccelerators(caption));
}

TDialogForm::TDialogForm(const std::string& name, QWidget* parent) : TDForm(name, parent) {}

void TDialogForm::CloseWith(TModalResult result) {
  FModalResult = result;
  close();
}

void TDialogForm::AttachTo(QWidget* owner) {
  // Attaching a form to itself keeps its current parent.
  if (owner == this) owner = parentWidget();
  if (owner != parentWidget()) {
    const Qt::WindowFlags flags = windowFlags();
    // Passing the current flags keeps the form a separate window after reparenting.
    setParent(owner, flags);
  }
  adjustSize();
  const QRect area = WorkArea(owner ? owner : this);
  setMaximumSize(area.size());
  resize(std::min(width(), area.width()), std::min(height(), area.height()));
  const QRect over = owner ? owner->frameGeometry() : area;
  // Centres the form over the owner's frame, or over the work area. Example: a 400x300 form in a
  // 1920x1040 area at 0,0 moves to 760,370; KeepInWorkArea then pulls an off-screen position back.
  move(over.left() + (over.width() - width()) / 2, over.top() + (over.height() - height()) / 2);
  KeepInWorkArea();
}

TDButton* TDialogForm::AddButton(const char* name, const char* caption) {
  auto* button = NewNamed<TDButton>(this, name);
  button->setText(QString::fromUtf8(caption));
  return button;
}

void TDialogForm::AddOKCancel(TDButton*& ok, TDButton*& cancel) {
  ok = AddButton("ButtonOK", "&OK");
  cancel = AddButton("ButtonCancel", "&Cancel");
  ok->setDefault(true);
  cancel->Cancel = true;
  DefaultButton = ok;
  CancelButton = cancel;
}

TDButton* TDialogForm::AddCloseOK() {
  TDButton* ok = AddButton("ButtonOK", "&OK");
  ok->setDefault(true);
  // One button serves as both default and cancel, so Escape also clicks OK and the result is mrOK.
  ok->Cancel = true;
  DefaultButton = ok;
  CancelButton = ok;
  connect(ok, &QPushButton::clicked, this, [this] { CloseWith(mrOK); });
  return ok;
}

QVBoxLayout* TDialogForm::ColumnLayout(int spacing) {
  auto* layout = new QVBoxLayout(this);
  const int border = FormBorder();
  layout->setContentsMargins(border, border, border, border);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* TDialogForm::ButtonRow(std::initializer_list<QWidget*> buttons, bool alignRight) {
  auto* row = new QHBoxLayout;
  row->setSpacing(FormBorder());
  if (alignRight) row->addStretch(1);
  for (QWidget* b : buttons)
    row->addWidget(b);
  return row;
}

TModalResult TDialogForm::ShowModal() {
  if (isVisible()) hide();
  // Clears the stay-on-top flag left by an earlier ShowLive.
  if (FLive) setWindowFlag(Qt::WindowStaysOnTopHint, false);
  FLive = false;
  FModalResult = mrNone;
  RunDialogForm()(*this);
  if (isVisible()) close();
  // Closing without CloseWith, for example from the title bar, yields mrCancel.
  if (FModalResult == mrNone) FModalResult = mrCancel;
  // deleteLater defers the deletion, so the result returned below is still read from a live
  // object.
  if (!parentWidget()) deleteLater();
  return FModalResult;
}

void TDialogForm::ShowLive() {
  if (isVisible()) hide();
  FLive = true;
  FModalResult = mrNone;
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose, !parentWidget());
  show();
  BringToFront();
}

void TDialogForm::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is masked so that the keypad's Enter key counts like Return.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // An enabled push button that has the focus wins over the default button.
    QPushButton* button = focused && focused->isEnabled() ? focused : DefaultButton;
    if (button && button->isEnabled() && button->isVisible()) button->click();
    return;
  }
  if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape) {
    if (CancelButton && CancelButton->isEnabled())
      CancelButton->click();
    else
      CloseWith(mrCancel);
    return;
  }
  TDForm::keyPressEvent(event);
}

void TDialogForm::closeEvent(QCloseEvent* event) {
  // CloseWith sets the result before close(), so only other closes reach mrCancel here.
  if (FModalResult == mrNone) FModalResult = mrCancel;
  FormClose();
  TDForm::closeEvent(event);
}

}  // namespace movarix

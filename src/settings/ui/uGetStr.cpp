/*
 * AskText chooses between two dialogs by VisualOptions().DialogVisualStyle. With the Vista style,
 * or the XP style without a password, it uses a QInputDialog run through RunDialogForm. Otherwise
 * it reuses one TfGetStr kept in GetStr through KeptDialog, prepares it with the caption, the
 * current text and the default text, and runs it with ShowModal. Either way, value changes only on
 * confirmation.
 */
#include "settings/ui/uGetStr.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "log/ui/uMessageDialog.h"

namespace movarix {

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// The text cut to maxLength characters (0: no limit).
QString Limited(const QString& text, int32_t maxLength) {
  // For example, "abcdef" with maxLength 4 gives "abcd"; a maxLength of 0 or less keeps the whole
  // text.
  return maxLength > 0 && text.size() > maxLength ? text.left(maxLength) : text;
}

// The toolkit's input dialog, masked for a password.
bool AskTextInputDialog(const std::string& caption, std::string& value, int32_t maxLength, bool password) {
  QInputDialog dialog(DialogOwner());
  dialog.setObjectName(QStringLiteral("InputQuery"));
  dialog.setWindowTitle(ToQ(DialogCaption(caption)));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(QString());
  dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setTextValue(ToQ(value));
  if (auto* edit = dialog.findChild<QLineEdit*>(); edit && maxLength > 0) edit->setMaxLength(maxLength);
  RunDialogForm()(dialog);
  if (dialog.result() != QDialog::Accepted) return false;
  value = Limited(dialog.textValue(), maxLength).toStdString();
  return true;
}

// The kept text dialog. The QPointer turns null when the dialog is destroyed, and KeptDialog then
// makes a new one.
QPointer<TfGetStr> GetStr;

}  // namespace

TfGetStr::TfGetStr(QWidget* parent) : TDialogForm("fGetStr", parent) {
  EditInput = NewNamed<TDEdit>(this, "EditInput");
  // Wide enough for about 40 average characters.
  EditInput->setMinimumWidth(EditInput->fontMetrics().averageCharWidth() * 40);
  ButtonCur = AddButton("ButtonCur", "C&ur");
  ButtonDef = AddButton("ButtonDef", "&Def");
  AddOKCancel(ButtonOK, ButtonCancel);

  QVBoxLayout* layout = ColumnLayout(FormBorder());
  layout->addWidget(EditInput);
  // Cur and Def sit on the left; a stretch pushes OK and Cancel to the right.
  QHBoxLayout* buttons = ButtonRow({ButtonCur, ButtonDef}, false);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  connect(EditInput, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(ButtonCur, &QPushButton::clicked, this, [this] {
    EditInput->setText(ToQ(CurS));
    EditInput->selectAll();
  });
  connect(ButtonDef, &QPushButton::clicked, this, [this] {
    EditInput->setText(ToQ(DefS));
    EditInput->selectAll();
  });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { CloseWith(mrOK); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { CloseWith(mrCancel); });
  Loaded();
}

void TfGetStr::Prepare(const std::string& caption, const std::string& value, const std::string& defaultValue,
                       int32_t maxLength, bool password) {
  SetCaption(DialogCaption(caption));
  CurS = value;
  DefS = defaultValue;
  // 32767 is the line edit's own default maximum, used when there is no limit.
  EditInput->setMaxLength(maxLength > 0 ? maxLength : 32767);
  EditInput->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  // 42 is the code of "*", the mask character; the sheet is cleared for plain text.
  EditInput->setStyleSheet(password ? QStringLiteral("lineedit-password-character: 42") : QString());
  EditInput->setText(ToQ(value));
  EditInput->selectAll();
  EditInput->setFocus();
  UpdateButtons();
}

std::string TfGetStr::Text() const {
  return EditInput->text().toStdString();
}

// For example, with opening text "a", default "" and an empty edit, Cur is enabled and Def is
// disabled.
void TfGetStr::UpdateButtons() {
  ButtonCur->setEnabled(Text() != CurS);
  ButtonDef->setEnabled(Text() != DefS);
}

bool AskText(const std::string& caption, std::string& value, const std::string& defaultValue,
             int32_t maxLength, bool password) {
  const TDialogVisualStyle style = VisualOptions().DialogVisualStyle;
  if (style == dsWindowsVista || (style == dsWindowsXP && !password))
    return AskTextInputDialog(caption, value, maxLength, password);
  TfGetStr& dialog = KeptDialog(GetStr, [](QWidget* owner) { return new TfGetStr(owner); });
  dialog.Prepare(caption, value, defaultValue, maxLength, password);
  // ShowModal can free a dialog that has no owner, so alive is checked before Text is read.
  QPointer<TfGetStr> alive(&dialog);
  if (dialog.ShowModal() != mrOK || !alive) return false;
  value = dialog.Text();
  return true;
}

}  // namespace movarix

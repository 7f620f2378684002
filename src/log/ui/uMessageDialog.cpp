/*
 * Builds and runs the message dialog in one of two looks. With dsWindowsXP it uses the toolkit's
 * standard message box. With dsWindowsVista it builds a custom dialog with an icon, selectable
 * wrapped text and one command-link button per listed button. Both record the pressed button in
 * FClicked, and Result maps it, or the escape button when nothing was clicked, back to a TDlgBtn
 * through FButtons. Execute plays the level's sound and runs the dialog through RunMessageDialog.
 * The sound player and the runner are returned by reference to statics, so they can be replaced.
 */
#include "log/ui/uMessageDialog.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/uTranslate.h"
#include "files/uProjectInfo.h"
#include "log/ui/uX11.h"

namespace movarix {

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

std::string ProductName() {
  return ProjectInfo().GetProjectInfo(piProductName);
}

QMessageBox::Icon StandardIcon(TMessageLevel level) {
  switch (level) {
    case mlConfirmation:
      return QMessageBox::Question;
    case mlDebug:
    case mlInformation:
      return QMessageBox::Information;
    case mlWarning:
      return QMessageBox::Warning;
    case mlError:
    case mlFatalError:
      return QMessageBox::Critical;
    case mlNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The main icon of the task dialog: a question, a shield for debug messages, information, warning, error.
QIcon TaskIcon(TMessageLevel level) {
  QStyle* style = QApplication::style();
  switch (level) {
    case mlConfirmation:
      return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case mlDebug: {
      const QIcon shield = style->standardIcon(QStyle::SP_VistaShield);
      return shield.isNull() ? style->standardIcon(QStyle::SP_MessageBoxInformation) : shield;
    }
    case mlInformation:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case mlWarning:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case mlError:
    case mlFatalError:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case mlNone:
      break;
  }
  return {};
}

// The standard message box answers Escape and its close box with Cancel, else No, else a single OK.
TDlgBtn EscapeButton(const std::vector<TDlgBtn>& listed) {
  for (TDlgBtn b : {mbCancel, mbNo})
    if (std::find(listed.begin(), listed.end(), b) != listed.end()) return b;
  // With neither Cancel nor No, a lone button such as OK serves as the escape. With several
  // buttons mbCancel is returned even though it is not listed; Button then finds no widget, and no
  // escape button is set.
  return listed.size() == 1 ? listed.front() : mbCancel;
}

}  // namespace

bool DesktopComposited() {
  const QString platform = QGuiApplication::platformName();
  // Wayland sessions always take the task-dialog look.
  if (platform.startsWith(QStringLiteral("wayland"))) return true;
  // A compositing manager owns the selection _NET_WM_CM_S<screen>.
  return platform == QStringLiteral("xcb") && ScreenSelectionOwner("_NET_WM_CM_S") != 0;
}

TVisualOptions& VisualOptions() {
  // Decided once, on first use; a later change of the desktop is not seen.
  static TVisualOptions options{DesktopComposited() ? dsWindowsVista : dsWindowsXP};
  return options;
}

std::vector<TDlgBtn> ListedButtons(TDlgButtons buttons, TDialogVisualStyle style) {
  std::vector<TDlgBtn> listed;
  // Walks the bits in enumeration order, so the buttons appear in that order whatever order the
  // set was built in.
  for (int b = mbOK; b <= mbClose; ++b) {
    if (!(buttons & (1u << b))) continue;
    // The standard look leaves out Delete and Delete All, so a request made of only these lists no
    // buttons.
    if (style == dsWindowsXP && (b == mbDelete || b == mbDeleteAll)) continue;
    listed.push_back(static_cast<TDlgBtn>(b));
  }
  return listed;
}

std::string LevelSoundEvent(TMessageLevel level) {
  switch (level) {
    case mlConfirmation:
      return "SystemQuestion";
    case mlDebug:
    case mlInformation:
      return "SystemAsterisk";
    case mlWarning:
      return "SystemExclamation";
    case mlError:
    case mlFatalError:
      return "SystemHand";
    case mlNone:
      break;
  }
  return {};
}

std::string LevelCaption(TMessageLevel level) {
  // The caption follows the icon, so levels that share an icon share a caption; for example
  // mlDebug takes "Information". mlNone has no icon and takes the product name.
  switch (StandardIcon(level)) {
    case QMessageBox::Question:
      return "Confirmation";
    case QMessageBox::Information:
      return "Information";
    case QMessageBox::Warning:
      return "Warning";
    case QMessageBox::Critical:
      return "Error";
    default:
      return ProductName();
  }
}

TEventSoundPlayer& EventSoundPlayer() {
  // The default plays the toolkit's beep, whatever the event name.
  static TEventSoundPlayer player = [](const std::string&) { QApplication::beep(); };
  return player;
}

void PlayEventSound(const std::string& eventName) {
  // mlNone maps to an empty event name and so plays nothing.
  if (!eventName.empty() && EventSoundPlayer()) EventSoundPlayer()(eventName);
}

TDialogRunner& RunMessageDialog() {
  // exec blocks in a local event loop until the dialog closes.
  static TDialogRunner runner = [](QDialog& dialog) { dialog.exec(); };
  return runner;
}

TMessageDialog::TMessageDialog(const std::string& text, TDlgButtons buttons, TMessageLevel level,
                               TDialogVisualStyle style, QWidget* parent)
    : FLevel(level), FStyle(style) {
  const std::vector<TDlgBtn> listed = ListedButtons(buttons, style);
  if (style == dsWindowsXP) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(StandardIcon(level));
    box->setWindowTitle(Translated(LevelCaption(level)));
    box->setText(Translated(text));
    box->setTextFormat(Qt::PlainText);
    // One role for all keeps the buttons in the order they are added.
    for (TDlgBtn b : listed) {
      QPushButton* button = box->addButton(Translated(DlgBtnCaption(b)), QMessageBox::ActionRole);
      button->setObjectName(ToQ("Button" + std::to_string(b)));
      // FButtons maps each widget back to its TDlgBtn for Result.
      FButtons[button] = b;
    }
    // The first listed button, which is the lowest in enumeration order, becomes the default.
    if (!listed.empty()) box->setDefaultButton(qobject_cast<QPushButton*>(Button(listed.front())));
    const TDlgBtn escape = EscapeButton(listed);
    FEscape = Button(escape);
    if (FEscape) box->setEscapeButton(FEscape);
    // Capturing this is sound here because the box is owned by FDialog and goes away with this
    // object.
    QObject::connect(box.get(), &QMessageBox::buttonClicked,
                     [this](QAbstractButton* button) { FClicked = button; });
    FDialog = std::move(box);
    return;
  }
  FDialog = std::make_unique<QDialog>(parent);
  QDialog& dialog = *FDialog;
  // The task dialog's title is always the product name, not the level caption.
  dialog.setWindowTitle(ToQ(ProductName()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* top = new QHBoxLayout;
  const QIcon icon = TaskIcon(level);
  if (!icon.isNull()) {
    auto* picture = new QLabel(&dialog);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    picture->setPixmap(icon.pixmap(size, size));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);
  }
  auto* content = new QLabel(Translated(text), &dialog);
  content->setObjectName(QStringLiteral("Content"));
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);
  content->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A minimum of about 50 average characters keeps word wrap from squeezing the text into a narrow
  // column.
  content->setMinimumWidth(content->fontMetrics().averageCharWidth() * 50);
  top->addWidget(content, 1);
  layout->addLayout(top);
  layout->addSpacing(content->fontMetrics().height() / 2);
  for (TDlgBtn b : listed) {
    auto* button = new QCommandLinkButton(Translated(DlgBtnCaption(b)), &dialog);
    button->setObjectName(ToQ("Button" + std::to_string(b)));
    FButtons[button] = b;
    QObject::connect(button, &QAbstractButton::clicked, &dialog, [this, button] {
      FClicked = button;
      FDialog->accept();
    });
    layout->addWidget(button);
  }
  if (!listed.empty()) {
    // QCommandLinkButton derives from QPushButton, so the cast succeeds.
    auto* first = qobject_cast<QPushButton*>(Button(listed.front()));
    first->setDefault(true);
    first->setFocus();
  }
}

TMessageDialog::~TMessageDialog() = default;

QAbstractButton* TMessageDialog::Button(TDlgBtn button) const {
  for (const auto& [widget, value] : FButtons)
    if (value == button) return widget;
  return nullptr;
}

TDlgBtn TMessageDialog::Result() const {
  // The task dialog never sets FEscape, so closing it without a click finds nullptr in no entry
  // and gives mbCancel.
  const QAbstractButton* chosen = FClicked ? FClicked : FEscape;
  const auto it = FButtons.find(const_cast<QAbstractButton*>(chosen));
  return it == FButtons.end() ? mbCancel : it->second;
}

void TMessageDialog::SetFixedFont() {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The first name is the standard box's text label and the second the task dialog's; whichever
  // exists takes the fixed font.
  for (const char* name : {"qt_msgbox_label", "Content"})
    if (auto* label = FDialog->findChild<QLabel*>(QLatin1String(name))) label->setFont(fixed);
}

TDlgBtn TMessageDialog::Execute() {
  PlayEventSound(LevelSoundEvent(FLevel));
  RunMessageDialog()(*FDialog);
  return Result();
}

TDlgBtn ShowMessageDialog(const std::string& text, TDlgButtons buttons, TMessageLevel level) {
  const TDialogVisualStyle style = VisualOptions().DialogVisualStyle;
  // Any other style value shows nothing and answers mbCancel.
  if (style != dsWindowsXP && style != dsWindowsVista) return mbCancel;
  // The standard message box is centred on the screen; the task dialog belongs to the active window.
  QWidget* owner = style == dsWindowsVista ? QApplication::activeWindow() : nullptr;
  TMessageDialog dialog(text, buttons, level, style, owner);
  return dialog.Execute();
}

}  // namespace movarix

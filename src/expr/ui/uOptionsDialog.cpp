/*
 * Runs a dialog that edits a table of option descriptors against a caller's span of values. The
 * constructor checks every kind, BuildRows makes one row of widgets per option plus the template
 * box and the buttons, LayOut puts the rows into columns that fit the work area, and ShowValues
 * fills the controls. Each edit goes through ControlChanged, then ReadControl (parse, clamp,
 * mark), then UpdateButtons, so each row's Value always holds the control's current reading. The
 * caller's values change only in Apply, which then reports each changed index to the callback. The
 * "..." buttons go through a replaceable set of choosers, and ShowGlobalOptionsDialog runs the
 * dialog over a copy of the global options and writes each change back through the callback.
 */
#include "expr/ui/uOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>
#include <set>

#include "app/uGlobalOptions.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "expr/uReadNum.h"
#include "expr/ui/uGColor.h"
#include "expr/ui/uGetInt.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "log/uMessages.h"
#include "settings/uDictionary.h"
#include "settings/ui/uGetStr.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// Sizes at 96 dots per inch.
constexpr int32_t RowHeight = 32;
constexpr int32_t ControlHeight = 24;
constexpr int32_t EditorRoom = 155;  // the editing control and its two buttons, after the label
// Used only to decide whether one more column fits the work area; the real column width comes from
// the labels in LayOut.
constexpr int32_t FitColumnWidth = 310;
constexpr int32_t SmallButton = 22;
constexpr int32_t Gap = 5;
// Sets the starting column count, count / 16 + 1: 15 options start in one column, 16 options in
// two columns of 8.
constexpr int32_t OptionsPerColumn = 16;

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

std::string Translated(const std::string& text) {
  return TranslateText(text);
}

// These kinds keep their value in Str; all other kinds use Num, except vsFloat, which uses Float.
bool IsTextKind(TVisualStyle typ) {
  return typ == vsString || typ == vsFilename || typ == vsDirectory || typ == vsStrings;
}

// vsCheck, vsCombo and vsButton rows get no "..." button.
bool HasChooser(TVisualStyle typ) {
  return typ == vsSpin || typ == vsFloat || IsTextKind(typ) || typ == vsTime || typ == vsColor;
}

// Two values of an option are the same when the option reads them the same.
bool SameValue(const TOption& option, const TParam& a, const TParam& b) {
  if (option.Typ == vsCheck) return a.Bool() == b.Bool();
  if (option.Typ == vsFloat) return a.Float == b.Float;
  // A button holds no value, so it never counts as changed, and Apply never reports it.
  if (option.Typ == vsButton) return true;
  if (IsTextKind(option.Typ)) return a.Str == b.Str;
  // vsCombo, vsSpin, vsTime and vsColor compare the whole number.
  return a.Num == b.Num;
}

std::string TimeText(int64_t milliseconds) {
  return TimeSpanText(tdDays, -3, false, osRegional, milliseconds);
}

// The option's caption: its name split into words and translated.
std::string OptionCaption(const TOption& option) {
  return Translated(SplitWords(option.Name));
}

// Puts "&" before the first letter of the text that no other caption uses yet, preferring word starts.
QString WithMnemonic(const QString& text, std::set<QChar>& used) {
  // Stores the lowercased letter so that later captions avoid it in either case, and returns a
  // copy with the marker put before it.
  const auto take = [&](qsizetype i) {
    used.insert(text[i].toLower());
    QString marked = text;
    marked.insert(i, QLatin1Char('&'));
    return marked;
  };
  // First pass: only letters that start a word. With t, o, c and a used, "Auto save" becomes "Auto
  // &save", because 'A' is taken.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].isLetter() && (i == 0 || text[i - 1] == QLatin1Char(' ')) &&
        !used.contains(text[i].toLower()))
      return take(i);
  // Second pass: any letter or digit, in any position in the word.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].isLetterOrNumber() && !used.contains(text[i].toLower())) return take(i);
  // Every character is taken, so the caption gets no mnemonic.
  return text;
}

QFrame* Line(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The number, text and colour questions and the toolkit's file and folder dialogs.
TOptionChoosers StandardChoosers() {
  TOptionChoosers choosers;
  choosers.Number = [](const std::string& caption, int32_t& value, int32_t minimum, int32_t maximum,
                       int32_t defaultValue) {
    // No onApply is passed, so AskNumber runs modally and returns only after OK or Cancel.
    return AskNumber(caption, value, minimum, maximum, defaultValue);
  };
  choosers.Text = [](const std::string& caption, std::string& value, const std::string& defaultValue) {
    return AskText(caption, value, defaultValue);
  };
  choosers.FileName = [](const std::string& caption, std::string& fileName) {
    const QString chosen =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQ(caption), ToQ(ExpandPath(fileName)));
    // An empty result means the user cancelled, and the name is left as it was.
    if (chosen.isEmpty()) return false;
    fileName = chosen.toStdString();
    return true;
  };
  choosers.Directory = [](const std::string& caption, std::string& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), ToQ(caption),
                                                             ToQ(ExpandPath(folder)));
    if (chosen.isEmpty()) return false;
    // A chosen folder is always stored with a trailing path delimiter.
    folder = IncludeTrailingPathDelimiter(chosen.toStdString());
    return true;
  };
  choosers.Color = [](const std::string& caption, TColor& color, TColor defaultColor) {
    return AskColor(caption, color, defaultColor);
  };
  return choosers;
}

QRect DefaultWorkArea(const QWidget* parent) {
  // Uses the parent's screen if there is one, otherwise the primary screen; if no screen is
  // available at all, a fixed 1024 by 768 area is used.
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

TOptionChoosers& OptionChoosers() {
  // Built once, on first use. Choose looks the choosers up at each click, so a replaced member
  // takes effect in dialogs that are already open.
  static TOptionChoosers choosers = StandardChoosers();
  return choosers;
}

TfOptions::TfOptions(const std::string& caption, std::span<const TOption> options, std::span<TParam> params,
                     std::vector<TOptionTemplate> templates, TOptionChanged onChange, QWidget* parent,
                     std::optional<QRect> workArea)
    : TDialogForm("fOptions", parent),
      FOptions(options),
      FParams(params),
      FTemplatesList(std::move(templates)),
      FOnChange(std::move(onChange)) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetCaption(Translated(caption));
  // The check runs before any widget exists, so a bad table throws from the constructor.
  for (const TOption& option : FOptions)
    if (option.Typ >= vsUnknown) throw EArgumentException("Invalid option type.");
  // Order matters: LayOut measures the labels that BuildRows creates, and ShowValues writes into
  // its controls.
  BuildRows();
  LayOut(workArea ? *workArea : DefaultWorkArea(parent));
  ShowValues(FParams);
}

void TfOptions::BuildRows() {
  // These letters are held back, so a caption that starts with one of them is marked on a later
  // letter.
  std::set<QChar> used = {QLatin1Char('t'), QLatin1Char('o'), QLatin1Char('c'), QLatin1Char('a')};
  FTemplateLabel = new QLabel(ToQ(Translated("&Template")), this);
  FTemplates = new QComboBox(this);
  FTemplates->setObjectName(QStringLiteral("ComboBoxTemplate"));
  FTemplateLabel->setBuddy(FTemplates);
  // The entry order is fixed: index 0 is Previous, 1 is Default, and 2 onward are the templates.
  // TemplateChosen relies on this order.
  FTemplates->addItem(ToQ(Translated("Previous")));
  FTemplates->addItem(ToQ(Translated("Default")));
  for (const TOptionTemplate& t : FTemplatesList)
    FTemplates->addItem(ToQ(Translated(t.Name)));
  // activated fires on every choice the user makes, even a repeat of the current entry, so
  // choosing Previous again shows the stored values again.
  QObject::connect(FTemplates, &QComboBox::activated, this, [this](int index) { TemplateChosen(index); });
  FTopLine = Line(this);
  // Rows are sized first because CreateRow writes into FRows by index.
  FRows.resize(FOptions.size());
  for (size_t i = 0; i < FOptions.size(); ++i)
    CreateRow(static_cast<int32_t>(i), this);
  // The labels carry mnemonics of their own, after the dialog's fixed ones.
  for (TRow& row : FRows) {
    // Rows take their letters in table order, and the letter is picked from the translated text,
    // so earlier options get first pick.
    if (row.Label) row.Label->setText(WithMnemonic(row.Label->text(), used));
    if (auto* button = dynamic_cast<TDButton*>(row.Control))
      button->setText(WithMnemonic(button->text(), used));
  }
  FBottomLine = Line(this);
  AddOKCancel(FOK, FCancel);
  FApply = AddButton("ButtonApply", "&Apply");
  FAdd = AddButton("ButtonAdd", "&Add");
  FDelete = AddButton("ButtonDelete", "&Delete");
  for (TDButton* button : {FOK, FCancel, FApply, FAdd, FDelete})
    button->setText(ToQ(Translated(button->text().toStdString())));
  for (TDButton* hidden : {FAdd, FDelete}) {
    hidden->setEnabled(false);
    hidden->hide();
  }
  QObject::connect(FOK, &QPushButton::clicked, this, [this] {
    // Apply runs only when some row differs from the stored values, so OK with no change reports
    // nothing.
    if (FApply->isEnabled()) Apply();
    CloseWith(mrOK);
  });
  QObject::connect(FCancel, &QPushButton::clicked, this, [this] { CloseWith(mrCancel); });
  QObject::connect(FApply, &QPushButton::clicked, this, [this] { Apply(); });
}

void TfOptions::CreateRow(int32_t index, QWidget* parent) {
  const TOption& option = FOptions[static_cast<size_t>(index)];
  TRow& row = FRows[static_cast<size_t>(index)];
  const QString hint = ToQ(Hint(option));
  const QString name = ToQ(IdentifierFromName(option.Name));
  // A button row has no label, chooser, "<<" button or value. LayOut, ShowValue and UpdateButtons
  // tell it apart by its null Label or its kind.
  if (option.Typ == vsButton) {
    auto* button = new TDButton(parent);
    button->setText(ToQ(OptionCaption(option)));
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, this, [this, index] {
      // A click reports the index at once and touches no value.
      if (FOnChange) FOnChange(index);
    });
    row.Control = button;
    return;
  }
  row.Label = new QLabel(ToQ(OptionCaption(option) + ":"), parent);
  switch (option.Typ) {
    case vsCheck: {
      auto* box = new QCheckBox(parent);
      QObject::connect(box, &QCheckBox::toggled, this, [this, index] { ControlChanged(index); });
      row.Control = box;
      break;
    }
    case vsCombo: {
      auto* box = new QComboBox(parent);
      box->setMaxVisibleItems(16);
      for (const std::string& item : ComboItems(option))
        box->addItem(ToQ(Translated(item)));
      // Setting the index from code also fires this signal. ShowValue blocks signals and calls
      // ControlChanged itself.
      QObject::connect(box, &QComboBox::currentIndexChanged, this, [this, index] { ControlChanged(index); });
      row.Control = box;
      break;
    }
    case vsStrings: {
      auto* memo = new TDMemo(parent);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo->setLineWrapMode(QPlainTextEdit::NoWrap);
      memo->setTabChangesFocus(true);
      QObject::connect(memo, &QPlainTextEdit::textChanged, this, [this, index] { ControlChanged(index); });
      row.Control = memo;
      break;
    }
    default: {
      auto* edit = new TDEdit(parent);
      QObject::connect(edit, &QLineEdit::textChanged, this, [this, index] { ControlChanged(index); });
      row.Control = edit;
    }
  }
  row.Control->setObjectName(name);
  row.Label->setBuddy(row.Control);
  if (HasChooser(option.Typ)) {
    row.Chooser = new TDButton(parent);
    row.Chooser->setText(QStringLiteral("..."));
    row.Chooser->setObjectName(QStringLiteral("Choose%1").arg(index));
    // Floating-point and time options have nothing to choose from.
    row.Chooser->setEnabled(option.Typ != vsFloat && option.Typ != vsTime);
    QObject::connect(row.Chooser, &QPushButton::clicked, this, [this, index] {
      try {
        // Errors from a chooser or from the kind check are reported here, so they do not leave the
        // slot.
        Choose(index);
      } catch (const std::exception& e) {
        ReportException(e);
      }
    });
  }
  row.DefaultButton = new TDButton(parent);
  row.DefaultButton->setText(QStringLiteral("<<"));
  row.DefaultButton->setObjectName(QStringLiteral("Default%1").arg(index));
  QObject::connect(row.DefaultButton, &QPushButton::clicked, this, [this, index] {
    TParam value;
    // A one-element subspan makes the default for this option only. The row shows the default; the
    // stored value is left alone until Apply.
    SetOptionDefaults(FOptions.subspan(static_cast<size_t>(index), 1), std::span(&value, 1));
    ShowValue(index, value);
  });
  // The hint goes on every part of the row. MarkControl later swaps the control's tooltip for the
  // problem text while the row is invalid.
  for (QWidget* w : {static_cast<QWidget*>(row.Label), row.Control, static_cast<QWidget*>(row.Chooser),
                     static_cast<QWidget*>(row.DefaultButton)})
    if (w) w->setToolTip(hint);
}

// Builds "Default:" plus the default value, and for numbers and times its range. For example, a
// spin option with default 5 and limits 1 to 10 gives "Default: 5 [1..10]" before translation and
// regional formatting.
std::string TfOptions::Hint(const TOption& option) const {
  std::string text;
  switch (option.Typ) {
    case vsButton:
      // A button gets an empty hint, and so an empty tooltip.
      return {};
    case vsSpin:
      text = NumberText(option.Default, 0, osRegional) + " [" + NumberText(option.Minimum, 0, osRegional) +
             ".." + NumberText(option.Maximum, 0, osRegional) + "]";
      break;
    case vsFloat:
      text = FloatText(osRegional, option.DefaultF) + " [" + FloatText(osRegional, option.MinimumF) + ".." +
             FloatText(osRegional, option.MaximumF) + "]";
      break;
    case vsTime:
      text =
          TimeText(option.Default) + " [" + TimeText(option.Minimum) + ".." + TimeText(option.Maximum) + "]";
      break;
    case vsColor:
      text = ColorText(static_cast<TColor>(option.Default));
      break;
    // The combo's default number is shown through OptionToText as its translated item text.
    case vsCombo: {
      TParam value;
      value.Num = option.Default;
      text = Translated(OptionToText(option, value));
      break;
    }
    default: {
      TParam value;
      // The text kinds have no single default field read here, so a default value is built and
      // turned into text.
      SetOptionDefaults(std::span(&option, 1), std::span(&value, 1));
      text = OptionToText(option, value);
    }
  }
  return Translated("Default:") + " " + text;
}

void TfOptions::LayOut(const QRect& workArea) {
  const int32_t count = static_cast<int32_t>(FOptions.size());
  const int32_t margin = FormBorder();
  const QFontMetrics metrics(font());
  FLabelWidth = 0;
  for (const TRow& row : FRows)
    if (row.Label)
      FLabelWidth = std::max(FLabelWidth, metrics.horizontalAdvance(QString(row.Label->text()).remove('&')));
  FColumnWidth = FLabelWidth + ScaleByDpi(Gap) + ScaleByDpi(EditorRoom);
  // Above the rows: the template row and a line; below them: a line and the buttons.
  const int32_t rowsTop = margin + ScaleByDpi(ControlHeight) + margin + 2 + ScaleByDpi(4);
  const int32_t below = ScaleByDpi(4) + 2 + margin + ScaleByDpi(ControlHeight) + margin;
  const auto rowsPerColumn = [count](int32_t columns) { return (count + columns - 1) / columns; };
  // Starts from the count rule, then adds columns while the rows are too tall for the work area
  // and one more column of FitColumnWidth still fits its width. For example, 40 options start at 3
  // columns of 14 rows.
  FColumns = std::max(1, count / OptionsPerColumn + 1);
  while (rowsTop + rowsPerColumn(FColumns) * ScaleByDpi(RowHeight) + below > workArea.height() &&
         (FColumns + 1) * (ScaleByDpi(FitColumnWidth) + margin) + margin <= workArea.width())
    ++FColumns;
  // With no options, rowsPerColumn gives 0; the floor of 1 leaves one empty row of height.
  FRowsPerColumn = std::max(1, rowsPerColumn(FColumns));

  const int32_t rowHeight = ScaleByDpi(RowHeight), height = ScaleByDpi(ControlHeight);
  const int32_t small = ScaleByDpi(SmallButton), gap = ScaleByDpi(Gap);
  // At 96 dpi this is 155 - 2 * (22 + 5) = 101, which leaves room for the chooser and the "<<"
  // button, each after a gap.
  const int32_t editWidth = ScaleByDpi(EditorRoom) - 2 * (small + gap);
  for (int32_t i = 0; i < count; ++i) {
    TRow& row = FRows[static_cast<size_t>(i)];
    // Rows fill the columns top to bottom. With 14 rows per column, option 15 goes to column 1,
    // row 1.
    const int32_t left = margin + (i / FRowsPerColumn) * (FColumnWidth + margin);
    // The control is centred in its row: (32 - 24) / 2 = 4 units below the row's top.
    const int32_t top = rowsTop + (i % FRowsPerColumn) * rowHeight + (rowHeight - height) / 2;
    if (!row.Label) {
      // A button row starts where the labels start and spans the column, less the room of the two
      // small buttons.
      row.Control->setGeometry(left, top, FColumnWidth - 2 * (small + gap), height);
      continue;
    }
    row.Label->setGeometry(left, top, FLabelWidth, height);
    const int32_t controlLeft = left + FLabelWidth + gap;
    row.Control->setGeometry(controlLeft, top, editWidth, height);
    if (row.Chooser)
      row.Chooser->setGeometry(controlLeft + editWidth + gap, top + (height - small) / 2, small, small);
    // The "<<" button has a fixed place whether or not a chooser exists, so the "<<" buttons line
    // up down the column.
    row.DefaultButton->setGeometry(controlLeft + editWidth + 2 * gap + small, top + (height - small) / 2,
                                   small, small);
  }
  // The dialog is at least wide enough for three 76-unit buttons and their margins.
  const int32_t buttonsWidth = 3 * ScaleByDpi(76) + 4 * margin;
  const int32_t width = std::max(buttonsWidth, FColumns * (FColumnWidth + margin) + margin);
  const int32_t rowsBottom = rowsTop + FRowsPerColumn * rowHeight;
  const int32_t clientHeight = rowsBottom + below;
  FTemplateLabel->setGeometry(margin, margin, metrics.horizontalAdvance(FTemplateLabel->text()) + gap,
                              height);
  FTemplates->setGeometry(FTemplateLabel->geometry().right() + gap, margin, ScaleByDpi(EditorRoom), height);
  FTopLine->setGeometry(margin, rowsTop - ScaleByDpi(4) - 2, width - 2 * margin, 2);
  FBottomLine->setGeometry(margin, rowsBottom + ScaleByDpi(4), width - 2 * margin, 2);
  // A dialog larger than the work area is held to the work area's size.
  setFixedSize(std::min(width, workArea.width()), std::min(clientHeight, workArea.height()));
  // The buttons are placed against the final fixed size, not the computed width.
  PlaceDialogButtons({FAdd, FDelete, FOK, FCancel, FApply}, this->width(), this->height());
}

void TfOptions::ShowValue(int32_t index, const TParam& value) {
  const TOption& option = FOptions[static_cast<size_t>(index)];
  TRow& row = FRows[static_cast<size_t>(index)];
  if (option.Typ == vsButton) return;
  // What the control cannot show (a combo index beyond the items) stays as it was given.
  row.Value = value;
  QWidget* control = row.Control;
  // Blocking signals stops the setters from firing ControlChanged partway through; it is called
  // once at the end instead.
  const QSignalBlocker blocker(control);
  switch (option.Typ) {
    case vsCheck:
      static_cast<QCheckBox*>(control)->setChecked(value.Bool());
      break;
    case vsCombo:
      // The item index is the value minus the option's Minimum. With Minimum 1, a value of 3
      // selects index 2.
      static_cast<QComboBox*>(control)->setCurrentIndex(value.Num - option.Minimum);
      break;
    case vsStrings:
      static_cast<QPlainTextEdit*>(control)->setPlainText(ToQ(value.Str));
      break;
    default: {
      std::string text;
      if (option.Typ == vsSpin)
        text = NumberText(value.Num, 0, osRegional);
      else if (option.Typ == vsFloat)
        text = FloatText(osRegional, value.Float);
      else if (option.Typ == vsTime)
        text = TimeText(value.Num);
      else if (option.Typ == vsColor)
        text = ColorText(static_cast<TColor>(value.Num));
      else
        text = value.Str;
      auto* edit = static_cast<QLineEdit*>(control);
      edit->setText(ToQ(text));
      // The cursor goes back to the start, so a long text shows its beginning.
      edit->setCursorPosition(0);
    }
  }
  // Reading the control back makes Value match what the control shows, and updates the row's mark
  // and the buttons.
  ControlChanged(index);
}

void TfOptions::ShowValues(std::span<const TParam> values) {
  // Only rows that have a value are shown. Extra values are ignored, and rows past the end of the
  // span keep what they had.
  for (size_t i = 0; i < FRows.size() && i < values.size(); ++i)
    ShowValue(static_cast<int32_t>(i), values[i]);
}

void TfOptions::ControlChanged(int32_t index) {
  ReadControl(index);
  UpdateButtons();
}

void TfOptions::ReadControl(int32_t index) {
  const TOption& option = FOptions[static_cast<size_t>(index)];
  TRow& row = FRows[static_cast<size_t>(index)];
  TParam& value = row.Value;
  std::string problem;
  // Only line edits give text here; check boxes, combos and memos are read directly.
  const QString text =
      qobject_cast<QLineEdit*>(row.Control) ? static_cast<QLineEdit*>(row.Control)->text() : QString();
  switch (option.Typ) {
    case vsButton:
      return;
    case vsCheck:
      value.Num = static_cast<QCheckBox*>(row.Control)->isChecked() ? 1 : 0;
      break;
    case vsCombo:
      // With no current item (-1), the earlier value is kept.
      if (const int item = static_cast<QComboBox*>(row.Control)->currentIndex(); item >= 0)
        value.Num = option.Minimum + item;
      break;
    case vsSpin: {
      TParserMessages messages;
      value.Num = ReadScaledInteger(text.toStdString(), true, option.Minimum, &messages, 1, option.Maximum,
                                    option.Default);
      // Any message from the reader marks the row, while the value it returned is still stored.
      if (messages.Count() > 0) problem = messages.ToString();
      break;
    }
    case vsFloat:
      try {
        // The upper bound is max(Minimum, Maximum), so the range stays valid: with MinimumF 2 and
        // MaximumF 1, every value becomes 2. If parsing fails, the default is stored and the
        // message marks the row.
        value.Float = std::clamp(ParseFloat(text.toStdString(), osRegional), option.MinimumF,
                                 std::max(option.MinimumF, option.MaximumF));
      } catch (const Exception& e) {
        value.Float = option.DefaultF;
        problem = e.Message();
      }
      break;
    case vsTime:
      try {
        // The time is clamped to the option's limits in 64 bits before it is narrowed to the
        // stored number. A parse failure falls back to the default, as for floats.
        value.Num = static_cast<int32_t>(std::clamp<int64_t>(ParseTime(text.toStdString(), osRegional),
                                                             option.Minimum,
                                                             std::max(option.Minimum, option.Maximum)));
      } catch (const Exception& e) {
        value.Num = option.Default;
        problem = e.Message();
      }
      break;
    case vsColor: {
      TColor color = 0;
      // The text is trimmed before it is read. An unreadable colour keeps the previous number and
      // marks the row.
      if (TextToColor(text.trimmed().toStdString(), color))
        value.Num = static_cast<int32_t>(color);
      else
        problem = Translated("This is neither a colour name nor a colour number.");
      break;
    }
    case vsStrings:
      value.Str = static_cast<QPlainTextEdit*>(row.Control)->toPlainText().toStdString();
      break;
    default:
      value.Str = text.toStdString();
      // A file-name row also accepts an existing folder. Both checks run on the expanded path.
      if (option.Typ == vsFilename && !FileExists(ExpandPath(value.Str)) &&
          !DirectoryExists(ExpandPath(value.Str)))
        problem = Translated("File not found.");
      else if (option.Typ == vsDirectory && !DirectoryExists(ExpandPath(value.Str)))
        problem = Translated("Folder not found.");
  }
  // Every read ends here, so a control that reads correctly again loses its earlier mark.
  MarkControl(index, problem);
}

void TfOptions::MarkControl(int32_t index, const std::string& problem) {
  TRow& row = FRows[static_cast<size_t>(index)];
  row.Invalid = !problem.empty();
  // Only the marked colours are the control's own; everything else follows the application's palette.
  QPalette palette;
  if (row.Invalid) {
    palette.setColor(QPalette::Text, ToQColor(DarkerColor(clGray, 48)));
    palette.setColor(QPalette::Base, ToQColor(LighterColor(clGray, 80)));
  }
  row.Control->setPalette(palette);
  // The tooltip shows the problem while the row is invalid, and the hint again once it is fixed.
  row.Control->setToolTip(row.Invalid ? ToQ(problem) : ToQ(Hint(FOptions[static_cast<size_t>(index)])));
}

void TfOptions::UpdateButtons() {
  bool changed = false;
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TOption& option = FOptions[i];
    if (option.Typ == vsButton) continue;
    // The "<<" button is shown only while the row's value differs from its default.
    FRows[i].DefaultButton->setVisible(!OptionIsDefault(option, FRows[i].Value));
    // Rows beyond the stored values never count as changed.
    changed = changed || (i < FParams.size() && !SameValue(option, FRows[i].Value, FParams[i]));
  }
  if (FApply) FApply->setEnabled(changed);
}

void TfOptions::TemplateChosen(int32_t index) {
  // Previous shows the stored values, which Apply updates, so this returns to the last applied
  // state.
  if (index == 0) return ShowValues(FParams);
  if (index == 1) {
    TParams defaults(FOptions.size());
    // The defaults are computed fresh for the whole table each time.
    SetOptionDefaults(FOptions, defaults);
    return ShowValues(defaults);
  }
  // The two fixed entries come first, so template k is at index k + 2. An index past the list is
  // ignored.
  const size_t chosen = static_cast<size_t>(index - 2);
  if (chosen < FTemplatesList.size()) ShowValues(FTemplatesList[chosen].Values);
}

void TfOptions::Choose(int32_t index) {
  const TOption& option = FOptions[static_cast<size_t>(index)];
  if (option.Typ >= vsUnknown) throw EArgumentException("Invalid option type.");
  const std::string caption = OptionCaption(option);
  // The chooser works on a copy. The row changes only through ShowValue, and only when something
  // was chosen.
  TParam value = FRows[static_cast<size_t>(index)].Value;
  const TOptionChoosers& choosers = OptionChoosers();
  bool chosen = false;
  switch (option.Typ) {
    case vsCheck:
      // A check box toggles without any dialog.
      value.Num = value.Bool() ? 0 : 1;
      chosen = true;
      break;
    case vsSpin:
      // A chooser that is not set counts as not chosen.
      chosen = choosers.Number &&
               choosers.Number(caption, value.Num, option.Minimum, option.Maximum, option.Default);
      break;
    case vsString:
    case vsStrings:
      chosen = choosers.Text && choosers.Text(caption, value.Str, option.DefaultStr);
      break;
    case vsFilename:
      chosen = choosers.FileName && choosers.FileName(caption, value.Str);
      break;
    case vsDirectory:
      chosen = choosers.Directory && choosers.Directory(caption, value.Str);
      break;
    case vsColor: {
      TColor color = static_cast<TColor>(value.Num);
      chosen = choosers.Color && choosers.Color(caption, color, static_cast<TColor>(option.Default));
      value.Num = static_cast<int32_t>(color);
      break;
    }
    // vsFloat, vsTime, vsCombo and vsButton have nothing to choose.
    default:
      break;
  }
  if (chosen) ShowValue(index, value);
}

void TfOptions::Apply() {
  std::vector<int32_t> changed;
  // All changed values are copied first, and only then reported, so each callback already sees
  // every new value from this Apply.
  for (size_t i = 0; i < FRows.size() && i < FParams.size(); ++i) {
    if (SameValue(FOptions[i], FRows[i].Value, FParams[i])) continue;
    FParams[i] = FRows[i].Value;
    changed.push_back(static_cast<int32_t>(i));
  }
  for (int32_t index : changed) {
    try {
      if (FOnChange) FOnChange(index);
    } catch (const std::exception& e) {
      // One option that cannot take effect does not keep the others from it.
      ReportException(e);
    }
  }
  // The rows now match the stored values, so Apply is disabled again.
  UpdateButtons();
}

bool ShowOptionsDialog(const std::string& caption, std::span<const TOption> options,
                       std::span<const TOptionTemplate> templates, const TOptionChanged& onChange,
                       std::span<TParam> params) {
  // The dialog keeps its own copy of the templates; the options and values stay as spans into the
  // caller's storage.
  TfOptions dialog(caption, options, params, {templates.begin(), templates.end()}, onChange, DialogOwner());
  RWFormPos(&dialog, false);
  const bool accepted = dialog.ShowModal() == mrOK;
  RWFormPos(&dialog, true);
  return accepted;
}

bool ShowGlobalOptionsDialog() {
  // Maps dialog row index to global index. After the skipped option, dialog row k holds global
  // option k + 1.
  std::vector<int32_t> shown;
  TOptions options;
  TParams params;
  for (int32_t i = 0; i < GlobalOptionCount; ++i) {
    // Linux desktops have no quick launch: the option stays stored but is not offered.
    if (i == goQuickLaunchIcon) continue;
    shown.push_back(i);
    options.push_back(GlobalOptions()[static_cast<size_t>(i)]);
    params.push_back(GlobalParams()[static_cast<size_t>(i)]);
  }
  // The dialog's values span points into this function's params, which the callback also captures.
  // Both live until the modal dialog returns.
  return ShowOptionsDialog(
      "Global Options", options, {},
      [&](int32_t index) {
        const int32_t global = shown[static_cast<size_t>(index)];
        // Apply has already written params[index], so the new value is copied into the global
        // table before it is applied. Changes applied before a Cancel remain in effect.
        GlobalParams()[static_cast<size_t>(global)] = params[static_cast<size_t>(index)];
        ApplyGlobalOption(global);
      },
      params);
}

}  // namespace movarix

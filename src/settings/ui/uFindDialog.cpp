/*
 * Builds the find window, which edits a TTextFilter live. Each edit of the pattern box and each
 * toggled check box goes straight to the filter, so the filter changes as the user types, without
 * waiting for OK. ShowFindDialog creates the window over its owner, reads the options with
 * RWOptions(false), which also hands the check boxes to the filter, and then runs the window
 * modally and deletes it. When the window closes, FormClose saves the options and clears the
 * filter. OK first moves the pattern to the top of the history list, which holds at most
 * MaxPatterns items.
 */
#include "settings/ui/uFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uTextFilter.h"

namespace movarix {

namespace {

// The MainIni section for the pattern history, the pattern text and the four check boxes.
const std::string Section = "Options";

// Every box starts checked; the constructor unchecks cbWholeWordsOnly afterwards.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = NewNamed<QCheckBox>(parent, name, QString::fromUtf8(caption));
  box->setChecked(true);
  return box;
}

}  // namespace

TfFindDialog::TfFindDialog(TTextFilter& filter, QWidget* parent)
    : TDialogForm("fFindDialog", parent), FTextFilter(filter) {
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  SetCaption("Find Text");
  auto* label = new QLabel(QStringLiteral("&Text to find:"), this);
  cbPattern = NewNamed<QComboBox>(this, "cbPattern");
  cbPattern->setEditable(true);
  // NoInsert: typed text never enters the list by itself; only OKClick adds patterns to the
  // history.
  cbPattern->setInsertPolicy(QComboBox::NoInsert);
  // Wide enough for about 32 average characters.
  cbPattern->setMinimumWidth(cbPattern->fontMetrics().averageCharWidth() * 32);
  label->setBuddy(cbPattern);
  cbIgnoreCaseSensitive = NewCheckBox(this, "cbIgnoreCaseSensitive", "Ignore &Case Sensitive");
  cbIgnoreDiacriticMarks = NewCheckBox(this, "cbIgnoreDiacriticMarks", "Ignore &Diacritic Marks");
  cbWholeWordsOnly = NewCheckBox(this, "cbWholeWordsOnly", "&Whole Words Only");
  cbWholeWordsOnly->setChecked(false);
  // Disabled here, and disabled again by RWOptions after reading, so a stored state can check the
  // box but never enable it.
  cbWholeWordsOnly->setEnabled(false);
  cbInteligentMode = NewCheckBox(this, "cbInteligentMode", "&Intelligent Mode");
  cbInteligentMode->setToolTip(
      QStringLiteral("Words are found by their beginnings: the text \"this is my pen\" is found with the "
                     "pattern \"t i m p\"."));
  AddOKCancel(ButtonOK, ButtonCancel);

  const int border = FormBorder();
  QVBoxLayout* layout = ColumnLayout(border / 2);
  layout->addWidget(label);
  layout->addWidget(cbPattern);
  layout->addSpacing(border / 2);
  for (QCheckBox* box : {cbIgnoreCaseSensitive, cbIgnoreDiacriticMarks, cbWholeWordsOnly, cbInteligentMode})
    layout->addWidget(box);
  layout->addStretch(1);
  layout->addSpacing(border / 2);
  layout->addLayout(ButtonRow({ButtonOK, ButtonCancel}, true));

  // Every edit of the text reaches the filter at once, which is what makes the filtering live.
  connect(cbPattern, &QComboBox::editTextChanged, this,
          [this](const QString& text) { FTextFilter.SetPattern(text.toStdString()); });
  // Any toggle sends all four states again, not only the one that changed.
  for (QCheckBox* box : {cbIgnoreCaseSensitive, cbIgnoreDiacriticMarks, cbWholeWordsOnly, cbInteligentMode})
    connect(box, &QCheckBox::toggled, this, [this] { ApplyOptions(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { CloseWith(mrCancel); });
  Loaded();
}

// The history is stored as one multiline string, with items joined by "\n"; for example, "abc" and
// "de" become "abc\nde".
void TfFindDialog::RWOptions(bool save) {
  // Without MainIni the history is neither saved nor read, but the rest still goes through the
  // helpers.
  if (TDIniFile* ini = MainIni()) {
    std::string items;
    if (save)
      for (int i = 0; i < cbPattern->count(); ++i)
        items += (i ? "\n" : "") + cbPattern->itemText(i).toStdString();
    ini->RWMultilineString(Section, "cbPatternItems", items, save);
    if (!save) {
      // Signals are blocked, so clearing and refilling the box sends no text changes to the
      // filter. Empty lines are skipped, and at most MaxPatterns items are kept.
      const QSignalBlocker blocker(cbPattern);
      cbPattern->clear();
      for (const QString& item : QString::fromStdString(items).split(u'\n', Qt::SkipEmptyParts))
        if (cbPattern->count() < MaxPatterns) cbPattern->addItem(item);
    }
  }
  // This restores the pattern text with signals blocked, so the filter gets the pattern only in
  // showEvent.
  RWComboBox(Section, cbPattern, save);
  for (QCheckBox* box : {cbIgnoreCaseSensitive, cbIgnoreDiacriticMarks, cbWholeWordsOnly, cbInteligentMode})
    RWCheckBox(Section, box, save);
  cbWholeWordsOnly->setEnabled(false);
  RWFormPos(this, save);
  // The boxes were set with signals blocked, so their states reach the filter only here.
  if (!save) ApplyOptions();
}

void TfFindDialog::ApplyOptions() {
  FTextFilter.SetIgnoreCaseSensitive(cbIgnoreCaseSensitive->isChecked());
  FTextFilter.SetIgnoreDiacriticMarks(cbIgnoreDiacriticMarks->isChecked());
  FTextFilter.SetWholeWords(cbWholeWordsOnly->isChecked());
  FTextFilter.SetIntelligentMode(cbInteligentMode->isChecked());
}

// The restored pattern is handed to the filter on showing, then selected so that typing replaces
// it.
void TfFindDialog::showEvent(QShowEvent* event) {
  TDialogForm::showEvent(event);
  FTextFilter.SetPattern(cbPattern->currentText().toStdString());
  cbPattern->setFocus();
  if (QLineEdit* edit = cbPattern->lineEdit()) edit->selectAll();
}

// An exact, case-sensitive match already in the list is removed, then the pattern goes on top. For
// example, [a, b, c] with "b" becomes [b, a, c]. Items beyond MaxPatterns drop off the bottom.
// Signals are blocked so the list changes do not reach the filter, and setEditText puts the
// pattern back. An empty pattern is not recorded.
void TfFindDialog::OKClick() {
  const QString pattern = cbPattern->currentText();
  if (!pattern.isEmpty()) {
    const QSignalBlocker blocker(cbPattern);
    const int existing = cbPattern->findText(pattern, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (existing >= 0) cbPattern->removeItem(existing);
    cbPattern->insertItem(0, pattern);
    while (cbPattern->count() > MaxPatterns)
      cbPattern->removeItem(cbPattern->count() - 1);
    cbPattern->setEditText(pattern);
  }
  CloseWith(mrOK);
}

// The options, including the window position, are saved before the filter is cleared.
void TfFindDialog::FormClose() {
  RWOptions(true);
  FTextFilter.Clear();
}

void ShowFindDialog(TTextFilter& filter, QWidget* owner) {
  // The dialog's parent is the owner's top-level window, or DialogOwner when no owner is given.
  QPointer<TfFindDialog> dialog = new TfFindDialog(filter, owner ? owner->window() : DialogOwner());
  dialog->AttachTo(dialog->parentWidget());
  // Options are read before the window is shown, so the filter already has the check box states
  // when it appears.
  dialog->RWOptions(false);
  dialog->ShowModal();
  // dialog is a QPointer; if the window was destroyed while it ran, data() is null and the delete
  // does nothing.
  delete dialog.data();
}

void InstallFindDialog() {
  // The hook takes (owner, filter), which is the reverse of ShowFindDialog's argument order.
  TViewFilterHooks::ShowFindDialog = [](QWidget* owner, TTextFilter& filter) {
    ShowFindDialog(filter, owner);
  };
}

}  // namespace movarix

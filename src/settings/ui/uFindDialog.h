// TfFindDialog: the small window that edits a grid's text filter while the grid shows only the rows that
// pass it; the filter is cleared when it closes, so the grid shows all rows again.
#pragma once

#include <string>

#include "settings/ui/uDialogForm.h"

class QCheckBox;
class QComboBox;

namespace movarix {

class TDButton;
class TTextFilter;

class TfFindDialog : public TDialogForm {
 public:
  TfFindDialog(TTextFilter& filter, QWidget* parent = nullptr);

  // The pattern box, the four check boxes and the window position, in section "Options".
  void RWOptions(bool save);

  QComboBox* cbPattern;
  QCheckBox* cbIgnoreCaseSensitive;
  QCheckBox* cbIgnoreDiacriticMarks;
  QCheckBox* cbWholeWordsOnly;
  QCheckBox* cbInteligentMode;
  TDButton* ButtonOK;
  TDButton* ButtonCancel;

  // The most patterns the box keeps.
  static constexpr int MaxPatterns = 20;

 protected:
  void showEvent(QShowEvent* event) override;
  void FormClose() override;

 private:
  void OKClick();
  // Each check box's state to the filter.
  void ApplyOptions();

  TTextFilter& FTextFilter;
};

// Makes the find dialog for the filter over the owner's window, shows it modally and frees it.
void ShowFindDialog(TTextFilter& filter, QWidget* owner = nullptr);
// Lets Ctrl+F on every grid show the find dialog.
void InstallFindDialog();

}  // namespace movarix

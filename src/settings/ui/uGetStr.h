// AskText: asks the user for a text, by the dialog style: the toolkit's input dialog (also masked, for a
// password in the task-dialog style), or the text dialog TfGetStr for a password in the standard style.
#pragma once

#include <cstdint>
#include <string>

#include "settings/ui/uDialogForm.h"

namespace movarix {

class TDButton;
class TDEdit;

// The text dialog: the edit, "C&ur" (the text it opened with) and "&Def" (the default), OK and Cancel.
class TfGetStr : public TDialogForm {
 public:
  explicit TfGetStr(QWidget* parent = nullptr);

  // Caption without its "&" markers and translated; maxLength 0 for no limit; a password shows "*".
  void Prepare(const std::string& caption, const std::string& value, const std::string& defaultValue,
               int32_t maxLength, bool password);
  std::string Text() const;

  TDEdit* EditInput;
  TDButton* ButtonCur;
  TDButton* ButtonDef;
  TDButton* ButtonOK;
  TDButton* ButtonCancel;

 private:
  void UpdateButtons();

  std::string CurS;
  std::string DefS;
};

// True and value = the text entered when the user confirms; value stays otherwise. maxLength 0: no limit.
bool AskText(const std::string& caption, std::string& value, const std::string& defaultValue = {},
             int32_t maxLength = 0, bool password = false);

}  // namespace movarix

// The "Sounds" dialog: the own sound events in a grid (name, enabled, file, length) whose popup menu
// previews, enables, disables and chooses files; Apply hands the edits to the events.
#pragma once

#include <QAction>
#include <functional>
#include <string>

#include "settings/ui/uDialogForm.h"

class QMenu;

namespace movarix {

class TDButton;
class TDView;
class TSounds;

class TfSounds : public TDialogForm {
 public:
  explicit TfSounds(TSounds& sounds, QWidget* parent = nullptr);
  // Stores the window's place and the grid's layout.
  ~TfSounds() override;

  // Fills the dialog from the events and the options.
  void Init();
  // The popup menu's commands on the selected rows.
  void Preview1Click();
  void Enable1Click();
  void Disable1Click();
  void Select1Click();
  void SetDefault1Click();
  void SetBeep1Click();
  void PopupMenuSoundsPopup();
  void ButtonApplyClick();
  void ButtonOKClick();
  // The text of a cell, as the grid shows it.
  std::string CellText(int32_t column, int32_t row);

  TDView* DViewSounds = nullptr;
  TDButton* ButtonOK = nullptr;
  TDButton* ButtonCancel = nullptr;
  TDButton* ButtonApply = nullptr;
  TDButton* ButtonSounds = nullptr;
  TDButton* ButtonMusic = nullptr;
  QMenu* PopupMenuSounds = nullptr;
  QAction* Preview1 = nullptr;
  QAction* Enable1 = nullptr;
  QAction* Disable1 = nullptr;
  QAction* Select1 = nullptr;
  QAction* SetDefault1 = nullptr;
  QAction* SetBeep1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void CreatePopupMenu();
  void RWOptions(bool save);
  // Runs the change on every selected row in data-row order; when one changed, the grid is told and
  // the events are marked changed.
  void ChangeSelected(const std::function<bool(int32_t row)>& change);
  // Runs a handler; what it raises is reported.
  void Guarded(const std::function<void()>& handler);

  TSounds& FSounds;
};

// The file the user chose in an open-file dialog; empty when cancelled. Tests replace it.
using TSoundFileChooser = std::function<std::string(QWidget* owner, const std::string& filter,
                                                    const std::string& fileName, const std::string& folder)>;
TSoundFileChooser& ChooseSoundFile();
// Loads the sound options and shows the dialog over the active window until it closes (RunDialogForm).
void ShowSoundsDialog();

}  // namespace movarix

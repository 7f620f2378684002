// The message and question dialogs: the toolkit's standard message box, or a task dialog with one command
// link per button, by the visual options; the level chooses the icon, the caption and the sound.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log/uMessages.h"

class QAbstractButton;

namespace movarix {

enum TDialogVisualStyle : uint8_t { dsWindowsXP, dsWindowsVista, dsQoLibrary };

// How message dialogs look, decided on first use: the task dialog on a desktop that composites its windows,
// otherwise the standard message box.
struct TVisualOptions {
  TDialogVisualStyle DialogVisualStyle = dsWindowsXP;
};
TVisualOptions& VisualOptions();
// True when a compositing manager draws the desktop (always on Wayland).
bool DesktopComposited();

// The requested buttons in enumeration order; the standard message box has no Delete and Delete All.
std::vector<TDlgBtn> ListedButtons(TDlgButtons buttons, TDialogVisualStyle style);
// The sound event of a level: "SystemQuestion", "SystemAsterisk" (the information sound),
// "SystemExclamation", "SystemHand"; empty for mlNone.
std::string LevelSoundEvent(TMessageLevel level);
// The caption of the standard message box of a level ("Confirmation", "Information", "Warning", "Error");
// the product name for mlNone.
std::string LevelCaption(TMessageLevel level);

// Plays the sound of a system event, or of the desktop's sound theme by its name; the desktop's sounds
// replace it (the default beeps).
using TEventSoundPlayer = std::function<void(const std::string& eventName)>;
TEventSoundPlayer& EventSoundPlayer();
void PlayEventSound(const std::string& eventName);

// One message or question, built and ready to run.
class TMessageDialog {
 public:
  TMessageDialog(const std::string& text, TDlgButtons buttons, TMessageLevel level,
                 TDialogVisualStyle style = VisualOptions().DialogVisualStyle, QWidget* parent = nullptr);
  ~TMessageDialog();
  TMessageDialog(const TMessageDialog&) = delete;
  TMessageDialog& operator=(const TMessageDialog&) = delete;

  QDialog& Dialog() { return *FDialog; }
  // The button of a listed value, nullptr for one that is not shown.
  QAbstractButton* Button(TDlgBtn button) const;
  // Plays the level's sound, runs the dialog (through RunMessageDialog) and gives the chosen button;
  // mbCancel when the task dialog was cancelled.
  TDlgBtn Execute();
  // The chosen button after the dialog ended.
  TDlgBtn Result() const;
  // Shows the text in the system's fixed-pitch font, so that columns of text line up.
  void SetFixedFont();

 private:
  TMessageLevel FLevel;
  TDialogVisualStyle FStyle;
  std::unique_ptr<QDialog> FDialog;
  std::map<QAbstractButton*, TDlgBtn> FButtons;
  QAbstractButton* FClicked = nullptr;
  QAbstractButton* FEscape = nullptr;
};

// How a built dialog runs; the default is its modal loop. Tests replace it to answer without one.
using TDialogRunner = std::function<void(QDialog&)>;
TDialogRunner& RunMessageDialog();

// Shows a message or question on the calling (main) thread and gives the chosen button.
TDlgBtn ShowMessageDialog(const std::string& text, TDlgButtons buttons, TMessageLevel level);

}  // namespace movarix

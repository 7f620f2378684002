// Shared pieces of the desktop tests: the offscreen toolkit and private settings folders for the whole run,
// seams that answer dialogs and record opened files instead of showing or starting anything, settings files
// for one test, a bot root folder of simulated bots, and waiting while the event loop runs.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bots/SimulatorFolder.h"
#include "log/uMessages.h"

class QAction;
class QDialog;
class QLineEdit;
class QWidget;

namespace movarix {
class TDIniFile;
}

namespace movarix::test {

// The run's temporary folder (APPDATA, localappdata, XDG_RUNTIME_DIR, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into it), ending with "/".
const std::string& RunFolder();
// A file in the build folder, for pictures a reviewer looks at.
std::string OutputFile(const std::string& name);

// Saves the window as name.png and, shown on the screen of pixel ratio 2, as name@2x.png in the build
// folder; true when both were written.
bool SaveWindowPictures(QWidget& window, const std::string& name);

// A key pressed and released on the widget (unaccepted, it travels up to the window as typed keys do).
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {});
// Replaces the edit's text by typing it, one key per character (an empty text by Delete).
void TypeText(QLineEdit* edit, const QString& text);

// The mnemonic letter of a caption in small letters ("S&top": 't'), 0 when it has none.
char16_t Mnemonic(const QString& caption);
// Every item of the menu (and of its submenus) has a mnemonic of its own within its menu.
void ExpectMnemonics(const QList<QAction*>& items, const std::string& where);

// Processes events until the condition holds or the time-out passes; the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
// Processes events for the given time.
void ProcessEventsFor(std::chrono::milliseconds time);

// A message dialog as it was shown.
struct TShownDialog {
  QString Title;
  QString Text;
  std::vector<QString> Buttons;  // captions in the order shown
  bool CommandLinks = false;     // the task dialog's command links, else a standard message box
  TDlgBtn Answer = mbCancel;
};

// While it lives, message dialogs are answered by clicking the given button (or closed when it is not
// shown) instead of running modally; each is recorded first. Without one, a dialog fails the test.
class TDialogAnswers {
 public:
  explicit TDialogAnswers(TDlgBtn answer = mbOK);
  ~TDialogAnswers();
  TDialogAnswers(const TDialogAnswers&) = delete;
  TDialogAnswers& operator=(const TDialogAnswers&) = delete;

  TDlgBtn Answer;
  // Called with each dialog before it is answered (for example to save a picture of it).
  std::function<void(QDialog&)> OnShow;
  const std::vector<TShownDialog>& Shown() const { return FShown; }
  // The texts of the dialogs shown.
  std::vector<std::string> Texts() const;
  // Records the dialog and answers it.
  void Respond(QDialog& dialog);

 private:
  std::vector<TShownDialog> FShown;
};

// While it lives, a dialog window that would run modally (RunDialogForm) is shown and handed to Drive,
// which must end it; without one, such a window fails the test.
class TFormDriver {
 public:
  explicit TFormDriver(std::function<void(QWidget&)> drive);
  ~TFormDriver();
  TFormDriver(const TFormDriver&) = delete;
  TFormDriver& operator=(const TFormDriver&) = delete;

  std::function<void(QWidget&)> Drive;
  // How many windows it drove.
  int Runs = 0;
  void Run(QWidget& window);
};

// While it lives, files and addresses opened with the desktop are recorded instead. Without one, opening
// fails the test.
class TOpenedFiles {
 public:
  TOpenedFiles();
  ~TOpenedFiles();
  std::vector<std::string> Files;
};

// MainIni and LocalMainIni in fresh folders of their own for one test.
class TSettingsScope {
 public:
  TSettingsScope();
  TSettingsScope(const TSettingsScope&) = delete;
  TSettingsScope& operator=(const TSettingsScope&) = delete;
  ~TSettingsScope();
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
  std::unique_ptr<TDIniFile> FMainIni;
  std::unique_ptr<TDIniFile> FLocalMainIni;
};

// Writes the section "Bots" of MainIni for the next bot manager: the simulator's interpreter, a short
// supervision interval and the root folder.
void PrepareBotsSettings(const std::string& rootDirectory, const std::string& python = "/usr/bin/python3",
                         int supervisionIntervalMs = 100);

// The bot root folder of a test, in the suite's run folder.
class TBotFolder : public TSimulatorFolder {
 public:
  TBotFolder();

  // Writes a configuration file whose "simulator:" block holds the keys; returns its full name.
  std::string Write(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
    return TSimulatorFolder::Write(name, SimulatorConfig(keys));
  }
};

}  // namespace movarix::test

// The main window: one grid row per bot with its file, process figures, state and counters, and the commands
// that start, stop and restart the selected bots or all bots, open their files, choose the bot root folder
// and set the two start options. The grid shows current values: rows whose shown values changed are
// repainted a few times per second.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bots/uBotRow.h"
#include "controls/uDForm.h"

class QAction;
class QMenu;
class QMenuBar;

namespace movarix {

class TDView;
class TDValue;
class TfBotLog;
class TMovarix;
struct TEndingWork;

// What a row shows in the columns that change while its bot runs (memory to the score).
using TBotRowSnapshot = std::array<TBotCell, BotColumnCount - bcMemory>;
TBotRowSnapshot BotRowSnapshot(const TLichessBot& bot, int32_t rowIndex);

// The end of the program for the bots: every bot stops (all together, games in use or not) while a small
// window counts those still stopping; a second Exit kills them at once.
TEndingWork BotsEndingWork(TMovarix& movarix);
// "Stopping 3 bots…" and how to hurry; empty for none.
std::string StoppingText(uint32_t count);

// The section and key of the option that switches desktop notifications of failed bots on (the default)
// or off.
inline constexpr const char* MainWindowSection = "Main window";
inline constexpr const char* NotificationsKey = "Notifications";
// The key of the option that makes a double click on the log columns (and Shift+Enter) show the log window
// instead of opening the log file in its associated program (the default).
inline constexpr const char* DoubleClickShowsLogKey = "DoubleClickShowsLog";

class TfMain : public TDForm {
 public:
  explicit TfMain(QWidget* parent = nullptr);
  // Writes the window's settings.
  ~TfMain() override;

  TMovarix* Movarix() const { return FMovarix; }
  // Set by the program entry before the window is shown, and to nullptr before the manager is freed.
  void SetMovarix(TMovarix* value);

  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* ReloadBotFolder1;
  QMenu* SelectedBots1;
  QAction* Start1;
  QAction* Restart1;
  QAction* Stop1;
  QAction* N1;
  QAction* EditConfiguration1;
  QAction* OpenLogFile1;
  QAction* ShowLog1;
  QMenu* Bots1;
  QAction* StartAll1;
  QAction* StopAll1;
  QMenu* Options1;
  QAction* EngineRootFolder1;
  QAction* RestartBotIfFails1;
  QAction* StartBotsAfterApplicationStart1;
  QAction* DoubleClickShowsLog1;
  QMenu* Help1;
  TDView* DView1;
  QMenu* PopupMenu1;
  // The tray icon's menu: Show, Start All, Stop All, Exit.
  QMenu* TrayMenu1;
  QAction* TrayShow1;
  QAction* TrayExit1;
  // Whether a failed bot is told to the desktop (option "Notifications" of section "Main window").
  bool Notifications = true;

  // Shows the folder selection dialog and gives the chosen folder, empty when cancelled. Tests replace it.
  std::function<std::string(const std::string& startFolder, const std::string& title)> SelectFolder;
  // Opens a configuration or log file in its associated program. Tests replace it.
  std::function<void(const std::string& fileName)> OpenFile;

  // The first show: the restart option from the manager, the folder dialog on the first run, the folder
  // read, and all bots started when the option is set. Runs once, after the window appeared.
  void FormShow();
  // Whether the window may close: with bots running, only when the user agrees.
  bool FormCloseQuery();
  // True when the window closes; false when the program is minimized instead.
  bool FormClose();
  void DView1GetDataEx(TDView& sender, TDValue& data, int32_t colIndex, int32_t rowIndex);
  void DView1DblClick();
  void PopupMenu1Popup();
  void ReloadBotFolder1Click();
  void Start1Click();
  void Restart1Click();
  void Stop1Click();
  void BotConfiguration1Click();
  void OpenLogFile1Click();
  // Shows the log window of each selected bot: the one open already comes to the front.
  void ShowLog1Click();
  // The log windows open now.
  std::vector<TfBotLog*> LogWindows() const;
  void StartAll1Click();
  void StopAll1Click();
  void EngineRootFolder1Click();
  void RestartBotIfFails1Click();

  // Reads the bot root folder inside a long operation and refreshes the grid.
  void ReadBotFolder();
  // The read of the folder inside a long operation, then the grid's rows.
  void ReadBotFolder(const std::function<void()>& read);
  void RWOptions(bool save);

  // The refresh step: repaints the grid when a row in view shows a value that changed.
  void RefreshChangedRows();
  // The bot events that came since the last look: a failed bot is told to the desktop, at most once per
  // bot within the first restart delay.
  void TakeBotEvents();
  // The tray icon's tooltip: the program's name and the bots counted by what they do.
  std::string TrayToolTip() const;
  static constexpr int RefreshIntervalMs = 250;

 protected:
  // Enter opens the configuration files of the selected rows, Shift+Enter their logs (as the double click on
  // the log columns does).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateMenus();
  void CreateTrayMenu();
  void CreateGrid();
  // The folder dialog; a chosen folder becomes the root folder and is read. False when cancelled.
  bool ChooseBotRootFolder();
  // The refresh timer's step.
  void Tick();
  // The selected bots in row order.
  std::vector<TLichessBot*> SelectedBots() const;
  // Whether what the row shows changed since the last look.
  bool ShownValuesChanged(size_t row);
  // Runs a handler, reporting what it raises.
  void Guarded(const std::function<void()>& handler);

  TMovarix* FMovarix = nullptr;
  bool FShown = false;
  QTimer FRefreshTimer;
  std::vector<TBotRowSnapshot> FShownValues;
  struct TBotEvents;
  // Filled by the supervision thread, emptied by the refresh step.
  std::shared_ptr<TBotEvents> FBotEvents;
  // When each bot was last told to the desktop (main timer milliseconds).
  std::map<std::string, int64_t> FLastNotice;
  std::string FTrayToolTip;
  // The log windows by log file; each frees itself when closed, the rest go with this window.
  std::map<std::string, QPointer<TfBotLog>> FLogWindows;
};

}  // namespace movarix

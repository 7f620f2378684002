// The application object of windowed programs: message dialogs as the common output, the single-instance
// guard and the settings lock, the main window and its message loop, the common menu, the minimized start,
// the tray icon, the end of the desktop session, and the work shown after the main window closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uCommonApplication.h"
#include "settings/uDIniFile.h"

class QMenu;
class QObject;
class QSystemTrayIcon;
class QWidget;

namespace movarix {

class TGUIOutputInfo;
class TInstanceGuard;

// The work that the program still does after its main window closed (its bots stop), shown in a small
// window while the message loop runs; a later start of the program waits for it.
struct TEndingWork {
  // How long the work takes at most, in milliseconds.
  int64_t TimeoutMs = 0;
  // Begins the work and returns at once.
  std::function<void()> Start;
  // What is left, for the user ("Stopping 3 bots…"); empty when the work is done.
  std::function<std::string()> Progress;
  // Ends the work at once (a second Exit, a second termination signal).
  std::function<void()> Hurry;
};

class TGUIApplication : public TUIApplication {
 public:
  TGUIApplication();
  ~TGUIApplication() override;

  // Clears the common output first, so that from then on messages reach only the log.
  void Destroy() override;
  // Ends the program: the main window is asked to close first (it may ask the user and refuse, and then the
  // program goes on); then the message loop ends.
  void Terminate() override;
  // Ends the message loop without asking (the session or the terminal ends the program). While the ending
  // work runs, Terminate and TerminateNow hurry it.
  void TerminateNow();
  // True from the moment the desktop session asked the program to save its data: it ends without a
  // question from then on.
  bool SessionEnding() const { return FSessionEnding; }

  // Creates a window when the initialization succeeded (else nothing, nullptr); the first becomes the main
  // window. The application owns its windows and frees them in its finalization.
  template <class T>
  T* CreateForm() {
    if (!Initialized()) return nullptr;
    auto form = std::make_unique<T>();
    T* created = form.get();
    FForms.push_back(std::move(form));
    return created;
  }
  QWidget* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }

  bool MinimizeToTrayIcon() const { return FMinimizeToTrayIcon; }
  void SetMinimizeToTrayIcon(bool value) { FMinimizeToTrayIcon = value; }
  bool UseCommonMenu() const { return FUseCommonMenu; }
  void SetUseCommonMenu(bool value) { FUseCommonMenu = value; }
  // True from the moment the program ends for good: Terminate asking the main window, or after.
  bool Terminating() const { return FTerminating || Terminated(); }
  // Minimizes the program: into the tray when that is asked for and the desktop has one, else the main
  // window to the task bar.
  void Minimize();
  // A later start of the program, or a click on the tray icon, asked for the main window: it is shown
  // (also when minimized or in the tray) and brought to the front.
  void ActivateMainForm();
  TGUIOutputInfo* Output() const { return FOutput.get(); }

  // The tray icon while the program runs, where the desktop offers a tray; else nullptr.
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon.get(); }
  // The menu and the tooltip of the tray icon (the main window supplies them; kept until the end).
  void SetTrayMenu(QMenu* menu);
  void SetTrayToolTip(const std::string& text);

  void SetEndingWork(TEndingWork work) { FEndingWork = std::move(work); }
  // True while the ending work runs.
  bool Ending() const { return FEnding; }
  // The small window of the ending work while it is shown, else nullptr.
  QWidget* EndingWindow() const { return FEndingWindow; }

 protected:
  void AddArguments() override;
  void Initialize() override;
  void Finalize() override;
  // Releases the settings lock.
  void ReleaseInstance() override;
  // Runs the message loop until the main window has closed or the program is terminated, then the ending
  // work.
  void DoRun() override;

 private:
  // The windows, the menu look, the single-instance server and the settings lock, in reverse order.
  void FreeWindowedServices();
  void AttachMenus();
  void CreateTrayIcon();
  bool InTray() const;
  void MainFormClosed();
  // Reads the global options, creates the menu entry on the first run and reads what exists on the system.
  void InitializeGlobalOptions();
  void WatchSession();
  // Marks the program as ending: the instance server goes and the lock says so.
  void BeginEnding();
  void RunEndingWork();
  void HurryEnding();

  std::unique_ptr<TSwitchArgument> FAllowMultipleInstance;
  bool FMinimizeToTrayIcon = false;
  bool FUseCommonMenu = false;
  bool FTerminating = false;
  bool FSessionEnding = false;
  bool FHiddenInTray = false;
  bool FEnding = false;
  int64_t FEndingSinceMs = 0;
  TEndingWork FEndingWork;
  QWidget* FEndingWindow = nullptr;
  std::unique_ptr<QObject> FSessionWatch;
  std::shared_ptr<TGUIOutputInfo> FOutput;
  std::unique_ptr<TInstanceGuard> FInstanceGuard;
  int FSupervisorLock = -1;
  TRWToken FGlobalOptionsToken = NoRWToken;
  std::vector<std::unique_ptr<QWidget>> FForms;
  std::unique_ptr<QObject> FMainFormWatch;
  std::unique_ptr<QSystemTrayIcon> FTrayIcon;
};

// The application object when it is a windowed one, else nullptr.
TGUIApplication* GUIApplication();
// True while the program ends for good (the main window then closes instead of minimizing).
bool ApplicationTerminating();
// True when the desktop session ends: the program ends without asking.
bool SessionEnding();
// Minimizes the program (the window alone when there is no windowed application object).
void MinimizeApplication(QWidget* window);

}  // namespace movarix

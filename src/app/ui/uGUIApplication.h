// The application object of windowed programs: message dialogs as the common output, the single-instance
// guard and the settings lock, the main window and its message loop, the common menu and the minimized start.
#pragma once

#include <memory>
#include <vector>

#include "app/uCommonApplication.h"
#include "settings/uDIniFile.h"

class QObject;
class QSystemTrayIcon;
class QWidget;

namespace movarix {

class TGUIOutputInfo;
class TInstanceGuard;

class TGUIApplication : public TUIApplication {
 public:
  TGUIApplication();
  ~TGUIApplication() override;

  // Clears the common output first, so that from then on messages reach only the log.
  void Destroy() override;
  // Ends the program: the main window is asked to close first (it may ask the user and refuse, and then the
  // program goes on); then the message loop ends.
  void Terminate() override;
  // Ends the message loop without asking (the session or the terminal ends the program).
  void TerminateNow();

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
  // False keeps the main window hidden at the start (a minimized start into the tray).
  bool ShowMainForm() const { return FShowMainForm; }
  // True from the moment the program ends for good: Terminate asking the main window, or after.
  bool Terminating() const { return FTerminating || Terminated(); }
  // Minimizes the program: into the tray when that is asked for and the desktop has one, else the main
  // window to the task bar.
  void Minimize();
  // A later start of the program asked for the main window: it is shown or brought to the front, unless
  // the program is minimized or its main window is kept hidden.
  void ActivateMainForm();
  TGUIOutputInfo* Output() const { return FOutput.get(); }

 protected:
  void AddArguments() override;
  void Initialize() override;
  void Finalize() override;
  // Runs the message loop until the main window has closed or the program is terminated.
  void DoRun() override;

 private:
  // The windows, the menu look, the single-instance server and the settings lock, in reverse order.
  void FreeWindowedServices();
  void AttachMenus();
  void ShowInTray();
  void MainFormClosed();
  // Reads the global options, creates the menu entry on the first run and reads what exists on the system.
  void InitializeGlobalOptions();

  std::unique_ptr<TSwitchArgument> FAllowMultipleInstance;
  bool FMinimizeToTrayIcon = false;
  bool FUseCommonMenu = false;
  bool FShowMainForm = true;
  bool FTerminating = false;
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
// Minimizes the program (the window alone when there is no windowed application object).
void MinimizeApplication(QWidget* window);

}  // namespace movarix

#include "app/ui/uGUIApplication.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include "app/uApplicationStatistics.h"
#include "app/uArguments.h"
#include "app/uDesktopEntry.h"
#include "app/uGlobalOptions.h"
#include "app/uSupervisorLock.h"
#include "app/ui/uBusyCursor.h"
#include "app/ui/uCommonMenu.h"
#include "app/ui/uGlobalOptionsView.h"
#include "app/ui/uMultiIns.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/ui/uGUIOutputInfo.h"
#include "settings/ui/uFindDialog.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Watches the main window: once a close has gone through (the window is hidden and not in the tray), the
// program ends.
class TMainFormWatch : public QObject {
 public:
  TMainFormWatch(QWidget* form, std::function<bool()> inTray, std::function<void()> closed)
      : FForm(form), FInTray(std::move(inTray)), FClosed(std::move(closed)) {
    form->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FForm && event->type() == QEvent::Close)
      // The window hides after its close handlers have let the close through; look once they have run.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (!FForm->isVisible() && !FInTray()) FClosed();
          },
          Qt::QueuedConnection);
    return false;
  }

 private:
  QWidget* FForm;
  std::function<bool()> FInTray;
  std::function<void()> FClosed;
};

// SIGINT, SIGTERM and SIGHUP end the program as the main window's close would, without a question: the
// handler writes to a pipe that the message loop watches.
class TEndSignals {
 public:
  explicit TEndSignals(std::function<void()> onSignal) {
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    WriteEnd = FPipe[1];
    FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                     [this, onSignal = std::move(onSignal)] {
                       char bytes[16];
                       while (read(FPipe[0], bytes, sizeof bytes) > 0) {
                       }
                       onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = [](int) {
      const int saved = errno;
      [[maybe_unused]] const ssize_t written = write(WriteEnd, "x", 1);
      errno = saved;
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : Signals)
      sigaction(signal, &action, nullptr);
  }
  ~TEndSignals() {
    if (WriteEnd < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : Signals)
      sigaction(signal, &action, nullptr);
    FNotifier.reset();
    WriteEnd = -1;
    close(FPipe[0]);
    close(FPipe[1]);
  }
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

 private:
  static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
  static inline volatile sig_atomic_t WriteEnd = -1;
  int FPipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> FNotifier;
};

std::unique_ptr<TEndSignals> EndSignals;
std::unique_ptr<TDMenuStyle> MenuStyle;

}  // namespace

TGUIApplication* GUIApplication() {
  return dynamic_cast<TGUIApplication*>(CommonApplication());
}

bool ApplicationTerminating() {
  if (TGUIApplication* application = GUIApplication()) return application->Terminating();
  return CommonApplication() && CommonApplication()->Terminated();
}

void MinimizeApplication(QWidget* window) {
  TGUIApplication* application = GUIApplication();
  if (application && application->MainForm() == window) {
    application->Minimize();
    return;
  }
  window->showMinimized();
}

TGUIApplication::TGUIApplication() = default;
TGUIApplication::~TGUIApplication() = default;

void TGUIApplication::AddArguments() {
  TUIApplication::AddArguments();
  FAllowMultipleInstance = std::make_unique<TSwitchArgument>("multiinst", "Allow multi-instance run.");
  Arguments()->Add(*FAllowMultipleInstance);
}

void TGUIApplication::Initialize() {
  if (!qApp) throw Exception("The windowed program needs its toolkit application object first.");
  FOutput = std::make_shared<TGUIOutputInfo>();
  SetCommonOutput(FOutput);
  TUIApplication::Initialize();
  // Only the version was asked for: it has been shown, and nothing else runs.
  if (VersionOnly()) return;
  const bool multipleInstances = FAllowMultipleInstance->Value();
  FInstanceGuard = std::make_unique<TInstanceGuard>(InstanceServerName(ExeFileName()));
  FInstanceGuard->OnActivate = [this](const std::string&) { ActivateMainForm(); };
  if (!FInstanceGuard->RegisterInstance(multipleInstances, ProcessCommandLine()))
    throw EAbort("Another instance found.");
  // Two supervisors on one settings folder would start the same bots twice.
  if (!multipleInstances) FSupervisorLock = LockSupervisor();
  QGuiApplication::setApplicationDisplayName(
      QString::fromStdString(ProjectInfo().GetProjectInfo(piProductName)));
  SetLongOperationView(std::make_shared<TGUILongOperationView>());
  InitializeGlobalOptions();
  InstallFindDialog();
}

void TGUIApplication::InitializeGlobalOptions() {
  SetGlobalOptionsView(std::make_shared<TGlobalOptionsView>());
  if (MainIni()) FGlobalOptionsToken = MainIni()->RegisterRW(RWGlobalOptions);
  if (Statistics() && Statistics()->RunFirstTime()) ProgramShortcut(spStartMenu, saCreate);
  ReadGlobalOptionsFromSystem();
}

void TGUIApplication::Destroy() {
  SetCommonOutput(nullptr);
  if (FOutput) FOutput->StopServing();
  TUIApplication::Destroy();
}

void TGUIApplication::Finalize() {
  try {
    FreeWindowedServices();
  } catch (...) {
    TUIApplication::Finalize();
    throw;
  }
  TUIApplication::Finalize();
}

void TGUIApplication::FreeWindowedServices() {
  if (MainIni() && FGlobalOptionsToken != NoRWToken) MainIni()->UnregisterRW(FGlobalOptionsToken);
  FGlobalOptionsToken = NoRWToken;
  EndSignals.reset();
  FTrayIcon.reset();
  FMainFormWatch.reset();
  while (!FForms.empty())
    FForms.pop_back();
  MenuStyle.reset();
  SetGlobalOptionsView(nullptr);
  TViewFilterHooks::ShowFindDialog = nullptr;
  SetLongOperationView(nullptr);
  // The list refers to the switch: the list goes first.
  if (Arguments()) Arguments()->DeleteAll();
  FAllowMultipleInstance.reset();
  // A program started after this one (a restart) must find neither the server nor the lock.
  FInstanceGuard.reset();
  if (FSupervisorLock >= 0) close(FSupervisorLock);
  FSupervisorLock = -1;
}

void TGUIApplication::AttachMenus() {
  QWidget* main = MainForm();
  QWidget* menu = main->findChild<QMenuBar*>();
  if (!menu) menu = main->findChild<QMenu*>();
  if (!menu) return;
  AttachCommonMenu(menu);
  if (!MenuStyle) MenuStyle = std::make_unique<TDMenuStyle>();
  menu->setStyle(MenuStyle.get());
  for (QMenu* sub : main->findChildren<QMenu*>())
    sub->setStyle(MenuStyle.get());
  if (auto* bar = qobject_cast<QMenuBar*>(menu))
    if (auto* panel = main->findChild<QWidget*>(QStringLiteral("PanelTool"))) CreateToolButtons(bar, panel);
}

void TGUIApplication::DoRun() {
  QWidget* main = MainForm();
  if (!main) throw Exception("The program has no main window.");
  if (Minimized()) {
    if (FMinimizeToTrayIcon && QSystemTrayIcon::isSystemTrayAvailable())
      FShowMainForm = false;
    else
      main->setWindowState(main->windowState() | Qt::WindowMinimized);
  }
  if (FUseCommonMenu) AttachMenus();
  FMainFormWatch = std::make_unique<TMainFormWatch>(
      main, [this] { return FTrayIcon && FTrayIcon->isVisible(); }, [this] { MainFormClosed(); });
  EndSignals = std::make_unique<TEndSignals>([this] { TerminateNow(); });
  if (FShowMainForm) {
    main->show();
    if (!main->isMinimized()) {
      main->raise();
      main->activateWindow();
    }
  } else {
    ShowInTray();
  }
  if (!Terminated()) QApplication::exec();
  // From here the main thread waits for other threads (the bots end), so it shows nothing of theirs.
  FOutput->StopServing();
  main->hide();
}

void TGUIApplication::Terminate() {
  if (QWidget* main = MainForm(); main && !FTerminating && !Terminated()) {
    FTerminating = true;
    const bool closed = main->close();
    FTerminating = closed;
    if (!closed) return;
  }
  MainFormClosed();
}

void TGUIApplication::TerminateNow() {
  MainFormClosed();
}

void TGUIApplication::MainFormClosed() {
  FTerminating = true;
  TUIApplication::Terminate();
  QCoreApplication::exit(0);
}

void TGUIApplication::ShowInTray() {
  if (!FTrayIcon) {
    FTrayIcon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    FTrayIcon->setToolTip(QGuiApplication::applicationDisplayName());
    QObject::connect(FTrayIcon.get(), &QSystemTrayIcon::activated, FTrayIcon.get(), [this] {
      FTrayIcon->hide();
      if (QWidget* main = MainForm()) {
        main->showNormal();
        main->raise();
        main->activateWindow();
      }
    });
  }
  FTrayIcon->show();
}

void TGUIApplication::Minimize() {
  QWidget* main = MainForm();
  if (!main) return;
  if (FMinimizeToTrayIcon && QSystemTrayIcon::isSystemTrayAvailable()) {
    ShowInTray();
    main->hide();
    return;
  }
  main->showMinimized();
}

void TGUIApplication::ActivateMainForm() {
  QWidget* main = MainForm();
  if (!main || main->isMinimized() || !FShowMainForm || (FTrayIcon && FTrayIcon->isVisible())) return;
  if (!main->isVisible()) {
    main->show();
    return;
  }
  main->raise();
  main->activateWindow();
}

}  // namespace movarix

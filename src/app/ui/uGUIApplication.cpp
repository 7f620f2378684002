#include "app/ui/uGUIApplication.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/uApplicationStatistics.h"
#include "app/uArguments.h"
#include "app/uDesktopEntry.h"
#include "app/uGlobalOptions.h"
#include "app/uSupervisorLock.h"
#include "app/ui/uBusyCursor.h"
#include "app/ui/uCommonMenu.h"
#include "app/ui/uGlobalOptionsView.h"
#include "app/ui/uMultiIns.h"
#include "app/ui/uWaitWindow.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uLogger.h"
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

// The desktop session's end: the request to save data marks it; its quit (a Quit event to the
// application) ends the program as a termination signal does.
class TSessionWatch : public QObject {
 public:
  TSessionWatch(std::function<void()> saving, std::function<void()> quit)
      : FSaving(std::move(saving)), FQuit(std::move(quit)) {
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, this,
                     [this](QSessionManager&) { FSaving(); });
  }
  ~TSessionWatch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != qApp || event->type() != QEvent::Quit) return false;
    FQuit();
    return true;
  }

 private:
  std::function<void()> FSaving;
  std::function<void()> FQuit;
};

// Waits for a while with the message loop running.
void PauseWithEvents(int32_t ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A start that waits for an earlier run to end says so in a small window and in the main log.
TLockWait LockWaitInWindow(std::unique_ptr<TfWait>& window) {
  TLockWait wait;
  wait.Begin = [&window](const std::string& message) {
    MainLogAdd(message, mlInformation);
    window = std::make_unique<TfWait>("Waiting");
    window->SetText(message);
    window->show();
  };
  wait.Pause = PauseWithEvents;
  wait.End = [&window] { window.reset(); };
  return wait;
}

std::unique_ptr<TEndSignals> EndSignals;
std::unique_ptr<TDMenuStyle> MenuStyle;
constexpr int32_t EndingLookMs = 100;
constexpr int64_t RepeatedRequestMs = 500;

}  // namespace

TGUIApplication* GUIApplication() {
  return dynamic_cast<TGUIApplication*>(CommonApplication());
}

bool ApplicationTerminating() {
  if (TGUIApplication* application = GUIApplication()) return application->Terminating();
  return CommonApplication() && CommonApplication()->Terminated();
}

bool SessionEnding() {
  const TGUIApplication* application = GUIApplication();
  return application && application->SessionEnding();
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
  QGuiApplication::setApplicationDisplayName(
      QString::fromStdString(ProjectInfo().GetProjectInfo(piProductName)));
  const bool multipleInstances = FAllowMultipleInstance->Value();
  const std::string server = InstanceServerName(ExeFileName());
  FInstanceGuard = std::make_unique<TInstanceGuard>(server);
  FInstanceGuard->OnActivate = [this](const std::string&) { ActivateMainForm(); };
  // An instance that is ending is waited for below.
  if (!FInstanceGuard->RegisterInstance(multipleInstances, ProcessCommandLine()) && !SupervisorEnding())
    throw EAbort("Another instance found.");
  // Whatever the switches: two supervisors on one settings folder would start the same bots twice.
  std::unique_ptr<TfWait> waitWindow;
  const bool serving = FInstanceGuard->FirstInstance() || !multipleInstances;
  FSupervisorLock = LockSupervisor(serving ? server : std::string(), LockWaitInWindow(waitWindow));
  // The instance waited for has gone: this one serves later starts now.
  if (serving && !FInstanceGuard->FirstInstance())
    FInstanceGuard->RegisterInstance(false, ProcessCommandLine());
  // The program ends through its main window or a signal, never because its last window closed.
  QGuiApplication::setQuitOnLastWindowClosed(false);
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
  FSessionWatch.reset();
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
  // A program started after this one (a restart) must not find the server; the lock goes once the
  // settings are written (ReleaseInstance).
  FInstanceGuard.reset();
}

void TGUIApplication::ReleaseInstance() {
  if (FSupervisorLock >= 0) close(FSupervisorLock);
  FSupervisorLock = -1;
  TUIApplication::ReleaseInstance();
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
  if (FMinimizeToTrayIcon && QSystemTrayIcon::isSystemTrayAvailable()) CreateTrayIcon();
  // Minimized, not hidden in the tray: the window's first show reads the folder and starts the bots.
  if (Minimized()) main->setWindowState(main->windowState() | Qt::WindowMinimized);
  if (FUseCommonMenu) AttachMenus();
  FMainFormWatch = std::make_unique<TMainFormWatch>(
      main, [this] { return InTray(); }, [this] { MainFormClosed(); });
  EndSignals = std::make_unique<TEndSignals>([this] { TerminateNow(); });
  WatchSession();
  main->show();
  if (!main->isMinimized()) {
    main->raise();
    main->activateWindow();
  }
  if (!Terminated()) QApplication::exec();
  // From here on no dialog shows: the program ends.
  FOutput->StopServing();
  main->hide();
  RunEndingWork();
}

void TGUIApplication::WatchSession() {
  FSessionWatch =
      std::make_unique<TSessionWatch>([this] { FSessionEnding = true; }, [this] { TerminateNow(); });
}

void TGUIApplication::BeginEnding() {
  if (!FEndingWork.Start || FEnding) return;
  FEnding = true;
  FEndingSinceMs = MonotonicMs();
  // A later start becomes the first instance and waits at the lock until this program has ended.
  FInstanceGuard.reset();
  MarkSupervisorEnding(FSupervisorLock, FEndingWork.TimeoutMs);
}

void TGUIApplication::RunEndingWork() {
  if (!FEndingWork.Start) return;
  BeginEnding();
  FTrayIcon.reset();
  FEndingWork.Start();
  std::string progress = FEndingWork.Progress();
  if (progress.empty()) return;
  TfWait window("Stopping Bots", "&Kill Them Now");
  window.OnHurry = [this] { HurryEnding(); };
  window.SetText(progress);
  window.show();
  FEndingWindow = &window;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    progress = FEndingWork.Progress();
    if (progress.empty()) return loop.quit();
    window.SetText(progress);
  });
  look.start(EndingLookMs);
  loop.exec();
  FEndingWindow = nullptr;
}

void TGUIApplication::HurryEnding() {
  if (FEndingWork.Hurry) FEndingWork.Hurry();
}

void TGUIApplication::Terminate() {
  if (FEnding) return HurryEnding();
  if (QWidget* main = MainForm(); main && !FTerminating && !Terminated()) {
    FTerminating = true;
    const bool closed = main->close();
    FTerminating = closed;
    if (!closed) return;
  }
  MainFormClosed();
}

void TGUIApplication::TerminateNow() {
  // A signal sent twice at once (to the program and to its process group) is one request.
  if (FEnding) {
    if (MonotonicMs() - FEndingSinceMs >= RepeatedRequestMs) HurryEnding();
    return;
  }
  MainFormClosed();
}

void TGUIApplication::MainFormClosed() {
  // Once: a later call would end the loop that shows the ending work.
  if (Terminated()) return;
  FTerminating = true;
  BeginEnding();
  TUIApplication::Terminate();
  QCoreApplication::exit(0);
}

void TGUIApplication::CreateTrayIcon() {
  FTrayIcon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
  FTrayIcon->setToolTip(QGuiApplication::applicationDisplayName());
  QObject::connect(FTrayIcon.get(), &QSystemTrayIcon::activated, FTrayIcon.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                       ActivateMainForm();
                   });
  FTrayIcon->show();
}

void TGUIApplication::SetTrayMenu(QMenu* menu) {
  if (FTrayIcon) FTrayIcon->setContextMenu(menu);
}

void TGUIApplication::SetTrayToolTip(const std::string& text) {
  if (FTrayIcon) FTrayIcon->setToolTip(QString::fromStdString(text));
}

bool TGUIApplication::InTray() const {
  const QWidget* main = MainForm();
  return FHiddenInTray && main && !main->isVisible();
}

void TGUIApplication::Minimize() {
  QWidget* main = MainForm();
  if (!main) return;
  if (FTrayIcon && FTrayIcon->isVisible()) {
    FHiddenInTray = true;
    main->hide();
    return;
  }
  main->showMinimized();
}

void TGUIApplication::ActivateMainForm() {
  QWidget* main = MainForm();
  if (!main || FEnding || Terminating()) return;
  FHiddenInTray = false;
  main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  main->show();
  main->raise();
  main->activateWindow();
}

}  // namespace movarix

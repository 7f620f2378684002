// The windowed application object: the minimized start, the splash screen, the single-instance guard, the
// settings lock, the end through the main window, the work shown after it, the end of the session, the
// restart and the seasonal caption.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DesktopTestSupport.h"
#include "app/uArguments.h"
#include "app/uSupervisorLock.h"
#include "app/ui/uCommands.h"
#include "app/ui/uMultiIns.h"
#include "app/ui/uQoGUIApplication.h"
#include "app/ui/uSplash.h"
#include "app/ui/uWaitWindow.h"
#include "bots/ui/uMain.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Returns the whole file as one string, NUL bytes included, which the restart test relies on when
// it reads /proc/self/cmdline; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A main window with the three menus the common menu looks for; it can refuse to close.
class TTestForm : public TDForm {
 public:
  // Each menu's object name equals its title, since the object names are what the common menu
  // finds the three menus by. The minimized-start test then finds Exit1 and LoggingLevel1 among
  // the form's children.
  TTestForm() : TDForm("fTest") {
    auto* bar = new QMenuBar(this);
    for (const char* name : {"File1", "Options1", "Help1"})
      bar->addMenu(QString::fromLatin1(name))->setObjectName(QString::fromLatin1(name));
    SetMainMenu(bar);
    resize(320, 200);
  }
  // While true, closeEvent ignores the close, so a test can tell whether an ending asks the main
  // window (and is refused) or goes past it.
  bool Keep = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Returning here skips TDForm::closeEvent, so the base's handling of a close never runs for a
    // refused one.
    if (Keep) return event->ignore();
    TDForm::closeEvent(event);
  }
};

// The program's application object; a restart starts the recorder instead of the test program.
class TTestApplication : public TQoGUIApplication {
 public:
  // Script run in place of the program on a restart; left empty, /bin/true runs instead.
  std::string Recorder;

 protected:
  // Only the first element, the program, is replaced. The second comes unchanged from the base
  // class, and the restart test checks it against this process's own parameters.
  std::pair<std::string, std::string> RestartCommand() const override {
    auto command = TQoGUIApplication::RestartCommand();
    // Never the test program itself.
    command.first = Recorder.empty() ? "/bin/true" : Recorder;
    return command;
  }
};

// Runs the application's message loop, calling the step once it runs.
void RunWith(TTestApplication& application, const std::function<void()>& step) {
  // A zero-delay timer queues the step until the loop started by Run processes events. Every step
  // given here leads to the program's end, directly or through timers it queues.
  QTimer::singleShot(0, qApp, step);
  application.Run();
}

TEST(GUIApplication, AMinimizedStartShowsNoSplashScreenAndAMinimizedMainWindowWithTheCommonMenu) {
  // The parameters are set before the application is created; the splash check right after
  // creation shows they already count then.
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TTestApplication>();
  ASSERT_TRUE(application->Initialized());
  EXPECT_EQ(application->SplashScreen(), nullptr);
  auto* form = application->CreateForm<TTestForm>();
  bool minimized = false, visible = false;
  // Minimized and visible are read inside the loop, after the start has shown the form.
  RunWith(*application, [&] {
    minimized = form->isMinimized();
    visible = form->isVisible();
    application->Terminate();
  });
  EXPECT_TRUE(minimized);
  EXPECT_TRUE(visible);
  EXPECT_EQ(ApplicationExitCode(), 0);
  EXPECT_NE(form->findChild<QAction*>(QStringLiteral("Exit1")), nullptr);
  EXPECT_NE(form->findChild<QAction*>(QStringLiteral("LoggingLevel1")), nullptr);
}

// The splash is visible straight after creation, before the loop runs. Its status label carries
// the initialization time once the loop has started.
TEST(GUIApplication, ANormalStartShowsTheSplashScreenWithTheInitializationTime) {
  SetProcessCommandLine("movarix");
  auto application = CreateApplication<TTestApplication>();
  ASSERT_TRUE(application->Initialized());
  // The cast fails for any other splash type, and ASSERT_NE stops the test there.
  auto* splash = dynamic_cast<TGUISplashScreen*>(application->SplashScreen());
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->Window()->isVisible());
  application->CreateForm<TTestForm>();
  std::string message;
  RunWith(*application, [&] {
    message = splash->Window()->LabelState()->text().toStdString();
    application->Terminate();
  });
  EXPECT_TRUE(message.starts_with("Initialization sequence done in ")) << message;
  EXPECT_TRUE(message.ends_with(" seconds.")) << message;
}

// The lock is held under the name "movarix-console". A version request still initializes and shows
// exactly one message ("movarix (name) version"), so it never reached the lock check that would
// refuse it.
TEST(GUIApplication, TheVersionIsShownAndNothingElseRuns) {
  // Another supervisor holds the settings: a version request must not even look.
  CreateDirectoryChain(ProjectAppDataDir());
  const int console = LockSupervisor(SupervisorLockFileName(), "movarix-console");
  SetProcessCommandLine("movarix --version");
  // The dialog recorder is declared before the application so that it captures every message the
  // application shows.
  test::TDialogAnswers answers;
  {
    auto application = CreateApplication<TTestApplication>();
    ASSERT_TRUE(application->Initialized());
    EXPECT_TRUE(application->VersionOnly());
    EXPECT_EQ(application->SplashScreen(), nullptr);
    application->Run();
  }
  // Closing the descriptor gives the lock up; this happens only after the block has destroyed the
  // application.
  close(console);
  EXPECT_EQ(ApplicationExitCode(), 0);
  ASSERT_EQ(answers.Texts().size(), 1u);
  EXPECT_EQ(answers.Texts()[0], "movarix (" + ProjectInfo().GetProjectInfo(piProductName) + ") " +
                                    ProjectInfo().GetProjectInfo(piProductVersion));
}

// The guard registered here under this executable's server name plays the first instance.
// OnActivate collects the command lines that later starts send it.
TEST(GUIApplication, ASecondStartTellsTheFirstOneToComeForwardAndEndsSilently) {
  TInstanceGuard first(InstanceServerName(ExeFileName()));
  ASSERT_TRUE(first.RegisterInstance(false, "first"));
  std::vector<std::string> activations;
  first.OnActivate = [&](const std::string& commandLine) { activations.push_back(commandLine); };
  SetProcessCommandLine("movarix -minimized");
  {
    auto second = CreateApplication<TTestApplication>();
    // No dialog recorder exists here, so a silent end is required, as the message says.
    EXPECT_FALSE(second->Initialized()) << "no dialog either: the test would fail on one";
  }
  EXPECT_EQ(ApplicationExitCode(), 1);
  // The activation arrives through the server, not at once, hence the wait of up to five seconds.
  EXPECT_TRUE(test::WaitUntil([&] { return !activations.empty(); }, 5s));
  EXPECT_EQ(activations, std::vector<std::string>{"movarix -minimized"});

  SetProcessCommandLine("movarix -multiinst");
  {
    auto beside = CreateApplication<TTestApplication>();
    EXPECT_TRUE(beside->Initialized());
  }
  // Gives any stray activation 100 ms to arrive before the count is checked.
  test::ProcessEventsFor(100ms);
  EXPECT_EQ(activations.size(), 1u) << "a start allowed to run beside it leaves the first one alone";
}

// No Run here: WaitUntil lets events through while temporary guards act as later starts. Each
// RegisterInstance returns false because the application holds the server. The first call must
// show the never-shown form, the second must restore it after it is minimized.
TEST(GUIApplication, ALaterStartShowsTheHiddenMainWindowAndRestoresAMinimizedOne) {
  SetProcessCommandLine("movarix");
  auto application = CreateApplication<TTestApplication>();
  ASSERT_TRUE(application->Initialized());
  auto* form = application->CreateForm<TTestForm>();
  const std::string server = InstanceServerName(ExeFileName());
  EXPECT_FALSE(TInstanceGuard(server).RegisterInstance(false, "movarix"));
  EXPECT_TRUE(test::WaitUntil([&] { return form->isVisible(); }, 5s));
  form->showMinimized();
  EXPECT_FALSE(TInstanceGuard(server).RegisterInstance(false, "movarix"));
  EXPECT_TRUE(test::WaitUntil([&] { return !form->isMinimized(); }, 5s));
  EXPECT_TRUE(form->isVisible());
}

// The third argument of LockSupervisor records the holder's server name. The refused start
// activates that server, passing its own command line, rather than its own executable's server.
TEST(GUIApplication, MultiInstanceOnTheSameSettingsIsRefusedAndBringsTheHolderForward) {
  // A copy of the program elsewhere (another server name) holds the settings.
  const std::string server = test::RunFolder() + "runtime/other-copy";
  TInstanceGuard holderWindow(server);
  ASSERT_TRUE(holderWindow.RegisterInstance(false, "holder"));
  std::vector<std::string> activations;
  holderWindow.OnActivate = [&](const std::string& commandLine) { activations.push_back(commandLine); };
  CreateDirectoryChain(ProjectAppDataDir());
  const int holder = LockSupervisor(SupervisorLockFileName(), "movarix", server);
  SetProcessCommandLine("movarix -multiinst");
  test::TDialogAnswers answers;
  {
    auto second = CreateApplication<TTestApplication>();
    EXPECT_FALSE(second->Initialized());
  }
  close(holder);
  EXPECT_EQ(ApplicationExitCode(), 1);
  ASSERT_EQ(answers.Texts().size(), 1u);
  EXPECT_TRUE(answers.Texts()[0].ends_with("its window has been brought to the front."))
      << answers.Texts()[0];
  EXPECT_TRUE(test::WaitUntil([&] { return !activations.empty(); }, 5s));
  EXPECT_EQ(activations, std::vector<std::string>{"movarix -multiinst"});
}

// An empty file at the server path stands for what a crashed instance leaves. Registration must
// still succeed and make this guard the first instance.
TEST(GUIApplication, AnInstanceLeftBehindByACrashDoesNotStopTheNextStart) {
  const std::string server = test::RunFolder() + "runtime/stale-instance";
  std::ofstream(server) << "";
  TInstanceGuard guard(server);
  EXPECT_TRUE(guard.RegisterInstance(false, "movarix"));
  EXPECT_TRUE(guard.FirstInstance());
}

// The lock is taken by this very process, so the refusal names the test's own pid.
TEST(GUIApplication, AnotherSupervisorOnTheSameSettingsStopsTheStartWithAnExplanation) {
  CreateDirectoryChain(ProjectAppDataDir());
  const int console = LockSupervisor(SupervisorLockFileName(), "movarix-console");
  SetProcessCommandLine("movarix");
  test::TDialogAnswers answers;
  {
    auto application = CreateApplication<TTestApplication>();
    EXPECT_FALSE(application->Initialized());
  }
  close(console);
  EXPECT_EQ(ApplicationExitCode(), 1);
  ASSERT_EQ(answers.Shown().size(), 1u);
  EXPECT_EQ(answers.Shown()[0].Title, "Error");
  EXPECT_TRUE(
      answers.Texts()[0].starts_with("Another movarix-console (process " + std::to_string(getpid()) + ")"))
      << answers.Texts()[0];
}

// TExitCommand runs without a loop. With Keep set, the refusal must leave the program neither
// terminated nor terminating, with the form still visible. After Keep is cleared, the same command
// ends the program and hides the form.
TEST(GUIApplication, TerminateAsksTheMainWindowAndARefusalKeepsTheProgramRunning) {
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TTestApplication>();
  auto* form = application->CreateForm<TTestForm>();
  form->show();
  form->Keep = true;
  TExitCommand().Execute("");
  EXPECT_FALSE(application->Terminated());
  EXPECT_FALSE(application->Terminating());
  EXPECT_TRUE(form->isVisible());
  form->Keep = false;
  TExitCommand().Execute("");
  EXPECT_TRUE(application->Terminated());
  EXPECT_FALSE(form->isVisible());
}

// The form is shown normally and made active so that the key click reaches its shortcuts. The step
// itself never ends the program; only Ctrl+Q can.
TEST(GUIApplication, CtrlQInTheMainWindowEndsTheProgram) {
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TTestApplication>();
  auto* form = application->CreateForm<TTestForm>();
  RunWith(*application, [&] {
    form->showNormal();
    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_Q, Qt::ControlModifier);
  });
  EXPECT_TRUE(application->Terminated());
  EXPECT_EQ(ApplicationExitCode(), 0);
}

// Ending work that takes until the test lets it end.
struct TTestEnding {
  // Progress reports Left, starting at 2 and giving the "Stopping 2 bots" text the test expects.
  int Left = 2;
  int Hurries = 0;
  bool Started = false;
  // The lambdas capture this, so the TTestEnding must outlive the work it hands out. Hurry counts
  // its calls and sets Left to zero.
  TEndingWork Work() {
    TEndingWork work;
    work.TimeoutMs = 10000;
    work.Start = [this] { Started = true; };
    work.Progress = [this] { return StoppingText(static_cast<uint32_t>(Left)); };
    work.Hurry = [this] {
      ++Hurries;
      Left = 0;
    };
    return work;
  }
};

// The step runs Exit, then polls for the ending window and records, while it is shown, what it
// says and what a later start would find.
TEST(GUIApplication, AfterTheMainWindowClosedTheEndingWorkIsShownAndALaterStartWaitsForIt) {
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TTestApplication>();
  ASSERT_TRUE(application->Initialized());
  auto* form = application->CreateForm<TTestForm>();
  TTestEnding ending;
  application->SetEndingWork(ending.Work());
  std::string shown, lock;
  bool serverGone = false, formHidden = false;
  RunWith(*application, [&] {
    TExitCommand().Execute("");
    // Once the window shows the work: what it says, what a later start finds, then one step less.
    const auto look = std::make_shared<std::function<void()>>();
    *look = [&, look] {
      auto* window = dynamic_cast<TfWait*>(application->EndingWindow());
      // No ending window yet: try again in 10 ms.
      if (!window) return QTimer::singleShot(10, qApp, *look);
      shown = window->Text();
      window->grab().save(QString::fromStdString(test::OutputFile("desktop_stopping_window.png")));
      formHidden = !form->isVisible();
      lock = ReadFile(SupervisorLockFileName());
      serverGone = !fs::exists(InstanceServerName(ExeFileName()));
      // Progress drops to one only after the text has been read, so the shown text still says two
      // bots.
      ending.Left = 1;
      // A second Exit hurries the work.
      QTimer::singleShot(150, qApp, [] { TExitCommand().Execute(""); });
    };
    QTimer::singleShot(0, qApp, *look);
  });
  EXPECT_TRUE(ending.Started);
  EXPECT_EQ(shown, "Stopping 2 bots\u2026\nCtrl+Q or Kill Them Now ends them at once.");
  EXPECT_TRUE(formHidden);
  EXPECT_TRUE(serverGone) << "a later start becomes the first instance and waits at the lock";
  // The lock file records when the ending should be over (EndingByMs), which a later start waiting
  // at the lock can read.
  EXPECT_GT(ParseLockHolder(lock).EndingByMs, 0) << lock;
  EXPECT_EQ(ending.Hurries, 1);
  EXPECT_EQ(application->EndingWindow(), nullptr);
  EXPECT_EQ(ApplicationExitCode(), 0);
}

// Keep is set, so an ending that went through the main window would be refused. The program still
// ends with code 0, so the signal is handled without asking the window.
TEST(GUIApplication, ATerminationSignalEndsTheProgramWithoutAsking) {
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TTestApplication>();
  auto* form = application->CreateForm<TTestForm>();
  form->Keep = true;  // a window that would ask and refuse
  RunWith(*application, [] { raise(SIGTERM); });
  EXPECT_TRUE(application->Terminated());
  EXPECT_EQ(ApplicationExitCode(), 0);
}

// The script writes "unlocked" only if flock -n can take the lock, and "no-server" only if the
// server path is gone. It then writes one argument per line, into a .tmp file renamed at the end,
// so the waited-for file appears complete at once.
TEST(GUIApplication, RestartStartsTheProgramAgainWithTheSameParametersAfterTheLockAndServerAreGone) {
  const std::string out = test::RunFolder() + "restart.txt";
  const std::string recorder = test::RunFolder() + "restart-recorder.sh";
  fs::remove(out);
  std::ofstream(recorder) << "#!/bin/sh\n"
                          << "flock -n '" << SupervisorLockFileName() << "' true && echo unlocked > '" << out
                          << ".tmp'\n"
                          << "[ -e '" << InstanceServerName(ExeFileName()) << "' ] || echo no-server >> '"
                          << out << ".tmp'\n"
                          << "for a in \"$@\"; do echo \"$a\"; done >> '" << out << ".tmp'\n"
                          << "mv '" << out << ".tmp' '" << out << "'\n";
  // owner_all makes the script executable for the restart.
  fs::permissions(recorder, fs::perms::owner_all);
  SetProcessCommandLine("movarix");
  {
    auto application = CreateApplication<TTestApplication>();
    ASSERT_TRUE(application->Initialized());
    // Set before Run, so RestartCommand finds it when the restart happens.
    application->Recorder = recorder;
    application->CreateForm<TTestForm>();
    RunWith(*application, [] { TRestartCommand().Execute(""); });
    EXPECT_TRUE(application->RestartAfterClose());
  }
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(out); }, 10s));
  // This process's own parameters, as the restarted program gets them.
  std::string expected = "unlocked\nno-server\n";
  const std::string arguments = ReadFile("/proc/self/cmdline");
  // Arguments are NUL-terminated. Starting past the first NUL skips the program name. Example:
  // "prog\0-x\0" gives start 5, end 7, adds "-x\n", then start 8 equals the size and the loop
  // stops.
  for (size_t start = arguments.find('\0') + 1; start < arguments.size();) {
    const size_t end = arguments.find('\0', start);
    expected += arguments.substr(start, end - start) + "\n";
    start = end + 1;
  }
  EXPECT_EQ(ReadFile(out), expected);
}

// The date is passed in, so the caption does not depend on today. Dec 24 gets a trailing snowman,
// Jan 1 one on each side, and Dec 25 and Jun 1 stay plain.
TEST(GUIApplication, SeasonalCaption) {
  const struct {
    int Month, Day;
    const char* Expected;
  } cases[] = {
      {12, 24, "Movarix \u2603"}, {1, 1, "\u2603 Movarix \u2603"}, {12, 25, "Movarix"}, {6, 1, "Movarix"}};
  for (const auto& c : cases)
    EXPECT_EQ(SeasonalCaption("Movarix", c.Month, c.Day), c.Expected) << c.Month << "-" << c.Day;
}

}  // namespace
}  // namespace movarix

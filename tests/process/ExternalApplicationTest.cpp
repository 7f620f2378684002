/*
 * Tests the starting and watching of external programs: how a parameter string is split and quoted
 * by the Windows rules, and how startup window states map to numeric values. The tests check
 * configurations that are refused before anything starts, as well as error and exit codes. Ended
 * children are looked for without being reaped, reaps are counted, and waiting can be abandoned or
 * time out. Close, Terminate and a new Execute are shown to end children and their descendants,
 * paths and environment variables reach the child unchanged, and programs are found on PATH.
 * Memory figures are sampled, and shell opens report their failures through the message functions.
 */
#include "process/uExternalApplication.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/uStartupEnvironment.h"
#include "log/uMessages.h"
#include "process/ProcessTestSupport.h"
#include "process/uPipedExternalApplication.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::Fixture;
using test::TCollector;

struct TSplitCase {
  std::string Parameters;
  std::vector<std::string> Arguments;
};

TEST(CommandLineArguments, SplitByTheWindowsRules) {
  // Backslashes are literal unless a quote follows. 2n backslashes before a quote give n
  // backslashes and the quote opens or closes a quoted part; 2n+1 give n backslashes and a literal
  // quote, so a\\\"b gives a\"b. Inside quotes, "" gives one literal quote and the part stays
  // quoted, so a"b"" c d is a single argument.
  const std::vector<TSplitCase> cases = {
      {R"("abc" d e)", {"abc", "d", "e"}},
      {R"(a\\b d"e f"g h)", {R"(a\\b)", "de fg", "h"}},
      {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
      {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
      {R"(a"b"" c d)", {R"(ab" c d)"}},
      {"  \t lead  trail \t", {"lead", "trail"}},
      {R"("" x)", {"", "x"}},
      {R"(lichess-bot.py --config "/home/u/my bots/a.yml")",
       {"lichess-bot.py", "--config", "/home/u/my bots/a.yml"}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitCommandLineArguments(c.Parameters), c.Arguments) << c.Parameters;
}

TEST(CommandLineArguments, QuotedArgumentsComeBackUnchanged) {
  // Quoting and joining each argument with a blank, then splitting, must return the same list. The
  // cases include arguments ending in backslashes, which under the rules above could otherwise
  // escape the closing quote.
  const std::vector<std::string> arguments = {"plain",
                                              "",
                                              "with blank",
                                              "tab\there",
                                              R"(quote"inside)",
                                              R"(ends\)",
                                              R"(ends with blank\ )",
                                              R"(\\server\"x)",
                                              R"(dir\ "q" \b\\)",
                                              "ünïcode ♞"};
  std::string parameters;
  for (const std::string& argument : arguments)
    parameters += QuoteCommandLineArgument(argument) + " ";
  EXPECT_EQ(SplitCommandLineArguments(parameters), arguments) << parameters;
  // An argument with blanks is simply enclosed in quotes.
  EXPECT_EQ(QuoteCommandLineArgument("/home/u/my bots/a.yml"), "\"/home/u/my bots/a.yml\"");
}

TEST(StartupWindowState, ShowWindowValues) {
  struct TCase {
    THideableWindowState State;
    bool Active;
    uint32_t Value;
  };
  // Hidden gives 0 and maximized gives 3 whether or not the window is active; only minimized and
  // normal windows differ by activation.
  const TCase cases[] = {{hwsHidden, true, 0},     {hwsHidden, false, 0},   {hwsMinimized, true, 2},
                         {hwsMinimized, false, 7}, {hwsNormal, true, 1},    {hwsNormal, false, 4},
                         {hwsMaximized, true, 3},  {hwsMaximized, false, 3}};
  for (const TCase& c : cases)
    EXPECT_EQ((TStartupWindowState{c.State, c.Active}.ToWindowsAPIParameter()), c.Value);
  // A state outside the enumeration raises EArgumentException instead of giving a value.
  EXPECT_THROW((TStartupWindowState{static_cast<THideableWindowState>(9), true}.ToWindowsAPIParameter()),
               EArgumentException);
}

class ExternalApplication : public test::TNoChildLeftBehind {};

TEST_F(ExternalApplication, CommandLineIsTheQuotedFileNameAndTheParametersUnchanged) {
  TExternalApplication app;
  app.SetFileName("python.exe");
  app.SetParameters(R"(lichess-bot.py --config "C:\Bots\my bot\a.yml")");
  // The file name is always enclosed in quotes, while the parameters follow it exactly as set,
  // backslashes included.
  EXPECT_EQ(app.CommandLine(), R"("python.exe" lichess-bot.py --config "C:\Bots\my bot\a.yml")");
}

TEST_F(ExternalApplication, InvalidStartsRaiseAndStartNothing) {
  struct TCase {
    std::string FileName, Folder;
    bool GroupAndNewWindow;
    std::string Message;
  };
  // Each case breaks exactly one rule: an empty file name, an empty folder, or a new process group
  // combined with a new console window.
  const TCase cases[] = {
      {"", "/", false, "File name is empty."},
      {"sh", "", false, "Current directory is empty."},
      {"sh", "/", true,
       "Can not combine \"ConsoleCreateNewProcessGroup\" with \"ConsoleStartupWindow.cswNewWindow\""},
  };
  for (const TCase& c : cases) {
    TExternalApplication app;
    app.SetFileName(c.FileName);
    app.SetCurrentDirectory(c.Folder);
    app.SetStartupType(stConsoleApplication);
    app.SetConsoleCreateNewProcessGroup(c.GroupAndNewWindow);
    app.SetConsoleStartupWindow(c.GroupAndNewWindow ? cswNewWindow : cswNoWindow);
    try {
      app.Execute();
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The check happens before any start, so no process handle is ever set.
    EXPECT_EQ(app.Handle(), InvalidProcessHandle);
  }
}

// A program that cannot be found raises nothing from Execute itself; the failure is kept as
// ErrorCode 2 until CheckErrorCode raises it as an EIOException naming the file.
TEST_F(ExternalApplication, AMissingProgramGivesErrorCodeTwoUntilAStartSucceeds) {
  TExternalApplication app;
  app.SetFileName("movarix-no-such-program");
  app.SetCurrentDirectory("/");
  app.Execute();
  EXPECT_EQ(app.Handle(), InvalidProcessHandle);
  EXPECT_EQ(app.ErrorCode(), 2u);
  EXPECT_FALSE(app.Running());
  EXPECT_EQ(app.AllocatedMemoryPeak(), 0u);
  try {
    app.CheckErrorCode();
    ADD_FAILURE() << "CheckErrorCode raised nothing";
  } catch (const EIOException& e) {
    EXPECT_EQ(e.Message(), IOErrorText(2) + ": movarix-no-such-program");
  }
  app.SetFileName(Fixture("exit_code.sh"));
  app.SetParameters("0 0");
  // A later successful Execute on the same object resets the error code to 0.
  app.Execute();
  EXPECT_EQ(app.ErrorCode(), 0u);
  EXPECT_NO_THROW(app.CheckErrorCode());
  app.WaitFor();
}

TEST_F(ExternalApplication, ExitCodes) {
  struct TCase {
    std::string Parameters;
    uint32_t ExitCode;
  };
  // The second parameter of exit_code.sh is the code the script ends with in each case.
  for (const TCase& c : {TCase{"0 0", 0}, TCase{"0 3", 3}, TCase{"0 255", 255}}) {
    TExternalApplication app;
    app.SetFileName(Fixture("exit_code.sh"));
    app.SetParameters(c.Parameters);
    app.SetCurrentDirectory("/");
    app.Execute();
    app.WaitFor();
    EXPECT_FALSE(app.Running());
    EXPECT_EQ(app.ExitCode(), c.ExitCode);
  }
}

TEST_F(ExternalApplication, AnEndedChildIsSeenByTheLookForAllChildrenUntilItIsReaped) {
  TExternalApplication app;
  app.SetFileName(Fixture("exit_code.sh"));
  app.SetParameters("0 0");
  app.SetCurrentDirectory("/");
  app.Execute();
  EXPECT_TRUE(app.HasUnreapedProcess());
  siginfo_t info{};
  // WNOWAIT waits for the child to end but leaves it unreaped, so the following checks see an
  // ended child that nobody has collected yet.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(app.ProcessId()), &info, WEXITED | WNOWAIT), 0);  // not reaped
  EXPECT_TRUE(SomeChildEnded());
  EXPECT_TRUE(app.HasUnreapedProcess());  // nobody has looked at it
  // Running() is the look that reaps the child, after which it no longer counts as unreaped.
  EXPECT_FALSE(app.Running());
  EXPECT_FALSE(app.HasUnreapedProcess());
}

// Whichever look reaps a child counts it, so that a thread that looks later can tell that one ended.
TEST_F(ExternalApplication, AReapIsCounted) {
  TExternalApplication app;
  app.SetFileName(Fixture("exit_code.sh"));
  app.SetParameters("0 0");
  app.SetCurrentDirectory("/");
  app.Execute();
  const uint64_t before = ReapedChildCount();
  siginfo_t info{};
  // The child is left unreaped here as well, so the count can only rise through the reap done by
  // Running().
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(app.ProcessId()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(app.Running());
  EXPECT_GT(ReapedChildCount(), before);
}

TEST_F(ExternalApplication, TheLookForAllChildrenForgetsAReapedChildWhileOthersRun) {
  TExternalApplication running, ending;
  for (TExternalApplication* app : {&running, &ending}) {
    app->SetFileName(Fixture(app == &running ? "ignore_interrupt.sh" : "exit_code.sh"));
    app->SetParameters(app == &running ? "" : "0 0");
    app->SetCurrentDirectory("/");
    app->Execute();
  }
  siginfo_t info{};
  // After the ended child is reaped, SomeChildEnded turns false again even though another child is
  // still running.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ending.ProcessId()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(SomeChildEnded());
  EXPECT_FALSE(ending.Running());  // reaped
  EXPECT_FALSE(SomeChildEnded());
  EXPECT_TRUE(running.Running());
  // ignore_interrupt.sh keeps running, so it is ended explicitly.
  running.TerminateAndWaitFor();
}

TEST_F(ExternalApplication, CheckExitCodeNamesFileParametersAndCode) {
  TExternalApplication app;
  app.SetFileName(Fixture("exit_code.sh"));
  app.SetParameters("0 1");
  app.SetCurrentDirectory("/");
  app.Execute();
  app.WaitFor();
  try {
    app.CheckExitCode();
    ADD_FAILURE() << "CheckExitCode raised nothing";
  } catch (const EExternalApplication& e) {
    // The message quotes the file name and parameters together, then gives the code and the
    // output, which is empty here.
    EXPECT_EQ(e.Message(), "\"" + Fixture("exit_code.sh") + " 0 1\" exit code is 1, Output: ");
  }
}

TEST_F(ExternalApplication, WaitForWithoutProcessReturnsAndAnAbortRequestIsHonouredOnce) {
  TExternalApplication app;
  EXPECT_NO_THROW(app.WaitFor());
  app.SetFileName("sleep");
  app.SetParameters("30");
  app.SetCurrentDirectory("/");
  app.Execute();
  ASSERT_TRUE(app.Running());
  // The request is honoured by the next WaitFor only. After that, a 50 ms timeout shows that
  // WaitFor is waiting normally again.
  app.AbortWaitFor();
  try {
    app.WaitFor();
    ADD_FAILURE() << "WaitFor was not abandoned";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "Wait internally abadoned.");
  }
  app.SetWaitForTimeOut(TTimeSpan::FromMilliseconds(50));
  EXPECT_THROW(app.WaitFor(), ETimeOutException);  // the flag was cleared
  app.TerminateAndWaitFor();
  EXPECT_FALSE(app.Running());
  // The child is ended with TerminateExitCode rather than any code of its own.
  EXPECT_EQ(app.ExitCode(), TerminateExitCode);
}

TEST_F(ExternalApplication, ACloseThatIsIgnoredTimesOutAfterOneSecondAndTerminateEndsTheChild) {
  TCollector<std::string> lines;  // outlives the readers
  TPipedExternalApplication app;
  app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
  app.SetFileName(Fixture("ignore_interrupt.sh"));
  app.SetCurrentDirectory("/");
  app.SetStartupType(stConsoleApplication);
  app.SetConsoleStartupWindow(cswNoWindow);
  app.SetConsoleCreateNewProcessGroup(true);
  app.Execute();
  // Waiting for the script's first line makes sure Close comes after the script is running.
  ASSERT_TRUE(lines.WaitForCount(1));
  // The script ignores the interrupt that Close sends, so WaitFor runs into its one-second limit,
  // checked here within 1000 to 1500 ms.
  app.Close();
  const TTimeSpan start = MainTimer.Value();
  try {
    app.WaitFor();
    ADD_FAILURE() << "the child ended";
  } catch (const ETimeOutException& e) {
    EXPECT_EQ(e.Message(), "Time out (" + TTimeSpan::FromSeconds(int64_t{1}).ToStringInSeconds() +
                               "). Waiting for event aborted.");
  }
  const double waited = MainTimer.IntervalFrom(start).ToMilliseconds();
  EXPECT_GE(waited, 1000);
  EXPECT_LT(waited, 1500);
  EXPECT_TRUE(app.Running());
  app.TerminateAndWaitFor();
  EXPECT_FALSE(app.Running());
  EXPECT_EQ(app.ExitCode(), TerminateExitCode);
}

TEST_F(ExternalApplication, CloseInterruptsAConsoleChildAndTerminatesANormalOne) {
  struct TCase {
    TStartupType Type;
    uint32_t ExitCode;
  };
  // The child's exit code is 128 plus the signal Close sent: SIGINT for a console child in its own
  // group, SIGTERM for a normal one.
  for (const TCase& c :
       {TCase{stConsoleApplication, 128 + SIGINT}, TCase{stNormalApplication, 128 + SIGTERM}}) {
    TExternalApplication app;
    app.SetFileName("sleep");
    app.SetParameters("30");
    app.SetCurrentDirectory("/");
    app.SetStartupType(c.Type);
    app.SetConsoleCreateNewProcessGroup(c.Type == stConsoleApplication);
    app.Execute();
    app.Close();
    app.WaitFor();
    EXPECT_EQ(app.ExitCode(), c.ExitCode);
    // The child is already gone, so a second Close has nothing to signal and raises nothing.
    EXPECT_NO_THROW(app.Close());  // the child is gone: nothing to signal
  }
}

TEST_F(ExternalApplication, TerminateLeavesNoDescendantBehind) {
  // Both with and without a new process group, Terminate must reach the descendants.
  for (bool newGroup : {true, false}) {
    TCollector<std::string> lines;
    TPipedExternalApplication app;
    app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
    app.SetFileName(Fixture("tree.sh"));
    app.SetCurrentDirectory("/");
    app.SetStartupType(stConsoleApplication);
    app.SetConsoleCreateNewProcessGroup(newGroup);
    app.Execute();
    // tree.sh first prints the ids of a descendant in its own group and of one in a session of its
    // own; both are checked to be alive before the kill.
    ASSERT_TRUE(lines.WaitForCount(3));
    const pid_t sameGroup = std::stoi(lines.Values()[0]);
    const pid_t ownSession = std::stoi(lines.Values()[1]);
    ASSERT_TRUE(test::ProcessAlive(sameGroup));
    ASSERT_TRUE(test::ProcessAlive(ownSession));
    // The given code is the exit code immediately, without waiting; the WaitFor below only
    // collects the child.
    app.Terminate(77);
    EXPECT_EQ(app.ExitCode(), 77u);
    // The orphans are reaped by init; they are dead from the moment of the kill.
    EXPECT_FALSE(test::ProcessAlive(sameGroup)) << "new group " << newGroup;
    EXPECT_FALSE(test::ProcessAlive(ownSession)) << "new group " << newGroup;
    app.WaitFor();
  }
}

TEST_F(ExternalApplication, TerminateDoesNothingForAnEndedChildOrWhenKeepRunning) {
  TExternalApplication ended;
  ended.SetFileName(Fixture("exit_code.sh"));
  ended.SetParameters("0 5");
  ended.SetCurrentDirectory("/");
  ended.Execute();
  ended.WaitFor();
  // The child already ended with 5, so Terminate(9) changes nothing.
  EXPECT_NO_THROW(ended.Terminate(9));
  EXPECT_EQ(ended.ExitCode(), 5u);

  TExternalApplication kept;
  kept.SetFileName("sleep");
  kept.SetParameters("30");
  kept.SetCurrentDirectory("/");
  kept.Execute();
  // While KeepRunning is set, Terminate leaves the child running.
  kept.SetKeepRunning(true);
  kept.Terminate(9);
  EXPECT_TRUE(kept.Running());
  kept.SetKeepRunning(false);
}

TEST_F(ExternalApplication, ProgramAndConfigurationPathsWithBlanksQuotesAndBackslashesArriveUnchanged) {
  // The folder name holds blanks, quotes and backslashes, and the process id makes it unique to
  // this run.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("movarix test \"q\" \\b " + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string program = (folder / "my \"args\" \\prog.sh").string();
  std::filesystem::copy_file(Fixture("args.sh"), program, std::filesystem::copy_options::overwrite_existing);
  const std::string configuration = (folder / "bot \"one\" \\ a.yml").string();

  TCollector<std::string> lines;
  TPipedExternalApplication app;
  app.SetFileName(program);
  app.SetParameters("lichess-bot.py --config " + QuoteCommandLineArgument(configuration));
  app.SetCurrentDirectory(folder.string());
  app.SetEnvironmentVariable("MOVARIX_TEST_VARIABLE", "set by owner");
  app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
  app.Execute();
  app.CheckErrorCode();
  app.WaitFor();
  // args.sh prints its own path, each argument, its working folder and the variable, so every
  // value can be compared with what was set.
  EXPECT_EQ(lines.Values(), (std::vector<std::string>{program, "lichess-bot.py", "--config", configuration,
                                                      "pwd=" + folder.string(), "variable=set by owner"}));
  std::filesystem::remove_all(folder);
}

TEST_F(ExternalApplication, ProgramsAreFoundOnPathAndRelativePathsFromTheParentsFolder) {
  TPipedExternalApplication onPath;
  // A bare name is looked up on PATH.
  onPath.SetFileName("sh");
  onPath.SetParameters("-c \"echo found\"");
  onPath.SetCurrentDirectory("/");
  onPath.SetRequireOutputText(true);
  onPath.Execute();
  onPath.WaitFor();
  EXPECT_EQ(onPath.OutputText(), "found\n");

  const std::filesystem::path saved = std::filesystem::current_path();
  // A relative file name is resolved against the parent's working folder at the time of Execute,
  // not against the child's folder "/". The parent's folder is restored right after Execute,
  // before any assertion could end the test.
  std::filesystem::current_path(MOVARIX_FIXTURES_DIR);
  TExternalApplication relative;
  relative.SetFileName("process/exit_code.sh");
  relative.SetParameters("0 4");
  relative.SetCurrentDirectory("/");
  relative.Execute();
  std::filesystem::current_path(saved);
  ASSERT_EQ(relative.ErrorCode(), 0u);
  relative.WaitFor();
  EXPECT_EQ(relative.ExitCode(), 4u);
}

TEST_F(ExternalApplication, MemoryFiguresAreSampledAtMostOnceASecond) {
  TExternalApplication app;
  // Before any start, no figures are sampled, so the value is 0.
  EXPECT_EQ(app.AllocatedMemory(), 0u);
  app.SetFileName("sleep");
  app.SetParameters("30");
  app.SetCurrentDirectory("/");
  app.Execute();
  // While the child runs, the current figure never exceeds the peak.
  const uint64_t peak = app.AllocatedMemoryPeak();
  EXPECT_GT(peak, 0u);
  EXPECT_GT(app.AllocatedMemory(), 0u);
  EXPECT_LE(app.AllocatedMemory(), peak);
  // A stopped and killed child has no figures any more; within the second the sample stays.
  app.TerminateAndWaitFor();
  EXPECT_EQ(app.AllocatedMemoryPeak(), peak);
}

TEST_F(ExternalApplication, ANewStartEndsThePreviousChild) {
  TExternalApplication app;
  app.SetFileName("sleep");
  app.SetParameters("30");
  app.SetCurrentDirectory("/");
  app.Execute();
  const pid_t first = static_cast<pid_t>(app.ProcessId());
  // Starting again while a child runs ends that child first: the old process id is no longer alive
  // and a new one is running.
  app.Execute();
  EXPECT_NE(static_cast<pid_t>(app.ProcessId()), first);
  EXPECT_FALSE(test::ProcessAlive(first));
  EXPECT_TRUE(app.Running());
}

TEST_F(ExternalApplication, AShellOpenFailureIsReported) {
  test::TOutputCapture capture;
  // ShellOpen works on a thread of its own, so FinishShellOpenThreads must return before the
  // captured output is read; exactly one message, naming the missing program, is expected.
  ShellOpen("/movarix/no such program", "--flag");
  FinishShellOpenThreads();
  const auto messages = capture.Output().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, IOErrorText(2) + ": /movarix/no such program");
}

TEST_F(ExternalApplication, AShellOpenThreadReportsAFailingExitCodeOfTheOpenedProgram) {
  test::TOutputCapture capture;
  // The thread runs the program and reports a failing exit code through the message functions, in
  // the same form as CheckExitCode.
  TShellApplicationThread thread;
  thread.ShellApplication().SetFileName(Fixture("exit_code.sh"));
  thread.ShellApplication().SetParameters("0 6");
  thread.ShellApplication().SetCurrentDirectory("/");
  thread.Start();
  thread.WaitFor();  // ends once the program has ended
  const auto messages = capture.Output().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "\"" + Fixture("exit_code.sh") + " 0 6\" exit code is 6, Output: ");
}

}  // namespace
}  // namespace movarix

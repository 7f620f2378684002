/*
 * Runs the application object end to end, with settings and logs sent to a temporary folder
 * through APPDATA and localappdata. Each test sets the process command line, creates the
 * application and runs a given piece of work. After the application is gone, it reads the main log
 * and the local settings from disk. The cases cover exit codes, log entries, statistics, log
 * limits, argument and version handling, exceptions, restart after close and the usage report
 * against a local HTTP server.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "LocalHttpServer.h"
#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "app/uUsageReport.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/RecordingOutput.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uSystemInfo.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// The settings and logs of these tests go to a folder of their own, set before the folders are first read.
const fs::path TestRoot = [] {
  // Runs during static initialisation, before any test reads the folders. mkdtemp fills in the six
  // X and creates the folder.
  char pattern[] = "/tmp/movarix-app-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  setenv("APPDATA", (root / "roaming").c_str(), 1);
  setenv("localappdata", (root / "local").c_str(), 1);
  return root;
}();
// The folder goes when the test program ends.
const struct TTestRootRemoval {
  // This object is declared after TestRoot, so it is destroyed first, while the path still exists.
  // The error_code form keeps a failed removal from throwing at exit.
  ~TTestRootRemoval() {
    std::error_code error;
    fs::remove_all(TestRoot, error);
  }
} TestRootRemoval;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path MainLogPath() {
  return fs::path(ProjectLocalAppDataDir()) / "Log" / "Movarix.log";
}
fs::path LocalIniPath() {
  return fs::path(ProjectLocalAppDataDir()) / "Movarix.ini";
}

// DoRun runs the test's Work as the main work of Run. RestartCommand gives the program and the
// parameters to start after close.
class TestApplication : public TUIApplication {
 public:
  std::function<void()> Work = [] {};
  std::pair<std::string, std::string> Restart;

 protected:
  void DoRun() override { Work(); }
  std::pair<std::string, std::string> RestartCommand() const override { return Restart; }
};

class CommonApplicationTest : public ::testing::Test {
 protected:
  // Each test starts with no settings and no logs, so counts such as RunCount=1 hold.
  void SetUp() override {
    fs::remove_all(TestRoot / "roaming");
    fs::remove_all(TestRoot / "local");
  }
};

TEST_F(CommonApplicationTest, NormalRunEndsWithExitCodeZeroAndWritesLogAndSettings) {
  SetProcessCommandLine("movarix -minimized");
  bool minimized = false;
  {
    // The exit code stays 1 until the run completes. Once the scope ends, MainIni and MainLog are
    // cleared and the files hold the Finished entry and the run count.
    auto app = CreateApplication<TestApplication>();
    ASSERT_TRUE(app->Initialized());
    EXPECT_EQ(CommonApplication(), app.get());
    EXPECT_NE(MainIni(), nullptr);
    app->Work = [&] { minimized = app->Minimized(); };
    EXPECT_EQ(ApplicationExitCode(), 1);
    app->Run();
    EXPECT_EQ(ApplicationExitCode(), 0);
  }
  EXPECT_TRUE(minimized);
  EXPECT_EQ(MainIni(), nullptr);
  EXPECT_EQ(MainLog(), nullptr);
  const std::string log = ReadAll(MainLogPath());
  EXPECT_NE(log.find("\tI\tStarted Version "), std::string::npos);
  EXPECT_TRUE(log.ends_with("\tI\tFinished\r\n")) << log;
  const std::string ini = ReadAll(LocalIniPath());
  EXPECT_NE(ini.find("[Statistics]"), std::string::npos);
  EXPECT_NE(ini.find("RunCount=1"), std::string::npos);
}

TEST_F(CommonApplicationTest, LogFilesTakeTheirSizeLimitAndBackupsFromTheMainSettings) {
  // The log settings are global, so the defaults are put back afterwards. Otherwise later tests
  // would inherit the limit of 2 MiB (2097152 bytes) and the 2 backups read from the roaming
  // settings file.
  const TLogFileSettings defaults = LogFileSettings();
  fs::create_directories(ProjectAppDataDir());
  std::ofstream(fs::path(ProjectAppDataDir()) / "Movarix.ini")
      << "[Log]\r\nLogFileSizeLimit=2097152\r\nLogFileBackups=2\r\n";
  SetProcessCommandLine("movarix");
  {
    auto app = CreateApplication<TestApplication>();
    ASSERT_TRUE(app->Initialized());
    EXPECT_EQ(LogFileSettings().SizeLimit, 2097152u);
    EXPECT_EQ(LogFileSettings().Backups, 2u);
  }
  SetLogFileSettings(defaults);
}

// The file routines and the main log lie below the message functions and the system information; the
// application object connects them before its sequence runs.
TEST_F(CommonApplicationTest, ConnectsTheFileRoutinesAndTheMainLogToTheLayersAbove) {
  SetProcessCommandLine("movarix");
  // The Debug level lets the operating system line into the log. A folder chain under a plain file
  // fails with EEXIST, and the failure reaches the recording output as one mlError message.
  setenv(LoggingLevelVariable, "Debug", 1);
  auto output = std::make_shared<testing::RecordingOutput>();
  SetCommonOutput(output);
  const fs::path plain = TestRoot / "plain";
  std::ofstream(plain) << "a file, not a folder";
  {
    auto app = CreateApplication<TestApplication>();
    ASSERT_TRUE(app->Initialized());
    app->Work = [&] { EXPECT_FALSE(CreateDirectoryChain((plain / "sub/").string())); };
    app->Run();
  }
  SetCommonOutput(nullptr);
  unsetenv(LoggingLevelVariable);
  fs::remove(plain);
  const std::string log = ReadAll(MainLogPath());
  EXPECT_NE(log.find("\tD\tOperating System Version: " + OperatingSystem().NameAndVersion() + "\r\n"),
            std::string::npos)
      << log;
  const std::string error = "I/O: " + IOErrorText(EEXIST) + ": " + plain.string();
  EXPECT_EQ(output->Messages, (std::vector<std::pair<TMessageLevel, std::string>>{{mlError, error}}));
}

TEST_F(CommonApplicationTest, ArgumentErrorStopsTheSequenceWithExitCodeOneAndAFatalLogEntry) {
  // An unknown argument makes initialisation fail. Run then skips the work, the error is logged as
  // fatal, and the log still ends with Finished.
  SetProcessCommandLine("movarix -nosuch");
  bool ran = false;
  {
    auto app = CreateApplication<TestApplication>();
    EXPECT_FALSE(app->Initialized());
    app->Work = [&] { ran = true; };
    app->Run();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(ApplicationExitCode(), 1);
  const std::string log = ReadAll(MainLogPath());
  EXPECT_NE(log.find("\tF\tUnknown command line argument 'nosuch'.\r\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("\tI\tFinished\r\n"));
}

TEST_F(CommonApplicationTest, VersionIsShownWithoutTheMainWorkAndExitCodeZero) {
  // -version wins over the other arguments: the work is skipped and the exit code is 0. Without it
  // the work runs and no version line is shown.
  const struct {
    const char* CommandLine;
    bool Ran;
    bool VersionShown;
  } cases[] = {
      {"/opt/m/movarix --version", false, true},
      {"/opt/m/movarix -version -minimized", false, true},
      {"/opt/m/movarix -minimized", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CommandLine);
    SetProcessCommandLine(c.CommandLine);
    auto output = std::make_shared<testing::RecordingOutput>();
    SetCommonOutput(output);
    bool ran = false;
    {
      auto app = CreateApplication<TestApplication>();
      ASSERT_TRUE(app->Initialized());
      app->Work = [&] { ran = true; };
      app->Run();
    }
    SetCommonOutput(nullptr);
    EXPECT_EQ(ApplicationExitCode(), 0);
    EXPECT_EQ(ran, c.Ran);
    const bool shown = !output->Messages.empty() && output->Messages[0].second.starts_with("movarix (");
    EXPECT_EQ(shown, c.VersionShown);
  }
}

TEST_F(CommonApplicationTest, ExceptionInTheMainWorkKeepsExitCodeOne) {
  SetProcessCommandLine("movarix");
  {
    auto app = CreateApplication<TestApplication>();
    // In the log, the inner exception's message follows the outer one after a newline, which is
    // written as a backslash and an n.
    app->Work = [] { throw Exception("work failed", Exception("because of this")); };
    app->Run();
  }
  EXPECT_EQ(ApplicationExitCode(), 1);
  EXPECT_NE(ReadAll(MainLogPath()).find("\tF\twork failed\\nbecause of this\r\n"), std::string::npos);
}

TEST_F(CommonApplicationTest, RestartStartsOnlyAfterSettingsAndLogAreWritten) {
  SetProcessCommandLine("movarix");
  const fs::path seen = TestRoot / "seen-at-restart.txt";
  fs::remove(seen);
  {
    auto app = CreateApplication<TestApplication>();
    ASSERT_TRUE(app->Initialized());
    // the restarted program records what it found on disk when it started
    app->Restart = {"/bin/sh", "-c \"tail -c 10 '" + MainLogPath().string() + "' > '" + seen.string() +
                                   "'; grep -c RunCount '" + LocalIniPath().string() + "' >> '" +
                                   seen.string() + "'\""};
    app->SetRestartAfterClose(true);
    app->Run();
  }
  // Waits up to 200 × 20 ms, four seconds. Worked: tail -c 10 of a log ending in TAB I TAB
  // Finished CR LF gives the 8 letters of Finished plus CR LF, and grep -c finds 1 RunCount line.
  for (int i = 0; i < 200 && (!fs::exists(seen) || ReadAll(seen).find("1\n") == std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAll(seen), "Finished\r\n1\n");
}

// Writes the local settings file of the next start: its statistics and upload state.
void WriteLocalSettings(const std::string& content) {
  // The local folder is created first, because SetUp and each usage case remove it.
  fs::create_directories(LocalIniPath().parent_path());
  std::ofstream(LocalIniPath(), std::ios::binary) << content;
}

// Each case writes the local settings the start will read and sets the answer the recorder gives
// to the question. It then counts the questions and the requests to the server, and looks for the
// stored text in the local settings file once the application is gone.
TEST_F(CommonApplicationTest, UsageReportAsksOnceWhenDueAndRemembersTheAnswer) {
  SetProcessCommandLine("movarix");
  testing::LocalHttpServer server;
  server.SetAnswer("/usage_info.php", {200, "Done.", ""});
  const std::string endpoint = server.Url("/usage_info.php");
  auto output = std::make_shared<testing::RecordingOutput>();

  struct Case {
    const char* Settings;
    TDlgBtn Answer;
    int Questions;
    int Reports;
    const char* Stored;
  };
  // RunCount holds the count before this start, and the start adds one: 18 is stored as 19, and 44
  // as 45, which is 20 past LastUploadCount 25.
  const Case cases[] = {
      // not due yet: the 19th start with no earlier report
      {"[Statistics]\r\nRunCount=18\r\n", mbYes, 0, 0, "RunCount=19"},
      // due at the 20th start: a No is remembered and nothing is sent
      {"[Statistics]\r\nRunCount=19\r\n", mbNo, 1, 0, "AskedForUpload=1"},
      // due after 30 minutes of earlier run time: a Yes sends at once
      {"[Statistics]\r\nRunCount=2\r\nRunTime=1800000\r\n", mbYes, 1, 1, "LastUploadTime=1800000"},
      // asked before with Yes: due again at 20 more starts, sent without a question
      {"[Statistics]\r\nRunCount=44\r\n[Upload]\r\nAskedForUpload=1\r\nUploadInfo=1\r\nLastUploadCount="
       "25\r\n",
       mbNo, 0, 1, "LastUploadCount=45"},
  };
  for (const auto& c : cases) {
    fs::remove_all(TestRoot / "local");
    WriteLocalSettings(c.Settings);
    output->Questions.clear();
    output->Answer = c.Answer;
    const int reportsBefore = server.RequestCount();
    {
      auto app = CreateApplication<TestApplication>();
      ASSERT_TRUE(app->Initialized());
      SetCommonOutput(output);
      TQoCommon().Process(endpoint);
      TQoCommon().Process(endpoint);  // asked at most once, and a sent report is not due again at once
      SetCommonOutput(nullptr);
    }
    EXPECT_EQ(static_cast<int>(output->Questions.size()), c.Questions) << c.Settings;
    EXPECT_EQ(server.RequestCount() - reportsBefore, c.Reports) << c.Settings;
    EXPECT_NE(ReadAll(LocalIniPath()).find(c.Stored), std::string::npos) << ReadAll(LocalIniPath());
  }
}

}  // namespace
}  // namespace movarix

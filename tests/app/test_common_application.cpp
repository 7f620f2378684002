#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "app/uStartupEnvironment.h"
#include "settings/uDIniFile.h"
#include "settings/uLogger.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// The settings and logs of these tests go to a folder of their own, set before the folders are first read.
const fs::path TestRoot = [] {
  char pattern[] = "/tmp/movarix-app-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  setenv("APPDATA", (root / "roaming").c_str(), 1);
  setenv("localappdata", (root / "local").c_str(), 1);
  return root;
}();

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
  void SetUp() override {
    fs::remove_all(TestRoot / "roaming");
    fs::remove_all(TestRoot / "local");
  }
};

TEST_F(CommonApplicationTest, NormalRunEndsWithExitCodeZeroAndWritesLogAndSettings) {
  SetProcessCommandLine("movarix -minimized");
  bool minimized = false;
  {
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

TEST_F(CommonApplicationTest, ArgumentErrorStopsTheSequenceWithExitCodeOneAndAFatalLogEntry) {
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

TEST_F(CommonApplicationTest, ExceptionInTheMainWorkKeepsExitCodeOne) {
  SetProcessCommandLine("movarix");
  {
    auto app = CreateApplication<TestApplication>();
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
  for (int i = 0; i < 200 && (!fs::exists(seen) || ReadAll(seen).find("1\n") == std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAll(seen), "Finished\r\n1\n");
}

}  // namespace
}  // namespace movarix

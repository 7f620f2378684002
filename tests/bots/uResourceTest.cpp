// Bots on a machine short of descriptors, threads or processes: idle bots hold no descriptor, the
// open-file limit is raised, a start that fails for want of resources stays that bot's failure, and a stop
// that cannot get a thread of its own runs on the caller's thread.
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::TBotFolder;
using test::WaitUntil;

constexpr auto Patience = 60s;
const std::string TooManyOpenFiles = std::system_category().message(EMFILE);

size_t OpenDescriptors() {
  size_t count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return 0;
  while (const dirent* entry = readdir(fds))
    count += entry->d_name[0] != '.';
  closedir(fds);
  return count;
}

// A light stand-in for lichess-bot: says it is connected and waits.
std::string WriteStandIn(TBotFolder& folder) {
  const std::string script =
      folder.Write("stand-in.sh", "#!/bin/sh\necho \"You're now connected\"\nwhile :; do sleep 3600; done\n");
  chmod(script.c_str(), 0755);
  return script;
}

class TLimit {
 public:
  explicit TLimit(int resource) : FResource(resource) { getrlimit(resource, &FOriginal); }
  ~TLimit() { setrlimit(FResource, &FOriginal); }
  const rlimit& Original() const { return FOriginal; }
  bool Set(rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(FResource, &limit) == 0;
  }

 private:
  int FResource;
  rlimit FOriginal{};
};

struct TStarted {
  size_t Running = 0;
  size_t ShortOfDescriptors = 0;
};

// 2,000 configuration files, 300 of them started at once.
TStarted StartThreeHundredOfTwoThousand(size_t& idleDescriptors) {
  TBotFolder folder;
  const std::string standIn = WriteStandIn(folder);
  for (int i = 0; i < 2000; ++i)
    folder.Write("bot-" + std::to_string(i) + ".yml", "");
  test::PrepareBotsSettings(
      {{"SupervisionInterval", "3600000"}, {"StopTimeout", "1000"}, {"Python", standIn}});
  const size_t before = OpenDescriptors();
  auto manager = std::make_unique<TMovarix>();
  manager->SetRootDirectory(folder.Path());
  manager->AddLichesBotsFromRootFolder();
  EXPECT_EQ(manager->BotCount(), 2000u);
  idleDescriptors = OpenDescriptors() - before;
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  for (size_t i = 0; i < 300; ++i)
    bots[i]->ForceStart();
  const uint64_t ticks = manager->TickCount();
  manager->SuperviseBots();
  TStarted started;
  EXPECT_TRUE(WaitUntil(
      [&] {
        manager->SuperviseBots();
        started = {};
        for (size_t i = 0; i < 300; ++i) {
          started.Running += bots[i]->State() == bsStarted && bots[i]->Running();
          started.ShortOfDescriptors += bots[i]->State() == bsStartFailed;
        }
        return started.Running + started.ShortOfDescriptors == 300;
      },
      Patience));
  EXPECT_GT(manager->TickCount(), ticks);
  for (size_t i = 0; i < 300; ++i) {
    if (bots[i]->State() != bsStartFailed) continue;
    EXPECT_EQ(BotCell(*bots[i], 0, bcStatus).Text, "Failed to start | " + TooManyOpenFiles);
  }
  manager.reset();
  EXPECT_TRUE(WaitUntil([&] { return folder.Processes().empty(); }, 10s));
  return started;
}

TEST(BotResources, TwoThousandIdleBotsHoldFewDescriptorsAndThreeHundredRunUnderASoftLimitOf1024) {
  TLimit files(RLIMIT_NOFILE);
  if (files.Original().rlim_max < 8192) GTEST_SKIP() << "the hard limit of open files is below 8192";
  ASSERT_TRUE(files.Set(1024, files.Original().rlim_max));
  size_t idle = 0;
  const TStarted started = StartThreeHundredOfTwoThousand(idle);
  EXPECT_LT(idle, 50u) << "descriptors of 2,000 idle bots";
  EXPECT_EQ(started.Running, 300u);
  rlimit raised{};
  getrlimit(RLIMIT_NOFILE, &raised);
  EXPECT_EQ(raised.rlim_cur, files.Original().rlim_max) << "the soft limit is raised to the hard one";
}

// When the hard limit itself is too low, the bots that fit run and the others say why they did not.
TEST(BotResources, UnderALowHardLimitTheBotsThatFitRunAndTheOthersSayWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "lowering the hard limit cannot be undone without root";
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checks look at memory through a pipe they open; with no descriptor left, an
  // object's type check fails and is reported as an invalid object.
  GTEST_SKIP() << "the sanitizers' checks need free descriptors";
#endif
  TLimit files(RLIMIT_NOFILE);
  ASSERT_TRUE(files.Set(400, 400));
  size_t idle = 0;
  const TStarted started = StartThreeHundredOfTwoThousand(idle);
  EXPECT_GT(started.Running, 10u);
  EXPECT_GT(started.ShortOfDescriptors, 10u);
}

int MakeWritableForAll(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_SL) chmod(path, 0777);  // a link's mode is its target's
  return 0;
}

// The tasks (the threads of every process) of a user, which the process limit counts.
rlim_t TasksOfUser(uid_t uid) {
  rlim_t tasks = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool ofUser = false;
    rlim_t threads = 0;
    while (std::getline(status, line)) {
      if (line.starts_with("Uid:")) ofUser = std::stoul(line.substr(4)) == uid;
      if (line.starts_with("Threads:")) threads = std::stoul(line.substr(8));
    }
    if (ofUser) tasks += threads;
  }
  return tasks;
}

// Takes with paused children every task the process limit leaves but one; frees them at its end.
class TAllButOneTask {
 public:
  TAllButOneTask() {
    for (;;) {
      const pid_t pid = fork();
      if (pid < 0) break;
      if (pid == 0) {
        pause();
        _exit(0);
      }
      FChildren.push_back(pid);
    }
    if (FChildren.empty()) return;
    Free(FChildren.back());
    FChildren.pop_back();
    FFilled = true;
  }
  ~TAllButOneTask() {
    for (pid_t pid : FChildren)
      Free(pid);
  }
  TAllButOneTask(const TAllButOneTask&) = delete;
  TAllButOneTask& operator=(const TAllButOneTask&) = delete;
  bool Filled() const { return FFilled; }

 private:
  static void Free(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::vector<pid_t> FChildren;
  bool FFilled = false;
};

// Runs in a child process of its own: the process limit cannot be raised again.
void StartAndStopShortOfProcesses() {
  TBotFolder folder;
  for (const char* name : {"first.yml", "second.yml", "third.yml", "fourth.yml"})
    folder.CopyFixture("connects.yml", name);
  test::PrepareBotsSettings({{"SupervisionInterval", "3600000"}, {"StopTimeout", "1000"}});
  // The limit counts the processes of a user; root has none.
  if (geteuid() == 0) {
    nftw(test::RunFolder().c_str(), MakeWritableForAll, 16, FTW_PHYS);
    // Root stays the saved user, to remove the run's folder at the end.
    if (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0)
      ADD_FAILURE() << "cannot become nobody";
  }
  auto manager = std::make_unique<TMovarix>();
  manager->SetPython(test::TestPython());
  manager->SetRootDirectory(folder.Path());
  manager->AddLichesBotsFromRootFolder();
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  for (size_t i = 0; i < 2; ++i)
    bots[i]->ForceStart();
  EXPECT_TRUE(
      WaitUntil([&] { return bots[0]->State() == bsStarted && bots[1]->State() == bsStarted; }, Patience));
  // Room for the process and not one thread more: a start needs no thread, as one loop reads the pipes of
  // every bot.
  const rlimit some{TasksOfUser(getuid()) + 8, TasksOfUser(getuid()) + 8};
  EXPECT_EQ(setrlimit(RLIMIT_NPROC, &some), 0);
  bots[3]->Start();
  {
    TAllButOneTask filled;
    EXPECT_TRUE(filled.Filled());
    manager->SuperviseBots();
  }
  EXPECT_EQ(bots[3]->State(), bsTryingStart);
  EXPECT_TRUE(WaitUntil([&] { return bots[3]->State() == bsStarted; }, Patience)) << "its output is read";

  const rlimit none{1, 1};
  EXPECT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);

  bots[2]->Start();
  const uint64_t ticks = manager->TickCount();
  manager->SuperviseBots();
  manager->SuperviseBots();
  EXPECT_EQ(manager->TickCount(), ticks + 2);
  EXPECT_EQ(bots[2]->State(), bsStartFailed);
  EXPECT_FALSE(bots[2]->ResourceFailure().empty());
  bots[2]->Logger()->Flush();
  const auto entries = test::LogEntries(bots[2]->Logger()->FileName());
  EXPECT_TRUE(!entries.empty() && entries.back().first == 'F');
  EXPECT_TRUE(bots[0]->Running() && bots[1]->Running());

  manager->StopAll();  // no thread can be had: each stop runs here
  EXPECT_EQ(manager->RunningBotCount(), 0u);
  EXPECT_EQ(manager->StoppingBotCount(), 0u);
  EXPECT_TRUE(folder.Processes().empty());
  manager.reset();
  // This child ends without the suite's tear-down.
  if (setresuid(0, 0, 0) == 0) DeleteDirectoryTree(test::RunFolder(), true);
  std::fprintf(stderr, "%s\n", ::testing::Test::HasFailure() ? "failed" : "passed");
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(BotResourcesDeathTest, WithoutThreadsOrProcessesAStartFailsAloneAndAStopRunsOnTheCallersThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartAndStopShortOfProcesses(), ::testing::ExitedWithCode(0), "passed");
}

}  // namespace
}  // namespace movarix

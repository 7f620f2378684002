// Where a stop's interrupt should go while lichess-bot is still starting its helpers. The simulator runs 8
// helpers that each take 3 s to start; the interrupt comes 1 s after the bot has connected, delivered
// - to the bot's whole process group (the helpers still starting die of it),
// - to the bot's main process only (it tells its helpers to end itself),
// - to the whole group, but only once the helpers are up (known here from their start-up time, which a
//   supervisor cannot know),
// - by Movarix's own stop of a bot (TLichessBot::Stop, with its own temporary folder per run),
// and, as the baseline, to the whole group of a bot whose helpers are up. Each run says how long the bot
// took to end, whether it ended by itself or had to be killed after 15 s, and whether a "pymp-*" folder
// was left in its temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bots/uLichessBot.h"
#include "bots_support.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"

namespace {

using namespace movarix;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Runs = 3;
constexpr int Helpers = 8;
constexpr auto HelperStartup = 3s;
constexpr auto StopAfterConnected = 1s;
constexpr auto KillAfter = 15s;
const char* const Python = "/usr/bin/python3";

enum TDelivery { dGroupUp, dGroup, dMainOnly, dGroupOnceUp, dMovarix };

struct TOutcome {
  double Seconds = 0;
  bool ByItself = false;  // ended with exit code 0 before the kill
  bool HelperTraceback = false;
  int FoldersLeft = 0;
};

int PympFolders(const std::string& folder) {
  int count = 0;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing))
      if (std::string(entry->d_name).rfind("pymp-", 0) == 0) ++count;
    closedir(listing);
  }
  return count;
}

// The simulator started as Movarix starts a bot (its own process group, the output on a pipe), with its
// temporary folder of its own.
class TSimulatedBot {
 public:
  TSimulatedBot(const std::string& config, const std::string& temp) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::exit(1);
    FPid = fork();
    if (FPid == 0) {
      setpgid(0, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        setenv(name, temp.c_str(), 1);
      const std::string folder = config.substr(0, config.rfind('/'));
      if (chdir(folder.c_str()) != 0) _exit(127);
      execl(Python, Python, "lichess-bot.py", "--config", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(FPid, FPid);
    close(fds[1]);
    FOutput = fds[0];
  }
  ~TSimulatedBot() { close(FOutput); }
  pid_t Pid() const { return FPid; }
  // Reads the output until it holds the text or the time is up.
  bool ReadUntil(const std::string& text, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (FText.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pollfd p{FOutput, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(FOutput, buffer, sizeof buffer);
        if (n <= 0) return FText.find(text) != std::string::npos;
        FText.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }
  // Waits for the main process to end, killing the whole group after the time; true when it ended by
  // itself with exit code 0.
  bool End(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (waitpid(FPid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(-FPid, SIGKILL);
        waitpid(FPid, &status, 0);
        return false;
      }
      ReadUntil("\x01", 10ms);
    }
    kill(-FPid, SIGKILL);  // whatever of the group is left
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const std::string& Text() const { return FText; }

 private:
  pid_t FPid = 0;
  int FOutput = -1;
  std::string FText;
};

TOutcome RunDirect(TDelivery delivery, const std::string& config, const std::string& temp) {
  CreateDirectoryChain(temp);
  TSimulatedBot bot(config, temp);
  TOutcome outcome;
  if (!bot.ReadUntil("You're now connected", 60s)) {
    std::printf("the simulator did not connect:\n%s\n", bot.Text().c_str());
    std::exit(1);
  }
  const auto connected = Clock::now();
  std::this_thread::sleep_until(connected + (delivery == dGroupUp       ? HelperStartup + 2s
                                             : delivery == dGroupOnceUp ? HelperStartup + 500ms
                                                                        : StopAfterConnected));
  const auto stop = Clock::now();
  kill(delivery == dMainOnly ? bot.Pid() : -bot.Pid(), SIGINT);
  outcome.ByItself = bot.End(KillAfter);
  outcome.Seconds = std::chrono::duration<double>(Clock::now() - stop).count();
  // The delayed group interrupt counts from the stop's request, 1 s after connecting.
  if (delivery == dGroupOnceUp)
    outcome.Seconds += std::chrono::duration<double>(stop - connected - StopAfterConnected).count();
  outcome.HelperTraceback = bot.Text().find("KeyboardInterrupt") != std::string::npos;
  outcome.FoldersLeft = PympFolders(temp);
  DeleteDirectoryTree(temp, true);
  return outcome;
}

TOutcome RunMovarix(bench::TBotBench& bench) {
  TMovarix manager;
  manager.SetPython(Python);
  manager.SetRootDirectory(bench.Bots());
  manager.AddLichesBotsFromRootFolder();
  TLichessBot& bot = *manager.LichessBots().front();
  bot.ForceStart();
  const auto deadline = Clock::now() + 60s;
  while (bot.State() != bsStarted) {
    if (Clock::now() > deadline) std::exit(1);
    std::this_thread::sleep_for(10ms);
  }
  const std::string temp = bot.TempFolder();
  std::this_thread::sleep_for(StopAfterConnected);
  const auto stop = Clock::now();
  bot.Stop();
  manager.WaitForStops();
  TOutcome outcome;
  outcome.Seconds = std::chrono::duration<double>(Clock::now() - stop).count();
  outcome.ByItself = bot.ExternalApplication().ExitCode() == 0;
  bot.Logger()->Flush();
  std::ifstream log(bot.Logger()->FileName());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  outcome.HelperTraceback = text.find("KeyboardInterrupt") != std::string::npos;
  outcome.FoldersLeft = PympFolders(temp) + (DirectoryExists(temp) ? 1 : 0);
  return outcome;
}

}  // namespace

int main() {
  if (!FileExists(Python)) {
    std::printf("%s is needed\n", Python);
    return 1;
  }
  bench::TBotBench bench;
  bench.Set("StopTimeout", std::to_string(std::chrono::milliseconds(KillAfter).count()));
  bench.Set("SupervisionInterval", "3600000");
  const std::string bots = bench.Bots();
  const std::string simulator = std::string(MOVARIX_SOURCE_DIR) + "/examples/bots/lichess-bot.py";
  if (symlink(simulator.c_str(), (bots + "lichess-bot.py").c_str()) != 0) std::perror("symlink");
  const std::string config = bots + "bot.yml";
  std::ofstream(config) << "simulator:\n  startup_delay: 0\n  games: 0\n  helpers: " << Helpers
                        << "\n  helper_startup: " << std::chrono::duration<double>(HelperStartup).count()
                        << "\n";

  struct TRow {
    TDelivery Delivery;
    const char* Caption;
  };
  const TRow rows[] = {
      {dGroupUp, "helpers up: SIGINT to the group (baseline)"},
      {dGroup, "starting: SIGINT to the group"},
      {dMainOnly, "starting: SIGINT to the main process only"},
      {dGroupOnceUp, "starting: SIGINT to the group once helpers up"},
      {dMovarix, "starting: Movarix's stop of the bot"},
  };
  std::printf(
      "A bot with %d helpers that take %.0f s to start, stopped %.0f s after connecting; killed after "
      "%.0f s; %d runs each:\n",
      Helpers, std::chrono::duration<double>(HelperStartup).count(),
      std::chrono::duration<double>(StopAfterConnected).count(),
      std::chrono::duration<double>(KillAfter).count(), Runs);
  for (const TRow& row : rows) {
    std::printf("  %-48s", row.Caption);
    for (int run = 0; run < Runs; ++run) {
      const TOutcome o = row.Delivery == dMovarix
                             ? RunMovarix(bench)
                             : RunDirect(row.Delivery, config, bench.Folder() + "tmp" + std::to_string(run));
      std::printf("  %5.1f s %-6s%s%s", o.Seconds, o.ByItself ? "ended" : "KILLED",
                  o.HelperTraceback ? " traceback" : "",
                  o.FoldersLeft > 0 ? (" left " + std::to_string(o.FoldersLeft)).c_str() : "");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}

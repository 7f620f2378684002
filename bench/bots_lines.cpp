// Bot output lines on their whole path (pipe, read loop, TLichessBot::ProcessOutputLines, log file) for 10
// children that write like lichess-bot (bench/bots_lines_child.py), measured in the same run against
// supervisord (Debian package "supervisor", installed by bench/install_supervisor.sh) on the same children
// and against a plain loop that copies the children's pipes to files in chunks (each way done once every
// line has been taken and the children have ended):
//  - CPU per line of this process (of supervisord's process), with one line per write() and with 10;
//  - throughput of unthrottled children, lines per second;
//  - latency: from a child's write() to the time its line carries in the bot's log, at 10 lines a second
//    per child and under flood.
// A run's CPU and time count from the moment all children begin to write together. A line's cost leaves
// out the end of the children as well: it is the difference between a run of many lines per child and a
// run of one line per child.
// Usage: bench_bots_lines [lines per child (100000)] [runs (3)]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bots/uLichessBot.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"
#include "process_support.h"
#include "settings/uDIniFile.h"

extern char** environ;

namespace {

using namespace movarix;
using Clock = std::chrono::steady_clock;

constexpr int Children = 10;
constexpr long LineBytes = 106;  // a line of the child, its line end included
// What every child writes first, as lichess-bot does after logging in.
const std::string StartLines =
    "[12/15/26 04:25:50] INFO     Welcome MovarixBench!                lichess_bot.py:1081\n"
    "                    INFO     You're now connected to https://lichess.org/ and awaiting challenges.     "
    "lichess_bot.py:258\n";
const std::string Child = std::string(MOVARIX_SOURCE_DIR) + "/bench/bots_lines_child.py";

std::string TemporaryFolder() {
  std::string name = "/tmp/movarix-bench-lines-XXXXXX";
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return name + "/";
}

double Seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

pid_t Spawn(const std::vector<std::string>& arguments, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// What one run of a way cost: CPU seconds of the process that took the lines, and the seconds from the
// moment all children began to write to the moment every line had been taken.
struct TRun {
  double Cpu = 0;
  double Flood = 0;
};

// Lets the children of a run begin together: once each has said it is ready, the go file appears, and
// the time of that is kept, with the CPU seconds that the way taking the lines has used until then (what
// it spent starting itself and the children is no part of a run).
class TStartingLine {
 public:
  TStartingLine(const std::string& folder, std::function<double()> cpu)
      : FReady(folder + "ready/"), FGo(folder + "go"), FCpu(std::move(cpu)) {
    DeleteDirectoryTree(FReady, true);
    CreateDirectoryChain(FReady);
    unlink(FGo.c_str());
    setenv("MOVARIX_BENCH_READY", FReady.c_str(), 1);
    setenv("MOVARIX_BENCH_GO", FGo.c_str(), 1);
    FStarter = std::thread([this] {
      while (Ready() < Children)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      FCpuAtStart = FCpu();
      FStart = Clock::now();
      std::ofstream(FGo).put('\n');
    });
  }
  ~TStartingLine() {
    if (FStarter.joinable()) FStarter.join();
  }
  // The seconds since the children began; waits for their start.
  double Since() {
    if (FStarter.joinable()) FStarter.join();
    return Seconds(Clock::now() - FStart);
  }
  // The CPU seconds the way has used since the children began; waits for their start.
  double CpuSince() {
    if (FStarter.joinable()) FStarter.join();
    return FCpu() - FCpuAtStart;
  }

 private:
  int Ready() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FReady))
      ++count;
    return count;
  }
  std::string FReady, FGo;
  std::function<double()> FCpu;
  double FCpuAtStart = 0;
  Clock::time_point FStart;
  std::thread FStarter;
};

// The baseline: one thread polls the children's pipes, reads 64 KiB chunks and writes them to a file each.
TRun PlainCopy(const std::string& folder) {
  DeleteDirectoryTree(folder, false);
  CreateDirectoryChain(folder);
  TStartingLine start(folder, bench::CpuSeconds);
  std::vector<pollfd> pipes;
  std::vector<int> files;
  std::vector<pid_t> children;
  for (int i = 0; i < Children; ++i) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
    children.push_back(Spawn({Child}, ends[1]));
    close(ends[1]);
    pipes.push_back({ends[0], POLLIN, 0});
    files.push_back(open((folder + "plain-" + std::to_string(i) + ".log").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  std::vector<char> buffer(65536);
  for (int open = Children; open > 0;) {
    poll(pipes.data(), pipes.size(), -1);
    for (size_t i = 0; i < pipes.size(); ++i) {
      if (pipes[i].fd < 0 || !(pipes[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(pipes[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        if (write(files[i], buffer.data(), static_cast<size_t>(got)) != got) std::exit(1);
        continue;
      }
      close(pipes[i].fd);
      pipes[i].fd = -1;
      --open;
    }
  }
  const double flood = start.Since();
  for (size_t i = 0; i < files.size(); ++i) {
    close(files[i]);
    waitpid(children[i], nullptr, 0);
  }
  return {start.CpuSince(), flood};
}

// Each child as a bot: the read loop, the line handler and the bot's log file.
TRun Bots(const std::string& folder, const std::string& logFolder) {
  DeleteDirectoryTree(logFolder, false);
  TStartingLine start(folder, bench::CpuSeconds);
  std::vector<std::unique_ptr<TLichessBot>> bots;
  for (int i = 0; i < Children; ++i) {
    auto bot = std::make_unique<TLichessBot>();
    bot->SetPython(Child);
    bot->SetFileName(folder + "bot-" + std::to_string(i) + ".yml");
    bots.push_back(std::move(bot));
  }
  for (auto& bot : bots)
    bot->ForceStart();
  for (auto& bot : bots) {
    // The process ends by itself; WaitFor lets the readers deliver the rest and stops them.
    bot->ExternalApplication().SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{600}));
    bot->ExternalApplication().WaitFor();
    bot->Logger()->CloseFile();
  }
  const double flood = start.Since();
  return {start.CpuSince(), flood};
}

// The CPU seconds the threads of a process have run, from the scheduler's own count, to the nanosecond
// (in /proc/<pid>/task/<tid>/sched where the kernel keeps it); 0 when it is not there.
double SchedulerCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  std::error_code error;
  double milliseconds = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream sched(task.path() / "sched");
    for (std::string line; std::getline(sched, line);)
      if (line.rfind("se.sum_exec_runtime", 0) == 0)
        milliseconds += std::atof(line.c_str() + line.find(':') + 1);
  }
  return milliseconds / 1000;
}

// The CPU seconds a process has used, from /proc: the scheduler's count where there is one, else the user
// and system time of its stat, which the kernel gives in clock ticks (10 ms here, a large part of a
// run's difference).
double ProcessCpuSeconds(pid_t pid) {
  if (const double seconds = SchedulerCpuSeconds(pid); seconds > 0) return seconds;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = close + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
      continue;
    }
    field += text[i];
  }
  // utime and stime are fields 14 and 15; fields[0] is field 3.
  if (fields.size() < 13) return 0;
  return static_cast<double>(std::stoull(fields[11]) + std::stoull(fields[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

uint64_t FileSize(const std::string& fileName) {
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// True while a child of the process has not ended (a child that has ended but is not yet reaped counts as
// ended: supervisord reaps at its own pace).
bool ChildrenRunning(pid_t pid) {
  const std::string task = std::to_string(pid);
  std::ifstream children("/proc/" + task + "/task/" + task + "/children");
  for (std::string child; children >> child;) {
    std::ifstream stat("/proc/" + child + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z') return true;
  }
  return false;
}

// The same children under supervisord with its own configuration in the folder; done when their logs hold
// every line.
TRun Supervisord(const std::string& folder, long linesPerChild) {
  DeleteDirectoryTree(folder, false);
  CreateDirectoryChain(folder);
  {
    std::ofstream conf(folder + "supervisord.conf");
    conf << "[supervisord]\nnodaemon=true\nloglevel=warn\nlogfile=" << folder
         << "supervisord.log\npidfile=" << folder << "supervisord.pid\n[unix_http_server]\nfile=" << folder
         << "supervisor.sock\n";
    for (int i = 0; i < Children; ++i)
      conf << "[program:child" << i << "]\ncommand=" << Child
           << "\nautostart=true\nautorestart=false\nstartsecs=0\nstartretries=0\nredirect_stderr=true\n"
           << "stdout_logfile=" << folder << "child" << i << ".log\nstdout_logfile_maxbytes=0\n";
  }
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Its children are ready only once it has started them, so its process is known by then.
  std::atomic<pid_t> supervisorProcess{0};
  TStartingLine start(folder, [&] { return ProcessCpuSeconds(supervisorProcess.load()); });
  const pid_t supervisor = Spawn({"supervisord", "-c", folder + "supervisord.conf"}, null);
  supervisorProcess.store(supervisor);
  close(null);
  const uint64_t expected =
      static_cast<uint64_t>(Children * (linesPerChild * LineBytes + static_cast<long>(StartLines.size())));
  for (;;) {
    uint64_t bytes = 0;
    for (int i = 0; i < Children; ++i)
      bytes += FileSize(folder + "child" + std::to_string(i) + ".log");
    if (bytes >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // As with the bots, the run ends once the children have ended as well.
  while (ChildrenRunning(supervisor))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double flood = start.Since();
  const TRun run{start.CpuSince(), flood};
  kill(supervisor, SIGTERM);
  waitpid(supervisor, nullptr, 0);
  return run;
}

// One way of taking the lines, over the runs: CPU microseconds per line, as the difference between a run of
// many lines per child and one of a line per child, and the lines per second of the long run.
struct TWay {
  std::vector<double> PerLine;
  std::vector<double> Throughput;
  void Measure(const std::function<TRun(long)>& run, long linesPerChild) {
    setenv("MOVARIX_BENCH_LINES", "1", 1);
    const TRun shortRun = run(1);
    setenv("MOVARIX_BENCH_LINES", std::to_string(linesPerChild).c_str(), 1);
    const TRun longRun = run(linesPerChild);
    const double lines = static_cast<double>(Children) * static_cast<double>(linesPerChild - 1);
    PerLine.push_back((longRun.Cpu - shortRun.Cpu) * 1e6 / lines);
    Throughput.push_back(static_cast<double>(Children * linesPerChild) / longRun.Flood);
  }
  double BestPerLine() const { return *std::min_element(PerLine.begin(), PerLine.end()); }
  double BestThroughput() const { return *std::max_element(Throughput.begin(), Throughput.end()); }
};

// The median of the ratios of two ways measured in the same runs: the machine's speed drifts within
// minutes, a run measures both within seconds of each other.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t run = 0; run < a.size(); ++run)
    ratios.push_back(a[run] / b[run]);
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];  // an infinite ratio, when a way cost nothing measurable, shows as such
}

// The entries of the bots' logs that hold "ply 42: e2e4", to check that every line was logged.
long LoggedLines(const std::string& logFolder) {
  long lines = 0;
  for (int i = 0; i < Children; ++i) {
    std::ifstream log(logFolder + "bot-" + std::to_string(i) + ".log");
    std::string line;
    while (std::getline(log, line))
      if (line.find("ply 42: e2e4") != std::string::npos) ++lines;
  }
  return lines;
}

// The time of a log entry ("yyyy-mm-dd hh:nn:ss.fffffff", local time) in seconds since the epoch.
double EntryTime(const std::string& entry) {
  std::tm time{};
  double seconds = 0;
  if (std::sscanf(entry.c_str(), "%d-%d-%d %d:%d:%lf", &time.tm_year, &time.tm_mon, &time.tm_mday,
                  &time.tm_hour, &time.tm_min, &seconds) != 6)
    return 0;
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  time.tm_isdst = -1;
  return static_cast<double>(std::mktime(&time)) + seconds;
}

// Milliseconds from each stamped line's write() to the time of its log entry, sorted.
std::vector<double> Latencies(const std::string& logFolder) {
  std::vector<double> latencies;
  for (int i = 0; i < Children; ++i) {
    std::ifstream log(logFolder + "bot-" + std::to_string(i) + ".log");
    std::string line;
    while (std::getline(log, line)) {
      const size_t stamp = line.find("\tt=");
      if (stamp == std::string::npos) continue;
      latencies.push_back((EntryTime(line) - std::atof(line.c_str() + stamp + 3)) * 1000);
    }
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void PrintLatency(const char* what, const std::vector<double>& latencies) {
  if (latencies.empty()) {
    std::printf("  %-44s no stamped line was logged\n", what);
    return;
  }
  const double median = latencies[latencies.size() / 2];
  const double p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  std::printf("  %-44s median %6.2f ms, 99th percentile %6.2f ms (%zu lines; goal: under 50 ms) %s\n", what,
              median, p99, latencies.size(), p99 < 50 ? "met" : "MISSED");
}

bool HaveSupervisord() {
  if (std::system("command -v supervisord > /dev/null 2>&1") == 0) return true;
  const std::string install = std::string(MOVARIX_SOURCE_DIR) + "/bench/install_supervisor.sh";
  return std::system(install.c_str()) == 0 && std::system("command -v supervisord > /dev/null 2>&1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long linesPerChild = argc > 1 ? std::atol(argv[1]) : 100'000;
  const int runs = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 3;
  const bool supervisord = HaveSupervisord();
  if (!supervisord) std::printf("supervisord is missing and could not be installed: its rows are left out\n");
  const std::string root = TemporaryFolder();
  setenv("localappdata", (root + "local").c_str(), 1);
  CreateDirectoryChain(ProjectLocalAppDataDir());
  TDIniFile localIni(ProjectLocalAppDataDir() + "Movarix.ini");
  SetLocalMainIni(&localIni);
  const std::string logFolder = ExtractFilePath(localIni.FileName());
  const std::string plainFolder = root + "plain/";
  const std::string supervisorFolder = root + "supervisord/";
  // Every line of a run stays in one file, so that the check below can count them.
  SetLogFileSettings({uint64_t{4} << 30, 5, std::chrono::seconds(10)});
  unsetenv("MOVARIX_BENCH_RATE");
  unsetenv("MOVARIX_BENCH_STAMP");
  setenv("MOVARIX_BENCH_START", StartLines.c_str(), 1);

  bool complete = true;
  std::printf("%d children x %ld lines of %ld bytes, best of %d runs:\n", Children, linesPerChild, LineBytes,
              runs);
  for (const int perWrite : {1, 10}) {
    setenv("MOVARIX_BENCH_PER_WRITE", std::to_string(perWrite).c_str(), 1);
    TWay plain, ours, theirs;
    for (int run = 0; run < runs; ++run) {
      plain.Measure([&](long) { return PlainCopy(plainFolder); }, linesPerChild);
      ours.Measure([&](long) { return Bots(root, logFolder); }, linesPerChild);
      complete = complete && LoggedLines(logFolder) == Children * linesPerChild;
      if (supervisord)
        theirs.Measure([&](long lines) { return Supervisord(supervisorFolder, lines); }, linesPerChild);
    }
    std::printf("%s per write():\n", perWrite == 1 ? "one line" : "ten lines");
    std::printf("  CPU per line: Movarix %.3f us, plain chunk copy %.3f us, supervisord %.3f us\n",
                ours.BestPerLine(), plain.BestPerLine(), supervisord ? theirs.BestPerLine() : 0.0);
    const double toPlain = MedianRatio(ours.PerLine, plain.PerLine);
    std::printf("    Movarix / plain copy: %.2f (median of the runs' ratios; goal <= 2) %s\n", toPlain,
                toPlain <= 2 ? "met" : "MISSED");
    if (supervisord) {
      const double toSupervisord = MedianRatio(ours.PerLine, theirs.PerLine);
      std::printf("    Movarix / supervisord: %.2f (goal <= 1) %s\n", toSupervisord,
                  toSupervisord <= 1 ? "met" : "MISSED");
      const double throughput = MedianRatio(ours.Throughput, theirs.Throughput);
      std::printf("  throughput: Movarix %.0f lines/s, supervisord %.0f lines/s, plain copy %.0f lines/s\n",
                  ours.BestThroughput(), theirs.BestThroughput(), plain.BestThroughput());
      std::printf("    Movarix / supervisord: %.2f (goal >= 1) %s\n", throughput,
                  throughput >= 1 ? "met" : "MISSED");
    }
  }

  std::printf("latency from a child's write() to its line's time in the bot's log:\n");
  setenv("MOVARIX_BENCH_STAMP", "1", 1);
  setenv("MOVARIX_BENCH_PER_WRITE", "1", 1);
  setenv("MOVARIX_BENCH_RATE", "10", 1);
  setenv("MOVARIX_BENCH_LINES", "100", 1);
  Bots(root, logFolder);
  PrintLatency("10 lines a second per child, 10 s:", Latencies(logFolder));
  unsetenv("MOVARIX_BENCH_RATE");
  setenv("MOVARIX_BENCH_LINES", std::to_string(linesPerChild).c_str(), 1);
  Bots(root, logFolder);
  PrintLatency("under flood:", Latencies(logFolder));

  SetLocalMainIni(nullptr);
  DeleteDirectoryTree(root, true);
  if (!complete) {
    std::printf("a log missed lines\n");
    return 1;
  }
  return 0;
}

// The cost of one bot output line on its whole path (pipe, reader thread, TLichessBot::ProcessOutputLines,
// log file), as CPU time of this process per line for 10 flooding children, against a plain loop that
// reads the same children's pipes and writes the same bytes to files in chunks, in the same run. The
// reader alone and the reader with the line handler but no log are measured too, to show what costs what.
// A line's cost leaves out the start and stop of the children (see TCost), which are shown apart.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

constexpr int Children = 10;
constexpr long LinesPerChild = 200'000;
constexpr int Runs = 5;
const std::string Child = std::string(MOVARIX_SOURCE_DIR) + "/bench/bots_lines_child.sh";

std::string TemporaryFolder() {
  std::string name = "/tmp/movarix-bench-lines-XXXXXX";
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return name + "/";
}

// The CPU time of this process while the children write the given number of lines each.
double CpuSeconds(const std::function<void()>& work, long linesPerChild) {
  setenv("MOVARIX_BENCH_LINES", std::to_string(linesPerChild).c_str(), 1);
  const double before = bench::CpuSeconds();
  work();
  return bench::CpuSeconds() - before;
}

// The cost of one way of taking the lines in each run: CPU microseconds per line, as the difference
// between a run of LinesPerChild lines per child and a run of one line per child over the lines between
// them, so that the start and stop of the children, which no line pays, stay out of it; and the CPU
// milliseconds of that short run. The files of the run before are removed before each run and outside its
// time: freeing their cached pages is not a cost of the lines.
struct TCost {
  std::vector<double> PerLine;
  double StartStop = 1e9;
  void Measure(
      const std::function<void()>& work, const std::function<void()>& clear = [] {}) {
    clear();
    const double shortRun = CpuSeconds(work, 1);
    clear();
    const double longRun = CpuSeconds(work, LinesPerChild);
    PerLine.push_back((longRun - shortRun) * 1e6 / (Children * (LinesPerChild - 1)));
    StartStop = std::min(StartStop, shortRun * 1e3);
  }
  double Best() const { return *std::min_element(PerLine.begin(), PerLine.end()); }
};

// The ratios of two costs measured in the same runs, sorted. The machine's speed drifts by tens of percent
// within minutes; a run measures both ways within seconds of each other, so its ratio drifts much less
// than that of the best figures, which may come from different minutes.
std::vector<double> RunRatios(const TCost& cost, const TCost& baseline) {
  std::vector<double> ratios;
  for (size_t run = 0; run < cost.PerLine.size(); ++run)
    ratios.push_back(cost.PerLine[run] / baseline.PerLine[run]);
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

// The baseline: one thread polls the children's pipes, reads 64 KiB chunks and writes them to one file each.
void PlainCopy(const std::string& folder) {
  std::vector<pollfd> pipes;
  std::vector<int> files;
  std::vector<pid_t> children;
  for (int i = 0; i < Children; ++i) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(Child.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, Child.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    children.push_back(pid);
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
  for (size_t i = 0; i < files.size(); ++i) {
    close(files[i]);
    waitpid(children[i], nullptr, 0);
  }
}

// Each child through the pipe reader only; the lines are counted and dropped.
void ReaderOnly() {
  // A count per child, each on its own cache line, so that counting costs the readers no shared writes.
  struct alignas(64) TCount {
    long Lines = 0;
  };
  std::vector<TCount> counts(Children);
  std::vector<std::unique_ptr<TPipedExternalApplication>> apps;
  for (int i = 0; i < Children; ++i) {
    auto app = std::make_unique<TPipedExternalApplication>();
    app->SetFileName(Child);
    app->SetCurrentDirectory("/");
    app->SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{300}));
    app->SetOnReadLines([&count = counts[i]](std::span<const std::string_view> lines) {
      count.Lines += static_cast<long>(lines.size());
    });
    app->Execute();
    apps.push_back(std::move(app));
  }
  long lines = 0;
  for (int i = 0; i < Children; ++i) {
    apps[i]->WaitFor();  // the reader has ended: its count is complete
    lines += counts[i].Lines;
  }
  if (const long expected = Children * std::atol(std::getenv("MOVARIX_BENCH_LINES")); lines != expected)
    std::fprintf(stderr, "the reader delivered %ld lines of %ld\n", lines, expected);
}

// Each child as a bot: the reader, the line handler and, when logging, the bot's log file.
void Bots(const std::string& folder, bool logging) {
  std::vector<std::unique_ptr<TLichessBot>> bots;
  for (int i = 0; i < Children; ++i) {
    auto bot = std::make_unique<TLichessBot>();
    bot->SetPython(Child);
    bot->SetFileName(folder + "bot-" + std::to_string(i) + ".yml");
    if (!logging) bot->Logger()->SetLoggingLevel(mlNone);
    bots.push_back(std::move(bot));
  }
  for (auto& bot : bots)
    bot->ForceStart();
  for (auto& bot : bots) {
    // The process ends by itself; WaitFor lets the readers deliver the rest and stops them.
    bot->ExternalApplication().SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{300}));
    bot->ExternalApplication().WaitFor();
    bot->Logger()->CloseFile();
  }
}

// The entries of the bots' logs, to check that every line was logged.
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

}  // namespace

int main() {
  const std::string root = TemporaryFolder();
  setenv("localappdata", (root + "local").c_str(), 1);
  CreateDirectoryChain(ProjectLocalAppDataDir());
  TDIniFile localIni(ProjectLocalAppDataDir() + "Movarix.ini");
  SetLocalMainIni(&localIni);
  const std::string logFolder = ExtractFilePath(localIni.FileName());
  const std::string plainFolder = root + "plain/";
  CreateDirectoryChain(plainFolder);
  // Every line of a run stays in one file, so that the check below can count them.
  SetLogFileSettings({uint64_t{4} << 30, 5, std::chrono::seconds(10)});

  TCost plain, reader, handler, full;
  bool complete = true;
  for (int run = 0; run < Runs; ++run) {
    plain.Measure([&] { PlainCopy(plainFolder); }, [&] { DeleteDirectoryTree(plainFolder, false); });
    reader.Measure(ReaderOnly);
    handler.Measure([&] { Bots(root, false); });
    full.Measure([&] { Bots(root, true); }, [&] { DeleteDirectoryTree(logFolder, false); });
    complete = complete && LoggedLines(logFolder) == Children * LinesPerChild;
  }
  SetLocalMainIni(nullptr);
  DeleteDirectoryTree(root, true);
  std::printf(
      "CPU time of this process per line, %d flooding children x %ld lines, best of %d runs\n"
      "(the run's time less that of a run of one line per child, which is shown on the right):\n",
      Children, LinesPerChild, Runs);
  const auto print = [](const char* what, const TCost& cost) {
    std::printf("  %-52s %.3f us   start and stop %5.1f ms\n", what, cost.Best(), cost.StartStop);
  };
  print("plain copy of the chunks to files (baseline):", plain);
  print("pipe reader, lines split and dropped:", reader);
  print("+ the bot's line handler, no log:", handler);
  print("+ the bot's log file (the whole path):", full);
  const std::vector<double> ratios = RunRatios(full, plain);
  std::printf(
      "  ratio whole path / baseline (goal <= 3): best figures %.2f; per run: median %.2f, range %.2f-%.2f\n",
      full.Best() / plain.Best(), ratios[ratios.size() / 2], ratios.front(), ratios.back());
  if (!complete) {
    std::printf("a log missed lines\n");
    return 1;
  }
  return 0;
}

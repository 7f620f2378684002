// The log window on a large log: the time from opening it to its first paint and the resident memory it
// adds, beside reading the same file once with a plain loop (read() in 64 KiB blocks, counting lines) in the
// same run; and the time the filter field takes to narrow all lines. The file holds lines as a bot's log
// does, a few of them errors and warnings.
// Usage: bench_ui_bot_log [MiB (16)] [runs (5)]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bots/ui/uBotLog.h"
#include "controls/uDEdit.h"
#include "controls/uDView.h"
#include "log/uLogger.h"
#include "ui_support.h"

namespace {

namespace fs = std::filesystem;
using namespace movarix;
using Clock = std::chrono::steady_clock;

// Resident memory of the process in bytes.
uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Wall-clock and main-thread CPU milliseconds since it was made: the machine may be busy with other work.
class TStopwatch {
 public:
  TStopwatch() : FWall(Clock::now()), FCpu(CpuNow()) {}
  double Wall() const { return std::chrono::duration<double, std::milli>(Clock::now() - FWall).count(); }
  double Cpu() const { return (CpuNow() - FCpu) * 1000; }

 private:
  static double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  Clock::time_point FWall;
  double FCpu;
};

struct TTimes {
  std::vector<double> Wall, Cpu;
  void Add(const TStopwatch& watch) {
    Wall.push_back(watch.Wall());
    Cpu.push_back(watch.Cpu());
  }
};

void WriteLog(const std::string& path, uint64_t bytes) {
  std::string text = "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n";
  const char* const messages[] = {
      "[12/15/26 10:31:40] INFO     --- Process Queued. Count: 1. Queued: 1. Active: 0        "
      "lichess_bot.py:258",
      "                    INFO     +++ https://lichess.org/AbCdEfGh Game started against opponent        "
      "lichess_bot.py:611",
      "                    INFO     move: 23 e2e4 score: cp 31 depth: 18 nodes: 123456        "
      "engine_wrapper.py:201",
  };
  for (uint64_t n = 0; text.size() < bytes; ++n) {
    const TMessageLevel level = n % 97 == 0 ? mlError : n % 41 == 0 ? mlWarning : mlInformation;
    const std::string stamp = "2026-12-15 10:" + std::to_string(10 + n / 600000 % 50) + ":" +
                              std::to_string(10 + n / 10000 % 50) + ".1234567";
    AppendLogEntry(text, stamp, level, messages[n % 3]);
  }
  std::ofstream(path, std::ios::binary) << text;
}

// The baseline: the file read once from start to end, its lines counted.
size_t PlainRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<char> buffer(64 * 1024);
  size_t lines = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0)
    for (const char* p = buffer.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buffer.data() + got - p))));)
      ++p, ++lines;
  close(fd);
  return lines;
}

void PaintNow(TfBotLog& window) {
  while (window.DViewLog->NeedsFill())
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Print(const char* what, const TTimes& times) {
  std::printf("  %-22s %8.1f ms (CPU %8.1f ms)\n", what, Median(times.Wall), Median(times.Cpu));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 16;
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const bench::TBenchFolder folder("log");
  bench::UseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  const std::string small = folder.Path() + "small.log", large = folder.Path() + "large.log";
  WriteLog(small, 64 * 1024);
  WriteLog(large, mib * 1024 * 1024);
  // The toolkit's first window, fonts, styles and the window's pictures at its size are not the log's cost.
  {
    TfBotLog first("bot", small);
    first.resize(1200, 800);
    first.show();
    PaintNow(first);
  }
  PlainRead(large);

  TTimes window, plain, filter;
  uint64_t added = 0;  // of the first open: later ones reuse what the first left to the allocator
  size_t lines = 0;
  int32_t rows = 0, kept = 0;
  for (int run = 0; run < runs; ++run) {
    const TStopwatch reading;
    lines = PlainRead(large);
    plain.Add(reading);
    const uint64_t before = ResidentBytes();
    const TStopwatch opening;
    TfBotLog log("bot", large);
    log.resize(1200, 800);
    log.show();
    PaintNow(log);
    window.Add(opening);
    if (run == 0) added = ResidentBytes() - std::min(before, ResidentBytes());
    rows = log.DViewLog->RowCount();
    // A word typed into the filter field, to the paint of the lines it keeps.
    log.EditFilter->setText(QStringLiteral("opponent"));
    const TStopwatch filtering;
    log.ApplyFilter();
    PaintNow(log);
    filter.Add(filtering);
    kept = log.DViewLog->FilteredRowCount();
  }
  const double fileMiB = static_cast<double>(fs::file_size(large)) / (1024.0 * 1024.0);
  std::printf("log window on a %.1f MiB log of %zu lines (%d rows), median of %d runs:\n", fileMiB, lines,
              rows, runs);
  Print("open to first paint:", window);
  Print("plain read loop:", plain);
  std::printf("  ratio window / plain:  %8.1f   (CPU %.1f)\n",
              Median(window.Wall) / std::max(0.001, Median(plain.Wall)),
              Median(window.Cpu) / std::max(0.001, Median(plain.Cpu)));
  Print("filter of all lines:", filter);
  std::printf("  (%d lines kept by the filter)\n", kept);
  std::printf(
      "  resident memory added by the window: %.1f MiB (%.0f %% of the file; the plain loop holds 64 KiB)\n",
      static_cast<double>(added) / (1024.0 * 1024.0),
      100.0 * static_cast<double>(added) / (1024.0 * 1024.0) / fileMiB);
  return 0;
}

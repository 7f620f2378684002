// The CPU cost of matching game results (the account's welcome, a win, a draw) in the one pass over each
// output line, against the same pass without it, in the same run; and that cost against the whole line
// path of a bot (the pass, the counters and the log file) as TLichessBot::ProcessOutputLines takes a
// read's lines. The lines are those of a lichess-bot run in its screen layout: mostly game progress,
// with totals, chat, errors and results among them.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bots/uBotLine.h"
#include "bots/uLichessBot.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "settings/uDIniFile.h"

namespace {

using namespace movarix;
// The CPU time of this thread: what other programs on a busy machine take does not count.
struct Clock {
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  }
};

constexpr int Rounds = 9;
constexpr size_t Lines = 200'000;
constexpr int PassRepeats = 10;

// A line in lichess-bot's screen layout at a width of 240.
std::string ScreenLine(const std::string& time, const std::string& levelAndMessage,
                       const std::string& source) {
  std::string line = (time.empty() ? std::string(20, ' ') : time + " ") + levelAndMessage;
  line.resize(std::max<size_t>(line.size() + 2, 240 - source.size()), ' ');
  return line + source;
}

// One game's worth of lines, again and again: 60 moves, the totals, a chat line, the end and its result.
std::vector<std::string> Corpus() {
  std::vector<std::string> lines;
  lines.push_back(ScreenLine("[12/15/26 10:31:29]", "INFO     Welcome SimBot!", "lichess_bot.py:1074"));
  for (int game = 0; lines.size() < Lines; ++game) {
    const std::string id = "game" + std::to_string(game);
    lines.push_back(
        ScreenLine("", "INFO     --- Process Queued. Count: 1. IDs: {'" + id + "'}", "lichess_bot.py:436"));
    lines.push_back(
        ScreenLine("", "INFO     --- Process Used. Count: 1. IDs: {'" + id + "'}", "lichess_bot.py:452"));
    for (int ply = 0; ply < 60; ++ply)
      lines.push_back(ScreenLine(ply % 5 == 0 ? "[12/15/26 10:31:3" + std::to_string(ply % 10) + "]" : "",
                                 "INFO     Game " + id + " ply " + std::to_string(ply) +
                                     ": e2e4 (score cp 31, depth 18, 0.312 s, 1,234,567 nodes)",
                                 "lichess_bot.py:661"));
    lines.push_back(ScreenLine("",
                               "INFO     *** https://lichess.org/" + id + " [player] Opp: good game, I won!",
                               "conversation.py:64"));
    if (game % 7 == 0)
      lines.push_back(ScreenLine("", "ERROR    Abandoning game due to previous error", "lichess_bot.py:697"));
    lines.push_back(
        ScreenLine("", "INFO     --- https://lichess.org/" + id + " Game over", "lichess_bot.py:705"));
    lines.push_back(ScreenLine("",
                               game % 3 == 2   ? "INFO     Game ended in a draw."
                               : game % 3 == 1 ? "INFO     Opp won!"
                                               : "INFO     SimBot won!",
                               "lichess_bot.py:1088"));
    lines.push_back(ScreenLine("", "INFO     +++ Process Freed. Count: 0. IDs: None", "lichess_bot.py:467"));
  }
  lines.resize(Lines);
  return lines;
}

// Nanoseconds per line of the pass over every line, with or without the results.
double PassNs(const std::vector<std::string_view>& lines, bool results, size_t& sink) {
  const auto start = Clock::now();
  for (int repeat = 0; repeat < PassRepeats; ++repeat)
    for (const std::string_view line : lines) {
      const TBotLine facts = ClassifyLine(line, true, results);
      sink += facts.Line.size() + facts.Result + facts.Error + facts.TotalAt + facts.ProcessAt;
    }
  return (Clock::now() - start) / (static_cast<double>(lines.size()) * PassRepeats);
}

// Nanoseconds per line of a bot's line handler with its log file, the lines handed over as reads of 8.
double HandlerNs(TLichessBot& bot, const std::vector<std::string_view>& lines) {
  const auto start = Clock::now();
  for (size_t at = 0; at < lines.size(); at += 8)
    bot.ProcessOutputLines(std::span(lines).subspan(at, std::min<size_t>(8, lines.size() - at)));
  bot.Logger()->Flush();
  return (Clock::now() - start) / static_cast<double>(lines.size());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string root = "/tmp/movarix-bench-results-XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  root += "/";
  setenv("localappdata", (root + "local").c_str(), 1);
  CreateDirectoryChain(ProjectLocalAppDataDir());
  TDIniFile localIni(ProjectLocalAppDataDir() + "Movarix.ini");
  SetLocalMainIni(&localIni);
  SetLogFileSettings({uint64_t{4} << 30, 5, std::chrono::seconds(10)});

  const std::vector<std::string> corpus = Corpus();
  const std::vector<std::string_view> lines(corpus.begin(), corpus.end());
  size_t sink = 0;
  std::vector<double> without, with, ratios, handler, shares;
  {
    TLichessBot bot;
    bot.SetFileName(root + "bench.yml");
    bot.SetState(bsStarted);
    for (int round = 0; round < Rounds; ++round) {
      // Both ways within the same second, in turn, so that the machine's drift cancels in the ratio.
      const double a = PassNs(lines, false, sink);
      const double b = PassNs(lines, true, sink);
      const double a2 = PassNs(lines, false, sink);
      without.push_back((a + a2) / 2);
      with.push_back(b);
      ratios.push_back(b / ((a + a2) / 2));
      const double whole = HandlerNs(bot, lines);
      handler.push_back(whole);
      shares.push_back((b - (a + a2) / 2) / (whole - (b - (a + a2) / 2)));
      DeleteDirectoryTree(ExtractFilePath(localIni.FileName()), false);
    }
    std::printf("results counted: won %u, lost %u, drawn %u (sink %zu)\n", bot.RunResults().Won,
                bot.RunResults().Lost, bot.RunResults().Drawn, sink % 10);
  }
  SetLocalMainIni(nullptr);
  DeleteDirectoryTree(root, true);
  std::printf("Per line, %zu lines of a lichess-bot run in its screen layout, median of %d rounds:\n", Lines,
              Rounds);
  std::printf("  the pass without the results (baseline):   %7.1f ns\n", Median(without));
  std::printf("  the pass with the results:                 %7.1f ns   ratio %.3f (per round %.3f-%.3f)\n",
              Median(with), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  the whole line path (pass, counters, log): %7.1f ns\n", Median(handler));
  std::printf("  the results' cost against the line path without it: %+.2f %% (goal under 5 %%)\n",
              Median(shares) * 100);
  return 0;
}

// The expression reader's cost: reading and evaluating one expression of 100,000 terms (alternating
// additions and multiplications of decimal numbers), next to `bc -l` computing the same expression in the
// same run. The last line gives the ratio of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "expr/uMathExpressionParser.h"

extern char** environ;

namespace {

using namespace movarix;

constexpr int TermCount = 100000;

// "417.25 + 12.5 * 903.125 + ..." with numbers of up to three decimals.
const std::string& SampleExpression() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string result;
    for (int i = 0; i < TermCount; ++i) {
      if (i > 0) result += i % 2 ? " + " : " * ";
      result += std::to_string(random() % 1000) + "." + std::to_string(random() % 1000);
    }
    return result;
  }();
  return text;
}

std::string EvaluateWithReader(const std::string& text) {
  TQoStringParser source(text);
  TMathExpressionParser parser;
  TParserMessages messages;
  parser.SetQoParser(&source);
  parser.SetMessages(&messages);
  const auto evaluator = parser.CreateExpressionTreeEvaluator();
  if (messages.Count() > 0) throw std::runtime_error(messages.ToString());
  return BigDecimalText(FirstNumber(evaluator->EvaluateRoot()));
}

// Runs `bc -l` with the text on its input and returns what it printed.
std::string EvaluateWithBc(const std::string& text) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  char bc[] = "bc";
  char mathLibrary[] = "-l";
  char quiet[] = "-q";
  char* argv[] = {bc, mathLibrary, quiet, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "bc", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    throw std::runtime_error("bc could not be started; install the Debian package bc");
  }
  // bc reads the whole line before it prints, so writing first cannot block on a full output pipe.
  const std::string script = text + "\nquit\n";
  for (size_t written = 0; written < script.size();) {
    const ssize_t n = write(input[1], script.data() + written, script.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(input[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(n));
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("bc failed");
  return result;
}

void BM_ReaderReadAndEvaluate(benchmark::State& state) {
  const std::string& text = SampleExpression();
  for (auto _ : state)
    benchmark::DoNotOptimize(EvaluateWithReader(text));
}
BENCHMARK(BM_ReaderReadAndEvaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same expression computed by bc, including its start.
void BM_BcReadAndEvaluate(benchmark::State& state) {
  const std::string& text = SampleExpression();
  for (auto _ : state)
    benchmark::DoNotOptimize(EvaluateWithBc(text));
}
BENCHMARK(BM_BcReadAndEvaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the usual table, then the reader's time as a ratio of bc's.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One run, or the median of repetitions.
    for (const Run& run : runs)
      if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
        FRealTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto reader = FRealTimes.find("BM_ReaderReadAndEvaluate");
    const auto bc = FRealTimes.find("BM_BcReadAndEvaluate");
    if (reader == FRealTimes.end() || bc == FRealTimes.end() || bc->second <= 0) return;
    std::printf("reader / bc time ratio: %.2f (goal: at most 1)\n", reader->second / bc->second);
  }

 private:
  std::map<std::string, double> FRealTimes;
};

}  // namespace

int main(int argc, char** argv) {
  // Both must agree before their times mean anything.
  const std::string& text = SampleExpression();
  const std::string readerValue = EvaluateWithReader(text);
  std::string bcValue = EvaluateWithBc(text);
  while (!bcValue.empty() && (bcValue.back() == '\n' || bcValue.back() == '\\'))
    bcValue.pop_back();
  std::printf("reader: %s\nbc:     %s\n", readerValue.c_str(), bcValue.c_str());
  if (readerValue != bcValue) {
    std::printf("The values differ.\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#include "process/uPipedExternalApplication.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <string>
#include <vector>

#include "files/uStartupEnvironment.h"
#include "process/ProcessTestSupport.h"

namespace movarix {
namespace {

using test::Fixture;
using test::TCollector;

class PipedExternalApplication : public test::TNoChildLeftBehind {};

void Configure(TPipedExternalApplication& app, const std::string& fixture, const std::string& parameters) {
  app.SetFileName(Fixture(fixture));
  app.SetParameters(parameters);
  app.SetCurrentDirectory("/");
  app.SetStartupType(stConsoleApplication);
  app.SetConsoleCreateNewProcessGroup(true);
}

struct TLineCase {
  std::string Name;
  std::vector<std::string> Chunks;  // printf formats, written as separate reads
  std::vector<std::string> Lines;
};

TEST_F(PipedExternalApplication, LinesAreSplitAtCarriageReturnsAndLineFeedsAcrossChunks) {
  const std::vector<TLineCase> cases = {
      {"CR LF ends a line, a line goes on in the next chunk", {"A\\r\\nB", "C\\n"}, {"A", "BC"}},
      {"CR at a chunk's end, LF at the next one's start", {"X\\r", "\\nY\\n"}, {"X", "", "Y"}},
      {"LF LF is one break", {"A\\n\\nB\\n"}, {"A", "B"}},
      {"CR CR is two breaks", {"A\\r\\rB\\n"}, {"A", "", "B"}},
      {"LF CR LF is two breaks", {"A\\n\\r\\nB\\r"}, {"A", "", "B"}},
      {"a last line without a break is not delivered", {"A\\nB"}, {"A"}},
  };
  for (const TLineCase& c : cases) {
    TCollector<std::string> chunks;
    TCollector<std::string> lines;
    TPipedExternalApplication app;
    std::string parameters;
    for (const std::string& chunk : c.Chunks)
      parameters += QuoteCommandLineArgument(chunk) + " ";
    Configure(app, "chunks.sh", parameters);
    app.SetOnRead([&](const std::string& text) { chunks.Add(text); });
    app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
    app.Execute();
    for (size_t i = 1; i < c.Chunks.size(); ++i) {
      ASSERT_TRUE(chunks.WaitForCount(i)) << c.Name;
      app.WriteLine("next");
    }
    app.WaitFor();
    EXPECT_EQ(lines.Values(), c.Lines) << c.Name;
    std::string all;
    for (const std::string& chunk : chunks.Values())
      all += chunk;
    std::string expected;
    for (const std::string& chunk : c.Chunks)
      for (size_t i = 0; i < chunk.size(); ++i)
        expected += chunk[i] != '\\' ? chunk[i] : chunk[++i] == 'n' ? '\n' : '\r';
    EXPECT_EQ(all, expected) << c.Name;
  }
}

TEST_F(PipedExternalApplication, OutputTextCollectsBothStreamsAndNoListenerMeansNoReader) {
  TPipedExternalApplication app;
  Configure(app, "exit_code.sh", "3 0");
  app.SetRequireOutputText(true);
  app.Execute();
  app.WaitFor();
  EXPECT_EQ(app.OutputText(), "line 0\nline 1\nline 2\n");

  const auto threadCount = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
  };
  TPipedExternalApplication silent;
  Configure(silent, "exit_code.sh", "3 0");
  const int before = threadCount();
  silent.Execute();
  EXPECT_EQ(threadCount(), before);
  silent.WaitFor();
}

TEST_F(PipedExternalApplication, WaitForDeliversEveryLineStillInThePipeWhenTheChildHasEnded) {
  std::vector<std::string> lines;  // written by the output reader alone
  TPipedExternalApplication app;
  Configure(app, "exit_code.sh", "2000 0");
  app.SetOnReadLine([&](const std::string& line) {
    // Hold the reader at the first line until the child has ended, so that the rest is still in the pipe.
    if (lines.empty())
      while (app.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lines.push_back(line);
  });
  app.Execute();
  app.WaitFor();
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines.front(), "line 0");
  EXPECT_EQ(lines.back(), "line 1999");
}

uint64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

TEST_F(PipedExternalApplication, OutputWithoutLineBreaksKeepsMemoryBounded) {
#if defined(__SANITIZE_THREAD__)
  constexpr size_t total = 16 * 1024 * 1024;  // the thread sanitizer makes every byte slow
#else
  constexpr size_t total = 100 * 1024 * 1024;
#endif
  constexpr size_t pipeCapacity = 1024 * 1024;  // the most that one read can return
  size_t read = 0, delivered = 0, lines = 0, shortest = total, longest = 0;
  TPipedExternalApplication app;
  Configure(app, "flood.sh", std::to_string(total));
  app.SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{30}));
  app.SetOnRead([&](const std::string& text) { read += text.size(); });
  app.SetOnReadLine([&](const std::string& line) {
    delivered += line.size();
    shortest = std::min(shortest, line.size());
    longest = std::max(longest, line.size());
    ++lines;
  });
  [[maybe_unused]] const uint64_t peakBefore = PeakResidentBytes();
  app.Execute();
  app.WaitFor();
  EXPECT_EQ(read, total);
  // Every MiB is delivered as a line; only the rest after the last one stays incomplete.
  EXPECT_LT(total - delivered, MaxIncompleteLineLength);
  EXPECT_GE(lines, total / (MaxIncompleteLineLength + pipeCapacity));
  EXPECT_GE(shortest, MaxIncompleteLineLength);
  EXPECT_LE(longest, MaxIncompleteLineLength + pipeCapacity);
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer keeps freed memory in quarantine
  EXPECT_LT(PeakResidentBytes() - peakBefore, 16u * 1024 * 1024);
#endif
}

TEST_F(PipedExternalApplication, WrittenLinesReachTheChild) {
  TCollector<std::string> lines;
  TPipedExternalApplication app;
  Configure(app, "echo_input.sh", "");
  app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
  app.Execute();
  app.WriteLine("hello ♞");
  app.WriteString("second");
  app.WriteString("");
  app.WriteLine("");
  app.WriteLine("quit");
  app.WaitFor();
  EXPECT_EQ(lines.Values(), (std::vector<std::string>{"hello ♞", "second"}));
  EXPECT_THROW(app.WriteLine("nobody reads this"), EIOException);
}

}  // namespace
}  // namespace movarix

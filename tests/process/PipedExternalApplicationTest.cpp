#include "process/uPipedExternalApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <vector>

#include "files/test_file_support.h"
#include "files/uStartupEnvironment.h"
#include "log/uLogger.h"
#include "process/ProcessTestSupport.h"
#include "util/uWideScans.h"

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

// The bytes printf writes for a format with the escapes \n, \r and \ooo.
std::string PrintfText(const std::string& format) {
  std::string bytes;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '\\') {
      bytes += format[i];
      continue;
    }
    const char escape = format[++i];
    if (escape == 'n' || escape == 'r') {
      bytes += escape == 'n' ? '\n' : '\r';
      continue;
    }
    bytes += static_cast<char>(std::stoi(format.substr(i, 3), nullptr, 8));
    i += 2;
  }
  return bytes;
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
      {"a last line without a break is delivered when the pipe ends", {"A\\nB"}, {"A", "B"}},
      {"a character split between two reads", {"caf\\303", "\\251\\n"}, {"caf\xC3\xA9"}},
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
      expected += PrintfText(chunk);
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
  constexpr size_t total = 100 * 1024 * 1024 + 5;
#endif
  size_t read = 0, delivered = 0, lines = 0, longest = 0, shorter = 0;
  TPipedExternalApplication app;
  Configure(app, "flood.sh", std::to_string(total));
  app.SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{30}));
  app.SetOnRead([&](const std::string& text) { read += text.size(); });
  app.SetOnReadLine([&](const std::string& line) {
    delivered += line.size();
    longest = std::max(longest, line.size());
    if (line.size() != MaxIncompleteLineLength) ++shorter;
    ++lines;
  });
  [[maybe_unused]] const uint64_t peakBefore = PeakResidentBytes();
  app.Execute();
  app.WaitFor();
  EXPECT_EQ(read, total);
  // Pieces of exactly 1 MiB, and the rest when the pipe ends.
  EXPECT_EQ(delivered, total);
  EXPECT_EQ(lines, (total + MaxIncompleteLineLength - 1) / MaxIncompleteLineLength);
  EXPECT_EQ(longest, MaxIncompleteLineLength);
  EXPECT_EQ(shorter, total % MaxIncompleteLineLength != 0 ? 1u : 0u);
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer keeps freed memory in quarantine
  EXPECT_LT(PeakResidentBytes() - peakBefore, 16u * 1024 * 1024);
#endif
}

TEST_F(PipedExternalApplication, LongLineArrivesInPiecesWithoutAnEmptyLineAndTheLastLineAtTheEnd) {
  const struct {
    size_t Length;
    std::vector<size_t> Pieces;
  } cases[] = {
      {3 * MaxIncompleteLineLength,
       {MaxIncompleteLineLength, MaxIncompleteLineLength, MaxIncompleteLineLength}},
      {MaxIncompleteLineLength + 1, {MaxIncompleteLineLength, 1}},
      {MaxIncompleteLineLength - 1, {MaxIncompleteLineLength - 1}},
  };
  for (const auto& c : cases) {
    TCollector<std::string> lines;
    TPipedExternalApplication app;
    Configure(app, "long_line.sh", std::to_string(c.Length));
    app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
    app.Execute();
    app.WaitFor();
    std::vector<std::string> expected;
    for (size_t piece : c.Pieces)
      expected.push_back(std::string(piece, 'x'));
    expected.push_back("next");
    expected.push_back("last error");
    EXPECT_TRUE(lines.Values() == expected) << c.Length << ": " << lines.Values().size() << " lines";
  }
}

TEST_F(PipedExternalApplication, TheLinesOfAReadComeTogetherInCallsOfAtMostTheLimit) {
  testing::TCLocaleScope locale;
  TCollector<std::vector<std::string>> calls;
  TPipedExternalApplication app;
  // 3,000 lines in one chunk: one read, more lines than one call takes. Every seventh line ends with a
  // Windows-1252 byte, so that lines decoded apart stand among those passed as they came.
  const auto decoded = [](int i) { return i % 7 == 0; };
  std::string chunk;
  for (int i = 0; i < 3000; ++i)
    chunk += std::to_string(i) + (decoded(i) ? "\\351\\n" : "\\n");
  Configure(app, "chunks.sh", QuoteCommandLineArgument(chunk));
  app.SetOnReadLines([&](std::span<const std::string_view> lines) {
    calls.Add({lines.begin(), lines.end()});
  });
  app.Execute();
  app.WaitFor();
  std::vector<std::string> lines;
  size_t largest = 0;
  for (const std::vector<std::string>& call : calls.Values()) {
    EXPECT_LE(call.size(), MaxLinesPerCall);
    largest = std::max(largest, call.size());
    lines.insert(lines.end(), call.begin(), call.end());
  }
  EXPECT_EQ(largest, MaxLinesPerCall);
  ASSERT_EQ(lines.size(), 3000u);
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(lines[static_cast<size_t>(i)], std::to_string(i) + (decoded(i) ? "\xC3\xA9" : "")) << i;
}

TEST_F(PipedExternalApplication, LinesOfOneReadShareTheTimeOfThatRead) {
  const TDateTime before = TDateTimeLogger::LogNow();
  const TDateTime elsewhere = OutputReceivedTime();  // not on a reader thread: now
  EXPECT_LE(before, elsewhere);
  TCollector<TDateTime> times;
  TPipedExternalApplication app;
  Configure(app, "chunks.sh", QuoteCommandLineArgument("a\\nb\\n") + " " + QuoteCommandLineArgument("c\\n"));
  app.SetOnReadLine([&](const std::string&) { times.Add(OutputReceivedTime()); });
  app.Execute();
  ASSERT_TRUE(times.WaitForCount(2));
  app.WriteLine("next");
  app.WaitFor();
  const std::vector<TDateTime> values = times.Values();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_LE(elsewhere, values[0]);
  EXPECT_EQ(values[0], values[1]);
  EXPECT_LT(values[1], values[2]);
  EXPECT_LE(values[2], TDateTimeLogger::LogNow());
}

TEST_F(PipedExternalApplication, OutputIsUtf8WhereValidWhateverTheLocale) {
  testing::TCLocaleScope locale;
  TCollector<std::string> lines;
  TPipedExternalApplication app;
  // UTF-8, then Windows-1252 bytes that are no UTF-8, then both in one line; then longer lines with a
  // Windows-1252 byte just before the line end, in a block of sixteen before the one with the line end,
  // and after it.
  Configure(app, "chunks.sh",
            QuoteCommandLineArgument("caf\\303\\251 \\342\\231\\236\\ncaf\\351 \\200\\n\\303\\251\\351\\n"
                                     "0123456789abcd\\351\\n\\351123456789012345678901\\nplain\\n"
                                     "0123456789\\n\\351bcdefghijklmnop\\n"));
  app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
  app.SetRequireOutputText(true);
  app.Execute();
  app.WaitFor();
  EXPECT_EQ(lines.Values(), (std::vector<std::string>{"caf\xC3\xA9 \xE2\x99\x9E", "caf\xC3\xA9 \xE2\x82\xAC",
                                                      "\xC3\x83\xC2\xA9\xC3\xA9", "0123456789abcd\xC3\xA9",
                                                      "\xC3\xA9"
                                                      "123456789012345678901",
                                                      "plain", "0123456789",
                                                      "\xC3\xA9"
                                                      "bcdefghijklmnop"}));
  std::string text;
  for (const std::string& line : lines.Values())
    text += line + "\n";
  EXPECT_EQ(app.OutputText(), text);
}

// A reader fed directly, without a child.
struct TFedReader : TExternalApplicationReader {
  using TExternalApplicationReader::OnBytes;
  using TExternalApplicationReader::OnEnd;
  using TExternalApplicationReader::TExternalApplicationReader;
};

TEST_F(PipedExternalApplication, LineEndsAndNonUtf8BytesAreFoundAtEveryPlaceOfTheScannedBlocks) {
  testing::TCLocaleScope locale;
  // Lines of every length up to three blocks of thirty-two, plain and with a Windows-1252 byte (no UTF-8)
  // at every place, ended by LF, CR LF or CR; read at once, by the wide scans and by the narrow ones.
  std::string bytes;
  std::vector<std::string> expected;
  for (size_t length = 1; length <= 100; ++length) {
    for (size_t high = 0; high <= length; ++high) {
      std::string line;
      for (size_t i = 0; i < length; ++i)
        line += static_cast<char>('a' + (i + high) % 26);
      std::string text = line;
      if (high < length) {
        line[high] = '\xE9';
        text = line.substr(0, high) + "\xC3\xA9" + line.substr(high + 1);
      }
      const char* const ends[] = {"\n", "\r\n", "\r"};
      bytes += line + ends[(length + high) % 3];
      expected.push_back(text);
    }
  }
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide scans" : "narrow scans");
    SetWideScans(wide);
    std::vector<std::string> lines;
    TPipedExternalApplication app;
    app.SetOnReadLine([&](const std::string& line) { lines.push_back(line); });
    TFedReader reader(app, -1, "out");
    reader.OnBytes(bytes);
    reader.OnEnd();
    EXPECT_EQ(lines, expected);
  }
  SetWideScans(true);
}

// Children that write in awkward ways: a line in two parts with a pause between them, one stream closed
// while the other goes on, bytes that are no UTF-8, and a child killed in the middle of a line.
TEST_F(PipedExternalApplication, AwkwardWritersGiveTheirChunksAndLines) {
  testing::TCLocaleScope locale;
  const struct {
    std::string Mode;
    std::string Output;                // all chunks joined, as text
    std::vector<std::string> Lines;    // sorted: the streams' lines arrive in no defined order
    std::vector<std::string> InOrder;  // lines of one stream, in their order
  } cases[] = {
      {"partial", "begin end\n", {"begin end"}, {}},
      {"one-closed", "", {"first error", "line 1", "line 2", "line 3"}, {"line 1", "line 2", "line 3"}},
      {"not-utf8", "caf\xC3\xA9 cr\xC3\xA8me\n", {"caf\xC3\xA9 cr\xC3\xA8me"}, {}},
      {"killed", "whole\npart", {"part", "whole"}, {"whole", "part"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    TCollector<std::string> chunks;
    TCollector<std::string> lines;
    TPipedExternalApplication app;
    Configure(app, "streams.sh", c.Mode);
    app.SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{10}));
    app.SetOnRead([&](const std::string& text) { chunks.Add(text); });
    app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
    app.Execute();
    if (c.Mode == "partial") {
      // The first part comes as a chunk long before the line is whole.
      ASSERT_TRUE(chunks.WaitForCount(1, std::chrono::milliseconds(1500)));
      EXPECT_EQ(chunks.Values().front(), "begin");
      EXPECT_TRUE(lines.Values().empty());
    }
    if (c.Mode == "killed") {
      ASSERT_TRUE(chunks.WaitUntil([](const std::vector<std::string>& values) {
        std::string all;
        for (const std::string& value : values)
          all += value;
        return all == "whole\npart";
      }));
      app.TerminateAndWaitFor();
    }
    app.WaitFor();
    std::vector<std::string> got = lines.Values();
    std::vector<std::string> ordered;
    std::copy_if(got.begin(), got.end(), std::back_inserter(ordered), [&](const std::string& line) {
      return std::find(c.InOrder.begin(), c.InOrder.end(), line) != c.InOrder.end();
    });
    EXPECT_EQ(ordered, c.InOrder);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.Lines);
    std::string output;
    for (const std::string& chunk : chunks.Values())
      output += chunk;
    if (c.Mode == "one-closed")
      EXPECT_EQ(output.size(), std::string("first error\nline 1\nline 2\nline 3\n").size());
    else
      EXPECT_EQ(output, c.Output);
  }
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

// A running child holds its output and error pipes and its process descriptor; its input pipe only when it
// is kept. Without it the child reads the end of its input at once.
TEST_F(PipedExternalApplication, WithoutAnInputPipeTheChildReadsNothingAndOneDescriptorLessIsHeld) {
  size_t held[2] = {};
  for (const bool keep : {true, false}) {
    TPipedExternalApplication app;
    Configure(app, "ignore_interrupt.sh", "");
    app.SetKeepInputPipe(keep);
    app.SetOnReadLine([](const std::string&) {});
    app.Execute();
    const size_t before = test::OwnEntries("fd");
    TPipedExternalApplication probe;  // the same again, counted while both run
    Configure(probe, "ignore_interrupt.sh", "");
    probe.SetKeepInputPipe(keep);
    probe.SetOnReadLine([](const std::string&) {});
    probe.Execute();
    held[keep ? 0 : 1] = test::OwnEntries("fd") - before;
    probe.TerminateAndWaitFor();
    app.TerminateAndWaitFor();
  }
  EXPECT_EQ(held[0], 4u) << "input, output, error, process";
  EXPECT_EQ(held[1], 3u) << "output, error, process";

  TCollector<std::string> lines;
  TPipedExternalApplication app;
  Configure(app, "echo_input.sh", "");
  app.SetKeepInputPipe(false);
  app.SetOnReadLine([&](const std::string& line) { lines.Add(line); });
  app.Execute();
  app.WriteLine("nobody reads this");
  app.WaitFor();  // the child has read the end of its input and ended
  EXPECT_TRUE(lines.Values().empty());
  EXPECT_EQ(app.ExitCode(), 0u);
}

}  // namespace
}  // namespace movarix

/*
 * Tests TPipeReadLoop with a reader that records every read and every end of a pipe the test
 * writes to. After a read the pipe rests for the set time, so writes made during the rest come in
 * one read. Drain reads at once what a resting pipe holds and ends it, and a pipe whose writers
 * have closed ends by itself.
 */
#include "process/uPipeReadLoop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "process/ProcessTestSupport.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::TCollector;

// A pipe whose read end a loop reads; the test writes to the other end.
class TRecordingReader : public TPipeReader {
 public:
  explicit TRecordingReader(int stream) : TPipeReader(stream) {}
  TCollector<std::string> Reads;
  TCollector<bool> Ends;

 protected:
  void OnBytes(std::string_view bytes) override { Reads.Add(std::string(bytes)); }
  void OnEnd() override { Ends.Add(true); }
};

class PipeReadLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pipe is non-blocking so a read never stalls the loop, and Write asserts that each write
    // goes in whole.
    ASSERT_EQ(pipe2(FEnds, O_CLOEXEC | O_NONBLOCK), 0);
    FReader = std::make_unique<TRecordingReader>(FEnds[0]);
  }
  void TearDown() override {
    CloseWriter();
    close(FEnds[0]);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(write(FEnds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  void CloseWriter() {
    // Set to -1 once closed, so TearDown does not close it a second time.
    if (FEnds[1] >= 0) close(FEnds[1]);
    FEnds[1] = -1;
  }
  static std::string Joined(const std::vector<std::string>& reads) {
    std::string all;
    for (const std::string& read : reads)
      all += read;
    return all;
  }

  int FEnds[2] = {-1, -1};
  std::unique_ptr<TRecordingReader> FReader;
};

// A child that writes again soon after its last line is busy: its pipe rests after the read, and the lines
// written meanwhile, one by one, come in one read.
TEST_F(PipeReadLoop, ABusyPipeRestsSoThatLinesWrittenOneByOneComeInOneRead) {
  TPipeReadLoop loop("TestReadLoop");
  loop.SetRestMs(300);
  loop.Add(*FReader);
  Write("first\n");
  ASSERT_TRUE(FReader->Reads.WaitForCount(1));
  Write("second\n");
  // The second line is written after the first read, so it makes a read of its own.
  ASSERT_TRUE(FReader->Reads.WaitForCount(2));
  std::string lines;
  for (int i = 0; i < 20; ++i) {
    lines += "line " + std::to_string(i) + "\n";
    // Written during the 300 ms rest after the second read, so all twenty are expected in the
    // third read.
    Write("line " + std::to_string(i) + "\n");
  }
  ASSERT_TRUE(FReader->Reads.WaitForCount(3));
  CloseWriter();
  ASSERT_TRUE(FReader->Ends.WaitForCount(1));
  const std::vector<std::string> reads = FReader->Reads.Values();
  ASSERT_EQ(reads.size(), 3u) << "the twenty lines come in the read after the rest";
  EXPECT_EQ(reads[2], lines);
  EXPECT_EQ(Joined(reads), "first\nsecond\n" + lines);
}

TEST_F(PipeReadLoop, ADrainTakesWhatARestingPipeHoldsAtOnceAndEndsItOnce) {
  TPipeReadLoop loop("TestReadLoop");
  // A rest of a minute means only the drain can read the second line within the 10 s limit checked
  // below.
  loop.SetRestMs(60'000);
  loop.Add(*FReader);
  Write("first\n");
  ASSERT_TRUE(FReader->Reads.WaitForCount(1));
  Write("second\n");
  const auto start = std::chrono::steady_clock::now();
  TPipeReader* const readers[] = {FReader.get()};
  loop.Drain(readers);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the drain does not wait for the rest";
  EXPECT_EQ(Joined(FReader->Reads.Values()), "first\nsecond\n");
  EXPECT_EQ(FReader->Ends.Values().size(), 1u);
  // Written after the drain, it must not be read, and a second drain must not end the reader
  // again.
  Write("unread\n");
  loop.Drain(readers);
  EXPECT_EQ(Joined(FReader->Reads.Values()), "first\nsecond\n") << "a drained pipe is no longer read";
  EXPECT_EQ(FReader->Ends.Values().size(), 1u);
}

TEST_F(PipeReadLoop, APipeWhoseWritersAreGoneEndsByItselfAndADrainAfterItAddsNothing) {
  TPipeReadLoop loop("TestReadLoop");
  loop.Add(*FReader);
  Write("last");
  // With its only writer closed, the pipe ends under the default rest without any drain.
  CloseWriter();
  ASSERT_TRUE(FReader->Ends.WaitForCount(1));
  TPipeReader* const readers[] = {FReader.get()};
  loop.Drain(readers);
  EXPECT_EQ(Joined(FReader->Reads.Values()), "last");
  EXPECT_EQ(FReader->Ends.Values().size(), 1u);
}

}  // namespace
}  // namespace movarix

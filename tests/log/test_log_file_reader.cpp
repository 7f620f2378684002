// The log file reader: entries taken apart, the lines a real logger writes read back through the index and
// the block cache, growth, rotation, truncation, a missing file and the bound on what is kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LogSettingsScope.h"
#include "log/uFileLogger.h"
#include "log/uLogFileReader.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;
using testing::TLogSettingsScope;

// The stream is opened in append mode and closed at the end of the statement, so the bytes are in
// the file before the reader's next Update.
void Append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The messages of all lines the reader keeps.
std::vector<std::string> Messages(TLogFileReader& reader) {
  std::vector<std::string> messages;
  for (size_t i = 0; i < reader.LineCount(); ++i)
    messages.push_back(reader.Entry(i).Message);
  return messages;
}

// Each test gets a new folder from mkdtemp, which is removed with everything in it afterwards.
// FDir ends in "/" so that Path can simply join a name to it.
class LogFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "movarix-reader-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern + "/";
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Path(const std::string& name) const { return FDir + name; }

  std::string FDir;
};

TEST(ParseLogLineTest, Table) {
  struct TCase {
    std::string Line;
    std::string Time;
    char Type;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"2026-12-14 00:12:34.5678901\tI\tRunning", "2026-12-14 00:12:34.5678901", 'I', "Running"},
      {"2026-12-14 00:12:34.5678901\tE\ta\\\\b\\tc\\r\\nd", "2026-12-14 00:12:34.5678901", 'E',
       "a\\b\tc\r\nd"},
      {"2026-12-14 00:12:34\tW\t\xC3\xA9t\xC3\xA9 \\e[1m", "2026-12-14 00:12:34", 'W',
       "\xC3\xA9t\xC3\xA9 \x1B[1m"},
      {"2026-12-14 00:12:34\tF\t", "2026-12-14 00:12:34", 'F', ""},
      // Not in the form: all message, as written.
      {"Traceback (most recent call last):", "", 0, "Traceback (most recent call last):"},
      {"a\tbc\td\\\\", "", 0, "a\tbc\td\\\\"},
      {"\tI\tno time", "", 0, "\tI\tno time"},
      {"", "", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    const TLogEntry entry = ParseLogLine(c.Line);
    EXPECT_EQ(entry.Time, c.Time);
    EXPECT_EQ(entry.Type, c.Type);
    EXPECT_EQ(entry.Message, c.Message);
  }
  // A level letter's position in "CDIWEFN" is its TMessageLevel value. Other letters and lowercase
  // give no level.
  const std::string letters = "CDIWEFN";
  for (size_t level = 0; level < letters.size(); ++level)
    EXPECT_EQ(LevelOfLetter(letters[level]), static_cast<TMessageLevel>(level)) << letters[level];
  EXPECT_FALSE(LevelOfLetter('X').has_value());
  EXPECT_FALSE(LevelOfLetter('i').has_value());
}

// Tabs, CR LF and other bytes written by TFileLogger come back unchanged, so the logger's escaping
// and the reader's unescaping match. Each time is 27 characters long, with seven fractional
// digits.
TEST_F(LogFileReaderTest, ReadsBackWhatALoggerWroteAndThenWhatItAdds) {
  const std::vector<std::pair<std::string, TMessageLevel>> lines = {
      {"Started", mlInformation},
      {"C:\\bots\\a.yml\tcannot be read", mlError},
      {"two\r\nlines", mlWarning},
      {"\xE2\x99\x9E knight", mlDebug},
  };
  TFileLogger logger(Path("bot.log"));
  logger.SetLoggingLevel(mlDebug);
  for (const auto& [text, level] : lines)
    logger.Add(text, level);
  logger.Flush();

  TLogFileReader reader(Path("bot.log"));
  const TLogUpdate first = reader.Update();
  EXPECT_EQ(first.Added, lines.size());
  EXPECT_EQ(first.Removed, 0u);
  ASSERT_EQ(reader.LineCount(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLogEntry entry = reader.Entry(i);
    EXPECT_EQ(entry.Message, lines[i].first);
    EXPECT_EQ(LevelOfLetter(entry.Type), lines[i].second);
    EXPECT_EQ(entry.Time.size(), std::string("2026-12-14 00:12:34.5678901").size()) << entry.Time;
  }
  EXPECT_EQ(reader.Error(), 0);
  // With nothing new in the file, Update reports no change.
  EXPECT_FALSE(reader.Update().Changed());

  logger.Add("later", mlInformation);
  logger.Flush();
  const TLogUpdate second = reader.Update();
  EXPECT_EQ(second.Added, 1u);
  EXPECT_EQ(reader.Entry(lines.size()).Message, "later");
}

// A line counts only once its CR LF has arrived, and a partial one is read in full later. The
// header line starting with ';' is not an entry: entry 0 is "one" and entry 1 is "two".
TEST_F(LogFileReaderTest, ALineIsTakenOnlyOnceItsEndIsWritten) {
  const std::string path = Path("partial.log");
  Append(path,
         "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n2026-01-02 03:04:05\tI\tone\r\n2026-01-02 03:04");
  TLogFileReader reader(path);
  EXPECT_EQ(reader.Update().Added, 1u);
  Append(path, ":06\tE\tt");
  EXPECT_EQ(reader.Update().Added, 0u);
  Append(path, "wo\r\n");
  EXPECT_EQ(reader.Update().Added, 1u);
  const TLogEntry entry = reader.Entry(1);
  EXPECT_EQ(entry.Time, "2026-01-02 03:04:06");
  EXPECT_EQ(entry.Type, 'E');
  EXPECT_EQ(entry.Message, "two");
}

// Before the file exists, Update reports ENOENT and no change, and Line gives "" for an index with
// no line. Error returns to 0 once the file can be read.
TEST_F(LogFileReaderTest, AMissingFileIsWaitedForAndReadOnceItIsMade) {
  TLogFileReader reader(Path("later.log"));
  EXPECT_FALSE(reader.Update().Changed());
  EXPECT_EQ(reader.Error(), ENOENT);
  EXPECT_EQ(reader.LineCount(), 0u);
  EXPECT_EQ(reader.Line(0), "");
  TFileLogger logger(Path("later.log"));
  logger.Add("first", mlInformation);
  logger.Flush();
  EXPECT_EQ(reader.Update().Added, 1u);
  EXPECT_EQ(reader.Error(), 0);
  EXPECT_EQ(Messages(reader), std::vector<std::string>{"first"});
}

// Lines of every length, across the blocks and longer than one, read back in any order through a cache of
// two blocks, while the file grows.
TEST_F(LogFileReaderTest, LinesAcrossBlocksReadBackInAnyOrder) {
  const std::string path = Path("blocks.log");
  // Each line is 22 bytes of prefix, 1 to 40 bytes of message and 2 bytes of CR LF, so up to 64
  // bytes. With 16-byte blocks, one line can span five blocks while only two are cached. The fixed
  // seed makes every run the same.
  TLogFileReader reader(path, {.MaxBytes = 1 << 20, .MaxFiles = 4, .BlockSize = 16, .CachedBlocks = 2});
  std::mt19937 random(7);
  std::vector<std::string> written;
  for (int round = 0; round < 5; ++round) {
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
      // The letter follows the line's index, so neighbouring lines differ. random() % 40 allows
      // zero letters, so "!" keeps each message non-empty.
      written.push_back(std::string(random() % 40, static_cast<char>('a' + written.size() % 26)) + "!");
      bytes += "2026-01-02 03:04:05\tI\t" + written.back() + "\r\n";
    }
    Append(path, bytes);
    reader.Update();
    ASSERT_EQ(reader.LineCount(), written.size());
    for (int probe = 0; probe < 100; ++probe) {
      const size_t i = random() % written.size();
      ASSERT_EQ(reader.Entry(i).Message, written[i]) << "line " << i;
    }
  }
}

TEST_F(LogFileReaderTest, RotationIsFollowedWithoutLosingOrRepeatingALine) {
  // The scope restores the previous log settings when the test ends. The reader keeps at most
  // three files.
  TLogSettingsScope settings({MinimumLogFileSizeLimit, 9, std::chrono::seconds(10)});
  const std::string padding(500, 'p');
  TFileLogger logger(Path("bot.log"));
  TLogFileReader reader(Path("bot.log"), {.MaxBytes = 1 << 20, .MaxFiles = 3});
  std::vector<std::string> seen;  // every message read, in order, as a window keeps them
  size_t rotations = 0, removed = 0;
  int number = 0;
  // About 120 lines a file: each round stays within one rotation.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 25; ++i)
      logger.Add(std::to_string(number++) + " " + padding, mlInformation);
    logger.Flush();
    const TLogUpdate update = reader.Update();
    ASSERT_FALSE(update.Truncated);
    rotations += update.Rotated;
    removed += update.Removed;
    const size_t count = reader.LineCount();
    // Invariant: the lines kept equal everything read so far, minus those dropped with old files,
    // plus this update's new lines.
    ASSERT_EQ(count, seen.size() - removed + update.Added);
    for (size_t i = count - update.Added; i < count; ++i)
      seen.push_back(reader.Entry(i).Message);
    // The first kept line must be the next one not yet dropped, so a rotation neither skips nor
    // repeats a line.
    ASSERT_EQ(reader.Entry(0).Message, seen[removed]);
  }
  EXPECT_GE(rotations, 6u);
  // Dropped with the files beyond the three kept, oldest first.
  EXPECT_GT(removed, 0u);
  int expected = 0;
  for (const std::string& message : seen) {
    // Lines starting with "Continued from " are skipped. Every other line must carry the numbers
    // in order, none missing, up to the count written.
    if (message.starts_with("Continued from ")) continue;
    ASSERT_EQ(message, std::to_string(expected) + " " + padding);
    ++expected;
  }
  EXPECT_EQ(expected, number);
}

// Entry(1) is read first so that its block is cached. After the file is cut to zero and rewritten,
// Update must report Truncated, drop both old lines and read the new one from the start of the
// file.
TEST_F(LogFileReaderTest, AFileWrittenAnewIsReadAgainFromItsStart) {
  const std::string path = Path("bot.log");
  Append(path, "2026-01-02 03:04:05\tI\tone\r\n2026-01-02 03:04:05\tI\ttwo\r\n");
  TLogFileReader reader(path);
  reader.Update();
  ASSERT_EQ(reader.LineCount(), 2u);
  ASSERT_EQ(reader.Entry(1).Message, "two");  // cached before the file changes
  fs::resize_file(path, 0);
  Append(path, "2026-01-03 00:00:00\tW\tnew\r\n");
  const TLogUpdate update = reader.Update();
  EXPECT_TRUE(update.Truncated);
  EXPECT_EQ(update.Removed, 2u);
  EXPECT_EQ(update.Added, 1u);
  EXPECT_EQ(Messages(reader), std::vector<std::string>{"new"});
}

TEST_F(LogFileReaderTest, OnlyTheNewestLinesThatFitAreKept) {
  const std::string path = Path("big.log");
  const auto entry = [](int n) { return "2026-01-02 03:04:05\tI\t" + std::to_string(n) + " xxxxxxxxxx\r\n"; };
  // Entries 100 to 202 all have three-digit numbers, so each has this same size.
  const size_t size = entry(100).size();
  std::string bytes = "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n";
  for (int n = 100; n < 200; ++n)
    bytes += entry(n);
  Append(path, bytes);
  // Room for ten lines and a half: the half line at the cut is not shown.
  TLogFileReader reader(path, {.MaxBytes = size * 10 + size / 2});
  reader.Update();
  ASSERT_EQ(reader.LineCount(), 10u);
  EXPECT_EQ(reader.Entry(0).Message, "190 xxxxxxxxxx");
  EXPECT_EQ(reader.Entry(9).Message, "199 xxxxxxxxxx");
  // Three new lines push out the three oldest, so the window becomes 193 to 202 and stays within
  // the byte limit.
  Append(path, entry(200) + entry(201) + entry(202));
  const TLogUpdate update = reader.Update();
  EXPECT_EQ(update.Added, 3u);
  EXPECT_EQ(update.Removed, 3u);
  EXPECT_LE(reader.KeptBytes(), size * 10 + size / 2);
  EXPECT_EQ(reader.Entry(0).Message, "193 xxxxxxxxxx");
  EXPECT_EQ(reader.Entry(9).Message, "202 xxxxxxxxxx");
}

}  // namespace
}  // namespace movarix

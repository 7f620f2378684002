// Loggers: the log file bytes, file choice, the size rules, levels, escaping and concurrent writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "LogSettingsScope.h"
#include "files/uProjectInfo.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "util/uDateTime.h"
#include "util/uExceptions.h"
#include "util/uMainTimer.h"
#include "util/uWideScans.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;
using testing::TLogSettingsScope;

// The three bytes every log file starts with; Header adds the column line after them, ended by CR
// LF, and the byte-exact tests and Entries all compare against it, so any change to the file's
// opening shows up in most tests below.
const std::string Bom = "\xEF\xBB\xBF";
const std::string Header = Bom + ";Local Date Time\tType\tMessage\r\n";

// The file is read in binary mode so that CR LF pairs and the leading bytes arrive unchanged; for
// a missing file the stream has nothing to give and the result is an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// caller's next step; an existing file is truncated and replaced.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Counts the entries of /proc/self/fd; the iterator holds one descriptor of its own while it runs,
// but it does so on every call, so the difference between two counts is exact.
long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// The entries of a log file: (type letter, message) after the header, each checked for its form.
std::vector<std::pair<char, std::string>> Entries(const std::string& path) {
  // The header check below is an expectation rather than an assertion, so a wrong header is
  // reported and the entries are still parsed.
  const std::string content = ReadAll(path);
  EXPECT_EQ(content.substr(0, Header.size()), Header) << path;
  std::vector<std::pair<char, std::string>> entries;
  // A stamp with seven fraction digits, one capital type letter, and a message without tabs;
  // escaping is what keeps tabs out of messages, so a raw tab makes the line fail to match.
  const std::regex form(
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{7}\t([A-Z])\t([^\t]*)");
  // The min keeps a file shorter than the header, such as an empty one, from starting past its
  // end; it then yields no entries.
  size_t start = std::min(Header.size(), content.size());
  while (start < content.size()) {
    // Each entry ends with CR LF; a trailing fragment without one is reported and ends the parse
    // instead of being read as an entry.
    const size_t end = content.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a part of an entry at the end of " << path;
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string line = content.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    // A line that does not match leaves m empty, so it is kept as ('?', whole line); later
    // comparisons then print it instead of reading m[1] of a failed match.
    entries.emplace_back(m.empty() ? '?' : m[1].str()[0], m.empty() ? line : m[2].str());
    start = end + 2;
  }
  return entries;
}

// Waits until the condition holds, at most the time-out; the condition's last value.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  // The steady clock keeps the deadline unaffected by changes of the wall clock; the condition is
  // checked at least once, and false comes only after a check made past the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Records what reaches the common output, from any thread (warnings may come from the flusher); answers
// every question with No.
class TRecordingCommonOutput : public IOutputInfo {
 public:
  // Counted under the lock but read as a plain field, after the logging being checked has
  // finished.
  int Questions = 0;

  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override {
    // The lock is needed because a logger may report from its background writer while the test
    // thread reads the messages.
    std::lock_guard lock(FLock);
    FMessages.emplace_back(level, message);
  }
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string&, TDlgButtons) override {
    std::lock_guard lock(FLock);
    ++Questions;
    // Answering No means any confirmation the loggers ask for declines; the tests also expect
    // Questions to stay zero.
    return mbNo;
  }
  // The messages of the level that contain the text.
  int Count(TMessageLevel level, const std::string& part) {
    // Counts by substring, e.g. Count(mlWarning, "'" + name + "'") counts the warnings that quote
    // one file name.
    std::lock_guard lock(FLock);
    int count = 0;
    for (const auto& [l, text] : FMessages)
      if (l == level && text.find(part) != std::string::npos) ++count;
    return count;
  }

 private:
  std::mutex FLock;
  std::vector<std::pair<TMessageLevel, std::string>> FMessages;
};

// Installs a recording common output for the scope.
class TCommonOutputScope {
 public:
  // The scope keeps its own shared pointer, so the recorder stays readable through Output() for
  // the whole scope.
  TCommonOutputScope() : FOutput(std::make_shared<TRecordingCommonOutput>()) { SetCommonOutput(FOutput); }
  // Removing the output on exit keeps a later test's messages away from this recorder.
  ~TCommonOutputScope() { SetCommonOutput(nullptr); }
  // Copying is deleted because each copy's destructor would clear the common output again.
  TCommonOutputScope(const TCommonOutputScope&) = delete;
  TCommonOutputScope& operator=(const TCommonOutputScope&) = delete;
  TRecordingCommonOutput& Output() { return *FOutput; }

 private:
  std::shared_ptr<TRecordingCommonOutput> FOutput;
};

// A fresh folder per test and the environment variable LoggingLevel unset.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unset so each logger starts from the default level unless a test sets the variable itself.
    unsetenv(LoggingLevelVariable);
    std::string pattern = (fs::temp_directory_path() / "movarix-logger-XXXXXX").string();
    // mkdtemp writes the random suffix into the buffer in place, which is why pattern.data() is
    // passed and pattern then holds the created folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The trailing slash lets Path join a file name by plain concatenation.
    FDir = pattern + "/";
  }
  void TearDown() override {
    // The main log is freed before the folder is removed, so its last lines are written and its
    // file closed first.
    FreeMainLog();
    unsetenv(LoggingLevelVariable);
    fs::remove_all(FDir);
  }
  std::string Path(const std::string& name) const { return FDir + name; }

  std::string FDir;
};

TEST(ParseLoggingLevelTest, Table) {
  // The cases show full level names match regardless of case, a leading "0" gives mlNone, and
  // anything else, including "W", "info", "fatal error" and the empty string, gives mlDebug.
  const std::vector<std::pair<std::string, TMessageLevel>> cases = {{"debug", mlDebug},
                                                                    {"0", mlNone},
                                                                    {"0xyz", mlNone},
                                                                    {"W", mlDebug},
                                                                    {"", mlDebug},
                                                                    {"fatal error", mlDebug},
                                                                    {"Fatal Error", mlDebug},
                                                                    {"WARNING", mlWarning},
                                                                    {"error", mlError},
                                                                    {"none", mlNone},
                                                                    {"cONFIRMATION", mlConfirmation},
                                                                    {"Information", mlInformation},
                                                                    {"info", mlDebug}};
  for (const auto& [text, level] : cases)
    EXPECT_EQ(ParseLoggingLevel(text), level) << '"' << text << '"';
}

TEST(LevelLetterTest, FirstLetterOfDisplayName) {
  // One letter per level, in the order Confirmation, Debug, Information, Warning, Error,
  // FatalError, None.
  EXPECT_EQ(std::string({LevelLetter(mlConfirmation), LevelLetter(mlDebug), LevelLetter(mlInformation),
                         LevelLetter(mlWarning), LevelLetter(mlError), LevelLetter(mlFatalError),
                         LevelLetter(mlNone)}),
            "CDIWEFN");
}

TEST(EscapeTextTest, LogForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\\b", "a\\\\b"},
      {"x\r\ny", "x\\r\\ny"},
      {"\a\b\t\n\v\f\r\x1b\\", "\\a\\b\\t\\n\\v\\f\\r\\e\\\\"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a\\000b\\001\\037\\177"},  // other controls as \ooo
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},        // non-ASCII stays
      {"plain text \"'?", "plain text \"'?"},
  };
  // Each pair is checked both ways: escaping gives the log form, and unescaping that form gives
  // the original bytes back.
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(EscapeText(text), escaped);
    EXPECT_EQ(UnescapeText(escaped), text);
  }
}

TEST(EscapeTextTest, LongTextsAreEscapedAsEachCharacterAlone) {
  // Every byte value at every position of a block of sixteen and of thirty-two bytes, and plain runs
  // around the escapes; by the wide scans and by the narrow ones.
  for (const bool wide : {true, false}) {
    // Every case runs with both scan modes; offsets 0 to 32 move each escape across every position
    // of the sixteen- and thirty-two-byte blocks.
    SetWideScans(wide);
    for (size_t offset = 0; offset < 33; ++offset) {
      std::string text(offset, 'p');
      std::string expected = text;
      for (int c = 0; c < 256; ++c) {
        const std::string character(1, static_cast<char>(c));
        text += character + "plain text run";
        // The expected text is built from single characters escaped alone, so the test checks that
        // long scans agree with one-character escaping, whatever that gives.
        expected += EscapeText(character) + "plain text run";
      }
      // An escape at every place of the last block.
      text += std::string(offset, 'q') + "\x1b";
      expected += std::string(offset, 'q') + "\\e";
      EXPECT_EQ(EscapeText(text), expected) << "offset " << offset << (wide ? ", wide" : ", narrow");
    }
  }
  // Wide scans are switched back on so the following tests do not run in the narrow mode left by
  // the last loop.
  SetWideScans(true);
}

TEST(EscapeTextTest, ALogEntryHoldsTheLineInItsLogForm) {
  // Lines of every length around the block sizes, plain and with an escape at every place.
  for (const bool wide : {true, false}) {
    SetWideScans(wide);
    // Lengths 0 to 72 cross the 16-, 32- and 64-byte boundaries; escape == length is the case with
    // no escape at all.
    for (size_t length = 0; length <= 72; ++length) {
      for (size_t escape = 0; escape <= length; ++escape) {
        std::string line;
        for (size_t i = 0; i < length; ++i)
          line += static_cast<char>('a' + i % 26);
        std::string expected = line;
        if (escape < length) {
          // Odd positions get a tab and even ones a backslash, so both a named escape and the
          // doubled backslash land on every place.
          line[escape] = escape % 2 ? '\t' : '\\';
          expected = line.substr(0, escape) + (escape % 2 ? "\\t" : "\\\\") + line.substr(escape + 1);
        }
        std::string entry = "before ";
        // The entry is appended to what the string already holds, as "before " shows; the stamp
        // text is used exactly as given.
        AppendLogEntry(entry, "2026-12-16 10:00:00.123", mlError, line);
        EXPECT_EQ(entry, "before 2026-12-16 10:00:00.123\tE\t" + expected + "\r\n")
            << line << (wide ? ", wide" : ", narrow");
      }
    }
  }
  SetWideScans(true);
}

TEST(EscapeTextTest, StrictForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("\x00\x01", 2), "\\000\\001"},
      {"\x7f", "\\177"},
      {"\xC3\xA9", "\\351"},
      {"\xE2\x82\xAC", "\\u20ac"},
      {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
      {"a\tb\\", "a\\tb\\\\"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(EscapeText(text, true), escaped);
    EXPECT_EQ(UnescapeText(escaped), text);
  }
}

TEST(EscapeTextTest, UnescapeAcceptsEveryForm) {
  // The cases show that \E is accepted as well as \e, octal takes at most three digits and hex at
  // most two, \x with no digits gives a NUL byte, an unknown escape keeps its character, and a
  // trailing lone backslash is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\\"\\'\\?", "\"'?"},
      {"\\E", "\x1b"},
      {"\\101\\60", "A0"},
      {"\\1234", "S4"},  // at most three octal digits
      {"\\0", std::string(1, '\0')},
      {"\\x41\\x414", "AA4"},
      {"\\x", std::string(1, '\0')},
      {"\\xe9", "\xC3\xA9"},
      {"\\u20AC\\U0041",
       "\xE2\x82\xAC"
       "A"},
      {"\\q\\ ", "q "},
      {"abc\\", "abc"},
  };
  for (const auto& [escaped, text] : cases)
    EXPECT_EQ(UnescapeText(escaped), text) << escaped;
}

TEST(EscapeTextTest, RoundTrips) {
  std::string allBytes;
  // Every byte from 1 to 127; the NUL byte is covered by the "nul\0inside" text, whose explicit
  // length of 10 keeps the embedded zero.
  for (int c = 1; c < 128; ++c)
    allBytes += static_cast<char>(c);
  const std::vector<std::string> texts = {allBytes, "multi\r\nline\\value\t",
                                          "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                          std::string("nul\0inside", 10), ""};
  for (const std::string& text : texts) {
    EXPECT_EQ(UnescapeText(EscapeText(text)), text);
    EXPECT_EQ(UnescapeText(EscapeText(text, true)), text);
  }
}

// Worked case: at is 12 * 60 + 34.5678 = 754.5678 seconds after midnight, so three digits give
// 00:12:34.567 and two give .56; late at two digits stays at 23:59:59.99 instead of rolling into
// the next day.
TEST(LogDateTimeTextTest, PrecisionDigitsAreTruncated) {
  const TDateTime day = EncodeDate(2026, 12, 14);
  const TDateTime at = day + (12 * 60 + 34.5678) / 86400.0;
  const TDateTime exact = day + 0.75 + 1.0 / (1 << 20);  // 18:00:00.0823974609375, exact in binary
  const TDateTime late = day + (23 * 3600 + 59 * 60 + 59.999) / 86400.0;
  // Nine digits pad with zeros past the seventh, and the zero value gives an empty text.
  const std::vector<std::tuple<TDateTime, int, std::string>> cases = {
      {at, 3, "2026-12-14 00:12:34.567"},        {at, 2, "2026-12-14 00:12:34.56"},
      {at, 1, "2026-12-14 00:12:34.5"},          {at, 0, "2026-12-14 00:12:34"},
      {exact, 7, "2026-12-14 18:00:00.0823975"}, {exact, 9, "2026-12-14 18:00:00.082397500"},
      {exact, 5, "2026-12-14 18:00:00.08239"},   {late, 2, "2026-12-14 23:59:59.99"},
      {late, 1, "2026-12-14 23:59:59.9"},        {0.0, 7, ""},
  };
  for (const auto& [value, digits, text] : cases)
    EXPECT_EQ(LogDateTimeText(value, digits), text) << digits;
}

// The cached formatter is compared with the stateless LogDateTimeText for every stamp and
// precision, so any part it reuses must give the same text as a fresh conversion.
TEST(LogDateTimeTextTest, FormatterReusesOnlyWhatStillHolds) {
  const TDateTime day = EncodeDate(2026, 12, 31);
  const TDateTime second = 1.0 / 86400.0;
  // Lines of one second (two of them read together), the next second, the last tick of the year,
  // midnight, and a step back in time.
  const std::vector<TDateTime> stamps = {day + 0.5,
                                         day + 0.5 + second * 0.25,
                                         day + 0.5 + second * 0.25,
                                         day + 0.5 + second,
                                         day + 0.5 + second * 61,
                                         day + 1 - second * 1e-7,
                                         day + 1,
                                         day + 1 + second * 3600.5,
                                         day + 0.5 + second * 0.75,
                                         0.0,
                                         day - 400 + 0.5};
  TLogDateTimeFormatter formatter;
  // The precisions change between rounds while the formatter keeps its state, so what it reuses
  // must also be redone when only the digit count changes.
  for (int precision : {7, 3, 0, 9}) {
    for (TDateTime stamp : stamps)
      EXPECT_EQ(formatter.Text(stamp, precision), LogDateTimeText(stamp, precision))
          << stamp << " " << precision;
  }
  std::string text;
  // One stamp at three precisions in a row; 1.75 days after the last day of the year is 18:00 on
  // the first day of the next.
  text += formatter.Text(day + 1.75, 7);  // exact in binary
  text += formatter.Text(day + 1.75, 3);
  text += formatter.Text(day + 1.75, 9);
  EXPECT_EQ(text, "2027-01-01 18:00:00.00000002027-01-01 18:00:00.0002027-01-01 18:00:00.000000000");
}

TEST_F(LoggerTest, LogFileBytes) {
  // The stamp strings below assume seven fraction digits, so the test stops if the timer gives any
  // other precision.
  ASSERT_EQ(MainTimer.PrecisionDigits(), 7);
  const TDateTime at = EncodeDate(2026, 12, 14) + 0.75;  // exact in binary
  const std::string stamp = "2026-12-14 18:00:00.0000000";
  {
    TFileLogger logger(Path("a.log"));
    EXPECT_EQ(logger.FileName(), Path("a.log"));
    logger.Add(at, "a\\b", mlFatalError);
    logger.Add(at, "x\r\ny", mlConfirmation);
    logger.Add(at, "", mlError);  // an empty message is ignored
  }
  // The backslash is doubled and CR LF becomes \r\n inside one entry, so a multi-line message
  // stays one log line.
  const std::string first = Header + stamp + "\tF\ta\\\\b\r\n" + stamp + "\tC\tx\\r\\ny\r\n";
  EXPECT_EQ(ReadAll(Path("a.log")), first);
  {
    TFileLogger logger(Path("a.log"));  // an existing log is appended to, without a second header
    logger.Add(at, "again", mlWarning);
  }
  EXPECT_EQ(ReadAll(Path("a.log")), first + stamp + "\tW\tagain\r\n");
}

TEST_F(LoggerTest, SecondLoggerOnTheSameNameTakesTheNextName) {
  // While the earlier loggers live, each new logger on the same name takes the next number before
  // the extension.
  TFileLogger first(Path("bot.log"));
  TFileLogger second(Path("bot.log"));
  TFileLogger third(Path("bot.log"));
  EXPECT_EQ(first.FileName(), Path("bot.log"));
  EXPECT_EQ(second.FileName(), Path("bot1.log"));
  EXPECT_EQ(third.FileName(), Path("bot2.log"));
  first.Add(1.0, "one", mlInformation);
  second.Add(1.0, "two", mlInformation);
  first.Flush();
  second.Flush();
  // The stamp 1.0 is written as 1899-12-31, so day zero of TDateTime is the day before.
  EXPECT_EQ(ReadAll(Path("bot.log")), Header + "1899-12-31 00:00:00.0000000\tI\tone\r\n");
  EXPECT_EQ(ReadAll(Path("bot1.log")), Header + "1899-12-31 00:00:00.0000000\tI\ttwo\r\n");
}

TEST_F(LoggerTest, LoggingLevelFromEnvironment) {
  const std::vector<std::pair<const char*, TMessageLevel>> cases = {
      {nullptr, mlInformation}, {"debug", mlDebug}, {"0", mlNone}, {"W", mlDebug}, {"Error", mlError}};
  // Each logger is destroyed at the end of its iteration, so the same file name is free for the
  // next case.
  for (const auto& [value, level] : cases) {
    if (value) setenv(LoggingLevelVariable, value, 1);
    if (!value) unsetenv(LoggingLevelVariable);
    TFileLogger logger(Path("env.log"));
    EXPECT_EQ(logger.LoggingLevel(), level) << (value ? value : "(unset)");
  }
}

TEST_F(LoggerTest, LevelTests) {
  TFileLogger logger(Path("levels.log"));
  // At warning the information test fails and every level above passes; the next block shows
  // confirmation is the lowest level, so even debug passes there.
  logger.SetLoggingLevel("warning");
  EXPECT_FALSE(logger.Information());
  EXPECT_TRUE(logger.Warning());
  EXPECT_TRUE(logger.Error());
  EXPECT_TRUE(logger.FatalError());
  logger.SetLoggingLevel(mlConfirmation);
  EXPECT_TRUE(logger.Confirmation());
  EXPECT_TRUE(logger.Debug());
  // mlNone is never a level a logger accepts, even at the lowest setting.
  EXPECT_FALSE(logger.IsLoggerFor(mlNone));
  logger.SetLoggingLevel(mlNone);
  EXPECT_FALSE(logger.FatalError());
  // The free function answers false for a null logger instead of dereferencing it.
  EXPECT_FALSE(IsLoggerFor(nullptr, mlFatalError));
}

TEST_F(LoggerTest, EnterLeaveAndExceptionLinesIgnoreTheLevel) {
  {
    TFileLogger logger(Path("trace.log"));
    // At mlNone the entry, exit and exception lines are still written: > and < lines as D,
    // exceptions as F with the type name in parentheses.
    logger.SetLoggingLevel(mlNone);
    logger.LogEnter("Start");
    logger.LogLeave("Start");
    logger.LogException(EArgumentException("Bad value"));
    logger.LogException(std::runtime_error("Plain"));
  }
  const std::regex lines(
      ";Local Date Time\tType\tMessage\r\n"
      "[0-9-]{10} [0-9:.]{16}\tD\t>Start\r\n"
      "[0-9-]{10} [0-9:.]{16}\tD\t<Start\r\n"
      "[0-9-]{10} [0-9:.]{16}\tF\tBad value \\(EArgumentException\\)\r\n"
      "[0-9-]{10} [0-9:.]{16}\tF\tPlain \\(std::runtime_error\\)\r\n");
  // The leading bytes are cut off so the pattern can start at the column line; [0-9:.]{16} matches
  // the time with its seven fraction digits.
  EXPECT_TRUE(std::regex_match(ReadAll(Path("trace.log")).substr(Bom.size()), lines));
}

TEST_F(LoggerTest, StampsFollowTheMainTimer) {
  const TDateTime first = TDateTimeLogger::LogNow();
  const TDateTime second = TDateTimeLogger::LogNow();
  EXPECT_LE(first, second);
  // The tolerance is one second expressed in days.
  EXPECT_NEAR(second, Now(), 1.0 / 86400.0);
}

TEST_F(LoggerTest, MainLogStartAndFinishLinesAtLevelNone) {
  // The application object names the real system; the log takes whatever it is given.
  SetOperatingSystemVersionSource([] { return std::string("Debian GNU/Linux [12]"); });
  const std::string version = ProjectInfo().GetProjectInfo(piProductVersion);
  const std::vector<std::pair<const char*, bool>> cases = {{"0", false}, {"debug", true}};
  // At "0" only the start and finish lines are written; at debug the system line and the ordinary
  // information line appear as well.
  for (const auto& [level, withOs] : cases) {
    const std::string name = Path(std::string("main-") + level + ".log");
    setenv(LoggingLevelVariable, level, 1);
    CreateMainLog(name);
    ASSERT_NE(MainLog(), nullptr);
    EXPECT_EQ(MainLog()->FileName(), name);
    MainLogAdd("between", mlInformation);
    FreeMainLog();
    EXPECT_EQ(MainLog(), nullptr);
    const std::string content = ReadAll(name);
    SCOPED_TRACE(content);
    EXPECT_NE(content.find("\tI\tStarted Version " + version + "\r\n"), std::string::npos);
    EXPECT_EQ(content.find("\tD\tOperating System Version: Debian GNU/Linux [12]\r\n") != std::string::npos,
              withOs);
    EXPECT_EQ(content.find("\tI\tbetween\r\n") != std::string::npos, withOs);
    // Thirteen bytes: the two tabs, the letter, "Finished" and CR LF, so the finish line must be
    // the file's last entry.
    EXPECT_EQ(content.substr(content.size() - 13), "\tI\tFinished\r\n");
  }
}

TEST_F(LoggerTest, MainLogRoutines) {
  // Without a main log every query answers false and adding a line is a no-op.
  EXPECT_FALSE(MainLogAccepts(mlFatalError));
  MainLogAdd("nowhere", mlFatalError);  // no main log: nothing happens
  CreateMainLog(Path("routines.log"));
  // The level is set after creation, so the start lines are written under the level taken from the
  // environment.
  MainLog()->SetLoggingLevel(mlWarning);
  EXPECT_TRUE(MainLogError());
  EXPECT_TRUE(MainLogWarning());
  EXPECT_FALSE(MainLogInformation());
  EXPECT_FALSE(MainLogDebug());
  EXPECT_FALSE(MainLogConfirmation());
  EXPECT_FALSE(MainLogCreating());
  MainLogAdd("kept", mlWarning);
  MainLogAdd("dropped", mlInformation);
  FreeMainLog();
  const std::string content = ReadAll(Path("routines.log"));
  EXPECT_NE(content.find("\tW\tkept\r\n"), std::string::npos);
  EXPECT_EQ(content.find("dropped"), std::string::npos);
}

TEST_F(LoggerTest, ConcurrentLinesStayWhole) {
  constexpr int threads = 8;
  constexpr int linesPerThread = 2000;
  {
    TFileLogger logger(Path("threads.log"));
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&logger, &ready, t] {
        ++ready;
        while (ready.load() < threads)
          std::this_thread::yield();
        for (int n = 0; n < linesPerThread; ++n)
          logger.Add(
              "thread " + std::to_string(t) + " line " + std::to_string(n) + " " + std::string(200, 'a' + t),
              mlInformation);
      });
    for (std::thread& worker : workers)
      worker.join();
  }
  std::istringstream in(ReadAll(Path("threads.log")).substr(Header.size()));
  // getline splits at \n and leaves \r at the end, hence \r in the pattern; the captured letter
  // and its 199 repeats make 200.
  const std::regex pattern("[0-9-]{10} [0-9:.]{16}\tI\tthread ([0-9]) line ([0-9]+) ([a-z])\\3{199}\r");
  std::map<std::pair<int, int>, int> seen;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    ASSERT_EQ(m[3].str()[0], 'a' + std::stoi(m[1]));
    ++seen[{std::stoi(m[1]), std::stoi(m[2])}];
  }
  // 8 threads × 2000 lines gives 16000 distinct pairs, and the loop that follows requires each to
  // appear exactly once.
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * linesPerThread));
  for (const auto& [key, count] : seen)
    EXPECT_EQ(count, 1);
}

// The backups of the log "stem.log" in the folder, by name.
std::vector<std::string> BackupsOf(const std::string& folder, const std::string& stem) {
  // The optional _n part covers two backups made in the same second; sorting makes the list
  // independent of directory order.
  const std::regex pattern(stem + " [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}_[0-9]{2}_[0-9]{2}(_[0-9]+)?\\.log");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), pattern)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(LoggerTest, FloodIsRotatedIntoTheNewestBackupsWithoutLosingALine) {
#if defined(__SANITIZE_THREAD__)
  constexpr uint64_t total = 8 * 1024 * 1024;  // the thread sanitizer makes every line slow
#else
  constexpr uint64_t total = 50 * 1024 * 1024;
#endif
  constexpr uint64_t limit = 1024 * 1024;
  // A limit of 1 MiB and three backups; 50 MiB of entries forces many rotations, so only the
  // newest lines can remain.
  TLogSettingsScope settings({limit, 3, std::chrono::seconds(10)});
  // Files that look alike but belong to no backup of this log stay.
  const std::vector<std::string> others = {"flood_2025-03-04.log", "flood 2020-01-01 00_00_00.txt",
                                           "floody 2020-01-01 00_00_00.log", "flood 2020-01-01 00_00.log"};
  for (const std::string& other : others)
    WriteAll(Path(other), "other");
  const std::string padding(100, 'p');
  int lines = 0;
  {
    TFileLogger logger(Path("flood.log"));
    for (uint64_t written = 0; written < total; ++lines) {
      const std::string line = std::to_string(lines) + " " + padding;
      logger.Add(line, mlInformation);
      // 32 bytes per entry besides the text: a 27-byte stamp, two tabs, the letter, and CR LF.
      written += line.size() + 32;
    }
  }
  for (const std::string& other : others)
    EXPECT_EQ(ReadAll(Path(other)), "other") << other;
  const std::vector<std::string> backups = BackupsOf(FDir, "flood");
  ASSERT_EQ(backups.size(), 3u);

  // From the current file back, each file names the one it continues; their lines are the newest ones.
  std::vector<std::string> chain = {"flood.log"};
  std::vector<std::vector<std::pair<char, std::string>>> contents;
  while (true) {
    // Each file, current one first, must start with a "Continued from" entry naming the file it
    // follows.
    contents.push_back(Entries(Path(chain.back())));
    EXPECT_LE(fs::file_size(Path(chain.back())), limit) << chain.back();
    ASSERT_FALSE(contents.back().empty()) << chain.back();
    const std::string& first = contents.back().front().second;
    ASSERT_TRUE(first.starts_with("Continued from ")) << chain.back() << ": " << first;
    const std::string previous = first.substr(std::strlen("Continued from "));
    // The oldest kept backup names a file already deleted, which ends the chain.
    if (!fs::exists(Path(previous))) break;
    // Four is the most possible with three backups, so a longer chain means the names loop.
    ASSERT_LT(chain.size(), 4u) << "the files name each other in a circle";
    chain.push_back(previous);
  }
  ASSERT_EQ(chain.size(), 4u);
  std::vector<std::string> chained(chain.begin() + 1, chain.end());
  std::sort(chained.begin(), chained.end());
  EXPECT_EQ(chained, backups);
  int expected = -1;
  // Walking from the oldest file forward and skipping each continuation line, the numbers must run
  // on without a gap.
  for (auto file = contents.rbegin(); file != contents.rend(); ++file) {
    for (auto entry = file->begin() + 1; entry != file->end(); ++entry) {
      const int number = std::stoi(entry->second);
      if (expected >= 0) {
        ASSERT_EQ(number, expected) << "a line is missing or out of order";
      }
      EXPECT_EQ(entry->second, std::to_string(number) + " " + padding);
      expected = number + 1;
    }
  }
  // The last number kept plus one equals the lines added, so no line at the end was lost either.
  EXPECT_EQ(expected, lines);
  // Entries here are about 140 bytes, so 3 × 1048576 / 140 ≈ 22469; more lines than that kept
  // means the backups are nearly full rather than rotated early.
  EXPECT_GT(lines - std::stoi(contents.back()[1].second), static_cast<int>(3 * limit / 140));
}

TEST_F(LoggerTest, LinesAddedTogetherAreLoggedAsTheSameLinesAddedOneByOne) {
  // Lines that need no escape, lines that do, empty lines, and more than a file takes: the entries, the
  // rotation and the files' sizes do not depend on how the lines came.
  TLogSettingsScope settings({MinimumLogFileSizeLimit, 5, std::chrono::seconds(10)});
  const TDateTime at = EncodeDate(2026, 12, 14) + 0.75;
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) {
    // Every thirteenth text is empty, and the others carry 0 to 89 padding bytes, so entries of
    // many lengths meet the size limit.
    std::string text =
        i % 13 == 0 ? "" : std::to_string(i) + " " + std::string(static_cast<size_t>(i % 90), 'p');
    // Every seventh text gets an escape in its middle: a backslash for multiples of 14, a tab and
    // a control byte for the rest.
    if (i % 7 == 0) text.insert(text.size() / 2, i % 14 == 0 ? "\\" : "\t\x01");
    texts.push_back(text);
  }
  std::vector<TLogLine> lines;
  for (size_t i = 0; i < texts.size(); ++i)
    lines.push_back({texts[i], i % 5 == 0 ? mlError : mlInformation});
  {
    TFileLogger together(Path("together.log")), alone(Path("alone.log"));
    // Batches of 256, the last holding the remaining 220 of the 1500 lines.
    for (size_t from = 0; from < lines.size(); from += 256)
      together.AddLines(at, std::span(lines).subspan(from, std::min<size_t>(256, lines.size() - from)));
    for (const TLogLine& line : lines)
      alone.AddLine(at, line.Text, line.Level);
  }
  for (const std::string name : {"together", "alone"}) {
    const std::vector<std::string> backups = BackupsOf(FDir, name);
    ASSERT_EQ(backups.size(), 1u) << name;
    EXPECT_LE(fs::file_size(Path(backups[0])), MinimumLogFileSizeLimit) << name;
  }
  // One stamp for every line makes the backups' entries comparable whole, stamps included.
  EXPECT_EQ(Entries(Path(BackupsOf(FDir, "together")[0])), Entries(Path(BackupsOf(FDir, "alone")[0])));
  auto together = Entries(Path("together.log")), alone = Entries(Path("alone.log"));
  ASSERT_FALSE(together.empty());
  ASSERT_FALSE(alone.empty());
  // The first entry names the backup it continues.
  EXPECT_EQ(std::vector(together.begin() + 1, together.end()), std::vector(alone.begin() + 1, alone.end()));
  // A current file with over 100 entries shows the rotation happened well before the last line.
  EXPECT_GT(together.size(), 100u);
}

TEST_F(LoggerTest, FullLogOfAnEarlierRunBecomesABackupAtItsFirstLine) {
  TLogSettingsScope settings({MinimumLogFileSizeLimit, 5, std::chrono::seconds(10)});
  const std::vector<std::pair<uint64_t, bool>> cases = {{MinimumLogFileSizeLimit / 2, false},
                                                        {MinimumLogFileSizeLimit, true}};
  for (const auto& [size, rotated] : cases) {
    SCOPED_TRACE(size);
    // A fresh folder per case, so the first case's file and backups cannot meet the second.
    fs::remove_all(FDir);
    fs::create_directory(FDir);
    // The file holds the header and then bytes without any CR LF, so its size is exactly the
    // case's value.
    const std::string old = Header + std::string(size - Header.size(), 'x');
    WriteAll(Path("old.log"), old);
    {
      TFileLogger logger(Path("old.log"));
      // The constructor does not open the existing file; the decision to rotate is made at the
      // first added line.
      EXPECT_FALSE(logger.FileOpened());
      logger.Add(1.0, "new", mlInformation);
    }
    const std::string line = "1899-12-31 00:00:00.0000000\tI\tnew\r\n";
    const std::vector<std::string> backups = BackupsOf(FDir, "old");
    if (!rotated) {
      EXPECT_EQ(ReadAll(Path("old.log")), old + line);
      EXPECT_TRUE(backups.empty());
      continue;
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadAll(Path(backups[0])), old);
    // At the limit, the old file becomes a backup byte for byte, and the new file starts with a
    // line naming it before the new line.
    EXPECT_EQ(ReadAll(Path("old.log")),
              Header + "1899-12-31 00:00:00.0000000\tI\tContinued from " + backups[0] + "\r\n" + line);
  }
}

TEST_F(LoggerTest, IdleLoggersHoldNoDescriptorAndCloseFileReleasesIt) {
  const long before = OpenDescriptors();
  std::vector<std::unique_ptr<TFileLogger>> loggers;
  for (int i = 0; i < 2000; ++i)
    loggers.push_back(std::make_unique<TFileLogger>(Path("idle-" + std::to_string(i) + "-bot.log")));
  // Two thousand loggers open no descriptor and create no file until a line is added.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(fs::exists(Path("idle-0-bot.log")));

  TFileLogger& logger = *loggers[7];
  logger.Add(1.0, "first run", mlInformation);
  EXPECT_TRUE(logger.FileOpened());
  EXPECT_EQ(OpenDescriptors(), before + 1);
  // CloseFile writes out what is pending, as the read below shows, and releases the descriptor.
  logger.CloseFile();
  EXPECT_FALSE(logger.FileOpened());
  EXPECT_EQ(OpenDescriptors(), before);
  const std::string stamp = "1899-12-31 00:00:00.0000000";
  EXPECT_EQ(ReadAll(logger.FileName()), Header + stamp + "\tI\tfirst run\r\n");
  logger.Add(1.0, "second run", mlInformation);  // opens the file again
  // Destroying the loggers writes the second line and leaves no descriptor open.
  loggers.clear();
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(ReadAll(Path("idle-7-bot.log")),
            Header + stamp + "\tI\tfirst run\r\n" + stamp + "\tI\tsecond run\r\n");
}

TEST_F(LoggerTest, LinesReachTheFileShortlyWithoutAFlush) {
  TFileLogger logger(Path("later.log"));
  logger.Add(1.0, "soon", mlInformation);
  // No Flush is called; the background writer must get the line to the file within WaitUntil's
  // five seconds.
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(logger.FileName()).find("\tsoon\r\n") != std::string::npos; }));
}

TEST_F(LoggerTest, LogThatCannotBeWrittenWarnsOnceAndCountsUntilItCan) {
  TCommonOutputScope output;
  // The third setting is the wait before a failed file is tried again: with an hour, the line
  // added after the folder exists is still counted; with zero, the next line reaches the file.
  TLogSettingsScope settings({LogFileSettings().SizeLimit, 5, std::chrono::hours(1)});
  // A plain file where the folder should be, so opening plain/x.log fails with Not a directory.
  WriteAll(Path("plain"), "not a folder");
  const std::string name = Path("plain/x.log");
  {
    TFileLogger logger(name);
    for (const char* line : {"lost 1", "lost 2", "lost 3"})
      logger.Add(1.0, line, mlError);
    EXPECT_EQ(logger.DroppedLines(), 3u);
    // Three lost lines give one warning naming the file, not one per line.
    EXPECT_EQ(output.Output().Count(mlWarning, "'" + name + "'"), 1);
    EXPECT_EQ(output.Output().Count(mlWarning, "Not a directory"), 1);
    // The main log on the same file drops its lines as quietly.
    CreateMainLog(name);
    MainLog()->SetLoggingLevel(mlDebug);
    MainLogAdd("lost too", mlError);
    FreeMainLog();
    EXPECT_EQ(ReadAll(Path("plain")), "not a folder");

    fs::remove(Path("plain"));
    fs::create_directory(Path("plain"));
    logger.Add(1.0, "too early", mlInformation);
    EXPECT_EQ(logger.DroppedLines(), 4u);
    SetLogFileSettings({LogFileSettings().SizeLimit, 5, std::chrono::milliseconds(0)});
    logger.Add(1.0, "back", mlInformation);
    EXPECT_EQ(logger.DroppedLines(), 0u);
  }
  const std::string stamp = "1899-12-31 00:00:00.0000000";
  // The count of dropped lines is written as a warning right before the first line that reaches
  // the file, with that line's stamp.
  EXPECT_EQ(ReadAll(name), Header + stamp +
                               "\tW\t4 lines were dropped while the log could not be written\r\n" + stamp +
                               "\tI\tback\r\n");
  EXPECT_EQ(output.Output().Count(mlWarning, "'" + name + "'"), 1);
  EXPECT_EQ(output.Output().Count(mlWarning, "Not a directory"), 2);  // the logger's and the main log's
  EXPECT_EQ(output.Output().Questions, 0);
}

// Mounts a small file system of its own on the folder for the life of the object.
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(const std::string& folder) : FFolder(folder) {
    fs::create_directory(folder);
    // A 128 KiB tmpfs of its own; errno is read right after the call and matters only when the
    // mount failed.
    FMounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k") == 0;
    FError = errno;
  }
  ~TSmallFileSystem() {
    // A detached unmount succeeds even while something in the folder is still open.
    if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
  bool Mounted() const { return FMounted; }
  int Error() const { return FError; }

 private:
  std::string FFolder;
  bool FMounted = false;
  int FError = 0;
};

TEST_F(LoggerTest, FullFileSystemDropsWholeLinesAndLogsTheCountWhenSpaceReturns) {
  // Mounting needs root, so other users skip the whole test.
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a small file system needs root; the full-disk case is not run";
  // Lines flushed in small groups; and lines added faster than the flusher writes them, which are written
  // in blocks that may end within an entry, so that the disk may fill up after the start of one.
  for (const bool flushed : {true, false}) {
    SCOPED_TRACE(flushed ? "flushed every 50 lines" : "written in blocks");
    const std::string folder = Path(flushed ? "disk-flushed" : "disk-blocks");
    // The disk is declared before the logger, so the logger is destroyed, and its last writes
    // done, while the file system is still mounted.
    TSmallFileSystem disk(folder);
    if (!disk.Mounted()) GTEST_SKIP() << "no small file system could be mounted: " << strerror(disk.Error());
    TCommonOutputScope output;
    TLogSettingsScope settings({LogFileSettings().SizeLimit, 5, std::chrono::hours(1)});
    // Room for one block of 64 KiB and a part of the next.
    WriteAll(folder + "/filler", std::string(56 * 1024, 'f'));
    const std::string name = folder + "/bot.log";
    TFileLogger logger(name);
    int lines = 0;
    // Lines are added until the first drop; the 100000 cap ends the loop if the disk never fills.
    while (logger.DroppedLines() == 0 && lines < 100000) {
      logger.Add("line " + std::to_string(lines++) + std::string(50, 'x'), mlInformation);
      if (flushed && lines % 50 == 0) logger.Flush();
    }
    ASSERT_GT(logger.DroppedLines(), 0u) << "the file system never filled up";
    // A thousand more lines while the disk is full are all dropped, yet the warnings counted below
    // stay at one each.
    for (int i = 0; i < 1000; ++i)
      logger.Add("line " + std::to_string(lines++) + std::string(50, 'x'), mlInformation);
    logger.Flush();
    EXPECT_EQ(output.Output().Count(mlWarning, "No space left on device"), 1);
    EXPECT_EQ(output.Output().Count(mlWarning, "'" + name + "'"), 1);
    EXPECT_EQ(output.Output().Questions, 0);

    fs::remove(folder + "/filler");
    // The filler is removed and the retry wait set to zero, so the next line can reach the file at
    // once.
    SetLogFileSettings({LogFileSettings().SizeLimit, 5, std::chrono::milliseconds(0)});
    const uint64_t dropped = logger.DroppedLines();
    logger.Add("after", mlInformation);
    // CloseFile writes the pending lines, so the count is written and reset before it is checked.
    logger.CloseFile();
    EXPECT_EQ(logger.DroppedLines(), 0u);
    const auto entries = Entries(name);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 2],
              std::make_pair(
                  'W', std::to_string(dropped) + " lines were dropped while the log could not be written"));
    EXPECT_EQ(entries.back(), std::make_pair('I', std::string("after")));
    // The lines written are the first ones, whole and in order; every other line was counted.
    for (size_t i = 0; i + 2 < entries.size(); ++i)
      ASSERT_EQ(entries[i].second, "line " + std::to_string(i) + std::string(50, 'x'));
    // Kept entries plus dropped lines must equal all lines added: each line was either written or
    // counted.
    EXPECT_EQ(entries.size() - 2 + dropped, static_cast<uint64_t>(lines));
    if (!flushed) {
      // In block mode the warning must come after 60 KiB, showing a full block was written before
      // the disk filled.
      EXPECT_GT(ReadAll(name).find("\tW\t"), 60u * 1024) << "no block was written before the disk was full";
    }
  }
}

}  // namespace
}  // namespace movarix

// Loggers: the log file bytes, file choice, the size rules, levels, escaping and concurrent writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "files/uProjectInfo.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "util/uDateTime.h"
#include "util/uExceptions.h"
#include "util/uMainTimer.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

const std::string Bom = "\xEF\xBB\xBF";
const std::string Header = Bom + ";Local Date Time\tType\tMessage\r\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets the last-write time of the file to noon (local time) of the day.
void SetLastWriteDay(const std::string& path, int year, int month, int day) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = 12;
  fields.tm_isdst = -1;
  const timespec times[2] = {{mktime(&fields), 0}, {mktime(&fields), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A fresh folder per test and the environment variable LoggingLevel unset.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(LoggingLevelVariable);
    std::string pattern = (fs::temp_directory_path() / "movarix-logger-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern + "/";
  }
  void TearDown() override {
    FreeMainLog();
    unsetenv(LoggingLevelVariable);
    fs::remove_all(FDir);
  }
  std::string Path(const std::string& name) const { return FDir + name; }

  std::string FDir;
};

TEST(ParseLoggingLevelTest, Table) {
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
      {std::string("\x01\x7f", 2), std::string("\x01\x7f", 2)},  // other controls stay
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // non-ASCII stays
      {"plain text \"'?", "plain text \"'?"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(EscapeText(text), escaped);
    EXPECT_EQ(UnescapeText(escaped), text);
  }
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

TEST(LogDateTimeTextTest, PrecisionDigitsAreTruncated) {
  const TDateTime day = EncodeDate(2026, 12, 14);
  const TDateTime at = day + (12 * 60 + 34.5678) / 86400.0;
  const TDateTime exact = day + 0.75 + 1.0 / (1 << 20);  // 18:00:00.0823974609375, exact in binary
  const TDateTime late = day + (23 * 3600 + 59 * 60 + 59.999) / 86400.0;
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

TEST_F(LoggerTest, LogFileBytes) {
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
  const std::string first = Header + stamp + "\tF\ta\\\\b\r\n" + stamp + "\tC\tx\\r\\ny\r\n";
  EXPECT_EQ(ReadAll(Path("a.log")), first);
  {
    TFileLogger logger(Path("a.log"));  // an existing log is appended to, without a second header
    logger.Add(at, "again", mlWarning);
  }
  EXPECT_EQ(ReadAll(Path("a.log")), first + stamp + "\tW\tagain\r\n");
}

TEST_F(LoggerTest, SecondLoggerOnTheSameNameTakesTheNextName) {
  TFileLogger first(Path("bot.log"));
  TFileLogger second(Path("bot.log"));
  TFileLogger third(Path("bot.log"));
  EXPECT_EQ(first.FileName(), Path("bot.log"));
  EXPECT_EQ(second.FileName(), Path("bot1.log"));
  EXPECT_EQ(third.FileName(), Path("bot2.log"));
  first.Add(1.0, "one", mlInformation);
  second.Add(1.0, "two", mlInformation);
  EXPECT_EQ(ReadAll(Path("bot.log")), Header + "1899-12-31 00:00:00.0000000\tI\tone\r\n");
  EXPECT_EQ(ReadAll(Path("bot1.log")), Header + "1899-12-31 00:00:00.0000000\tI\ttwo\r\n");
}

TEST_F(LoggerTest, LargeLogIsMovedAtStart) {
  struct TCase {
    uint64_t Size;
    bool TargetExists;
    bool Moved;
  };
  const std::vector<TCase> cases = {{LogMoveAtStartSize - 1, false, false},
                                    {LogMoveAtStartSize, false, true},
                                    {LogMoveAtStartSize, true, false}};
  for (const TCase& c : cases) {
    const std::string name = Path("big.log");
    const std::string dated = Path("big_2025-03-04.log");
    fs::remove(name);
    fs::remove(dated);
    const std::string old = Bom + std::string(c.Size - Bom.size(), 'x');
    WriteAll(name, old);
    if (c.TargetExists) WriteAll(dated, "taken");
    SetLastWriteDay(name, 2025, 3, 4);
    {
      TFileLogger logger(name);
      logger.Add(1.0, "new", mlInformation);
    }
    const std::string line = "1899-12-31 00:00:00.0000000\tI\tnew\r\n";
    SCOPED_TRACE(c.Size);
    if (c.Moved) {
      EXPECT_EQ(ReadAll(dated), old);
      EXPECT_EQ(ReadAll(name), Header + line);
    } else {
      EXPECT_EQ(ReadAll(name), old + line);
      EXPECT_EQ(fs::exists(dated), c.TargetExists);
    }
  }
}

TEST_F(LoggerTest, LogStopsAtSizeLimit) {
  const std::string name = Path("full.log");
  // The dated name is taken, so the large log is not moved aside at start.
  WriteAll(Path("full_2025-03-04.log"), "taken");
  const std::string line = "1899-12-31 00:00:00.0000000\tE\tfits\r\n";
  WriteAll(name, Bom);
  fs::resize_file(name, LogSizeLimit - line.size());
  SetLastWriteDay(name, 2025, 3, 4);
  {
    TFileLogger logger(name);
    logger.SetLoggingLevel(mlDebug);
    logger.Add(1.0, "fits", mlError);
    EXPECT_EQ(logger.LoggingLevel(), mlDebug);
    logger.Add(1.0, "x", mlError);
    EXPECT_EQ(logger.LoggingLevel(), mlNone);
  }
  EXPECT_EQ(fs::file_size(name), LogSizeLimit);
  const std::string content = ReadAll(name);
  EXPECT_EQ(content.substr(content.size() - line.size()), line);
}

TEST_F(LoggerTest, LoggingLevelFromEnvironment) {
  const std::vector<std::pair<const char*, TMessageLevel>> cases = {
      {nullptr, mlInformation}, {"debug", mlDebug}, {"0", mlNone}, {"W", mlDebug}, {"Error", mlError}};
  for (const auto& [value, level] : cases) {
    if (value) setenv(LoggingLevelVariable, value, 1);
    if (!value) unsetenv(LoggingLevelVariable);
    TFileLogger logger(Path("env.log"));
    EXPECT_EQ(logger.LoggingLevel(), level) << (value ? value : "(unset)");
  }
}

TEST_F(LoggerTest, LevelTests) {
  TFileLogger logger(Path("levels.log"));
  logger.SetLoggingLevel("warning");
  EXPECT_FALSE(logger.Information());
  EXPECT_TRUE(logger.Warning());
  EXPECT_TRUE(logger.Error());
  EXPECT_TRUE(logger.FatalError());
  logger.SetLoggingLevel(mlConfirmation);
  EXPECT_TRUE(logger.Confirmation());
  EXPECT_TRUE(logger.Debug());
  EXPECT_FALSE(logger.IsLoggerFor(mlNone));
  logger.SetLoggingLevel(mlNone);
  EXPECT_FALSE(logger.FatalError());
  EXPECT_FALSE(IsLoggerFor(nullptr, mlFatalError));
}

TEST_F(LoggerTest, EnterLeaveAndExceptionLinesIgnoreTheLevel) {
  {
    TFileLogger logger(Path("trace.log"));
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
  EXPECT_TRUE(std::regex_match(ReadAll(Path("trace.log")).substr(Bom.size()), lines));
}

TEST_F(LoggerTest, StampsFollowTheMainTimer) {
  const TDateTime first = TDateTimeLogger::LogNow();
  const TDateTime second = TDateTimeLogger::LogNow();
  EXPECT_LE(first, second);
  EXPECT_NEAR(second, Now(), 1.0 / 86400.0);
}

TEST_F(LoggerTest, MainLogStartAndFinishLinesAtLevelNone) {
  // The application object names the real system; the log takes whatever it is given.
  SetOperatingSystemVersionSource([] { return std::string("Debian GNU/Linux [12]"); });
  const std::string version = ProjectInfo().GetProjectInfo(piProductVersion);
  const std::vector<std::pair<const char*, bool>> cases = {{"0", false}, {"debug", true}};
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
    EXPECT_EQ(content.substr(content.size() - 13), "\tI\tFinished\r\n");
  }
}

TEST_F(LoggerTest, MainLogRoutines) {
  EXPECT_FALSE(MainLogAccepts(mlFatalError));
  MainLogAdd("nowhere", mlFatalError);  // no main log: nothing happens
  CreateMainLog(Path("routines.log"));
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

TEST_F(LoggerTest, LogInFolderThatIsAFileDropsLines) {
  WriteAll(Path("plain"), "not a folder");
  const std::string name = Path("plain/x.log");
  {
    TFileLogger logger(name);
    EXPECT_EQ(logger.FileName(), name);
    EXPECT_EQ(logger.LoggingLevel(), mlNone);
    logger.Add(1.0, "lost", mlFatalError);
    logger.Flush();
  }
  CreateMainLog(name);
  ASSERT_NE(MainLog(), nullptr);
  MainLog()->SetLoggingLevel(mlDebug);
  MainLogAdd("lost too", mlError);
  FreeMainLog();
  EXPECT_EQ(ReadAll(Path("plain")), "not a folder");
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
  const std::regex pattern("[0-9-]{10} [0-9:.]{16}\tI\tthread ([0-9]) line ([0-9]+) ([a-z])\\3{199}\r");
  std::map<std::pair<int, int>, int> seen;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    ASSERT_EQ(m[3].str()[0], 'a' + std::stoi(m[1]));
    ++seen[{std::stoi(m[1]), std::stoi(m[2])}];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * linesPerThread));
  for (const auto& [key, count] : seen)
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace movarix

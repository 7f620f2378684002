// The message functions: what reaches the common output and the main log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "files/uFile.h"
#include "files/uFiles.h"
#include "files/uFolder.h"
#include "log/uFileLogger.h"
#include "log/uFileReportToLog.h"
#include "log/uMessages.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// Records every call and answers questions with a preset button.
class TRecordingOutput : public IOutputInfo {
 public:
  // One recorded call, compared field by field through the defaulted operator== so a whole
  // expected vector can be checked at once; captions and tables carry 0 as their value.
  struct TCall {
    std::string Kind;  // "message", "caption", "table" or "question"
    std::string Text;
    int Value;  // the level of a message, the buttons of a question
    bool operator==(const TCall&) const = default;
  };

  void AddCaption(const std::string& caption) override { Calls.push_back({"caption", caption, 0}); }
  // Besides the call, each message notes whether MainLogCreating() was true at that moment, so a
  // test can tell a report made while the main log was being created from one made later.
  void AddMessage(const std::string& message, TMessageLevel level) override {
    Calls.push_back({"message", message, level});
    WhileMainLogCreated.push_back(MainLogCreating());
  }
  void AddTable(const TTable&) override { Calls.push_back({"table", "", 0}); }
  // Confirmation never prompts. It returns the preset Answer, which defaults to mbYes, so AskRetry
  // gives true (Result 1 in the table) unless a test sets Answer to mbNo.
  TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) override {
    Calls.push_back({"question", message, buttons});
    return Answer;
  }

  std::vector<TCall> Calls;
  std::vector<bool> WhileMainLogCreated;  // per message
  TDlgBtn Answer = mbYes;
};

// Lets gtest print a TCall in a failure message, for example message("info", 2).
std::ostream& operator<<(std::ostream& s, const TRecordingOutput::TCall& call) {
  return s << call.Kind << "(\"" << call.Text << "\", " << call.Value << ")";
}

// Reads the file in binary mode, so a "\r\n" line end comes back unchanged, as the check for "
// deleted.\r\n" needs.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines the main log received after its first line, as "letter<TAB>message" each.
std::vector<std::string> LoggedEntries(const std::string& path) {
  // The whole file is read first and then split with getline, which removes only the '\n' of each
  // line.
  std::istringstream in(ReadAll(path));
  std::vector<std::string> entries;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    // Keeps the text after the first tab and drops the last character, the '\r' that getline
    // leaves of a "\r\n" end; "stamp\tI\tinfo\r" gives "I\tinfo".
    const std::string entry = line.substr(tab + 1, line.size() - tab - 2);
    // Start-up lines and the closing "I\tFinished" appear in every log, so they are skipped and
    // only the entries caused by the test remain.
    if (entry.find("Started Version") == std::string::npos &&
        entry.find("Operating System") == std::string::npos && entry != "I\tFinished")
      entries.push_back(entry);
  }
  return entries;
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LoggingLevel");
    std::string pattern = (fs::temp_directory_path() / "movarix-messages-XXXXXX").string();
    // mkdtemp writes the unique name into the string's own buffer; ASSERT_NE ends SetUp, and so
    // the test, if no folder could be made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern + "/";
    FOutput = std::make_shared<TRecordingOutput>();
  }
  void TearDown() override {
    // The recorder is detached and the log freed before the folder is removed, so neither still
    // refers to it.
    SetCommonOutput(nullptr);
    FreeMainLog();
    fs::remove_all(FDir);
  }
  // Creates the main log at the level and returns its file name.
  std::string StartLog(TMessageLevel level) {
    // Every test of the fixture uses the same file name; MessageFunctions removes the file after
    // each row so the next row's entries start empty.
    const std::string name = FDir + "main.log";
    CreateMainLog(name);
    MainLog()->SetLoggingLevel(level);
    return name;
  }

  std::string FDir;
  std::shared_ptr<TRecordingOutput> FOutput;
};

// %n takes the n-th argument in single quotes, each time it appears; with no such argument it
// stays as written. A '%' not followed by a digit stays, and an unused argument ("a" in the last
// row) is ignored.
TEST(InsertArgumentsTest, Table) {
  const std::vector<std::tuple<std::string, TMessageArgs, std::string>> cases = {
      {"Copy %1 to %2, not %3.", {"a.txt", "C:\\"}, "Copy 'a.txt' to 'C:\\', not %3."},
      {"%1 and %1", {"x"}, "'x' and 'x'"},
      {"none %1", {}, "none %1"},
      {"100% sure %2", {"a", "b"}, "100% sure 'b'"},
  };
  for (const auto& [text, args, result] : cases)
    EXPECT_EQ(InsertArguments(text, args), result);
}

TEST(IOErrorTextTest, CodeDashAndSystemMessage) {
  // The expected text is the "I/O:" prefix, the code, an en dash and the system's message for that
  // code.
  EXPECT_EQ(IOErrorText(ENOENT), "I/O:  2 \u2013 No such file or directory");
  EXPECT_EQ(IOErrorText(EACCES), "I/O:  13 \u2013 Permission denied");
}

TEST(DlgBtnTest, CaptionsAndSets) {
  EXPECT_STREQ(DlgBtnCaption(mbYesToAll), "Yes to &All");
  EXPECT_STREQ(DlgBtnCaption(mbDelete), "&Delete");
  EXPECT_STREQ(DlgBtnCaption(mbClose), "Close");
  // Each button is one bit of the set, so the order in which the buttons are given does not
  // matter.
  EXPECT_EQ(DlgButtons({mbNo, mbYes}), (1u << mbYes) | (1u << mbNo));
}

TEST(ExceptionChainTextTest, OuterFirstOneLineEachNoTrailingLineFeed) {
  // The chain is written outermost first, one line each. The innermost EIOException contributes
  // its error text followed by ": /x".
  const Exception chain("outer", Exception("middle", EIOException("/x", ENOENT)));
  EXPECT_EQ(ExceptionChainText(chain), "outer\nmiddle\nI/O:  2 \u2013 No such file or directory: /x");
  EXPECT_EQ(ExceptionChainText(std::runtime_error("plain")), "plain");
  try {
    try {
      throw std::runtime_error("cause");
    } catch (...) {
      // A chain built with std::throw_with_nested is followed the same way as the library's own
      // Exception chain.
      std::throw_with_nested(std::logic_error("effect"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionChainText(e), "effect\ncause");
  }
}

// One row per message function: what the common output receives, what the main log receives at
// mlDebug, and the result of the questions.
TEST_F(MessagesTest, MessageFunctions) {
  using TCall = TRecordingOutput::TCall;
  const std::string noFile = IOErrorText(ENOENT);
  const TDlgButtons yesNo = DlgButtons({mbYes, mbNo});
  struct TCase {
    const char* Name;
    std::function<int()> Run;
    std::vector<TCall> Shown;
    std::vector<std::string> Logged;
    int Result;
  };
  // The functions that return nothing are run through the comma operator, so every row yields an
  // int: 0 for those, the answer for the questions.
  const std::vector<TCase> cases = {
      {"LogAndShow",
       [] { return LogAndShow(mlDebug, "d %1", {"v"}), 0; },
       {{"message", "d 'v'", mlDebug}},
       {"D\td 'v'"},
       0},
      {"ShowInformation",
       [] { return ShowInformation("info"), 0; },
       {{"message", "info", mlInformation}},
       {"I\tinfo"},
       0},
      {"ShowWarning",
       [] {
         return ShowWarning("w %1 %2", {"a.txt", "C:\\"}), 0;
       },
       {{"message", "w 'a.txt' 'C:\\'", mlWarning}},
       {"W\tw 'a.txt' 'C:\\\\'"},
       0},
      {"ShowError",
       [] { return ShowError("two\nlines"), 0; },
       {{"message", "two\nlines", mlError}},
       {"E\ttwo\\nlines"},
       0},
      {"ShowIOError(0)", [] { return ShowIOError(0), 0; }, {}, {}, 0},
      {"ShowIOError",
       [] { return ShowIOError(ENOENT), 0; },
       {{"message", noFile, mlError}},
       {"E\t" + noFile},
       0},
      {"ReportIOError",
       [] { return ReportIOError("/p", ENOENT), 0; },
       {{"message", "I/O: " + noFile + ": /p", mlError}},
       {"E\t" + noFile + ": /p"},
       0},
      {"AskRetry",
       [] { return int(AskRetry("failed")); },
       {{"message", "failed", mlError}, {"question", "Retry?", yesNo}},
       {"E\tfailed"},
       1},
      {"AskRetryIOError",
       [] { return int(AskRetryIOError("/p", ENOENT)); },
       {{"message", noFile + ": /p", mlError}, {"question", "Retry?", yesNo}},
       {"E\t" + noFile + ": /p"},
       1},
      {"AskConfirmation",
       [] {
         // At mlDebug the question reaches no log line; the next test shows it logged at
         // mlConfirmation.
         return int(AskConfirmation("sure?", DlgButtons({mbYes, mbNo, mbCancel})));
       },
       {{"question", "sure?", DlgButtons({mbYes, mbNo, mbCancel})}},
       {},
       mbYes},
      {"ReportException",
       [] { return ReportException(Exception("outer", Exception("inner"))), 0; },
       {{"message", "outer\ninner", mlFatalError}},
       {"F\touter\\ninner"},
       0},
      {"ReportException(EAbort)",
       [] { return ReportException(EAbort("quiet", Exception("inner"))), 0; },
       {},
       {},
       0},
      {"ReportCurrentException",
       [] {
         try {
           throw std::runtime_error("caught");
         } catch (...) {
           ReportCurrentException();
         }
         return 0;
       },
       {{"message", "caught", mlFatalError}},
       {"F\tcaught"},
       0},
  };
  // Each row starts from an empty record, a fresh common output and a new log at mlDebug. The log
  // is freed before its file is read, so the reading sees the whole log.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FOutput->Calls.clear();
    SetCommonOutput(FOutput);
    const std::string log = StartLog(mlDebug);
    EXPECT_EQ(c.Run(), c.Result);
    FreeMainLog();
    EXPECT_EQ(FOutput->Calls, c.Shown);
    EXPECT_EQ(LoggedEntries(log), c.Logged);
    fs::remove(log);
  }
}

// At mlConfirmation both the question and the error are logged. The preset answer mbNo makes
// AskConfirmation return mbNo and AskRetry return false.
TEST_F(MessagesTest, ConfirmationIsLoggedOnlyAtConfirmationLevel) {
  SetCommonOutput(FOutput);
  FOutput->Answer = mbNo;
  const std::string log = StartLog(mlConfirmation);
  EXPECT_EQ(AskConfirmation("sure?", DlgButtons({mbYes, mbNo})), mbNo);
  EXPECT_FALSE(AskRetry("again"));  // the answer No is no retry
  FreeMainLog();
  EXPECT_EQ(LoggedEntries(log), (std::vector<std::string>{"C\tsure?", "E\tagain"}));
}

// With no common output set, a question gets mbCancel and AskRetry gives false, yet the error and
// the warning still reach the log.
TEST_F(MessagesTest, WithoutCommonOutputOnlyTheLogIsWritten) {
  const std::string log = StartLog(mlDebug);
  EXPECT_EQ(AskConfirmation("sure?", DlgButtons({mbYes, mbNo})), mbCancel);
  EXPECT_FALSE(AskRetry("failed"));
  ShowWarning("warned");
  FreeMainLog();
  EXPECT_EQ(LoggedEntries(log), (std::vector<std::string>{"E\tfailed", "W\twarned"}));
  EXPECT_TRUE(FOutput->Calls.empty());
}

// A plain file stands where the log's folder should be, so creating the log fails with ENOTDIR.
// MainLog() still returns an object, the warning about it arrives while the log is being created,
// and the file named plain is left untouched.
TEST_F(MessagesTest, MainLogThatCannotBeCreatedIsReportedAndDropsLines) {
  SetCommonOutput(FOutput);
  std::ofstream(FDir + "plain") << "a file, not a folder";
  const std::string name = FDir + "plain/main.log";
  CreateMainLog(name);
  ASSERT_NE(MainLog(), nullptr);
  EXPECT_FALSE(MainLogCreating());
  ShowError("later");
  EXPECT_EQ(FOutput->Calls, (std::vector<TRecordingOutput::TCall>{
                                {"message",
                                 "The log file '" + name + "' cannot be written: " + IOErrorText(ENOTDIR) +
                                     ". Its lines are dropped and counted until it can be written again.",
                                 mlWarning},
                                {"message", "later", mlError}}));
  EXPECT_EQ(FOutput->WhileMainLogCreated, (std::vector<bool>{true, false}));
  FreeMainLog();
  EXPECT_EQ(ReadAll(FDir + "plain"), "a file, not a folder");
}

// A worker keeps reporting while the main thread installs and removes an output 200 times; the
// test passes if nothing fails and no output is left set.
TEST_F(MessagesTest, CommonOutputCanBeSetAndClearedWhileOtherThreadsReport) {
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    while (!stop.load())
      ShowInformation("from a worker");
  });
  for (int i = 0; i < 200; ++i) {
    SetCommonOutput(std::make_shared<TRecordingOutput>());
    SetCommonOutput(nullptr);
  }
  stop.store(true);
  reporter.join();
  EXPECT_EQ(CommonOutput(), nullptr);
}

// The file routines lie below the message functions; once connected, their reports take the same road as
// everyone else's, and their operations are traced in the main log.
TEST_F(MessagesTest, ConnectedFileRoutinesReportThroughTheMessageFunctionsAndTheMainLog) {
  // Once the file routines are connected, a failed Open shows its error and asks whether to retry,
  // and the answer mbNo ends it. The failed folder creation is only shown, with an "I/O: " prefix,
  // and the deletion is traced as a debug entry.
  ConnectFileReportToLog();
  SetCommonOutput(FOutput);
  FOutput->Answer = mbNo;
  const std::string log = StartLog(mlDebug);
  const std::string missing = FDir + "missing.txt";
  TFile file;
  EXPECT_FALSE(file.Open(missing, fmReadOnly));
  std::ofstream(FDir + "plain") << "a file, not a folder";
  EXPECT_FALSE(CreateDirectoryChain(FDir + "plain/sub/"));
  EXPECT_TRUE(DeleteFileLogged(FDir + "plain"));
  FreeMainLog();

  const std::string noFile = IOErrorText(ENOENT) + ": " + missing;
  const std::string notFolder = IOErrorText(EEXIST) + ": " + FDir + "plain";
  EXPECT_EQ(FOutput->Calls,
            (std::vector<TRecordingOutput::TCall>{{"message", noFile, mlError},
                                                  {"question", "Retry?", DlgButtons({mbYes, mbNo})},
                                                  {"message", "I/O: " + notFolder, mlError}}));
  const auto entries = LoggedEntries(log);
  // Entries are searched for rather than compared as a whole, since the check needs only these
  // three to be present among whatever else the routines logged.
  for (const std::string& entry : {"E\t" + noFile, "E\t" + notFolder, "D\tDelete file \"" + FDir + "plain\""})
    EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
}

// Thinning writes its own "_QoDelete.log" in the thinned folder, with its own start line and a "
// deleted." line ending in "\r\n"; no main log is created here.
TEST_F(MessagesTest, ConnectedFolderThinningKeepsALogOfItsOwn) {
  ConnectFileReportToLog();
  for (const char* name : {"a.txt", "b.txt"})
    std::ofstream(FDir + name) << name;
  TDeleteOptions thinning;
  thinning.MaxDirs = 1;
  thinning.Mask = "*.txt";
  ThinFolder(FDir, thinning);
  const std::string own = ReadAll(FDir + "_QoDelete.log");
  EXPECT_NE(own.find("\tI\tStarted Version "), std::string::npos) << own;
  EXPECT_NE(own.find(" deleted.\r\n"), std::string::npos) << own;
}

}  // namespace
}  // namespace movarix

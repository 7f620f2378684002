/*
 * A gtest global environment points APPDATA, localappdata and TEMP into one fresh folder for the
 * whole run. Before any test it installs two ini files there, plus a shared captured output, as
 * the program's globals. After the run it detaches them and deletes the folder unless
 * MOVARIX_KEEP_TEST_FILES says otherwise. The helpers poll conditions, seed the "Bots" settings,
 * parse simulator statistics and log files, and build a manager over a TBotFolder.
 */
#include "BotTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "settings/uDIniFile.h"

namespace movarix::test {

namespace {

// Set once in SetUp and always ends with "/"; RunFolder and every TBotFolder path build on it.
std::string GRunFolder;
std::unique_ptr<TDIniFile> GMainIni;
std::unique_ptr<TDIniFile> GLocalMainIni;
// Created at static initialisation, so CapturedOutput() is valid even outside SetUp and TearDown.
std::shared_ptr<TCapturedOutput> GOutput = std::make_shared<TCapturedOutput>();

// MOVARIX_KEEP_TEST_FILES=1 keeps the temporary folders (settings, logs, bot folders) for a look.
bool KeepTestFiles() {
  const char* keep = std::getenv("MOVARIX_KEEP_TEST_FILES");
  // Only the first character is checked: "1" or "10" keep the files, while unset, empty or "0" do
  // not.
  return keep && *keep == '1';
}

std::string MakeTemporaryFolder(const std::string& pattern) {
  std::string name = pattern + "XXXXXX";
  // mkdtemp rewrites the six X's in place through name.data(), so name then holds the real folder
  // name.
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return name + "/";
}

std::string ReadWhole(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Temporary settings folders for the whole run, so that no test touches the user's settings.
class TBotsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* temp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    GRunFolder = MakeTemporaryFolder(std::string(temp && *temp ? temp : "/tmp") + "/movarix-bots-");
    setenv("APPDATA", (GRunFolder + "appdata").c_str(), 1);
    setenv("localappdata", (GRunFolder + "local").c_str(), 1);
    // The program's temporary folder (and the bots' folders in it) too.
    setenv("TEMP", (GRunFolder + "temp").c_str(), 1);
    CreateDirectoryChain(GRunFolder + "temp");
    CreateDirectoryChain(ProjectAppDataDir());
    CreateDirectoryChain(ProjectLocalAppDataDir());
    GMainIni = std::make_unique<TDIniFile>(ProjectAppDataDir() + "Movarix.ini");
    GLocalMainIni = std::make_unique<TDIniFile>(ProjectLocalAppDataDir() + "Movarix.ini");
    SetMainIni(GMainIni.get());
    SetLocalMainIni(GLocalMainIni.get());
    SetCommonOutput(GOutput);
  }

  void TearDown() override {
    // The globals are cleared before the owned objects are reset, so no global pointer is left
    // dangling.
    SetCommonOutput(nullptr);
    SetMainIni(nullptr);
    SetLocalMainIni(nullptr);
    GMainIni.reset();
    GLocalMainIni.reset();
    if (!KeepTestFiles()) DeleteDirectoryTree(GRunFolder, true);
  }
};

// Registered during static initialisation, before main runs the tests.
[[maybe_unused]] ::testing::Environment* const GEnvironment =
    ::testing::AddGlobalTestEnvironment(new TBotsEnvironment);  // gtest owns it

}  // namespace

void TCapturedOutput::AddMessage(const std::string& message, TMessageLevel level) {
  std::lock_guard lock(FLock);
  FMessages.emplace_back(message, level);
}

std::vector<std::pair<std::string, TMessageLevel>> TCapturedOutput::Messages() {
  std::lock_guard lock(FLock);
  // Returns a copy taken under the lock, so a test can iterate it while bot threads keep adding
  // messages.
  return FMessages;
}

void TCapturedOutput::Clear() {
  std::lock_guard lock(FLock);
  FMessages.clear();
}

TCapturedOutput& CapturedOutput() {
  return *GOutput;
}

const std::string& RunFolder() {
  return GRunFolder;
}

std::string BotLogFolder() {
  return ExtractFilePath(LocalMainIni()->FileName());
}

void PrepareBotsSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
  MainIni()->DeleteSection("Bots");
  for (const auto& [key, value] : keys)
    MainIni()->WriteString("Bots", key, value);
}

std::string TestPython() {
  return FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "";
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // After the deadline the condition is checked once more, so a condition that became true
    // during the last 10 ms sleep still counts.
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TBotFolder::TBotFolder() : TSimulatorFolder(RunFolder() + "bots-", KeepTestFiles()) {}

std::string TBotFolder::CopyFixture(const std::string& fixture, const std::string& relative) {
  return Write(relative, ReadWhole(std::string(MOVARIX_FIXTURES_DIR) + "/bots/" + fixture));
}

std::map<std::string, uint64_t> TBotFolder::Stats(const std::string& relative) const {
  // The last line of each run holds all that run printed.
  std::map<std::string, std::map<std::string, uint64_t>> runs;
  // A missing file reads as empty text and yields an empty map.
  std::istringstream lines(ReadWhole(Path() + relative));
  std::string line;
  while (std::getline(lines, line)) {
    std::map<std::string, uint64_t> values;
    std::istringstream tokens(line);
    std::string token, run;
    while (tokens >> token) {
      const size_t equals = token.find('=');
      if (equals == std::string::npos) continue;
      if (token.compare(0, equals, "run") == 0)
        run = token.substr(equals + 1);
      else
        values[token.substr(0, equals)] = std::stoull(token.substr(equals + 1));
    }
    // A later line of the same run replaces the earlier one. Lines without a run token share the
    // empty key. For example, "run=5 played=1", "run=5 played=3" and "run=6 played=2" give
    // played=5.
    runs[run] = values;
  }
  std::map<std::string, uint64_t> sums;
  for (const auto& [run, values] : runs)
    for (const auto& [key, value] : values)
      sums[key] += value;
  return sums;
}

std::vector<std::pair<char, std::string>> LogEntries(const std::string& fileName) {
  std::vector<std::pair<char, std::string>> entries;
  std::string text = ReadWhole(fileName);
  // Strips a UTF-8 byte order mark before splitting the text into lines.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // Only lines with exactly one character between the first two tabs count; all other lines are
    // skipped.
    if (second == std::string::npos || second != first + 2) continue;
    entries.emplace_back(line[first + 1], UnescapeText(line.substr(second + 1)));
  }
  return entries;
}

std::vector<std::pair<char, std::string>> BotLog(TLichessBot& bot) {
  // Flushes first so that buffered entries are in the file before it is read.
  bot.Logger()->Flush();
  return LogEntries(bot.Logger()->FileName());
}

std::unique_ptr<TMovarix> MakeManager(const TBotFolder& folder,
                                      std::vector<std::pair<std::string, std::string>> settings) {
  // A one-hour interval keeps the manager's own timer from ticking again during a test.
  settings.emplace_back("SupervisionInterval", "3600000");
  PrepareBotsSettings(settings);
  auto manager = std::make_unique<TMovarix>();
  // Waits for the start-up tick before setting the interpreter and the root folder.
  EXPECT_TRUE(WaitUntil([&] { return manager->TickCount() == 1; }, std::chrono::seconds(60)));
  manager->SetPython(TestPython());
  manager->SetRootDirectory(folder.Path());
  manager->AddLichesBotsFromRootFolder();
  return manager;
}

}  // namespace movarix::test

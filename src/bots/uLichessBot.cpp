#include "bots/uLichessBot.h"

#include <array>
#include <string_view>
#include <utility>

#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"
#include "process/uPipedExternalApplication.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

constexpr std::array<std::pair<char, std::string_view>, 9> LookAlikes = {{
    {'\\', "-"},
    {'/', "\u2215"},
    {':', "\u02D0"},
    {'*', "\u2731"},
    {'?', "\uFE16"},
    {'"', "\uFF02"},
    {'<', "\uFF1C"},
    {'>', "\uFF1E"},
    {'|', "\uFF5C"},
}};

// Game totals of current lichess-bot versions: the count of active games.
constexpr std::array<std::string_view, 3> ActiveGamesMarkers = {
    "Process Queued. Count: ", "Process Used. Count: ", "Process Freed. Count: "};

std::string AsciiLowerCase(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// The folder of the local settings file, where the bots' logs lie.
std::string BotLogFolder() {
  if (TDIniFile* ini = LocalMainIni(); ini && !ini->FileName().empty())
    return ExtractFilePath(ini->FileName());
  return ProjectLocalAppDataDir();
}

// "--config" and the configuration file as one argument between quotation marks.
std::string ConfigParameters(const std::string& fileName) {
  std::string quoted = QuoteCommandLineArgument(fileName);
  if (quoted.empty() || quoted.front() != '"') quoted = '"' + fileName + '"';
  return "lichess-bot.py --config " + quoted;
}

// The integer that follows the text at index at, its bits taken unchanged as a counter value.
uint32_t IntegerAfter(const std::string& text, size_t at) {
  int32_t position = static_cast<int32_t>(at) + 1;
  return static_cast<uint32_t>(ParseInteger(text, position));
}

}  // namespace

std::string LegalFileName(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    bool replaced = false;
    for (const auto& [from, to] : LookAlikes) {
      if (c != from) continue;
      result += to;
      replaced = true;
      break;
    }
    if (!replaced) result += c;
  }
  return result;
}

std::string BotNameOfFile(const std::string& fileName) {
  std::string name = ExtractFileName(fileName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

TLichessBot::TLichessBot() : FExternalApplication(std::make_unique<TPipedExternalApplication>()) {
  FExternalApplication->SetStartupType(stConsoleApplication);
  FExternalApplication->SetStartupWindowState(TStartupWindowState{hwsNormal, false});
  FExternalApplication->SetOnReadLine([this](const std::string& line) { ProcessOutputLine(line); });
}

TLichessBot::~TLichessBot() {
  try {
    ForceStop();
  } catch (const std::exception& e) {
    ReportException(e);
  }
  auto application = std::move(FExternalApplication);
  application.reset();
  FLogger.reset();
}

void TLichessBot::SetFileName(const std::string& value) {
  if (value == FFileName) return;
  FFileName = value;
  FName = BotNameOfFile(value);
  FId = LegalFileName(FName);
  const std::string folder = BotLogFolder();
  if (!folder.empty() && !DirectoryExists(folder)) CreateDirectoryChain(folder);
  FLogger = std::make_unique<TFileLogger>(folder + FId + ".log");
}

std::string TLichessBot::Python() const {
  std::lock_guard lock(FPythonLock);
  return FPython;
}

void TLichessBot::SetPython(const std::string& value) {
  std::lock_guard lock(FPythonLock);
  FPython = value;
}

std::string TLichessBot::InterpreterFileName() const {
  std::string python = Python();
  if (!python.empty()) return python;
  const std::string folder = ExtractFilePath(FFileName);
  for (const char* candidate : {"venv/bin/python3", ".venv/bin/python3"})
    if (FileExists(folder + candidate)) return folder + candidate;
  return "python3";
}

bool TLichessBot::IsErrorLine(const std::string& AText) {
  return AText.find("error") != std::string::npos;
}

void TLichessBot::ProcessOutputLine(const std::string& AText) {
  const std::string folded = AsciiLowerCase(AText);
  const bool errorLine = IsErrorLine(folded);
  if (folded.find("valueerror") != std::string::npos) {
    FValueErrorCount.fetch_add(1);
  } else if (errorLine) {
    FErrorCount.fetch_add(1);
  } else if (folded.find("you're now connected") != std::string::npos) {
    FState.store(bsStarted);
  } else {
    constexpr std::string_view queued = "Total Queued: ";
    constexpr std::string_view used = "Total Used: ";
    if (size_t at = AText.find(queued); at != std::string::npos)
      FQueuedGames.store(IntegerAfter(AText, at + queued.size()));
    if (size_t at = AText.find(used); at != std::string::npos)
      UsedGamesReported(IntegerAfter(AText, at + used.size()));
    for (std::string_view marker : ActiveGamesMarkers) {
      const size_t at = AText.find(marker);
      if (at == std::string::npos) continue;
      UsedGamesReported(IntegerAfter(AText, at + marker.size()));
      break;
    }
  }
  Log(AText, errorLine ? mlError : mlInformation);
}

void TLichessBot::UsedGamesReported(uint32_t value) {
  std::lock_guard lock(FGamesLock);
  const uint32_t before = FUsedGames.load();
  if (value > before) FPlayedGames.fetch_add(value - before);
  FUsedGames.store(value);
}

void TLichessBot::ResetGames() {
  std::lock_guard lock(FGamesLock);
  FQueuedGames.store(0);
  FUsedGames.store(0);
}

void TLichessBot::Log(const std::string& text, int level) const {
  const auto messageLevel = static_cast<TMessageLevel>(level);
  if (IsLoggerFor(FLogger.get(), messageLevel)) FLogger->Add(text, messageLevel);
}

bool TLichessBot::Running() const {
  return FExternalApplication && FExternalApplication->Running();
}

void TLichessBot::ForceStart() {
  std::lock_guard lock(FControlLock);
  DoForceStart();
}

void TLichessBot::DoForceStart() {
  TPipedExternalApplication& application = *FExternalApplication;
  if (application.Running()) return;
  FInitializationTime.store(0);
  ResetGames();
  FState.store(bsTryingStart);

  application.SetFileName(InterpreterFileName());
  application.SetParameters(ConfigParameters(FFileName));
  application.SetCurrentDirectory(ExtractFilePath(FFileName));
  application.SetStartupType(stConsoleApplication);
  application.SetConsoleStartupWindow(cswNoWindow);
  application.SetConsoleCreateNewProcessGroup(true);
  application.SetWaitForTimeOut(TTimeSpan::FromMilliseconds(StopTimeoutMs()));
  for (const auto& [name, value] : BotEnvironment)
    application.SetEnvironmentVariable(name, value);

  try {
    const TTimeSpan start = MainTimer.Value();
    application.Execute();
    FInitializationTime.store(MainTimer.IntervalFrom(start).Ticks);
    application.CheckErrorCode();
    Log("Started", mlInformation);
  } catch (const Exception& e) {
    Log(e.Message(), mlFatalError);
  }
  try {
    FAllocatedMemoryPeak.store(application.AllocatedMemoryPeak());
  } catch (const Exception& e) {
    FAllocatedMemoryPeak.store(0);
    Log(e.Message(), mlError);
  }
}

void TLichessBot::ForceStop() {
  std::lock_guard lock(FControlLock);
  DoForceStop();
}

void TLichessBot::DoForceStop() {
  FRequiredStart.store(false);
  FRequiredStop.store(false);
  ResetGames();
  FState.store(bsNone);
  TPipedExternalApplication& application = *FExternalApplication;
  if (application.Running()) {
    application.SetWaitForTimeOut(TTimeSpan::FromMilliseconds(StopTimeoutMs()));
    try {
      application.Close();
      application.WaitFor();
    } catch (const Exception& e) {
      Log(e.Message(), mlError);
      application.TerminateAndWaitFor();
      // The killed process ends at once; collect what it wrote before its end.
      try {
        application.WaitFor();
      } catch (const Exception& drain) {
        Log(drain.Message(), mlError);
      }
    }
    // Lines delivered while the process ended change neither the state nor the games of a stopped bot.
    ResetGames();
    FState.store(bsNone);
  }
  Log("Stopped", mlInformation);
}

void TLichessBot::Stop() {
  std::lock_guard lock(FControlLock);
  if (FUsedGames.load() != 0 && FExternalApplication->Running()) {
    FRequiredStop.store(true);
    return;
  }
  DoForceStop();
}

void TLichessBot::AddFail() {
  FFailCount.fetch_add(1);
  Log("Failed to start", mlFatalError);
}

bool TLichessBot::StopIfDue() {
  std::lock_guard lock(FControlLock);
  if (!FRequiredStop.load() || FUsedGames.load() != 0) return false;
  FRequiredStop.store(false);
  DoForceStop();
  return true;
}

TBotState TLichessBot::CheckEnded(bool restartIfFails) {
  std::unique_lock lock(FControlLock, std::try_to_lock);
  if (!lock.owns_lock()) return bsNone;
  const TBotState state = FState.load();
  if (state != bsTryingStart && state != bsStarted) return bsNone;
  if (FExternalApplication->Running()) return bsNone;
  ResetGames();
  if (state == bsTryingStart) {
    FState.store(bsStartFailed);
    return bsStartFailed;
  }
  FState.store(bsLetterFailed);
  if (restartIfFails) FRequiredStart.store(true);
  AddFail();
  return bsLetterFailed;
}

bool TLichessBot::StartIfRequired() {
  std::lock_guard lock(FControlLock);
  if (!FRequiredStart.exchange(false)) return false;
  DoForceStart();
  return true;
}

}  // namespace movarix

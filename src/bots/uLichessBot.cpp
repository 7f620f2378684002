#include "bots/uLichessBot.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "bots/uBotLine.h"
#include "bots/uBotTempFolders.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"
#include "process/uPipedExternalApplication.h"
#include "process/uProcessWaits.h"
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

// A mark unique to one bot of one supervisor run: process id and start time of the supervisor, and a
// serial number.
std::string NewBotMark() {
  static std::atomic<uint64_t> serial{0};
  static const TProcessIdentity self = ProcessIdentity(getpid());
  return std::to_string(self.Pid) + "." + std::to_string(self.StartTime) + "." + std::to_string(++serial);
}

bool IsResourceShortage(int errorCode) {
  return errorCode == EMFILE || errorCode == ENFILE || errorCode == EAGAIN || errorCode == ENOMEM;
}

int64_t MillisecondsSince(int64_t ticks) {
  return MainTimer.IntervalFrom(TTimeSpan(ticks)).ToMillisecondsInt();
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

// The integer that follows the marker in part (a part of text), its bits taken unchanged as a counter
// value; false when part does not hold the marker.
bool IntegerAfter(std::string_view text, std::string_view part, std::string_view marker, uint32_t& value) {
  const size_t at = part.find(marker);
  if (at == std::string_view::npos) return false;
  int32_t position = static_cast<int32_t>(part.data() - text.data() + at + marker.size()) + 1;
  value = static_cast<uint32_t>(ParseInteger(text, position));
  return true;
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

std::string BotPathName(const std::string& fileName, const std::string& rootDirectory) {
  std::string relative = fileName;
  if (!rootDirectory.empty() && fileName.compare(0, rootDirectory.size(), rootDirectory) == 0)
    relative.erase(0, rootDirectory.size());
  const size_t slash = relative.rfind('/');
  const size_t dot = relative.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) relative.erase(dot);
  return relative;
}

std::string BotLogName(const std::string& name) {
  std::string result = name;
  std::replace(result.begin(), result.end(), '/', '-');
  return result;
}

TLichessBot::TLichessBot()
    : FExternalApplication(std::make_unique<TPipedExternalApplication>()), FMark(NewBotMark()) {
  FExternalApplication->SetStartupType(stConsoleApplication);
  FExternalApplication->SetStartupWindowState(TStartupWindowState{hwsNormal, false});
  // Nothing writes to a bot's input: it reads none, and no descriptor is held for it.
  FExternalApplication->SetKeepInputPipe(false);
  FExternalApplication->SetOnReadLines(
      [this](std::span<const std::string_view> lines) { ProcessOutputLines(lines); });
}

TLichessBot::~TLichessBot() {
  // A stop still under way in the background ends before the bot it works on, and so does this one.
  WaitForBackgroundJobs();
  try {
    if (!FStopped.load() || Running()) ForceStop();
  } catch (const std::exception& e) {
    ReportException(e);
  }
  WaitForBackgroundJobs();
  auto application = std::move(FExternalApplication);
  application.reset();
  FLogger.reset();
}

void TLichessBot::SetFileName(const std::string& value) {
  SetFileName(value, BotNameOfFile(value));
}

void TLichessBot::SetFileName(const std::string& value, const std::string& name) {
  if (value == FFileName) return;
  FFileName = value;
  FName = name;
  FId = LegalFileName(BotLogName(FName));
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

bool TLichessBot::IsErrorLine(std::string_view AText) {
  return FindFolded(AText, "error") != std::string_view::npos;
}

bool TLichessBot::IsConnectedLine(std::string_view AText) {
  return FindFolded(AText, "you're now connected") != std::string_view::npos;
}

void TLichessBot::ProcessOutputLine(const std::string& AText) {
  const std::string_view line = AText;
  ProcessOutputLines({&line, 1});
}

void TLichessBot::ProcessOutputLines(std::span<const std::string_view> lines) {
  // One list per thread that reads output: the entries of a read cost no allocation.
  thread_local std::vector<TLogLine> entries;
  entries.clear();
  bool changed = false;
  const bool logErrors = IsLoggerFor(FLogger.get(), mlError);
  const bool logInformation = IsLoggerFor(FLogger.get(), mlInformation);
  for (const std::string_view text : lines) {
    const TBotLine facts = ClassifyLine(text, FState.load() == bsStarted);
    changed |= CountLine(text, facts);
    if (facts.Error ? logErrors : logInformation)
      entries.push_back({facts.Line, facts.Error ? mlError : mlInformation});
  }
  if (changed) Changed();
  if (!entries.empty()) FLogger->AddLines(OutputReceivedTime(), entries);
}

bool TLichessBot::CountLine(std::string_view text, const TBotLine& facts) {
  const bool result = facts.Result != rlNone && CountResult(facts);
  if (facts.ValueError) {
    FValueErrorCount.fetch_add(1);
    return true;
  }
  if (facts.Error) {
    FErrorCount.fetch_add(1);
    return true;
  }
  if (facts.Connected) {
    if (FState.exchange(bsStarted) == bsStarted) return result;
    // The run after a restart for the limits has connected.
    std::lock_guard lock(FTreeLock);
    FLimitReason.clear();
    return true;
  }
  // Most lines hold no game totals.
  if (facts.TotalAt == std::string_view::npos && facts.ProcessAt == std::string_view::npos) return result;
  return ReadGameTotals(text, facts) || result;
}

bool TLichessBot::ReadGameTotals(std::string_view text, const TBotLine& facts) {
  const std::string_view line = facts.Line;
  uint32_t value = 0;
  bool changed = false;
  if (facts.TotalAt != std::string_view::npos) {
    const std::string_view rest = line.substr(facts.TotalAt);
    if (IntegerAfter(text, rest, "Total Queued: ", value)) changed |= FQueuedGames.exchange(value) != value;
    if (IntegerAfter(text, rest, "Total Used: ", value)) changed |= UsedGamesReported(value);
  }
  if (facts.ProcessAt == std::string_view::npos) return changed;
  for (std::string_view marker : ActiveGamesMarkers)
    if (IntegerAfter(text, line.substr(facts.ProcessAt), marker, value))
      return UsedGamesReported(value) || changed;
  return changed;
}

bool TLichessBot::CountResult(const TBotLine& facts) {
  std::lock_guard store(FResultsStoreLock);
  TResultEntry entry;
  {
    std::lock_guard lock(FResultsLock);
    if (facts.Result == rlWelcome) {
      FAccountThisRun = true;
      if (FAccount == facts.Name) return false;
      FAccount = facts.Name;
    } else {
      // Whose win a game's end before the run's welcome line tells is not known.
      if (!FAccountThisRun) return false;
      uint32_t TGameResults::*counter = &TGameResults::Drawn;
      if (facts.Result == rlWon)
        counter = SameAccount(facts.Name, FAccount) ? &TGameResults::Won : &TGameResults::Lost;
      ++(FRunResults.*counter);
      ++(FAllTimeResults.*counter);
    }
    entry = {FAccount, FAllTimeResults};
  }
  if (FResultTotals) FResultTotals->Store(FFileName, entry);
  return true;
}

std::string TLichessBot::Account() const {
  std::lock_guard lock(FResultsLock);
  return FAccount;
}

TGameResults TLichessBot::RunResults() const {
  std::lock_guard lock(FResultsLock);
  return FRunResults;
}

TGameResults TLichessBot::AllTimeResults() const {
  std::lock_guard lock(FResultsLock);
  return FAllTimeResults;
}

void TLichessBot::SetResultTotals(TResultTotals* value) {
  FResultTotals = value;
  if (!value) return;
  const TResultEntry entry = value->Find(FFileName);
  std::lock_guard lock(FResultsLock);
  FAccount = entry.Account;
  FAllTimeResults = entry.Results;
}

bool TLichessBot::UsedGamesReported(uint32_t value) {
  std::lock_guard lock(FGamesLock);
  const uint32_t before = FUsedGames.load();
  if (value > before) FPlayedGames.fetch_add(value - before);
  FUsedGames.store(value);
  return value != before;
}

void TLichessBot::ResetGames() {
  std::lock_guard lock(FGamesLock);
  FQueuedGames.store(0);
  FUsedGames.store(0);
  Changed();
}

void TLichessBot::Log(const std::string& text, int level) const {
  const auto messageLevel = static_cast<TMessageLevel>(level);
  if (IsLoggerFor(FLogger.get(), messageLevel)) FLogger->Add(text, messageLevel);
}

bool TLichessBot::Running() const {
  return FExternalApplication && FExternalApplication->Running();
}

TProcessIdentity TLichessBot::RunningProcess() const {
  // Asks the system nothing: a process that ended since the last look differs from a new one by its start
  // time.
  return FExternalApplication && FExternalApplication->HasUnreapedProcess() ? FExternalApplication->Identity()
                                                                            : TProcessIdentity{};
}

int64_t TLichessBot::StartDelayLeftMs() const {
  const int64_t notBefore = FStartNotBefore.load();
  if (notBefore == 0) return 0;
  const int64_t left = TTimeSpan(notBefore - MainTimer.Value().Ticks).ToMillisecondsInt();
  return std::max<int64_t>(left, 0);
}

std::string TLichessBot::ResourceFailure() const {
  std::lock_guard lock(FTreeLock);
  return FResourceFailure;
}

void TLichessBot::SampleProcesses(const TProcessTable& table) {
  FNeedsSample.store(false);  // before the look: a process started during it is sampled next time
  const TProcessIdentity main = FExternalApplication->Identity();
  uint64_t memory = 0;
  {
    std::lock_guard lock(FTreeLock);
    if (main.Pid != 0 && table.Alive(main)) {
      const std::vector<pid_t> tree = table.WithDescendants({main.Pid});
      memory = table.ResidentBytes(tree);
      FTreeMembers.clear();
      for (pid_t pid : tree)
        if (const TProcessEntry* entry = table.Find(pid)) FTreeMembers.push_back(entry->Identity());
    }
  }
  if (FMemory.exchange(memory) != memory) Changed();
}

void TLichessBot::SampleKnownProcesses() {
  uint64_t memory = 0;
  {
    std::lock_guard lock(FTreeLock);
    memory = ResidentBytesOf(FTreeMembers);
  }
  if (FMemory.exchange(memory) != memory) Changed();
}

bool TLichessBot::NeedsProcessSample() const {
  return FNeedsSample.load();
}

bool TLichessBot::AwaitsTick() const {
  const TBotState state = FState.load();
  return FRequiredStart.load() || FRequiredStop.load() || FStartAfterStop.load() || FNeedsSample.load() ||
         state == bsTryingStart || (state == bsStarted && !FExternalApplication->HasUnreapedProcess());
}

void TLichessBot::Start() {
  FStartNotBefore.store(0);  // the user's start does not wait for a restart's back-off
  SetRequiredStart(true);
}

void TLichessBot::ForceStart() {
  TakeControl(true);
  try {
    DoForceStart();
  } catch (...) {
    ReleaseControl();
    throw;
  }
  ReleaseControl();
}

void TLichessBot::DoForceStart() {
  TPipedExternalApplication& application = *FExternalApplication;
  if (application.Running()) return;
  FInitializationTime.store(0);
  ResetGames();
  FState.store(bsTryingStart);
  // A restart for the limits that the end of the run before overtook is done: the new run starts clean.
  if (FStartAfterStop.exchange(false)) FRequiredStop.store(false);
  {
    std::lock_guard lock(FResultsLock);
    FAccountThisRun = false;
  }
  FStopped.store(false);
  FStartNotBefore.store(0);
  FMemory.store(0);
  FStartCount.fetch_add(1);
  {
    std::lock_guard lock(FTreeLock);
    FResourceFailure.clear();
    FTreeMembers.clear();
  }
  Changed();

  application.SetFileName(InterpreterFileName());
  application.SetParameters(ConfigParameters(FFileName));
  application.SetCurrentDirectory(ExtractFilePath(FFileName));
  application.SetStartupType(stConsoleApplication);
  application.SetConsoleStartupWindow(cswNoWindow);
  application.SetConsoleCreateNewProcessGroup(true);
  application.SetWaitForTimeOut(TTimeSpan::FromMilliseconds(StopTimeoutMs()));
  application.SetNice(Nice());
  for (const auto& [name, value] : BotEnvironment)
    application.SetEnvironmentVariable(name, value);
  application.SetEnvironmentVariable(BotMarkVariable, FMark);
  PrepareTempFolder();

  // Whatever a start raises stays with this bot: the supervision goes on with the others.
  try {
    const TTimeSpan start = MainTimer.Value();
    application.Execute();
    FInitializationTime.store(MainTimer.IntervalFrom(start).Ticks);
    application.CheckErrorCode();
    FStartedAt.store(MainTimer.Value().Ticks);
    FNeedsSample.store(true);
    Log("Started", mlInformation);
  } catch (const EIOException& e) {
    StartFailed(e.Message(), e.ErrorCode());
  } catch (const std::system_error& e) {
    StartFailed(e.what(), e.code().value());
  } catch (const std::exception& e) {
    StartFailed(ExceptionMessage(e), 0);
  } catch (...) {
    StartFailed("Unknown exception", 0);
  }
  try {
    FAllocatedMemoryPeak.store(application.AllocatedMemoryPeak());
    // The new process's memory is shown at once, not 0 until the next look at the process trees; the
    // figures come from the same sample.
    FMemory.store(application.AllocatedMemory());
  } catch (const Exception& e) {
    FAllocatedMemoryPeak.store(0);
    Log(e.Message(), mlError);
  }
  Changed();
}

void TLichessBot::PrepareTempFolder() {
  if (FTempRoot.empty()) return;
  std::string folder;
  try {
    folder = CreateBotTempFolder(FTempRoot, FMark, ++FRuns);
  } catch (const Exception& e) {
    Log(e.Message(), mlWarning);
  }
  {
    std::lock_guard lock(FTreeLock);
    FTempFolder = folder;
  }
  std::string value = folder.empty() ? TemporaryDirectory().UserTempDir() : folder;
  if (value.size() > 1 && value.back() == '/') value.pop_back();
  for (const char* name : TempFolderVariables)
    FExternalApplication->SetEnvironmentVariable(name, value);
}

void TLichessBot::RemoveTempFolder() {
  std::string folder;
  {
    std::lock_guard lock(FTreeLock);
    folder.swap(FTempFolder);
  }
  if (!folder.empty()) DeleteDirectoryTree(folder, true);
}

std::string TLichessBot::TempFolder() const {
  std::lock_guard lock(FTreeLock);
  return FTempFolder;
}

void TLichessBot::StartFailed(const std::string& message, int errorCode) {
  Log(message, mlFatalError);
  if (IsResourceShortage(errorCode)) {
    std::lock_guard lock(FTreeLock);
    FResourceFailure = std::system_category().message(errorCode);
  }
  // A process created before the failure must not run unread and unsupervised.
  try {
    FExternalApplication->TerminateAndWaitFor();
    FExternalApplication->WaitFor();
  } catch (const std::exception& e) {
    Log(ExceptionMessage(e), mlError);
  }
  Changed();
}

void TLichessBot::ForceStop() {
  ForceStopInBackground();
  std::unique_lock lock(FControlMutex);
  FControlFree.wait(lock, [this] { return !FControlBusy && !FStopping.load(); });
}

void TLichessBot::BeginStop() {
  FRequiredStart.store(false);
  FRequiredStop.store(false);
  FStartAfterStop.store(false);
  FStartNotBefore.store(0);
  ResetGames();
  FState.store(bsNone);
  FStopping.store(true);
  Changed();
}

bool TLichessBot::TakeControl(bool wait) {
  std::unique_lock lock(FControlMutex);
  if (FControlBusy && !wait) return false;
  FControlFree.wait(lock, [this] { return !FControlBusy; });
  FControlBusy = true;
  return true;
}

bool TLichessBot::TakeControlOrLeaveStop() {
  std::lock_guard lock(FControlMutex);
  if (FControlBusy) {
    FStopPending = true;
    return false;
  }
  FControlBusy = true;
  return true;
}

bool TLichessBot::ReleaseControl(bool stopDone) {
  {
    std::lock_guard lock(FControlMutex);
    if (!FStopPending) {
      if (stopDone) FStopping.store(false);
      FControlBusy = false;
      FControlFree.notify_all();
      return false;
    }
    FStopPending = false;
  }
  StopWithControl();  // a stop asked for meanwhile takes the control over
  return true;
}

TProcessWaits& TLichessBot::StopWaits() const {
  // Without the manager's, every wait of a stop is done on the caller's thread.
  static TProcessWaits here("");
  return FStopWaits ? *FStopWaits : here;
}

void TLichessBot::StopWithControl() {
  BeginBackgroundJob();
  TPipedExternalApplication& application = *FExternalApplication;
  if (!application.Running()) {
    EndRemains([this] { FinishStop(); });
    return;
  }
  std::string failure;
  int process = -1;
  try {
    if (!FAbortStop.load()) {
      // To the main process only: lichess-bot stops its helpers itself, and a helper still starting up
      // dies of an interrupt of its own, after which lichess-bot does not end.
      application.Interrupt();
      process = application.DuplicateProcessDescriptor();
    }
  } catch (const Exception& e) {
    failure = e.Message();
  }
  auto ended = [this, process, failure](bool hasEnded) {
    if (process >= 0) close(process);
    AfterMainProcess(hasEnded, failure);
  };
  if (FAbortStop.load() || !failure.empty()) return ended(false);
  std::function<bool()> probe;
  if (process < 0) probe = [this] { return !FExternalApplication->Running(); };
  StopWaits().WhenEnded(process < 0 ? std::vector<int>{} : std::vector<int>{process}, StopTimeoutMs(),
                        &FAbortStop, std::move(ended), std::move(probe));
}

void TLichessBot::AfterMainProcess(bool ended, const std::string& failure) {
  TPipedExternalApplication& application = *FExternalApplication;
  if (!ended) {
    if (!failure.empty())
      Log(failure, mlError);
    else if (!FAbortStop.load())
      Log(WaitTimeOutMessage(TTimeSpan::FromMilliseconds(StopTimeoutMs())), mlError);
    try {
      application.TerminateAndWaitFor();
    } catch (const Exception& e) {
      Log(e.Message(), mlError);
    }
  }
  // Collects what the process wrote before its end.
  DrainOutput();
  // Lines delivered while the process ended change neither the state nor the games of a stopped bot.
  ResetGames();
  FState.store(bsNone);
  EndRemains([this] { FinishStop(); });
}

void TLichessBot::FinishStop() {
  FAbortStop.store(false);
  FStopped.store(true);
  Log("Stopped", mlInformation);
  if (FLogger) FLogger->CloseFile();
  // The change is counted, and the end of the stop told, once the bot no longer counts as stopping; a stop
  // asked for meanwhile tells it when it has ended in its turn.
  if (!ReleaseControl(true)) {
    Changed();
    if (FOnStopped) FOnStopped(*this);
  }
  EndBackgroundJob();
}

void TLichessBot::DrainOutput() {
  try {
    FExternalApplication->WaitFor();
  } catch (const Exception& e) {
    Log(e.Message(), mlError);
  }
}

void TLichessBot::EndRemains(std::function<void()> next) {
  TPipedExternalApplication& application = *FExternalApplication;
  const TProcessIdentity main = application.Identity();
  if (application.Running()) return next();
  if (main.Pid == 0) {
    RemoveTempFolder();
    return next();
  }
  const TProcessTable& table = StopWaits().Table();
  const pid_t self = getpid();
  const auto marked = [this](pid_t pid) { return ProcessEnvironmentValue(pid, BotMarkVariable) == FMark; };
  std::vector<pid_t> roots;
  for (pid_t pid : table.GroupMembers(main.Pid))
    if (marked(pid)) roots.push_back(pid);
  {
    std::lock_guard lock(FTreeLock);
    for (const TProcessIdentity& member : FTreeMembers)
      if (table.Alive(member)) roots.push_back(member.Pid);
    FTreeMembers.clear();
  }
  // Descendants whose parent ended were adopted by this process; the bots' own processes are not among
  // them.
  for (const TProcessEntry& entry : table.Entries())
    if (entry.Parent == self && !IsManagedChild(entry.Pid) && marked(entry.Pid)) roots.push_back(entry.Pid);
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  std::vector<TProcessIdentity> remains;
  for (pid_t pid : table.WithDescendants(roots))
    if (pid != main.Pid && pid != self)
      if (const TProcessEntry* entry = table.Find(pid)) remains.push_back(entry->Identity());
  // The main process's output is delivered to its end once the rest has ended too; then the run's
  // temporary folder goes.
  StopWaits().EndProcesses(remains, RemainsGraceMs, SIGTERM, [this, next = std::move(next)] {
    DrainOutput();
    RemoveTempFolder();
    next();
  });
}

void TLichessBot::BeginBackgroundJob() {
  std::lock_guard lock(FJobsLock);
  ++FBackgroundJobs;
}

void TLichessBot::EndBackgroundJob() {
  // Notified under the lock, so that the bot cannot be freed between the count and the notification.
  std::lock_guard lock(FJobsLock);
  if (--FBackgroundJobs == 0) FJobsDone.notify_all();
}

void TLichessBot::WaitForBackgroundJobs() {
  std::unique_lock lock(FJobsLock);
  FJobsDone.wait(lock, [this] { return FBackgroundJobs == 0; });
}

void TLichessBot::Stop() {
  // The user's stop: a restart for the limits under way does not start the bot again.
  if (FStartAfterStop.exchange(false)) {
    std::lock_guard lock(FTreeLock);
    FLimitReason.clear();
  }
  if (FUsedGames.load() != 0 && Running()) {
    SetRequiredStop(true);
    return;
  }
  ForceStopInBackground();
}

void TLichessBot::ForceStopInBackground() {
  BeginStop();
  // A stop while the bot is being started, stopped or cleaned up follows when that is done.
  if (TakeControlOrLeaveStop()) StopWithControl();
}

void TLichessBot::AbortStop() {
  FAbortStop.store(true);
  if (FStopping.load()) StopWaits().Cut();
}

void TLichessBot::AddFail() {
  FFailCount.fetch_add(1);
  Changed();
  Log("Failed to start", mlFatalError);
}

bool TLichessBot::StopIfDue() {
  if (!FRequiredStop.load() || FUsedGames.load() != 0) return false;
  if (FStartAfterStop.exchange(false)) {
    RestartWhenIdle();
    return true;
  }
  Stop();
  return true;
}

void TLichessBot::RestartWhenIdle() {
  if (FUsedGames.load() != 0 && Running()) {
    FStartAfterStop.store(true);
    SetRequiredStop(true);
    return;
  }
  ForceStopInBackground();
  Start();
}

std::string TLichessBot::CheckMemoryLimit(uint64_t limitBytes) {
  const uint64_t memory = FMemory.load();
  if (limitBytes == 0 || memory <= limitBytes || FStartAfterStop.load() || FStopping.load() || !Running()) {
    FMemoryBreaches = 0;
    return {};
  }
  if (++FMemoryBreaches < 2) return {};
  FMemoryBreaches = 0;
  constexpr uint64_t MB = 1024 * 1024;
  const std::string reason = "Memory " + NumberText(memory / MB, 0, osRegional) + " MB above the limit of " +
                             NumberText(limitBytes / MB, 0, osRegional) + " MB";
  {
    std::lock_guard lock(FTreeLock);
    FLimitReason = reason;
  }
  Log(reason, mlWarning);
  RestartWhenIdle();
  Changed();
  return reason;
}

std::string TLichessBot::LimitReason() const {
  std::lock_guard lock(FTreeLock);
  return FLimitReason;
}

TBotState TLichessBot::CheckEnded(bool restartIfFails, const TRestartBackOff& backOff, bool someChildEnded) {
  // Nothing to examine: the state is another one, or the process runs. While no child of the program has
  // ended, a process not yet found ended still runs.
  const auto nothingEnded = [&] {
    const TBotState state = FState.load();
    return (state != bsTryingStart && state != bsStarted) ||
           (someChildEnded ? FExternalApplication->Running() : FExternalApplication->HasUnreapedProcess());
  };
  // The usual case is seen without taking the control.
  if (nothingEnded() || !TakeControl(false)) return bsNone;
  if (nothingEnded()) {
    ReleaseControl();
    return bsNone;
  }
  const TBotState state = FState.load();
  ResetGames();
  TBotState result = bsStartFailed;
  if (state == bsStarted) {
    result = bsLetterFailed;
    if (restartIfFails) ScheduleRestart(backOff);
    AddFail();
  }
  FState.store(result);
  Changed();
  FEndingRemains.store(true);
  BeginBackgroundJob();
  StopWaits().Run([this] {
    EndRemains([this] {
      FEndingRemains.store(false);
      if (FLogger) FLogger->CloseFile();
      ReleaseControl();
      EndBackgroundJob();
    });
  });
  return result;
}

void TLichessBot::ScheduleRestart(const TRestartBackOff& backOff) {
  const int64_t ranMs = MillisecondsSince(FStartedAt.load());
  int64_t waitMs = 0;
  if (ranMs >= backOff.MaxDelayMs) {
    FRestartDelayMs = 0;  // it ran long enough: the back-off starts over
  } else {
    if (FRestartDelayMs == 0) FRestartDelayMs = backOff.FirstDelayMs;
    waitMs = std::min(FRestartDelayMs, backOff.MaxDelayMs);
    if (ranMs < std::min(QuickFailureMs, backOff.MaxDelayMs))
      FRestartDelayMs = std::min(FRestartDelayMs * 2, backOff.MaxDelayMs);
  }
  FStartNotBefore.store(waitMs == 0 ? 0 : (MainTimer.Value() + TTimeSpan::FromMilliseconds(waitMs)).Ticks);
  FRequiredStart.store(true);
}

bool TLichessBot::StartIfRequired() {
  if (!FRequiredStart.load() || FStopping.load() || FEndingRemains.load()) return false;
  if (StartDelayLeftMs() > 0) return false;
  if (!TakeControl(false)) return false;
  const bool start = FRequiredStart.exchange(false);
  if (start) DoForceStart();
  ReleaseControl();
  return start;
}

}  // namespace movarix

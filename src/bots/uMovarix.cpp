/*
 * Builds the bots from the configuration files under the root folder and supervises their
 * processes from a thread timer whose callback is SuperviseBots. The constructor reads the
 * settings, begins stopping whatever an earlier run left running, and only then enables the timer.
 * Each tick samples process memory when due, applies deferred stops, finds ended processes, starts
 * at most one bot and records the running processes. Settings are copied into each bot in
 * ApplyBotSettings when it is added, and pushed to every listed bot when changed. FListLock guards
 * the list, FSettingsLock the interpreter, back-off and handlers (copied under it, called outside
 * it), and FTickLock keeps ticks apart.
 */
#include "bots/uMovarix.h"

#include <signal.h>

#include <algorithm>
#include <map>
#include <utility>

#include "bots/uBotRow.h"
#include "bots/uBotTempFolders.h"
#include "bots/uGameResults.h"
#include "bots/uLichessBot.h"
#include "bots/uRunningBots.h"
#include "files/uFolder.h"
#include "files/uStartupEnvironment.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uExternalApplication.h"
#include "process/uPipedExternalApplication.h"
#include "process/uProcessSpawner.h"
#include "process/uProcessWaits.h"
#include "process/uQoThreadTimer.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

// The result ends in a slash so record file names can be appended directly.
std::string RunningBotsFolder() {
  return ProjectLocalAppDataDir() + "RunningBots/";
}

TMovarix::TMovarix(TLeftoverReport leftoverReport) {
  // Descendants of a bot that lose their parent come to this process, which knows whose they are.
  try {
    // A failure here is only shown as a warning; construction goes on without it.
    BecomeChildSubreaper();
  } catch (const Exception& e) {
    ShowWarning(e.Message());
  }
  RaiseOpenFileLimit();
  // RWOptions hands the current field values to the ini calls, so each field must hold its default
  // before the read.
  FRestartBotIfFails.store(true);
  // Runs before any bot, FSpawner or timer exists: the setters' loops over bots touch nothing, and
  // the interval update is skipped by the null check.
  RWOptions(false);
  FResultTotals = std::make_unique<TResultTotals>(ResultTotalsFileName());
  // Load returns a non-empty text only for a damaged totals file; it is reported like leftover
  // bots.
  if (const std::string damaged = FResultTotals->Load(); !damaged.empty())
    ReportAtStart(leftoverReport, damaged);
  FStopWaits = std::make_unique<TProcessWaits>("BotStop");
  FSpawner = std::make_unique<TProcessSpawner>(SIGINT);
  // Needs FStopWaits, created just above, to stop the leftovers in the background.
  StopLeftovers(leftoverReport);
  FRecords = std::make_unique<TRunningBotRecords>(RunningBotsFolder());
  FQoThreadTimer = std::make_unique<TQoThreadTimer>();
  FQoThreadTimer->SetName("BotSupervision");
  FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(FSupervisionIntervalMs));
  FQoThreadTimer->SetOnTimer([this](TQoThreadTimer&) { SuperviseBots(); });
  // Enabled last, once everything the tick uses exists.
  FQoThreadTimer->SetEnabled(true);
}

TMovarix::~TMovarix() {
  // The timer is moved out and destroyed first so no tick runs while the settings are written and
  // the bots are freed.
  auto timer = std::move(FQoThreadTimer);
  timer.reset();
  try {
    // Caught because a destructor must not throw.
    RWOptions(true);
  } catch (const std::exception& e) {
    ReportException(e);
  }

  std::vector<std::unique_ptr<TLichessBot>> bots;
  {
    std::lock_guard lock(FListLock);
    // The swap empties the list under the lock, so other threads see no bots from here on.
    bots.swap(FLichessBots);
  }
  // A bot's destruction stops its process; those that run are stopped together first.
  for (std::unique_ptr<TLichessBot>& bot : bots)
    if (bot->Running() && !bot->Stopping()) bot->ForceStopInBackground();
  // Waits for the bots' stops and any leftover stop before the bots, the records and the spawner
  // they use are freed.
  FStopWaits->WaitAll();
  bots.clear();
  // Freed after the bots, which hold a pointer to FSpawner.
  FRecords.reset();
  FSpawner.reset();
}

void TMovarix::StopLeftovers(TLeftoverReport report) {
  TLeftoverBots leftovers;
  try {
    // On failure the error is reported and leftovers stays empty, so only the temporary folders
    // are cleaned.
    leftovers = TRunningBotRecords::FindLeftovers(RunningBotsFolder());
  } catch (const Exception& e) {
    ReportException(e);
  }
  if (leftovers.Bots.empty()) {
    RemoveLeftoverTempFolders(BotTempRoot());
    return;
  }
  ReportAtStart(report, TRunningBotRecords::LeftoversText(leftovers.Bots));
  // Counted into StoppingBotCount; SuperviseEachBot starts no bot while this is non-zero.
  FLeftoversStopping.store(static_cast<uint32_t>(leftovers.Bots.size()));
  // Raising the change count makes the next tick look at the bots.
  FChangeCount.Add();
  // All together: the interrupt lets each bot end cleanly, the kill ends whatever did not; then their
  // temporary folders go.
  FStopWaits->EndProcesses(leftovers.Processes, static_cast<int>(FStopTimeoutMs), SIGINT, [this] {
    RemoveLeftoverTempFolders(BotTempRoot());
    FLeftoversStopping.store(0);
    FChangeCount.Add();
  });
}

void TMovarix::ReportAtStart(TLeftoverReport report, const std::string& text) {
  // With lrShow the text is shown at once and nothing is kept.
  if (report == lrShow) {
    ShowWarning(text);
    return;
  }
  MainLogAdd(text, mlWarning);
  // Kept texts are joined one per line: two warnings "a" and "b" give "a\nb".
  FLeftoverReport += (FLeftoverReport.empty() ? "" : "\n") + text;
}

bool TMovarix::RestarnBotIfFails() const {
  return FRestartBotIfFails.load();
}

void TMovarix::SetRestarnBotIfFails(bool value) {
  FRestartBotIfFails.store(value);
}

std::string TMovarix::Python() const {
  std::lock_guard lock(FSettingsLock);
  return FPython;
}

void TMovarix::SetPython(const std::string& value) {
  {
    std::lock_guard lock(FSettingsLock);
    FPython = value;
  }
  for (TLichessBot* bot : LichessBots())
    bot->SetPython(value);
}

void TMovarix::SetStopTimeoutMs(int64_t value) {
  FStopTimeoutMs = value;
  for (TLichessBot* bot : LichessBots())
    bot->SetStopTimeoutMs(value);
}

TRestartBackOff TMovarix::RestartBackOff() const {
  std::lock_guard lock(FSettingsLock);
  return FRestartBackOff;
}

void TMovarix::SetRestartBackOff(const TRestartBackOff& value) {
  std::lock_guard lock(FSettingsLock);
  // A negative first delay becomes 0, and the maximum is raised to at least the first delay: {500,
  // 200} gives {500, 500}, {-10, 100} gives {0, 100}.
  FRestartBackOff.FirstDelayMs = std::max<int64_t>(value.FirstDelayMs, 0);
  FRestartBackOff.MaxDelayMs = std::max(value.MaxDelayMs, FRestartBackOff.FirstDelayMs);
}

int64_t TMovarix::MemoryLimitMB() const {
  const int64_t run = FRunMemoryLimitMB.load();
  // A run value of 0 or more wins over the stored one: run 512 and stored 1024 give 512; -1 means
  // no run value.
  return run >= 0 ? run : FMemoryLimitMB.load();
}

void TMovarix::SetMemoryLimitMB(int64_t value) {
  FMemoryLimitMB.store(std::max<int64_t>(value, 0));
}

void TMovarix::SetRunMemoryLimitMB(int64_t value) {
  FRunMemoryLimitMB.store(std::max<int64_t>(value, 0));
}

int TMovarix::NiceValue() const {
  const int run = FRunNiceValue.load();
  return run >= 0 ? run : FNiceValue.load();
}

void TMovarix::SetNiceValue(int value) {
  // Clamped to 0..19 (25 becomes 19, -3 becomes 0); ApplyNiceValue then pushes the effective
  // value, so while a run value is set the bots keep it.
  FNiceValue.store(std::clamp(value, 0, 19));
  ApplyNiceValue();
}

void TMovarix::SetRunNiceValue(int value) {
  FRunNiceValue.store(std::clamp(value, 0, 19));
  ApplyNiceValue();
}

void TMovarix::ApplyNiceValue() {
  for (TLichessBot* bot : LichessBots())
    bot->SetNice(NiceValue());
}

void TMovarix::ApplyBotSettings(TLichessBot& bot) {
  bot.SetPython(Python());
  bot.SetNice(NiceValue());
  bot.SetStopTimeoutMs(FStopTimeoutMs);
  bot.SetStopWaits(FStopWaits.get());
  bot.SetSharedChangeCount(&FChangeCount);
  bot.SetResultTotals(FResultTotals.get());
  bot.SetTempRoot(BotTempRoot());
  bot.ExternalApplication().SetSpawner(FSpawner.get());
  // The handler is looked up at each stop, so SetOnBotStopped takes effect for bots added before
  // it; it is called outside the lock.
  bot.SetOnStopped([this](TLichessBot& stopped) {
    std::function<void(TLichessBot&)> handler;
    {
      std::lock_guard lock(FSettingsLock);
      handler = FOnBotStopped;
    }
    if (handler) handler(stopped);
  });
}

size_t TMovarix::BotCount() const {
  std::lock_guard lock(FListLock);
  return FLichessBots.size();
}

TLichessBot* TMovarix::Bot(size_t index) const {
  std::lock_guard lock(FListLock);
  // An index past the end gives nullptr.
  return index < FLichessBots.size() ? FLichessBots[index].get() : nullptr;
}

// A snapshot of raw pointers, so callers can walk it without holding FListLock while bots are
// appended.
std::vector<TLichessBot*> TMovarix::LichessBots() const {
  std::lock_guard lock(FListLock);
  std::vector<TLichessBot*> bots;
  bots.reserve(FLichessBots.size());
  for (const std::unique_ptr<TLichessBot>& bot : FLichessBots)
    bots.push_back(bot.get());
  return bots;
}

uint32_t TMovarix::RunningBotCount() const {
  const std::vector<TLichessBot*> bots = LichessBots();
  return static_cast<uint32_t>(
      std::count_if(bots.begin(), bots.end(), [](TLichessBot* bot) { return bot->Running(); }));
}

TLichessBot* TMovarix::FindBotByName(const std::string& name) const {
  std::lock_guard lock(FListLock);
  for (const std::unique_ptr<TLichessBot>& bot : FLichessBots)
    if (bot->Name() == name) return bot.get();
  return nullptr;
}

uint32_t TMovarix::StoppingBotCount() const {
  const std::vector<TLichessBot*> bots = LichessBots();
  // Leftover processes of an earlier run count as stopping bots too.
  return FLeftoversStopping.load() +
         static_cast<uint32_t>(
             std::count_if(bots.begin(), bots.end(), [](TLichessBot* bot) { return bot->Stopping(); }));
}

void TMovarix::AddLichesBotsFromRootFolder() {
  // Thrown before any folder is read; the list stays as it is.
  if (FRootDirectory.empty())
    throw Exception("Please set lichess bot root directory (contains *.yml files).");
  TFolder folder;
  folder.AcceptDirs = false;
  folder.AcceptFiles = true;
  folder.SubDirs = true;
  folder.Path = FRootDirectory;
  folder.Extensions = {"yml"};
  folder.Read();
  // Configuration files of the same name (lichess-bot's own layout: one folder per bot holding
  // config.yml) are told apart by their paths; a bot keeps the name it was given.
  std::map<std::string, size_t> namesakes;
  // Counts each bot name among the files found, to tell which names occur more than once.
  for (const auto& item : folder.Files)
    ++namesakes[BotNameOfFile(item->Name)];
  // Listed bots whose file is no longer found also count, so a new file taking such a bot's name
  // gets its path name instead.
  for (TLichessBot* bot : LichessBots())
    if (!std::any_of(folder.Files.begin(), folder.Files.end(),
                     [&](const auto& item) { return FRootDirectory + item->Name == bot->FileName(); }))
      ++namesakes[BotNameOfFile(bot->FileName())];
  for (const auto& item : folder.Files) {
    const std::string fileName = FRootDirectory + item->Name;
    const std::string name = BotNameOfFile(item->Name);
    // Example: "a/config.yml" and "b/config.yml" give the same name twice, so each bot is named by
    // BotPathName; files already listed are skipped inside AddBot.
    AddBot(fileName, namesakes[name] > 1 ? BotPathName(fileName, FRootDirectory) : name, item->DateTime,
           item->Size);
  }
  // Shown only when the list is still empty after the read.
  if (BotCount() == 0) ShowInformation("No yml files found, select different folder.");
}

bool TMovarix::AddNewBotsFromRootFolder(bool start, std::string* failure) {
  // The list only grows, so the bots appended by this read are those from index known on.
  const size_t known = BotCount();
  try {
    AddLichesBotsFromRootFolder();
  } catch (const std::exception& e) {
    const std::string text =
        "The bot root folder could not be read again; the bots go on as they are.\n" + ExceptionChainText(e);
    if (failure) *failure = text;
    ShowError(text);
    return false;
  }
  if (!start) return true;
  for (size_t i = known; i < BotCount(); ++i)
    Bot(i)->Start();
  return true;
}

bool TMovarix::FindBot(const std::string& AFileName) const {
  std::lock_guard lock(FListLock);
  return std::any_of(FLichessBots.begin(), FLichessBots.end(),
                     [&](const std::unique_ptr<TLichessBot>& bot) { return bot->FileName() == AFileName; });
}

void TMovarix::AddBot(const std::string& AFileName, TDateTime AFileDateTime, uint64_t AFileSize) {
  AddBot(AFileName, BotNameOfFile(AFileName), AFileDateTime, AFileSize);
}

void TMovarix::AddBot(const std::string& AFileName, const std::string& AName, TDateTime AFileDateTime,
                      uint64_t AFileSize) {
  // A file already listed is ignored, which lets the folder be read again without duplicates.
  if (FindBot(AFileName)) return;
  auto bot = std::make_unique<TLichessBot>();
  bot->SetFileName(AFileName, AName);
  bot->SetFileSize(AFileSize);
  bot->SetFileDateTime(AFileDateTime);
  // Settings are applied before the bot is appended, so no other thread sees an unconfigured bot.
  ApplyBotSettings(*bot);
  std::lock_guard lock(FListLock);
  FLichessBots.push_back(std::move(bot));
  // Raising the change count makes the next tick look at the new bot.
  FChangeCount.Add();
}

void TMovarix::RWOptions(bool Save) {
  TDIniFile* ini = MainIni();
  // Without a main ini file nothing is read or written.
  if (!ini) return;
  ini->RWString(BotsSection, "RootDirectory", FRootDirectory, Save);
  // Each value goes through a local: written as it is on save, replaced by the stored value on
  // load.
  bool restart = FRestartBotIfFails.load();
  ini->RWBool(BotsSection, "RestartBotFails", restart, Save);
  std::string python = Python();
  ini->RWString(BotsSection, "Python", python, Save);
  int64_t stopTimeout = FStopTimeoutMs;
  ini->RWNum(BotsSection, "StopTimeout", stopTimeout, Save);
  int64_t interval = FSupervisionIntervalMs;
  ini->RWNum(BotsSection, "SupervisionInterval", interval, Save);
  int64_t memoryInterval = FMemorySampleIntervalMs.load();
  ini->RWNum(BotsSection, "MemorySampleInterval", memoryInterval, Save);
  TRestartBackOff backOff = RestartBackOff();
  ini->RWNum(BotsSection, "RestartDelay", backOff.FirstDelayMs, Save);
  ini->RWNum(BotsSection, "RestartDelayMax", backOff.MaxDelayMs, Save);
  int64_t memoryLimit = FMemoryLimitMB.load();
  ini->RWNum(BotsSection, "MemoryLimit", memoryLimit, Save);
  int64_t nice = FNiceValue.load();
  ini->RWNum(BotsSection, "Nice", nice, Save);
  // On save the fields stay as they are; the setters below run only after a read.
  if (Save) return;
  SetMemoryLimitMB(memoryLimit);
  // Clamped as int64_t before the cast so an out-of-range stored value cannot wrap.
  SetNiceValue(static_cast<int>(std::clamp<int64_t>(nice, 0, 19)));
  FRestartBotIfFails.store(restart);
  SetPython(python);
  SetStopTimeoutMs(std::max<int64_t>(stopTimeout, 0));
  SetRestartBackOff(backOff);
  // A stored interval below 100 ms is raised to 100 ms.
  FSupervisionIntervalMs = std::max(interval, MinimumSupervisionIntervalMs);
  SetMemorySampleIntervalMs(memoryInterval);
  // Null during construction, when the timer takes the interval as it is created.
  if (FQoThreadTimer) FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(FSupervisionIntervalMs));
}

void TMovarix::SetMemorySampleIntervalMs(int64_t value) {
  FMemorySampleIntervalMs.store(std::max(value, MinimumMemorySampleIntervalMs));
}

void TMovarix::SetRunSupervisionIntervalMs(int64_t value) {
  // Uses the timer directly, so it needs the timer to exist; FSupervisionIntervalMs and so the
  // stored setting stay as they are.
  FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(std::max(value, MinimumSupervisionIntervalMs)));
}

void TMovarix::StartAll() {
  for (TLichessBot* bot : LichessBots())
    bot->Start();
}

void TMovarix::StopAll() {
  for (TLichessBot* bot : LichessBots())
    bot->Stop();
}

void TMovarix::ForceStopAll() {
  for (TLichessBot* bot : LichessBots())
    bot->ForceStopInBackground();
}

void TMovarix::AbortStops() {
  for (TLichessBot* bot : LichessBots())
    bot->AbortStop();
}

void TMovarix::WaitForStops() {
  FStopWaits->WaitAll();
}

void TMovarix::SetOnBotEvent(TBotEventHandler value) {
  std::lock_guard lock(FSettingsLock);
  FOnBotEvent = std::move(value);
}

void TMovarix::SetOnTick(std::function<void()> value) {
  std::lock_guard lock(FSettingsLock);
  FOnTick = std::move(value);
}

void TMovarix::SetOnBotStopped(std::function<void(TLichessBot&)> value) {
  std::lock_guard lock(FSettingsLock);
  FOnBotStopped = std::move(value);
}

void TMovarix::ReportBotEvent(TMessageLevel level, const std::string& text,
                              const std::vector<std::string>& args) const {
  // Fills %1, %2 and so on from args; the handler gets args[0] as the bot name, or an empty name
  // when there are no args.
  const std::string message = InsertArguments(text, args);
  MainLogAdd(message, level);
  TBotEventHandler handler;
  {
    std::lock_guard lock(FSettingsLock);
    handler = FOnBotEvent;
  }
  if (handler) handler(level, message, args.empty() ? std::string() : args[0]);
}

void TMovarix::ReportEnded(TLichessBot& bot, TBotState state) const {
  const std::string exitCode = NumberText(bot.ExternalApplication().ExitCode(), 0, osPlain);
  // A failed start is told apart by whether the bot names a resource shortage.
  if (state == bsStartFailed) {
    const std::string shortage = bot.ResourceFailure();
    if (!shortage.empty())
      ReportBotEvent(mlError, "Bot %1 could not start for want of system resources: %2.",
                     {bot.Name(), shortage});
    else
      ReportBotEvent(mlError, "Bot %1 ended before it connected (exit code %2).", {bot.Name(), exitCode});
    return;
  }
  // A bot that no longer requires a start is only reported as ended.
  if (!bot.RequiredStart()) {
    ReportBotEvent(mlWarning, "Bot %1 ended after it had connected (exit code %2).", {bot.Name(), exitCode});
    return;
  }
  const int64_t wait = bot.StartDelayLeftMs();
  // A remaining delay of 0 or less is reported as "now".
  ReportBotEvent(mlWarning, "Bot %1 ended after it had connected (exit code %2); it starts again %3.",
                 {bot.Name(), exitCode, wait > 0 ? StartWaitText(wait) : "now"});
}

void TMovarix::UpdateRecords(const std::vector<TLichessBot*>& bots) {
  // A process that starts or is found ended is a change of its bot.
  const uint64_t changes = FChangeCount.Value();
  // FRecordedChanges starts at ~0, so the first call always writes the records.
  if (changes == FRecordedChanges) return;
  FRecordedChanges = changes;
  std::vector<TRunningBotRecord> running;
  for (TLichessBot* bot : bots)
    if (const TProcessIdentity process = bot->RunningProcess(); process.Pid != 0)
      running.push_back({process, bot->Mark(), bot->Name()});
  try {
    // On failure the change count is already taken, so the records are retried only after the next
    // change.
    FRecords->Update(running);
  } catch (const Exception& e) {
    ReportException(e);
  }
}

void TMovarix::SampleProcesses() {
  // Takes the tick lock so it never runs during a tick; the tick calls the overload below
  // directly, since std::mutex cannot be locked twice by one thread.
  std::lock_guard tick(FTickLock);
  SampleProcesses(LichessBots());
}

void TMovarix::SampleProcesses(const std::vector<TLichessBot*>& bots) {
  FProcessTable.Read();
  FLastProcessSample = static_cast<uint64_t>(MainTimer.Value().Ticks);
  // A full read restarts the count of partial samples.
  FSamplesSinceFull = 0;
  // Orphans are reaped from the same table before the bots read their trees from it.
  ReapAdoptedOrphans(FProcessTable);
  for (TLichessBot* bot : bots)
    bot->SampleProcesses(FProcessTable);
  CheckMemoryLimits(bots);
}

void TMovarix::CheckMemoryLimits(const std::vector<TLichessBot*>& bots) {
  // MB to bytes: 512 gives 536870912; a limit of 0 gives 0, which the header calls no limit.
  const uint64_t limit = static_cast<uint64_t>(MemoryLimitMB()) * 1024 * 1024;
  for (TLichessBot* bot : bots)
    if (const std::string reason = bot->CheckMemoryLimit(limit); !reason.empty())
      ReportBotEvent(mlWarning, "Bot %1 restarts once no game is in use: %2.", {bot->Name(), reason});
}

const std::vector<TLichessBot*>& TMovarix::TickBots() {
  std::lock_guard lock(FListLock);
  // Only the entries appended since the last call are copied, so positions match FLichessBots.
  for (size_t i = FTickBots.size(); i < FLichessBots.size(); ++i)
    FTickBots.push_back(FLichessBots[i].get());
  return FTickBots;
}

bool TMovarix::ProcessSampleDue() const {
  // A last sample of 0 means never sampled, which is always due; otherwise due once the memory
  // sample interval has passed.
  return FLastProcessSample == 0 ||
         MainTimer.IntervalFrom(FLastProcessSample) >=
             static_cast<uint64_t>(TTimeSpan::FromMilliseconds(FMemorySampleIntervalMs.load()).Ticks);
}

void TMovarix::SuperviseBots() {
  std::lock_guard tick(FTickLock);
  FTickCount.fetch_add(1);
  // Taken before the bots are looked at: what changes meanwhile gives the next tick work.
  const uint64_t changes = FChangeCount.Value();
  const uint64_t reaped = ReapedChildCount();
  const bool sampleDue = ProcessSampleDue();
  const bool someChildEnded = SomeChildEnded();
  // While no bot awaits anything, nothing of any bot changed, no process of a bot was found ended and no
  // sample is due, the tick has nothing to do for any bot and does not look at them.
  if (!FQuiet || changes != FQuietChanges || reaped != FQuietReaped || sampleDue || someChildEnded) {
    const std::vector<TLichessBot*>& bots = TickBots();
    SuperviseEachBot(bots, sampleDue, someChildEnded);
    FQuiet = std::none_of(bots.begin(), bots.end(), [](TLichessBot* bot) { return bot->AwaitsTick(); });
    FQuietChanges = changes;
    FQuietReaped = reaped;
  }
  std::function<void()> onTick;
  {
    std::lock_guard lock(FSettingsLock);
    onTick = FOnTick;
  }
  // OnTick runs on every tick, also when the bots were skipped.
  if (onTick) onTick();
}

void TMovarix::SuperviseEachBot(const std::vector<TLichessBot*>& bots, bool sampleDue, bool someChildEnded) {
  // Reading every process of the system costs milliseconds: the bots' process trees (their memory, and
  // the orphans to reap) are found when a bot has started since, and every few samples; the samples
  // between read the processes of the trees found, at the memory sample interval.
  const bool started =
      std::any_of(bots.begin(), bots.end(), [](TLichessBot* bot) { return bot->NeedsProcessSample(); });
  if (sampleDue || started) {
    // Short-circuit: the counter rises only on a due sample with no start; at 5000 ms, five
    // partial samples follow each full one, so a full read every 30 s.
    if (started || FLastProcessSample == 0 || ++FSamplesSinceFull >= FullProcessSampleEvery) {
      SampleProcesses(bots);
    } else {
      // A partial sample sets the sample time but keeps the count toward the next full read.
      FLastProcessSample = static_cast<uint64_t>(MainTimer.Value().Ticks);
      for (TLichessBot* bot : bots)
        bot->SampleKnownProcesses();
      CheckMemoryLimits(bots);
    }
  }
  // Deferred stops run before ended processes are checked.
  for (TLichessBot* bot : bots)
    bot->StopIfDue();
  const bool restart = FRestartBotIfFails.load();
  const TRestartBackOff backOff = RestartBackOff();
  bool startsCancelled = false;
  for (TLichessBot* bot : bots) {
    // someChildEnded is passed on to each bot's check.
    const TBotState ended = bot->CheckEnded(restart, backOff, someChildEnded);
    if (ended == bsNone) continue;
    ReportEnded(*bot, ended);
    // A start that failed for want of system resources is not the bot's fault: the others go on.
    if (ended != bsStartFailed || !bot->ResourceFailure().empty()) continue;
    // A start that failed for the bot's own reasons clears every bot's required start; the break
    // leaves the remaining bots' checks to the next tick.
    for (TLichessBot* other : bots)
      other->SetRequiredStart(false);
    startsCancelled = true;
    break;
  }
  // No bot starts while one of an earlier run may still be running.
  if (!startsCancelled && FLeftoversStopping.load() == 0 &&
      !std::any_of(bots.begin(), bots.end(),
                   [](TLichessBot* bot) { return bot->State() == bsTryingStart; })) {
    for (TLichessBot* bot : bots)
      if (bot->StartIfRequired()) break;
  }
  // Runs last, so processes started or found ended in this look are recorded once their change is
  // counted.
  UpdateRecords(bots);
}

}  // namespace movarix

#include "main/uConsoleApplication.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "ProjectInfoTable.h"
#include "app/uSupervisorLock.h"
#include "app/uUsageReport.h"
#include "app/uWebUpdate.h"
#include "bots/uBotMetrics.h"
#include "bots/uBotRow.h"
#include "bots/uBotStatus.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uConsoleOutput.h"
#include "log/uMessages.h"
#include "main/uControlClient.h"
#include "main/uLimitArguments.h"
#include "process/uServiceNotify.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uTable.h"

namespace movarix {

namespace {

// Changes of the bots are looked at this far apart at most, so that a burst of them costs five looks a
// second.
constexpr int64_t StatusPollMs = 200;
// While nothing changes, the main loop still wakes this often for what has no wake-up of its own: the
// counts of repeated messages.
constexpr int64_t IdleWaitMs = 5000;
// `timeout` and other tools send their signal to the program and to its process group at once: an
// interrupt that comes this soon after the first is the same request, not a second one.
constexpr int64_t RepeatedSignalMs = 500;

// The folder that -root names, as a folder path ending with "/": "~" at its start stands for the home
// folder, a relative path is taken from the current folder. Raises when it is not a folder that can be
// listed, so that no such folder is ever stored.
std::string CheckedRootFolder(const std::string& value) {
  std::string path = value;
  if (path == "~" || path.starts_with("~/"))
    path = UserProfileDir() + path.substr(std::min<size_t>(path.size(), 2));
  std::string name = ExpandPath(path, WorkDir());
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    throw EArgumentException(InsertParameters("Argument 'root': %1 is a file, not a folder.", {name}));
  const std::string folder = IncludeTrailingPathDelimiter(name);
  DIR* listing = opendir(folder.c_str());
  if (!listing)
    throw EArgumentException(InsertParameters("Argument 'root': the folder %1 cannot be read: ", {folder}) +
                             IOErrorText(errno));
  closedir(listing);
  return folder;
}

}  // namespace

TMainWait::TMainWait(const sigset_t& signals) : FSignals(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)) {
  if (FSignals < 0) throw EIOException("signalfd", errno);
}

TMainWait::~TMainWait() {
  close(FSignals);
}

int TMainWait::Wait(int64_t timeoutMs, std::span<TItem> items) {
  std::vector<pollfd> handles{{FSignals, POLLIN, 0}};
  for (const TItem& item : items)
    handles.push_back({item.Handle, POLLIN, 0});
  const int result =
      poll(handles.data(), handles.size(), static_cast<int>(std::clamp<int64_t>(timeoutMs, 0, INT_MAX)));
  for (size_t i = 0; i < items.size(); ++i)
    items[i].Ready = result > 0 && (handles[i + 1].revents & POLLIN) != 0;
  if (result <= 0 || (handles[0].revents & POLLIN) == 0) return 0;
  signalfd_siginfo info{};
  if (read(FSignals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}

TConsoleApplication::TConsoleApplication() = default;

TConsoleApplication::~TConsoleApplication() {
  if (FLockFile >= 0) close(FLockFile);
}

void TConsoleApplication::Destroy() {
  // from here on messages reach only the log
  SetCommonOutput(nullptr);
  TCommonApplication::Destroy();
}

void TConsoleApplication::Initialize() {
  FConsoleOutput = std::make_shared<TConsoleOutputInfo>();
  SetCommonOutput(FConsoleOutput);
  TCommonApplication::Initialize();
  LockInstance();
  if (!HelpOnly()) TQoCommon().Process(generated::UsageEndpoint);
}

void TConsoleApplication::AddModules() {
  TCommonApplication::AddModules();
  AddWebUpdateModule(*ModuleManager());
}

void TConsoleApplication::AddArguments() {
  TCommonApplication::AddArguments();
  FAllowMultipleInstance = std::make_unique<TSwitchArgument>("multiinst", "Allow multi-instance run.");
  FRootArgument = std::make_unique<TTextArgument>("root", "The bot root folder (stored for later runs).",
                                                  rcOptional, "<folder>");
  FStartAllArgument =
      std::make_unique<TSwitchArgument>("startall", "Start all bots after reading the folder.");
  FIntervalArgument =
      std::make_unique<TTimeArgument>("interval", "The supervision interval of this run.", rcOptional);
  FStatusArgument = std::make_unique<TTimeArgument>(
      "status", "Print the status table this often (0: only at start and exit).", rcOptional);
  FStatusArgument->SetDefaultValue(TTimeSpan::FromSeconds(int64_t{60}));
  FStatusArgument->SetDefault();
  FMetricsArgument = std::make_unique<TTextArgument>(
      "metrics",
      "After each supervision tick, write the bots' figures to this file (Prometheus text format).",
      rcOptional, "<file>");
  for (TCustomArgument* argument : std::vector<TCustomArgument*>{
           FAllowMultipleInstance.get(), FRootArgument.get(), FStartAllArgument.get(),
           FIntervalArgument.get(), FStatusArgument.get(), FMetricsArgument.get()})
    Arguments()->Add(*argument);
  FLimitArguments = std::make_unique<TLimitArguments>();
  FLimitArguments->AddTo(*Arguments());
}

void TConsoleApplication::Finalize() {
  try {
    if (Arguments()) Arguments()->DeleteAll();
    FMetricsArgument.reset();
    FLimitArguments.reset();
    FStatusArgument.reset();
    FIntervalArgument.reset();
    FStartAllArgument.reset();
    FRootArgument.reset();
    FAllowMultipleInstance.reset();
  } catch (...) {
    TCommonApplication::Finalize();
    throw;
  }
  TCommonApplication::Finalize();
}

bool TConsoleApplication::HelpOnly() const {
  const auto* arguments = dynamic_cast<const TDefaultArguments*>(Arguments());
  return arguments && (arguments->HelpArgunment().ExistsNoUsed() || VersionOnly());
}

void TConsoleApplication::LockInstance() {
  // Whatever the switches: two supervisors on one settings folder would start the same bots twice.
  if (HelpOnly()) return;
  TLockWait wait;
  wait.Begin = [](const std::string& message) { ShowInformation(message); };
  FLockFile = LockSupervisor({}, wait);
}

void TConsoleApplication::ApplyArguments() {
  int64_t intervalMs = FMovarix->SupervisionIntervalMs();
  if (FIntervalArgument->Exists()) {
    intervalMs = std::max(FIntervalArgument->Value().ToMillisecondsInt(), MinimumSupervisionIntervalMs);
    FMovarix->SetRunSupervisionIntervalMs(intervalMs);
  }
  FLimitArguments->ApplyTo(*FMovarix);
  FStartAll = FStartAllArgument->Exists() ||
              (MainIni() && MainIni()->ReadBool("Engines", "StartBotsAfterApplicationStart", false));
  FNotify = std::make_unique<TServiceNotify>();
  if (const uint64_t watchdogUsec = FNotify->WatchdogUsec();
      watchdogUsec != 0 && static_cast<uint64_t>(intervalMs) * 2000 > watchdogUsec)
    ShowWarning(
        "The supervision interval of %1 ms is more than half the service manager's watchdog time of %2 ms: a "
        "slow tick may be taken for a hung program. Set a shorter \"SupervisionInterval\" or -interval.",
        {std::to_string(intervalMs), std::to_string(watchdogUsec / 1000)});
  std::string metrics = FMetricsArgument->Exists() ? FMetricsArgument->Value()
                        : MainIni()                ? MainIni()->ReadString(BotsSection, "MetricsFile", "")
                                                   : "";
  if (!metrics.empty()) FMetrics = std::make_unique<TBotMetricsFile>(ExpandPath(metrics, WorkDir()));
}

void TConsoleApplication::ReadRootFolder() {
  if (!FRootArgument->Exists()) {
    FMovarix->AddLichesBotsFromRootFolder();
    return;
  }
  const std::string folder = CheckedRootFolder(FRootArgument->Value());
  const std::string stored = FMovarix->RootDirectory();
  FMovarix->SetRootDirectory(folder);
  try {
    FMovarix->AddLichesBotsFromRootFolder();
  } catch (...) {
    FMovarix->SetRootDirectory(stored);
    throw;
  }
}

std::string TConsoleApplication::ReadRootFolderAgain() {
  ShowInformation("Reading the bot root folder again.");
  std::string failure;
  FMovarix->AddNewBotsFromRootFolder(FStartAll, &failure);
  return failure;
}

std::string TConsoleApplication::Reload() {
  FNotify->Reloading();
  std::string failure = ReadRootFolderAgain();
  FNotify->Ready();
  return failure;
}

void TConsoleApplication::Post(std::function<void()> job) {
  {
    std::lock_guard lock(FJobsLock);
    FJobs.push_back(std::move(job));
  }
  FJobsPosted.Add();
}

void TConsoleApplication::RunPostedJobs() {
  FJobsPosted.TakeWakeUp();
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(FJobsLock);
    jobs.swap(FJobs);
  }
  for (const std::function<void()>& job : jobs) {
    try {
      job();
    } catch (const std::exception& e) {
      ShowError("A control command failed: " + ExceptionChainText(e));
    }
  }
}

void TConsoleApplication::AfterTick() {
  FNotify->Watchdog();
  if (!FMetrics) return;
  const uint64_t changes = FMovarix->ChangeCount();  // before the bots: a change meanwhile counts next time
  const std::string failure = FMetrics->Update(FMovarix->LichessBots(), changes);
  if (failure == FMetricsFailure) return;
  if (failure.empty())
    ShowInformation(InsertParameters("The figures are written to %1 again.", {FMetrics->FileName()}));
  else
    ShowError("The figures could not be written: " + failure);
  FMetricsFailure = failure;
}

void TConsoleApplication::SendStatus() {
  if (FNotify->Enabled()) FNotify->Status(BotActivityText(CountBotActivities(FMovarix->LichessBots())));
}

void TConsoleApplication::DoRun() {
  if (HelpOnly()) {
    if (auto output = CommonOutput(); output && !VersionOnly()) output->AddTable(*ControlCommandsTable());
    return;
  }
  if (!FMovarix) throw Exception("No bot manager to supervise.");
  ApplyArguments();
  // A bot that ended, and its restart, are printed as they happen.
  FMovarix->SetOnBotEvent([](TMessageLevel level, const std::string& text, const std::string&) {
    if (const auto output = CommonOutput()) output->AddMessage(text, level);
  });
  ReadRootFolder();
  if (FStartAll) FMovarix->StartAll();
  PrintStatusChanges();
  PrintStatusTable();
  FControlServer = StartControlServer(*FMovarix, *this);
  FMovarix->SetOnTick([this] { AfterTick(); });
  FNotify->Ready();
  SendStatus();

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  TMainWait wait(signals);
  TChangeCounter& changes = FMovarix->Changes();
  const int64_t statusIntervalMs = FStatusArgument->Value().ToMillisecondsInt();
  TStopwatch sinceTable, sinceChanges;
  sinceTable.Start();
  sinceChanges.Start();
  for (;;) {
    // The loop sleeps until a signal, a change of the bots (StatusPollMs after the last look at the
    // earliest) or the status table is due.
    const int64_t changesDueMs = StatusPollMs - sinceChanges.Elapsed().ToMillisecondsInt();
    int64_t timeoutMs = changesDueMs > 0 ? changesDueMs : IdleWaitMs;
    if (statusIntervalMs > 0)
      timeoutMs = std::min(timeoutMs, statusIntervalMs - sinceTable.Elapsed().ToMillisecondsInt());
    TMainWait::TItem items[] = {{changesDueMs > 0 ? -1 : changes.WakeUpHandle()},
                                {FJobsPosted.WakeUpHandle()}};
    const int signal = wait.Wait(timeoutMs, items);
    if (signal == SIGINT || signal == SIGTERM) break;
    if (signal == SIGHUP) Reload();
    if (items[1].Ready) RunPostedJobs();
    if (Terminated()) break;
    FConsoleOutput->ReportRepeats();
    if (items[0].Ready) {
      changes.TakeWakeUp();
      sinceChanges.Restart();
    }
    PrintStatusChanges();
    SendStatus();
    if (statusIntervalMs > 0 && sinceTable.Elapsed().ToMillisecondsInt() >= statusIntervalMs) {
      PrintStatusTable();
      sinceTable.Restart();
    }
  }
  FNotify->Stopping();
  FControlServer.reset();
  StopBots(wait);
  FMovarix->SetOnTick(nullptr);
  PrintStatusChanges();
  PrintStatusTable();
}

void TConsoleApplication::StopBots(TMainWait& wait) {
  const uint32_t running = FMovarix->RunningBotCount();
  TStopwatch sinceFirstSignal;
  sinceFirstSignal.Start();
  // A program started meanwhile waits for the bots to stop.
  MarkSupervisorEnding(FLockFile, FMovarix->StopTimeoutMs());
  FMovarix->ForceStopAll();
  if (running == 0) return;
  ShowInformation("Stopping " + std::to_string(running) + " bots; press Ctrl+C again to kill them at once.");
  // The loop wakes with the changes of the bots, so that the program ends as soon as the last has ended.
  TChangeCounter& changes = FMovarix->Changes();
  while (FMovarix->StoppingBotCount() > 0) {
    TMainWait::TItem items[] = {{changes.WakeUpHandle()}};
    const int signal = wait.Wait(StatusPollMs, items);
    if (items[0].Ready) changes.TakeWakeUp();
    PrintStatusChanges();
    if (signal != SIGINT && signal != SIGTERM) continue;
    if (sinceFirstSignal.Elapsed().ToMillisecondsInt() < RepeatedSignalMs) continue;
    ShowInformation("Killing the bots.");
    FMovarix->AbortStops();
    break;
  }
  FMovarix->WaitForStops();
}

void TConsoleApplication::PrintStatusTable() const {
  if (auto output = CommonOutput()) output->AddTable(*BotStatusTable(FMovarix->LichessBots()));
}

void TConsoleApplication::PrintStatusChanges() {
  // Nothing to look at while no value of any bot changed.
  const uint64_t changes = FMovarix->ChangeCount();
  if (changes == FLastChangeCount) return;
  FLastChangeCount = changes;
  for (TLichessBot* bot : FMovarix->LichessBots()) {
    TShownStatus& shown = FLastStatus[bot];
    if (bot->ChangeCount() == shown.ChangeCount) continue;
    shown.ChangeCount = bot->ChangeCount();
    // A countdown changes the text every second; only a change of what the bot does is printed.
    TBotTint tint = btNone;
    std::string status = BotStatusText(*bot, tint, false);
    if (status == shown.Text) continue;
    shown.Text = status;
    ShowInformation(PrintableText(bot->Name()) + ": " + (status.empty() ? "-" : status));
  }
}

}  // namespace movarix

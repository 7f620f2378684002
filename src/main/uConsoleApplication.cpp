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
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uConsoleOutput.h"
#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uTable.h"

namespace movarix {

namespace {

// The columns of the console's status table.
constexpr TBotColumn StatusColumns[] = {bcNumber,      bcName,        bcStatus, bcExitCode,
                                        bcValueErrors, bcErrors,      bcFails,  bcQueuedGames,
                                        bcUsedGames,   bcPlayedGames, bcMemory, bcInitializationTime};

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

int TMainWait::Wait(int64_t timeoutMs, int changes, bool* changed) {
  pollfd items[2] = {{FSignals, POLLIN, 0}, {changes, POLLIN, 0}};
  const nfds_t count = changes >= 0 ? 2 : 1;
  const int result = poll(items, count, static_cast<int>(std::clamp<int64_t>(timeoutMs, 0, INT_MAX)));
  if (changed) *changed = result > 0 && count == 2 && (items[1].revents & POLLIN) != 0;
  if (result <= 0 || (items[0].revents & POLLIN) == 0) return 0;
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
  for (TCustomArgument* argument :
       std::vector<TCustomArgument*>{FAllowMultipleInstance.get(), FRootArgument.get(),
                                     FStartAllArgument.get(), FIntervalArgument.get(), FStatusArgument.get()})
    Arguments()->Add(*argument);
}

void TConsoleApplication::Finalize() {
  try {
    if (Arguments()) Arguments()->DeleteAll();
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
  if (FIntervalArgument->Exists())
    FMovarix->SetRunSupervisionIntervalMs(FIntervalArgument->Value().ToMillisecondsInt());
  FStartAll = FStartAllArgument->Exists() ||
              (MainIni() && MainIni()->ReadBool("Engines", "StartBotsAfterApplicationStart", false));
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

void TConsoleApplication::ReadRootFolderAgain() {
  ShowInformation("Reading the bot root folder again.");
  FMovarix->AddNewBotsFromRootFolder(FStartAll);
}

void TConsoleApplication::DoRun() {
  if (HelpOnly()) return;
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
    bool changed = false;
    const int signal = wait.Wait(timeoutMs, changesDueMs > 0 ? -1 : changes.WakeUpHandle(), &changed);
    if (signal == SIGINT || signal == SIGTERM) break;
    if (signal == SIGHUP) ReadRootFolderAgain();
    if (Terminated()) break;
    FConsoleOutput->ReportRepeats();
    if (changed) {
      changes.TakeWakeUp();
      sinceChanges.Restart();
    }
    PrintStatusChanges();
    if (statusIntervalMs > 0 && sinceTable.Elapsed().ToMillisecondsInt() >= statusIntervalMs) {
      PrintStatusTable();
      sinceTable.Restart();
    }
  }
  StopBots(wait);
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
  while (FMovarix->StoppingBotCount() > 0) {
    const int signal = wait.Wait(StatusPollMs);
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
  auto output = CommonOutput();
  if (!output) return;
  const std::vector<TLichessBot*> bots = FMovarix->LichessBots();
  constexpr int32_t columnCount = static_cast<int32_t>(std::size(StatusColumns));
  TTable table(static_cast<int32_t>(bots.size()) + 1);
  table.Data[0] = std::make_unique<TRow>(columnCount);
  for (int32_t c = 0; c < columnCount; ++c) {
    TCell& cell = table.Data[0]->Columns[static_cast<size_t>(c)];
    cell.SetText(BotColumnCaptions[static_cast<size_t>(StatusColumns[c])]);
    cell.TextAlignment.Horizontal = haCenter;
  }
  for (size_t row = 0; row < bots.size(); ++row) {
    auto& target = table.Data[row + 1];
    target = std::make_unique<TRow>(columnCount);
    for (int32_t c = 0; c < columnCount; ++c) {
      const TBotCell value = BotCell(*bots[row], static_cast<int32_t>(row), StatusColumns[c]);
      TCell& cell = target->Columns[static_cast<size_t>(c)];
      cell.SetText(PrintableText(BotCellText(value)));
      if (value.Kind == bvInteger || value.Kind == bvFloat) cell.TextAlignment.Horizontal = haRight;
    }
  }
  output->AddTable(table);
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

#include "main/uConsoleApplication.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "ProjectInfoTable.h"
#include "app/uStartupEnvironment.h"
#include "app/uSupervisorLock.h"
#include "app/uUsageReport.h"
#include "app/uWebUpdate.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "messages/uConsoleOutput.h"
#include "messages/uMessages.h"
#include "settings/uDIniFile.h"
#include "settings/uFiles.h"
#include "util/uExceptions.h"
#include "util/uTable.h"

namespace movarix {

namespace {

// The columns of the console's status table.
constexpr TBotColumn StatusColumns[] = {bcNumber,      bcName,        bcStatus, bcExitCode,
                                        bcValueErrors, bcErrors,      bcFails,  bcQueuedGames,
                                        bcUsedGames,   bcPlayedGames, bcMemory, bcInitializationTime};

constexpr int64_t StatusPollMs = 200;

// Waits up to timeoutMs for one of the signals the main thread keeps blocked; 0 when none came.
int WaitForSignal(const sigset_t& signals, int64_t timeoutMs) {
  timespec timeout{static_cast<time_t>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000000};
  const int signal = sigtimedwait(&signals, nullptr, &timeout);
  return signal < 0 ? 0 : signal;
}

}  // namespace

TConsoleApplication::TConsoleApplication() = default;

TConsoleApplication::~TConsoleApplication() {
  if (FLockFile >= 0) close(FLockFile);
}

void TConsoleApplication::Destroy() {
  // from here on messages reach only the log
  SetCommonOutput(nullptr);
  TUIApplication::Destroy();
}

void TConsoleApplication::Initialize() {
  SetCommonOutput(std::make_shared<TConsoleOutputInfo>());
  TUIApplication::Initialize();
  LockInstance();
  if (!HelpOnly()) TQoCommon().Process(generated::UsageEndpoint);
}

void TConsoleApplication::AddModules() {
  TUIApplication::AddModules();
  AddWebUpdateModule(*ModuleManager());
}

void TConsoleApplication::AddArguments() {
  TUIApplication::AddArguments();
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
    TUIApplication::Finalize();
    throw;
  }
  TUIApplication::Finalize();
}

bool TConsoleApplication::HelpOnly() {
  auto* arguments = dynamic_cast<TDefaultArguments*>(Arguments());
  return arguments && arguments->HelpArgunment().ExistsNoUsed();
}

void TConsoleApplication::LockInstance() {
  if (HelpOnly() || FAllowMultipleInstance->Exists()) return;
  FLockFile = LockSupervisor();
}

void TConsoleApplication::ApplyArguments() {
  if (FRootArgument->Exists())
    FMovarix->SetRootDirectory(IncludeTrailingPathDelimiter(ExpandPath(FRootArgument->Value(), WorkDir())));
  if (FIntervalArgument->Exists())
    FMovarix->SetRunSupervisionIntervalMs(FIntervalArgument->Value().ToMillisecondsInt());
}

void TConsoleApplication::DoRun() {
  if (HelpOnly()) return;
  if (!FMovarix) throw Exception("No bot manager to supervise.");
  ApplyArguments();
  FMovarix->AddLichesBotsFromRootFolder();
  const bool startAll =
      FStartAllArgument->Exists() ||
      (MainIni() && MainIni()->ReadBool("Engines", "StartBotsAfterApplicationStart", false));
  if (startAll) FMovarix->StartAll();
  PrintStatusChanges();
  PrintStatusTable();

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  const TTimeSpan statusInterval = FStatusArgument->Value();
  TStopwatch sinceTable;
  sinceTable.Start();
  for (;;) {
    const int signal = WaitForSignal(signals, StatusPollMs);
    if (signal == SIGINT || signal == SIGTERM) break;
    if (signal == SIGHUP) {
      ShowInformation("Reading the bot root folder again.");
      FMovarix->AddLichesBotsFromRootFolder();
    }
    if (Terminated()) break;
    PrintStatusChanges();
    if (statusInterval.Ticks > 0 && sinceTable.Elapsed() >= statusInterval) {
      PrintStatusTable();
      sinceTable.Restart();
    }
  }
  PrintStatusChanges();
  PrintStatusTable();
  // the manager, freed after the main work, stops every bot
  ShowInformation("Stopping " + std::to_string(FMovarix->RunningBotCount()) + " running bots.");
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
      cell.SetText(BotCellText(value));
      if (value.Kind == bvInteger || value.Kind == bvFloat) cell.TextAlignment.Horizontal = haRight;
    }
  }
  output->AddTable(table);
}

void TConsoleApplication::PrintStatusChanges() {
  for (TLichessBot* bot : FMovarix->LichessBots()) {
    TBotTint tint = btNone;
    std::string status = BotStatusText(*bot, tint);
    std::string& last = FLastStatus[bot->FileName()];
    if (status == last) continue;
    last = status;
    ShowInformation(bot->Name() + ": " + (status.empty() ? "-" : status));
  }
}

}  // namespace movarix

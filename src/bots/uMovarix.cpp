#include "bots/uMovarix.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "bots/uLichessBot.h"
#include "files/uFolder.h"
#include "log/uMessages.h"
#include "process/uQoThreadTimer.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Runs the jobs on threads of their own and waits for all; the first exception is raised after that.
void RunTogether(std::vector<std::function<void()>>& jobs) {
  std::vector<std::exception_ptr> errors(jobs.size());
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    threads.emplace_back([&jobs, &errors, i] {
      pthread_setname_np(pthread_self(), "BotStop");
      try {
        jobs[i]();
      } catch (...) {
        errors[i] = std::current_exception();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace

TMovarix::TMovarix() {
  FRestartBotIfFails.store(true);
  RWOptions(false);
  FQoThreadTimer = std::make_unique<TQoThreadTimer>();
  FQoThreadTimer->SetName("BotSupervision");
  FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(FSupervisionIntervalMs));
  FQoThreadTimer->SetOnTimer([this](TQoThreadTimer&) { SuperviseBots(); });
  FQoThreadTimer->SetEnabled(true);
}

TMovarix::~TMovarix() {
  auto timer = std::move(FQoThreadTimer);
  timer.reset();
  try {
    RWOptions(true);
  } catch (const std::exception& e) {
    ReportException(e);
  }

  std::vector<std::unique_ptr<TLichessBot>> bots;
  {
    std::lock_guard lock(FListLock);
    bots.swap(FLichessBots);
  }
  // A bot's destruction stops its process; those that run are stopped together.
  std::vector<std::function<void()>> jobs;
  for (std::unique_ptr<TLichessBot>& bot : bots) {
    if (!bot->Running()) continue;
    jobs.emplace_back([&bot] { bot.reset(); });
  }
  try {
    RunTogether(jobs);
  } catch (const std::exception& e) {
    ReportException(e);
  }
  for (std::unique_ptr<TLichessBot>& bot : bots)
    bot.reset();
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

void TMovarix::ApplyBotSettings(TLichessBot& bot) const {
  bot.SetPython(Python());
  bot.SetStopTimeoutMs(FStopTimeoutMs);
}

size_t TMovarix::BotCount() const {
  std::lock_guard lock(FListLock);
  return FLichessBots.size();
}

TLichessBot* TMovarix::Bot(size_t index) const {
  std::lock_guard lock(FListLock);
  return index < FLichessBots.size() ? FLichessBots[index].get() : nullptr;
}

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

void TMovarix::AddLichesBotsFromRootFolder() {
  if (FRootDirectory.empty())
    throw Exception("Please set lichess bot root directory (contains *.yml files).");
  TFolder folder;
  folder.AcceptDirs = false;
  folder.AcceptFiles = true;
  folder.SubDirs = true;
  folder.Path = FRootDirectory;
  folder.Extensions = {"yml"};
  folder.Read();
  for (const auto& item : folder.Files)
    AddBot(FRootDirectory + item->Name, item->DateTime, item->Size);
  if (BotCount() == 0) ShowInformation("No yml files found, select different folder.");
}

bool TMovarix::FindBot(const std::string& AFileName) const {
  std::lock_guard lock(FListLock);
  return std::any_of(FLichessBots.begin(), FLichessBots.end(),
                     [&](const std::unique_ptr<TLichessBot>& bot) { return bot->FileName() == AFileName; });
}

void TMovarix::AddBot(const std::string& AFileName, TDateTime AFileDateTime, uint64_t AFileSize) {
  if (FindBot(AFileName)) return;
  auto bot = std::make_unique<TLichessBot>();
  bot->SetFileName(AFileName);
  bot->SetFileSize(AFileSize);
  bot->SetFileDateTime(AFileDateTime);
  ApplyBotSettings(*bot);
  std::lock_guard lock(FListLock);
  FLichessBots.push_back(std::move(bot));
}

void TMovarix::RWOptions(bool Save) {
  TDIniFile* ini = MainIni();
  if (!ini) return;
  ini->RWString(BotsSection, "RootDirectory", FRootDirectory, Save);
  bool restart = FRestartBotIfFails.load();
  ini->RWBool(BotsSection, "RestartBotFails", restart, Save);
  std::string python = Python();
  ini->RWString(BotsSection, "Python", python, Save);
  int64_t stopTimeout = FStopTimeoutMs;
  ini->RWNum(BotsSection, "StopTimeout", stopTimeout, Save);
  int64_t interval = FSupervisionIntervalMs;
  ini->RWNum(BotsSection, "SupervisionInterval", interval, Save);
  if (Save) return;
  FRestartBotIfFails.store(restart);
  SetPython(python);
  SetStopTimeoutMs(std::max<int64_t>(stopTimeout, 0));
  FSupervisionIntervalMs = std::max(interval, MinimumSupervisionIntervalMs);
  if (FQoThreadTimer) FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(FSupervisionIntervalMs));
}

void TMovarix::SetRunSupervisionIntervalMs(int64_t value) {
  FQoThreadTimer->SetInterval(TTimeSpan::FromMilliseconds(std::max(value, MinimumSupervisionIntervalMs)));
}

void TMovarix::StartAll() {
  for (TLichessBot* bot : LichessBots())
    bot->Start();
}

void TMovarix::StopAll() {
  std::vector<std::function<void()>> jobs;
  for (TLichessBot* bot : LichessBots()) {
    if (bot->Running())
      jobs.emplace_back([bot] { bot->Stop(); });
    else
      bot->Stop();
  }
  RunTogether(jobs);
}

void TMovarix::SuperviseBots() {
  std::lock_guard tick(FTickLock);
  FTickCount.fetch_add(1);
  const std::vector<TLichessBot*> bots = LichessBots();
  for (TLichessBot* bot : bots)
    bot->StopIfDue();
  const bool restart = FRestartBotIfFails.load();
  for (TLichessBot* bot : bots) {
    if (bot->CheckEnded(restart) != bsStartFailed) continue;
    for (TLichessBot* other : bots)
      other->SetRequiredStart(false);
    return;
  }
  if (std::any_of(bots.begin(), bots.end(), [](TLichessBot* bot) { return bot->State() == bsTryingStart; }))
    return;
  for (TLichessBot* bot : bots)
    if (bot->StartIfRequired()) return;
}

}  // namespace movarix

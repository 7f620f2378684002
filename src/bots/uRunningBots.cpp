/*
 * Keeps one text file per supervisor process that lists the bots it runs, and at a later start
 * reads every such file in the folder to find bots whose supervisor has gone. Update rewrites the
 * file only when the list changes and removes it when the list becomes empty; the destructor
 * removes it when something was written. FindLeftovers takes one process-table snapshot, skips
 * files whose supervisor still runs, collects the processes each bot still has and deletes each
 * file it has read. LeftoversText turns the found bots into one message.
 */
#include "bots/uRunningBots.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "bots/uLichessBot.h"
#include "files/uFiles.h"
#include "files/uFolder.h"

namespace movarix {

namespace {

// FindLeftovers passes this without its leading dot (RecordExtension + 1) as the folder's
// extension filter.
constexpr const char* RecordExtension = ".bots";

// "supervisor PID START" and then "PID START MARK NAME" per bot.
std::string RecordText(const TProcessIdentity& supervisor, const std::vector<TRunningBotRecord>& bots) {
  std::ostringstream text;
  text << "supervisor " << supervisor.Pid << ' ' << supervisor.StartTime << '\n';
  for (const TRunningBotRecord& bot : bots)
    text << bot.Process.Pid << ' ' << bot.Process.StartTime << ' ' << bot.Mark << ' ' << bot.Name << '\n';
  return text.str();
}

// Returns false only when the first line is missing or is not a well-formed supervisor line. Bot
// lines whose pid, start time or mark do not parse are skipped, so the good lines of a damaged
// file still count. Records are appended to bots, which is not cleared first.
bool ParseRecords(const std::string& text, TProcessIdentity& supervisor,
                  std::vector<TRunningBotRecord>& bots) {
  std::istringstream lines(text);
  std::string line, word;
  if (!std::getline(lines, line)) return false;
  std::istringstream head(line);
  if (!(head >> word >> supervisor.Pid >> supervisor.StartTime) || word != "supervisor") return false;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TRunningBotRecord bot;
    if (!(fields >> bot.Process.Pid >> bot.Process.StartTime >> bot.Mark)) continue;
    // std::ws skips the separating blank and getline takes the rest of the line, so "12 34 m my
    // bot" gives the name "my bot"; a line that ends after the mark leaves Name empty.
    std::getline(fields >> std::ws, bot.Name);
    bots.push_back(bot);
  }
  return true;
}

// What is left of a recorded bot: its main process when it still runs, the members of its process group
// and their descendants, each only when it carries the bot's mark or descends from one that does. A
// process that has ended is no part of it, though its reaper may not have collected it yet.
std::vector<TProcessIdentity> RecordedProcesses(const TProcessTable& table, const TRunningBotRecord& bot) {
  std::vector<pid_t> roots;
  if (table.Running(bot.Process)) roots.push_back(bot.Process.Pid);
  // Other members of the group count only with the matching mark in their environment; the main
  // process is left out here because the Running check above already decided it.
  for (pid_t pid : table.GroupMembers(bot.Process.Pid))
    if (pid != bot.Process.Pid && ProcessEnvironmentValue(pid, BotMarkVariable) == bot.Mark)
      roots.push_back(pid);
  std::vector<TProcessIdentity> result;
  for (pid_t pid : table.WithDescendants(roots))
    if (const TProcessEntry* entry = table.Find(pid); entry && entry->State != 'Z')
      result.push_back(entry->Identity());
  return result;
}

}  // namespace

TRunningBotRecords::TRunningBotRecords(std::string folder)
    : FFolder(std::move(folder)), FSupervisor(ProcessIdentity(getpid())) {
  // For example, folder "/data/" and pid 4242 give "/data/4242.bots".
  FFileName = FFolder + std::to_string(FSupervisor.Pid) + RecordExtension;
}

TRunningBotRecords::~TRunningBotRecords() {
  // Only when a list was written; otherwise no file of this supervisor was created here.
  if (!FWritten.empty()) unlink(FFileName.c_str());
}

void TRunningBotRecords::Update(const std::vector<TRunningBotRecord>& bots) {
  // An unchanged list writes nothing, so the caller may call this on every refresh.
  if (bots == FWritten) return;
  if (bots.empty()) {
    unlink(FFileName.c_str());
    FWritten.clear();
    return;
  }
  if (!DirectoryExists(FFolder)) CreateDirectoryChain(FFolder);
  // FWritten changes only on a successful write, so after a failed write the next Update with the
  // same bots tries again.
  if (WriteStringToFile(FFileName, RecordText(FSupervisor, bots))) FWritten = bots;
}

TLeftoverBots TRunningBotRecords::FindLeftovers(const std::string& folder) {
  TLeftoverBots leftovers;
  if (!DirectoryExists(folder)) return leftovers;
  TFolder files;
  files.AcceptDirs = false;
  files.AcceptFiles = true;
  files.SubDirs = false;
  files.Path = folder;
  files.Extensions = {RecordExtension + 1};
  files.Read();
  TProcessTable table;
  table.Read();
  for (const auto& item : files.Files) {
    const std::string fileName = folder + item->Name;
    std::string text;
    TProcessIdentity supervisor;
    std::vector<TRunningBotRecord> bots;
    if (!ReadFileToString(fileName, text) || !ParseRecords(text, supervisor, bots)) continue;
    // Such a file stays in place and is not deleted.
    if (table.Running(supervisor)) continue;  // its own supervisor still looks after these
    for (const TRunningBotRecord& bot : bots) {
      const std::vector<TProcessIdentity> left = RecordedProcesses(table, bot);
      if (left.empty()) continue;
      leftovers.Bots.push_back(bot);
      leftovers.Processes.insert(leftovers.Processes.end(), left.begin(), left.end());
    }
    // Removed once read, even when none of its bots left a process; files that cannot be read or
    // parsed are skipped and stay.
    unlink(fileName.c_str());
  }
  return leftovers;
}

std::string TRunningBotRecords::LeftoversText(const std::vector<TRunningBotRecord>& bots) {
  std::string names;
  for (const TRunningBotRecord& bot : bots)
    names += (names.empty() ? "'" : ", '") + bot.Name + "' (process " + std::to_string(bot.Process.Pid) + ")";
  return std::string(bots.size() == 1 ? "Stopping bot " : "Stopping bots ") + names +
         ", left running by an earlier run that ended unexpectedly.";
}

}  // namespace movarix

// The record of the bots a supervisor runs, one file per supervisor in the local data folder: when a
// supervisor dies without stopping its bots (killed, crashed), the next start finds the bots that
// outlived it and stops them, so that no bot ever runs twice.
#pragma once

#include <string>
#include <vector>

#include "process/uProcessTree.h"

namespace movarix {

struct TRunningBotRecord {
  TProcessIdentity Process;  // the bot's main process, also the id of its process group
  std::string Mark;          // the value of BotMarkVariable in the environment of the bot's processes
  std::string Name;
  bool operator==(const TRunningBotRecord&) const = default;
};

// The bots that supervisors which no longer run left running, and what is left of them.
struct TLeftoverBots {
  std::vector<TRunningBotRecord> Bots;
  std::vector<TProcessIdentity> Processes;  // of all of them: main processes, groups and descendants
};

class TRunningBotRecords {
 public:
  // folder ends with "/"; the file of this supervisor is named after its process id.
  explicit TRunningBotRecords(std::string folder);
  // Removes this supervisor's file.
  ~TRunningBotRecords();
  TRunningBotRecords(const TRunningBotRecords&) = delete;
  TRunningBotRecords& operator=(const TRunningBotRecords&) = delete;

  // Writes the running bots when they differ from those written last.
  void Update(const std::vector<TRunningBotRecord>& bots);
  const std::string& FileName() const { return FFileName; }

  // Finds the bots recorded by supervisors that no longer run, with what is left of each (its process
  // group and descendants), and removes those records: the caller stops them.
  static TLeftoverBots FindLeftovers(const std::string& folder);
  // The one message that names the bots being stopped.
  static std::string LeftoversText(const std::vector<TRunningBotRecord>& bots);

 private:
  std::string FFolder;
  std::string FFileName;
  TProcessIdentity FSupervisor;
  std::vector<TRunningBotRecord> FWritten;
};

}  // namespace movarix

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

  // Stops the bots recorded by supervisors that no longer run (interrupt, up to stopTimeoutMs, then
  // kill), with what is left of each (its process group and descendants), logs each in the main log and
  // removes those records. Returns the number of bots stopped.
  static size_t StopLeftovers(const std::string& folder, int stopTimeoutMs);

 private:
  std::string FFolder;
  std::string FFileName;
  TProcessIdentity FSupervisor;
  std::vector<TRunningBotRecord> FWritten;
};

}  // namespace movarix

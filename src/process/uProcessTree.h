// The system's process table as /proc shows it, and the process-wide facilities of a supervisor: becoming
// the reaper of orphaned descendants, the open-file limit, and ending a set of processes for good.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace movarix {

// A process as it is known for good: a process id and the start time that tells a reused id apart.
struct TProcessIdentity {
  pid_t Pid = 0;
  uint64_t StartTime = 0;  // clock ticks after boot
  bool operator==(const TProcessIdentity&) const = default;
};

struct TProcessEntry {
  pid_t Pid = 0;
  pid_t Parent = 0;
  pid_t Group = 0;
  char State = 0;  // 'R', 'S', 'Z', ...
  uint64_t StartTime = 0;
  uint64_t ResidentPages = 0;
  TProcessIdentity Identity() const { return {Pid, StartTime}; }
};

// One look at every process of the system.
class TProcessTable {
 public:
  // Reads /proc anew.
  void Read();
  const TProcessEntry* Find(pid_t pid) const;
  // The given processes and everything below them by parent links, each once, roots first.
  std::vector<pid_t> WithDescendants(std::vector<pid_t> roots) const;
  // The processes whose process group is group.
  std::vector<pid_t> GroupMembers(pid_t group) const;
  // The resident memory of the processes in bytes.
  uint64_t ResidentBytes(const std::vector<pid_t>& pids) const;
  const std::vector<TProcessEntry>& Entries() const { return FEntries; }
  // True when the process with this identity is in the table.
  bool Alive(const TProcessIdentity& identity) const;
  // True when it is in the table and has not ended: a zombie waiting for its reaper has.
  bool Running(const TProcessIdentity& identity) const;

 private:
  std::vector<TProcessEntry> FEntries;
  std::unordered_map<pid_t, size_t> FIndex;
  std::unordered_multimap<pid_t, pid_t> FChildren;
};

// Reads one process's line of /proc/<pid>/stat; false when it does not exist (any more).
bool ReadProcessEntry(pid_t pid, TProcessEntry& entry);
// The resident memory in bytes of the processes that still have their identity; the others are taken out
// of the list.
uint64_t ResidentBytesOf(std::vector<TProcessIdentity>& processes);
// The identity of a running process; Pid 0 when it does not exist.
TProcessIdentity ProcessIdentity(pid_t pid);
// True when a process with this identity still exists (a zombie counts until it is reaped).
bool ProcessAlive(const TProcessIdentity& identity);

// Makes this process the parent of its descendants that lose their own parent. Raises on refusal.
void BecomeChildSubreaper();
// Raises the soft limit of open files to the hard limit; returns the new soft limit.
uint64_t RaiseOpenFileLimit();

// Ends the processes: firstSignal (SIGTERM, or SIGINT for programs that end cleanly on an interrupt) to
// each, SIGKILL to whatever still runs after graceMs, and reaps those that are (or have become) children
// of this process. A process that no longer has its identity is left alone. Returns within graceMs plus
// one second.
void EndProcesses(const std::vector<TProcessIdentity>& processes, int graceMs, int firstSignal);

// The steps of EndProcesses, for a caller that waits in its own way: pidfds of the processes that still
// have their identity; a signal to each; and at the end the reaping of those that are children of this
// process, and the closing of the pidfds.
std::vector<int> OpenProcesses(const std::vector<TProcessIdentity>& processes);
void SignalProcesses(const std::vector<int>& processes, int signal);
void ReapAndCloseProcesses(std::vector<int>& processes);

// Reaps the children of this process that have ended and that isManaged does not claim (orphans
// adopted as the reaper). Returns how many were reaped.
size_t ReapAdoptedChildren(const TProcessTable& table, const std::function<bool(pid_t)>& isManaged);

// The value of an environment variable of another process, from /proc/<pid>/environ; empty when unset
// or unreadable.
std::string ProcessEnvironmentValue(pid_t pid, const std::string& name);

}  // namespace movarix

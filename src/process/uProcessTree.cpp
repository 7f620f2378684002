/*
 * Reads process state from /proc and acts on processes through pidfds. A process is known by its
 * pid together with its start time from the stat line, so a pid reused by a later process is not
 * taken for the recorded one. TProcessTable takes one snapshot of all stat lines, indexes it by
 * pid and by parent, and answers liveness, descendant, group and memory questions from it.
 * EndProcesses opens pidfds for identities that still match, signals them, waits, kills the rest
 * and reaps them.
 */
#include "process/uProcessTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "util/uExceptions.h"

namespace movarix {

namespace {

#ifndef P_PIDFD
// Lets waitid wait on a pidfd when the C library headers do not define this id type.
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

using Clock = std::chrono::steady_clock;

// The descriptor refers to the process itself, not to its number; -1 when no process has that pid.
int OpenPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int SendSignal(int pidFd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0));
}

// Reads a small /proc file (a path relative to the folder directory) into buffer; the length read, or -1.
ssize_t ReadSmallFile(int directory, const char* path, char* buffer, size_t size) {
  const int fd = openat(directory, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t length;
  do {
    // One read, one byte short of the buffer to leave room for the terminating zero; a longer file
    // is cut.
    length = read(fd, buffer, size - 1);
  } while (length < 0 && errno == EINTR);
  close(fd);
  if (length >= 0) buffer[length] = '\0';
  return length;
}

// Parses "pid (name) S ppid pgrp ... starttime vsize rss" (fields 3, 4, 5, 22 and 24).
bool ParseStat(const char* text, TProcessEntry& entry) {
  // The name may hold spaces and parentheses, so parsing starts after the last ')'.
  const char* close = strrchr(text, ')');
  if (!close) return false;
  const char* p = close + 1;
  while (*p == ' ')
    ++p;
  entry.State = *p;
  ++p;
  unsigned long long fields[21] = {};
  // fields[0] is field 4 (ppid); field 24 (rss) is fields[20]. Negative fields (tpgid, nice) wrap.
  for (unsigned long long& field : fields) {
    char* end = nullptr;
    field = strtoull(p, &end, 10);
    // No digits means the line was cut short, so the entry is rejected rather than left half
    // filled.
    if (end == p) return false;
    p = end;
  }
  entry.Parent = static_cast<pid_t>(fields[0]);
  entry.Group = static_cast<pid_t>(fields[1]);
  // A field numbered n sits at fields[n - 4]: start time, field 22, is fields[18]; group, field 5,
  // is fields[1].
  entry.StartTime = fields[18];
  entry.ResidentPages = fields[20];
  return true;
}

}  // namespace

namespace {

// Reads the line of /proc/<pid>/stat; proc is /proc opened as a folder, or AT_FDCWD.
bool ReadProcessEntryIn(int proc, pid_t pid, TProcessEntry& entry) {
  char path[48];
  if (proc == AT_FDCWD)
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  else
    snprintf(path, sizeof path, "%d/stat", static_cast<int>(pid));
  char buffer[1024];
  // An empty read counts as failure as well as an open or read error.
  if (ReadSmallFile(proc, path, buffer, sizeof buffer) <= 0) return false;
  entry.Pid = pid;
  return ParseStat(buffer, entry);
}

}  // namespace

bool ReadProcessEntry(pid_t pid, TProcessEntry& entry) {
  return ReadProcessEntryIn(AT_FDCWD, pid, entry);
}

uint64_t ResidentBytesOf(std::vector<TProcessIdentity>& processes) {
  static const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t pages = 0;
  // Drops entries whose process has ended or whose pid now belongs to a process with another start
  // time, so the caller's list keeps only the living ones and only they are counted.
  std::erase_if(processes, [&](const TProcessIdentity& identity) {
    TProcessEntry entry;
    if (!ReadProcessEntry(identity.Pid, entry) || entry.Identity() != identity) return true;
    pages += entry.ResidentPages;
    return false;
  });
  // For example 250 pages of 4096 bytes give 1024000 bytes.
  return pages * pageSize;
}

TProcessIdentity ProcessIdentity(pid_t pid) {
  TProcessEntry entry;
  if (!ReadProcessEntry(pid, entry)) return {};
  return entry.Identity();
}

bool ProcessAlive(const TProcessIdentity& identity) {
  // A pid of 0 or below, as in the empty identity returned when the stat line cannot be read, is
  // never alive.
  return identity.Pid > 0 && ProcessIdentity(identity.Pid) == identity;
}

void TProcessTable::Read() {
  FEntries.clear();
  FIndex.clear();
  FChildren.clear();
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (const dirent* item = readdir(proc)) {
    const char c = item->d_name[0];
    // Only folders named by a number are processes; names such as "self" are skipped by their
    // first character.
    if (c < '1' || c > '9') continue;
    TProcessEntry entry;
    // Relative to the folder read: the path of each file is not looked up from the root again.
    if (ReadProcessEntryIn(dirfd(proc), static_cast<pid_t>(atoi(item->d_name)), entry))
      FEntries.push_back(entry);
  }
  closedir(proc);
  FIndex.reserve(FEntries.size());
  FChildren.reserve(FEntries.size());
  for (size_t i = 0; i < FEntries.size(); ++i) {
    // FIndex holds positions into FEntries, valid because the vector is not changed again until
    // the next Read.
    FIndex.emplace(FEntries[i].Pid, i);
    FChildren.emplace(FEntries[i].Parent, FEntries[i].Pid);
  }
}

const TProcessEntry* TProcessTable::Find(pid_t pid) const {
  const auto it = FIndex.find(pid);
  return it == FIndex.end() ? nullptr : &FEntries[it->second];
}

bool TProcessTable::Alive(const TProcessIdentity& identity) const {
  const TProcessEntry* entry = Find(identity.Pid);
  // A zombie still counts as alive here; only a different start time or a missing entry does not.
  return entry && entry->StartTime == identity.StartTime;
}

bool TProcessTable::Running(const TProcessIdentity& identity) const {
  return Alive(identity) && Find(identity.Pid)->State != 'Z';
}

std::vector<pid_t> TProcessTable::WithDescendants(std::vector<pid_t> roots) const {
  std::unordered_set<pid_t> seen(roots.begin(), roots.end());
  // roots grows while it is walked, so it is indexed rather than iterated; seen keeps each pid
  // once. With 11 and 12 children of 10 and 13 a child of 11, {10} becomes {10, 11, 12, 13}.
  for (size_t i = 0; i < roots.size(); ++i) {
    const auto [first, last] = FChildren.equal_range(roots[i]);
    for (auto it = first; it != last; ++it)
      if (seen.insert(it->second).second) roots.push_back(it->second);
  }
  return roots;
}

std::vector<pid_t> TProcessTable::GroupMembers(pid_t group) const {
  std::vector<pid_t> members;
  for (const TProcessEntry& entry : FEntries)
    if (entry.Group == group) members.push_back(entry.Pid);
  return members;
}

uint64_t TProcessTable::ResidentBytes(const std::vector<pid_t>& pids) const {
  static const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t pages = 0;
  for (pid_t pid : pids)
    if (const TProcessEntry* entry = Find(pid)) pages += entry->ResidentPages;
  return pages * pageSize;
}

void BecomeChildSubreaper() {
  // Orphaned descendants are then reparented to this process, which must reap them;
  // ReapAdoptedChildren does that.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) throw EIOException("PR_SET_CHILD_SUBREAPER", errno);
}

uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  // 0 when the limit cannot be read; on a refused raise the unchanged soft limit is returned.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<uint64_t>(limit.rlim_cur);
}

std::vector<int> OpenProcesses(const std::vector<TProcessIdentity>& processes) {
  // A pidfd holds on to the process itself, so that no signal reaches another one that got its id.
  std::vector<int> fds;
  for (const TProcessIdentity& identity : processes) {
    // The pidfd is opened before the identity check: once open it pins the process, and a pid that
    // had already been reused fails the check and is closed.
    const int fd = OpenPidFd(identity.Pid);
    if (fd < 0) continue;
    if (ProcessIdentity(identity.Pid) == identity) {
      fds.push_back(fd);
      continue;
    }
    close(fd);
  }
  return fds;
}

void SignalProcesses(const std::vector<int>& processes, int signal) {
  for (int fd : processes)
    SendSignal(fd, signal);  // refused (ESRCH) for those that have ended
}

void ReapAndCloseProcesses(std::vector<int>& processes) {
  for (int fd : processes) {
    siginfo_t info{};
    // WNOHANG reaps only those already ended, and the descriptor is closed either way.
    waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED | WNOHANG);  // ECHILD for others' children
    close(fd);
  }
  processes.clear();
}

void EndProcesses(const std::vector<TProcessIdentity>& processes, int graceMs, int firstSignal) {
  std::vector<int> fds = OpenProcesses(processes);
  // A pidfd becomes readable when its process ends; finished ones are dropped and polling stops
  // when none are left, at the deadline, or on a poll error other than EINTR.
  const auto waitForAll = [&fds](Clock::time_point deadline) {
    std::vector<pollfd> items;
    for (int fd : fds)
      items.push_back({fd, POLLIN, 0});
    for (;;) {
      // On the first pass revents is 0 for all, so nothing is removed before the first poll.
      std::erase_if(items, [](const pollfd& item) { return (item.revents & (POLLIN | POLLHUP)) != 0; });
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (items.empty() || left <= 0) return;
      for (pollfd& item : items)
        item.revents = 0;
      if (poll(items.data(), items.size(), static_cast<int>(left)) < 0 && errno != EINTR) return;
    }
  };
  // The first signal, then the grace period, then SIGKILL for any left and at most one second more
  // before reaping.
  SignalProcesses(fds, firstSignal);
  waitForAll(Clock::now() + std::chrono::milliseconds(graceMs));
  SignalProcesses(fds, SIGKILL);
  waitForAll(Clock::now() + std::chrono::seconds(1));
  ReapAndCloseProcesses(fds);
}

size_t ReapAdoptedChildren(const TProcessTable& table, const std::function<bool(pid_t)>& isManaged) {
  const pid_t self = getpid();
  size_t reaped = 0;
  for (const TProcessEntry& entry : table.Entries()) {
    // Only zombies whose parent is this process and that no other code manages, so a managed
    // child's exit status stays for its own waiter.
    if (entry.Parent != self || entry.State != 'Z' || isManaged(entry.Pid)) continue;
    int status = 0;
    if (waitpid(entry.Pid, &status, WNOHANG) == entry.Pid) ++reaped;
  }
  return reaped;
}

std::string ProcessEnvironmentValue(pid_t pid, const std::string& name) {
  char path[48];
  snprintf(path, sizeof path, "/proc/%d/environ", static_cast<int>(pid));
  // The file is a run of NUL-terminated name=value entries, read whole.
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t length = read(fd, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    data.append(buffer, static_cast<size_t>(length));
  }
  close(fd);
  const std::string prefix = name + "=";
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    // The prefix includes '=' and is matched at the start of each entry, so "HOME" finds
    // "HOME=/root" as "/root" but not "MYHOME=" or "HOMEDIR=".
    if (data.compare(start, prefix.size(), prefix) == 0)
      return data.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  // Returned also when the file cannot be read, so an unknown name looks the same as an empty
  // value.
  return std::string();
}

}  // namespace movarix

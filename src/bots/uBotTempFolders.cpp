/*
 * Creates and cleans up per-run temporary folders for bots under a shared root. Each folder's name
 * carries the identity of the supervising process that made it. RemoveLeftoverTempFolders finds
 * folders whose supervisor is no longer alive. It deletes one only if no running process still
 * carries its mark in the BotMarkVariable environment variable.
 */
#include "bots/uBotTempFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <set>
#include <vector>

#include "bots/uLichessBot.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "process/uProcessTree.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// A run's folder is named "<mark>-<run>", the mark "<supervisor's pid>.<its start time>.<serial>".
bool SupervisorOfFolder(const std::string& name, std::string& mark, TProcessIdentity& supervisor) {
  // Splits at the last dash: "1234.5678.2-7" gives mark "1234.5678.2" with pid 1234 and start time
  // 5678. The serial is not parsed.
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos) return false;
  mark = name.substr(0, dash);
  const size_t first = mark.find('.');
  const size_t second = first == std::string::npos ? first : mark.find('.', first + 1);
  if (second == std::string::npos) return false;
  try {
    size_t end = 0;
    supervisor.Pid = static_cast<pid_t>(std::stol(mark.substr(0, first), &end));
    // The end checks reject digits followed by other characters, e.g. "12x.5678.2-7".
    if (end != first) return false;
    supervisor.StartTime = std::stoull(mark.substr(first + 1, second - first - 1), &end);
    return end == second - first - 1 && supervisor.Pid > 0;
  } catch (const std::exception&) {
    // stol and stoull throw on empty, non-numeric or out-of-range parts; all of these make the
    // name not a run folder.
    return false;
  }
}

std::vector<std::string> Subfolders(const std::string& root) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(root.c_str()), closedir);
  if (!listing) return names;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    struct stat st {};
    // root must end with '/'. lstat does not follow links, so a symbolic link to a folder is not
    // listed.
    if (name != "." && name != ".." && lstat((root + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      names.push_back(name);
  }
  return names;
}

}  // namespace

std::string BotTempRoot() {
  return TemporaryDirectory().ApplicationTempDir() + "Bots/";
}

std::string CreateBotTempFolder(const std::string& root, const std::string& mark, uint64_t run) {
  if (!DirectoryExists(root)) CreateDirectoryChain(root);
  const std::string folder = root + mark + "-" + std::to_string(run) + "/";
  // An existing folder is accepted and reused; a new one is readable and writable by the owner
  // only.
  if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) throw EIOException(folder, errno);
  return folder;
}

size_t RemoveLeftoverTempFolders(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> candidates;  // folder, mark
  for (const std::string& name : Subfolders(root)) {
    std::string mark;
    TProcessIdentity supervisor;
    if (SupervisorOfFolder(name, mark, supervisor) && !ProcessAlive(supervisor))
      candidates.emplace_back(root + name, mark);
  }
  if (candidates.empty()) return 0;
  // The marks of every process that still runs: a bot of a dead supervisor may outlive it.
  TProcessTable table;
  table.Read();
  std::set<std::string> running;
  for (const TProcessEntry& entry : table.Entries())
    if (std::string mark = ProcessEnvironmentValue(entry.Pid, BotMarkVariable); !mark.empty())
      running.insert(std::move(mark));
  size_t removed = 0;
  for (const auto& [folder, mark] : candidates)
    if (!running.contains(mark) && DeleteDirectoryTree(folder, true)) ++removed;
  return removed;
}

}  // namespace movarix

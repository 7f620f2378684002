// Test helper: the processes of the system whose command line names a text, to tell that a test left no
// process of its own behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace movarix::test {

// The command line of a process, its arguments joined by blanks; empty when the process is gone. Read
// with read(): a process that ends while it is read makes the read fail with ESRCH, which a stream
// buffer would raise as an exception through an iterator.
inline std::string CommandLine(int pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string commandLine;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    commandLine.append(buffer, static_cast<size_t>(got));
  close(fd);
  std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
  return commandLine;
}

// The processes (this one excepted) whose command line contains the text.
inline std::vector<int> ProcessesNaming(const std::string& text) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    if (CommandLine(pid).find(text) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace movarix::test

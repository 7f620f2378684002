// Figures of this process for the process benchmarks: CPU time, threads, resident memory, open descriptors.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace movarix::bench {

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long StatusField(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

inline long Threads() {
  return StatusField("Threads");
}
inline long ResidentKiB() {
  return StatusField("VmRSS");
}

// The open descriptors that belong to children: pipes, pidfds, and the files whose names end with suffix
// (the children's logs).
inline long ChildDescriptors(const std::string& suffix) {
  long count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    const ssize_t length = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string link(target, static_cast<size_t>(length));
    count += link.rfind("pipe:", 0) == 0 || link == "anon_inode:[pidfd]" ||
             (link.size() > suffix.size() &&
              link.compare(link.size() - suffix.size(), suffix.size(), suffix) == 0);
  }
  closedir(fds);
  return count;
}

inline long OpenDescriptors() {
  long count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count - 1;  // the directory itself
}

}  // namespace movarix::bench

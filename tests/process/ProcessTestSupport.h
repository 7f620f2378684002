// Helpers of the process tests: the fixture scripts, a recording common output, waiting for a condition
// and the check that a test leaves no child process behind.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "log/uMessages.h"

namespace movarix::test {

inline std::string Fixture(const std::string& name) {
  return std::string(MOVARIX_FIXTURES_DIR) + "/process/" + name;
}

// The messages that reach the common output.
class TRecordingOutput : public IOutputInfo {
 public:
  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override {
    std::lock_guard lock(FMutex);
    FMessages.push_back({message, level});
  }
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string&, TDlgButtons) override { return mbNo; }
  std::vector<std::pair<std::string, TMessageLevel>> Messages() {
    std::lock_guard lock(FMutex);
    return FMessages;
  }

 private:
  std::mutex FMutex;
  std::vector<std::pair<std::string, TMessageLevel>> FMessages;
};

// Installs a recording output for the life of the object.
class TOutputCapture {
 public:
  TOutputCapture() : FOutput(std::make_shared<TRecordingOutput>()) { SetCommonOutput(FOutput); }
  ~TOutputCapture() { SetCommonOutput(nullptr); }
  TRecordingOutput& Output() { return *FOutput; }

 private:
  std::shared_ptr<TRecordingOutput> FOutput;
};

// Collects values from other threads and lets the test wait for a condition on them.
template <class T>
class TCollector {
 public:
  void Add(const T& value) {
    {
      std::lock_guard lock(FMutex);
      FValues.push_back(value);
    }
    FChanged.notify_all();
  }
  // True when the predicate held within the time-out.
  bool WaitUntil(const std::function<bool(const std::vector<T>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] { return predicate(FValues); });
  }
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return WaitUntil([count](const std::vector<T>& values) { return values.size() >= count; }, timeout);
  }
  std::vector<T> Values() {
    std::lock_guard lock(FMutex);
    return FValues;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<T> FValues;
};

// The entries of a folder of /proc/self: "task" counts this program's threads, "fd" its open descriptors.
inline size_t OwnEntries(const char* folder) {
  size_t count = 0;
  DIR* entries = opendir((std::string("/proc/self/") + folder).c_str());
  if (!entries) return 0;
  while (const dirent* entry = readdir(entries))
    count += entry->d_name[0] != '.';
  closedir(entries);
  return count;
}

// The state letter of a process from /proc, or 0 when it no longer exists.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// A process that exists and is not a zombie.
inline bool ProcessAlive(pid_t pid) {
  const char state = ProcessState(pid);
  return state != 0 && state != 'Z';
}

// The processes (running or unreaped) whose parent is this test program.
inline std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> result;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return result;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + entry->d_name + "/children");
    for (pid_t pid; list >> pid;)
      result.push_back(pid);
  }
  closedir(tasks);
  return result;
}

// Fails a test that leaves a child process of this program behind.
class TNoChildLeftBehind : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(OwnChildren(), std::vector<pid_t>()) << "a child process was left behind";
  }
};

}  // namespace movarix::test

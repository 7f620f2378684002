// Test helper for the suites that run simulated bots: a fresh bot root folder with the simulator of
// examples/bots in it, which fails the test for every process of its own still running when it goes away.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "process/ProcessList.h"

namespace movarix::test {

// A configuration file whose "simulator:" block holds the keys.
inline std::string SimulatorConfig(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "token: \"test\"\nsimulator:\n";
  for (const auto& [key, value] : keys)
    text += "  " + key + ": " + value + "\n";
  return text;
}

class TSimulatorFolder {
 public:
  // A new folder whose path begins with prefix; kept on disk when keepFiles is true.
  explicit TSimulatorFolder(const std::string& prefix, bool keepFiles = false) : FKeepFiles(keepFiles) {
    std::string name = prefix + "XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + prefix);
    FPath = name + "/";
    LinkSimulator(FPath);
  }
  ~TSimulatorFolder() {
    for (int pid : Processes()) {
      ADD_FAILURE() << "process " << pid << " of " << FPath << " outlived its test";
      kill(pid, SIGKILL);
    }
    std::error_code ignored;
    if (!FKeepFiles) std::filesystem::remove_all(FPath, ignored);
  }
  TSimulatorFolder(const TSimulatorFolder&) = delete;
  TSimulatorFolder& operator=(const TSimulatorFolder&) = delete;

  // The folder, ending with "/".
  const std::string& Path() const { return FPath; }
  // Writes a configuration file (relative name); subfolders get the simulator too. Returns its full name.
  std::string Write(const std::string& relative, const std::string& content) {
    const std::filesystem::path fileName = FPath + relative;
    const std::string folder = fileName.parent_path().string() + "/";
    if (folder != FPath) {
      std::filesystem::create_directories(folder);
      if (!std::filesystem::exists(std::filesystem::symlink_status(folder + "lichess-bot.py")))
        LinkSimulator(folder);
    }
    std::ofstream(fileName, std::ios::binary) << content;
    return fileName.string();
  }
  // The processes whose command line names this folder.
  std::vector<int> Processes() const { return ProcessesNaming(FPath); }

 private:
  static void LinkSimulator(const std::string& folder) {
    const std::string simulator = std::string(MOVARIX_SOURCE_DIR) + "/examples/bots/lichess-bot.py";
    if (symlink(simulator.c_str(), (folder + "lichess-bot.py").c_str()) != 0)
      ADD_FAILURE() << "cannot link the simulator into " << folder;
  }

  std::string FPath;
  bool FKeepFiles;
};

}  // namespace movarix::test

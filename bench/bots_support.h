// Helpers of the bot benchmarks: settings files and a bot root folder in a temporary folder, stand-in
// bots written as shell scripts, and waiting for a condition.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDIniFile.h"

namespace movarix::bench {

// A temporary folder with the settings files and an empty bot root folder; removed at the end.
class TBotBench {
 public:
  TBotBench() {
    std::string name = "/tmp/movarix-bench-bots-XXXXXX";
    if (!mkdtemp(name.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    FFolder = name + "/";
    setenv("APPDATA", (FFolder + "appdata").c_str(), 1);
    setenv("localappdata", (FFolder + "local").c_str(), 1);
    CreateDirectoryChain(ProjectAppDataDir());
    CreateDirectoryChain(ProjectLocalAppDataDir());
    FMainIni = std::make_unique<TDIniFile>(ProjectAppDataDir() + "Movarix.ini");
    FLocalIni = std::make_unique<TDIniFile>(ProjectLocalAppDataDir() + "Movarix.ini");
    SetMainIni(FMainIni.get());
    SetLocalMainIni(FLocalIni.get());
    CreateDirectoryChain(Bots());
  }
  ~TBotBench() {
    SetMainIni(nullptr);
    SetLocalMainIni(nullptr);
    DeleteDirectoryTree(FFolder, true);
  }
  std::string Folder() const { return FFolder; }
  std::string Bots() const { return FFolder + "bots/"; }
  // The settings of the next manager, section "Bots".
  void Set(const std::string& key, const std::string& value) {
    FMainIni->WriteString(BotsSection, key, value);
  }
  // An executable shell script in the folder.
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string fileName = FFolder + name;
    std::ofstream(fileName) << "#!/bin/sh\n" << body;
    chmod(fileName.c_str(), 0755);
    return fileName;
  }
  // A manager of the bots in the root folder.
  std::unique_ptr<TMovarix> NewManager() const {
    auto manager = std::make_unique<TMovarix>();
    manager->SetRootDirectory(Bots());
    manager->AddLichesBotsFromRootFolder();
    return manager;
  }
  void WriteConfigs(int count, const std::string& content = "") const {
    for (int i = 0; i < count; ++i)
      std::ofstream(Bots() + "bot-" + std::to_string(i) + ".yml") << content;
  }
  // Count bots that connect at once and then stay quiet, with a stop timeout of one second.
  void WriteQuietBots(int count) {
    const std::string bot = Script("quiet.sh", "echo \"You're now connected\"\nexec sleep 86400\n");
    WriteConfigs(count);
    Set("Python", bot);
    Set("StopTimeout", "1000");
  }

 private:
  std::string FFolder;
  std::unique_ptr<TDIniFile> FMainIni;
  std::unique_ptr<TDIniFile> FLocalIni;
};

// Starts every bot of the manager now; its bots.
inline std::vector<TLichessBot*> ForceStartAll(TMovarix& manager) {
  std::vector<TLichessBot*> bots = manager.LichessBots();
  for (TLichessBot* bot : bots)
    bot->ForceStart();
  return bots;
}

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits up to two minutes until every bot has connected.
inline bool WaitAllConnected(const std::vector<TLichessBot*>& bots) {
  return WaitFor(
      [&] {
        for (TLichessBot* bot : bots)
          if (bot->State() != bsStarted) return false;
        return true;
      },
      std::chrono::seconds(120));
}

}  // namespace movarix::bench

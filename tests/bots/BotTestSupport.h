// Shared helpers of the bot tests: temporary settings folders, a captured common output, simulator bot
// folders, waiting for a condition, and the check that no simulated bot outlives its test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bots/SimulatorFolder.h"
#include "log/uMessages.h"

namespace movarix {
class TLichessBot;
class TMovarix;
}  // namespace movarix

namespace movarix::test {

// Messages that reached the common output.
class TCapturedOutput : public IOutputInfo {
 public:
  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override;
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string&, TDlgButtons) override { return mbNo; }
  std::vector<std::pair<std::string, TMessageLevel>> Messages();
  void Clear();

 private:
  std::mutex FLock;
  std::vector<std::pair<std::string, TMessageLevel>> FMessages;
};

// The output the tests share (set as the common output for the whole run).
TCapturedOutput& CapturedOutput();
// The run's temporary folder (APPDATA and localappdata point into it), ending with "/".
const std::string& RunFolder();
// The folder of the bots' logs (the folder of LocalMainIni), ending with "/".
std::string BotLogFolder();

// Clears the section "Bots" of MainIni and writes the given keys, for the next manager to read.
void PrepareBotsSettings(const std::vector<std::pair<std::string, std::string>>& keys);
// The interpreter the tests run the simulator with: the system's python3 when present (it starts fast),
// else empty (python3 from the search path).
std::string TestPython();

// Waits until the condition holds or the time-out passes; returns the condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The bot root folder of a test, in the suite's run folder; kept with MOVARIX_KEEP_TEST_FILES=1.
class TBotFolder : public TSimulatorFolder {
 public:
  TBotFolder();

  // Copies a configuration file of tests/fixtures/bots. Returns its full name.
  std::string CopyFixture(const std::string& fixture, const std::string& relative);
  // What the simulators printed by their statistics lines ("run=PID errors=E value_errors=V played=P
  // lines=L"), the last line of each run taken, summed over the runs.
  std::map<std::string, uint64_t> Stats(const std::string& relative) const;
};

// The lines of a log file as (type letter, message) pairs, the header skipped.
std::vector<std::pair<char, std::string>> LogEntries(const std::string& fileName);
// The entries of a bot's log, written out first.
std::vector<std::pair<char, std::string>> BotLog(TLichessBot& bot);

// A manager of the bots in folder whose own timer ticks once at its start only: the tests tick it
// themselves. Besides the settings given (by default: stops wait a second, failed bots restart without a
// wait), the simulator runs with the tests' interpreter.
std::unique_ptr<TMovarix> MakeManager(const TBotFolder& folder,
                                      std::vector<std::pair<std::string, std::string>> settings = {
                                          {"StopTimeout", "1000"}, {"RestartDelay", "0"}});

}  // namespace movarix::test

// The client side of the control commands: "movarix-console status" and the others, sent to the
// supervisor that runs on this user's settings, their replies printed, and a bot's log printed or
// followed.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace movarix {

class TTable;

// Exit codes of a command: done; refused or failed; the command line is wrong; no supervisor runs.
inline constexpr int ControlExitOk = 0;
inline constexpr int ControlExitFailed = 1;
inline constexpr int ControlExitUsage = 2;
inline constexpr int ControlExitNoSupervisor = 3;

// True when the word names a control command ("status", "start", "stop", "restart", "reload", "log").
bool IsControlCommand(const std::string& word);
// The commands with their syntax and what each does, for the help.
std::unique_ptr<TTable> ControlCommandsTable();
// Runs the command of the words (the command first, then its arguments) and gives the exit code.
int RunControlCommand(const std::vector<std::string>& words);

}  // namespace movarix

/*
 * Runs one control command against the supervisor on the same settings. The words are checked
 * against the command table and turned into a request, then sent over the control socket, and the
 * reply is read until the server closes the connection. A successful reply is printed. For "log"
 * the reply is only the log file's name, which this process then prints and, with -f, follows.
 * Every outcome maps to one of the ControlExit codes the caller returns.
 */
#include "main/uControlClient.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "files/uStartupEnvironment.h"
#include "log/uConsoleOutput.h"
#include "process/uControlSocket.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uTable.h"

namespace movarix {

namespace {

// One command: the word that names it, and the syntax and description shown in the help table.
struct TControlCommand {
  const char* Name;
  const char* Syntax;
  const char* Description;
};

// IsControlCommand and ControlCommandsTable both read this table. A command added here also needs
// a rule in BuildRequest, which rejects every command it has no rule for.
constexpr TControlCommand ControlCommands[] = {
    {"status", "status [--json]",
     "The status table of the running supervisor (--json: every column as JSON)."},
    {"start", "start NAME... | all", "Requests the start of the bots."},
    {"stop", "stop NAME... | all", "Stops the bots; returns when they have ended."},
    {"restart", "restart NAME... | all",
     "Stops the bots and requests their start; returns when they have ended."},
    {"reload", "reload", "Reads the bot root folder again, as SIGHUP does."},
    {"log", "log NAME [-f]", "Prints the bot's log file (-f: follows it, across new files, until Ctrl+C)."},
};

// The pause between looks at a followed log for new data, a new file or a cut.
constexpr auto FollowPause = std::chrono::milliseconds(250);

int Usage(const std::string& problem) {
  std::cerr << problem << "\n" << TableText(*ControlCommandsTable());
  return ControlExitUsage;
}

// Partial sends are continued from where they stopped, and an interrupted send is retried.
// MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE. A send of 0 or an error gives
// false.
bool SendAll(int handle, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t sent = send(handle, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// What the server sent until it closed the connection (a reset after the reply ends it too).
std::string ReceiveAll(int handle) {
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t got = recv(handle, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return data;
    data.append(buffer, static_cast<size_t>(got));
  }
}

// Copies the file from its current position to standard output; false when it cannot be read.
bool CopyToOutput(int handle) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(handle, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // errno is left as read set it, so that the caller's message names the cause.
    if (got < 0) return false;
    if (got == 0) return true;
    std::fwrite(buffer, 1, static_cast<size_t>(got), stdout);
  }
}

// Prints the log; with follow, goes on printing what is added, also when the logger continues in a new
// file of the same name (the old one renamed) or the file is cut short.
int PrintLog(const std::string& fileName, bool follow) {
  // Without -f a missing file is a failure. With -f the loop starts with no handle and waits for
  // the file to appear.
  int handle = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0 && !follow) {
    std::cerr << EIOException(fileName, errno).Message() << "\n";
    return ControlExitFailed;
  }
  for (;;) {
    if (handle >= 0 && !CopyToOutput(handle)) {
      std::cerr << EIOException(fileName, errno).Message() << "\n";
      close(handle);
      return ControlExitFailed;
    }
    std::fflush(stdout);
    if (!follow) break;
    std::this_thread::sleep_for(FollowPause);
    struct stat named {
    }, opened{};
    const bool exists = stat(fileName.c_str(), &named) == 0;
    // Same inode and device means the name still refers to the opened file. A position past its
    // size means it was cut short, so reading starts again at 0. For example, at position 5000
    // with the file cut to 200 bytes, the next copy starts at byte 0.
    if (handle >= 0 && fstat(handle, &opened) == 0 && exists && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      if (lseek(handle, 0, SEEK_CUR) > named.st_size) lseek(handle, 0, SEEK_SET);
      continue;
    }
    // A new file: what the old one got last is printed before the new one.
    if (handle >= 0) {
      // Errors are ignored here, since the old file is dropped anyway.
      CopyToOutput(handle);
      close(handle);
      handle = -1;
    }
    // While the name is missing, the handle stays -1 and the loop keeps waiting.
    if (exists) handle = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // Only reached without -f; following runs until the process is interrupted.
  if (handle >= 0) close(handle);
  return ControlExitOk;
}

// The request of the words, and whether a log is to be followed; false when the words are wrong.
bool BuildRequest(const std::vector<std::string>& words, std::vector<std::string>& request, bool& follow,
                  std::string& problem) {
  // The caller guarantees at least one word.
  const std::string& command = words.front();
  request.assign(1, command);
  follow = false;
  for (size_t i = 1; i < words.size(); ++i) {
    // -f and --follow are taken only for "log". "log bot1 -f" gives the request {"log", "bot1"}
    // with follow set, while "stop -f" sends "-f" as a bot name.
    if (command == "log" && (words[i] == "-f" || words[i] == "--follow")) {
      follow = true;
      continue;
    }
    request.push_back(words[i]);
  }
  const size_t arguments = request.size() - 1;
  if (command == "status" && (arguments == 0 || (arguments == 1 && request[1] == "--json"))) return true;
  if ((command == "start" || command == "stop" || command == "restart") && arguments > 0) return true;
  if (command == "reload" && arguments == 0) return true;
  if (command == "log" && arguments == 1) return true;
  problem = "Wrong arguments for the command '" + command + "'.";
  return false;
}

}  // namespace

bool IsControlCommand(const std::string& word) {
  return std::any_of(std::begin(ControlCommands), std::end(ControlCommands),
                     [&](const TControlCommand& command) { return word == command.Name; });
}

std::unique_ptr<TTable> ControlCommandsTable() {
  constexpr size_t count = std::size(ControlCommands);
  // One header row, then one row per command.
  auto table = std::make_unique<TTable>(static_cast<int32_t>(count) + 1);
  const auto setRow = [&](size_t row, const std::string& syntax, const std::string& description) {
    table->Data[row] = std::make_unique<TRow>(2);
    table->Data[row]->Columns[0].SetText(syntax);
    table->Data[row]->Columns[1].SetText(description);
  };
  setRow(0, "Command", "Sent to the movarix-console or movarix that runs on these settings");
  for (size_t i = 0; i < count; ++i)
    setRow(i + 1, std::string("movarix-console ") + ControlCommands[i].Syntax,
           ControlCommands[i].Description);
  return table;
}

int RunControlCommand(const std::vector<std::string>& words) {
  std::vector<std::string> request;
  bool follow = false;
  std::string problem;
  if (words.empty() || !IsControlCommand(words.front())) return Usage("No command.");
  if (!BuildRequest(words, request, follow, problem)) return Usage(problem);
  std::string socketName;
  try {
    socketName = ControlSocketFileName();
  } catch (const Exception& e) {
    std::cerr << "The supervisor's settings cannot be reached: " << e.Message() << "\n";
    return ControlExitFailed;
  }
  int handle = -1;
  // An empty socket name is taken as no supervisor running, without a connection attempt.
  const TControlConnect connected =
      socketName.empty() ? crNoServer : ConnectControlSocket(socketName, handle, problem);
  if (connected == crNoServer) {
    std::cerr << "No movarix-console or movarix runs on the settings in \"" << ProjectLocalAppDataDir()
              << "\".\n";
    return ControlExitNoSupervisor;
  }
  if (connected == crRefused) {
    std::cerr << "The supervisor refuses this user: " << problem << "\n";
    return ControlExitFailed;
  }
  std::string reply;
  // When sending fails, the reply stays empty and is decoded like a silent server.
  if (SendAll(handle, EncodeControlRequest(request))) reply = ReceiveAll(handle);
  close(handle);
  bool ok = false;
  std::string text;
  if (!DecodeControlReply(reply, ok, text)) {
    std::cerr << "The supervisor gave no answer.\n";
    return ControlExitFailed;
  }
  if (!ok) {
    std::cerr << text;
    return ControlExitFailed;
  }
  // The reply to "log" is the file's name; its trailing newlines are removed before the name is
  // opened.
  if (request.front() == "log") {
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return PrintLog(text, follow);
  }
  std::cout << text << std::flush;
  return ControlExitOk;
}

}  // namespace movarix

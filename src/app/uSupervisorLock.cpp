/*
 * Keeps one supervisor per settings folder with an flock on a lock file whose text names the
 * holder: a first line with program and process, an optional server line, and an ending line
 * appended when the holder begins to stop. LockSupervisor retries while that ending time plus the
 * grace has not passed. Otherwise it refuses, first asking the holder over its local socket to
 * bring its window forward.
 */
#include "app/uSupervisorLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "app/uArguments.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

constexpr int32_t WaitStepMs = 100;

// pread from offset 0 leaves the descriptor's position alone; a read error ends the text where it
// stands.
std::string ReadDescriptor(int fd) {
  std::string content;
  char buffer[256];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return content;
}

// Replaces the file's content by the holder's name, process and server; a failure leaves the lock held
// unnamed.
void NameHolder(int fd, const std::string& holder, const std::string& server) {
  std::string content = holder + " " + std::to_string(getpid()) + "\n";
  if (!server.empty()) content += "server " + server + "\n";
  // Truncating first drops an earlier holder's lines, including a stale ending line that would
  // make later starts wait.
  if (ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = pwrite(fd, content.data(), content.size(), 0);
}

// Hands the command line to the holder's server, which brings its window to the front; false when
// nobody listens there.
bool ActivateHolder(const std::string& server, const std::string& commandLine) {
  sockaddr_un address{};
  if (server.empty() || server.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, server.data(), server.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const std::string line = commandLine + "\n";
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end this
  // process.
  sent = sent && send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  close(fd);
  return sent;
}

bool Ending(const TLockHolder& holder) {
  // Example: a holder ending by 10000 with 5000 of grace is waited for at 14000 and refused at
  // 15000.
  return holder.EndingByMs > 0 && MonotonicMs() < holder.EndingByMs + EndingGraceMs;
}

std::string HolderText(const TLockHolder& holder) {
  if (holder.Program.empty()) return {};
  return holder.Program + " (process " + std::to_string(holder.Process) + ")";
}

std::string Refusal(const TLockHolder& holder, const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  if (holder.Program.empty())
    return "Another program supervises the bots with the settings in \"" + folder + "\". Stop it first.";
  const std::string process = std::to_string(holder.Process);
  std::string text =
      "Another " + HolderText(holder) + " supervises the bots with the settings in \"" + folder + "\"";
  if (ActivateHolder(holder.Server, ProcessCommandLine()))
    return text + "; its window has been brought to the front.";
  return text + ". Stop it first: File > Exit in its window or Ctrl+C in its terminal, or kill -INT " +
         process + ".";
}

}  // namespace

std::string SupervisorLockFileName() {
  return ProjectAppDataDir() + ProjectInfo().GetProjectInfo(piInternalName) + ".lock";
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // One clock for all processes of the machine, so an ending time written by one process compares
  // with another's current time.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TLockHolder ParseLockHolder(const std::string& content) {
  TLockHolder holder;
  std::istringstream lines(content);
  std::string line;
  if (!std::getline(lines, line)) return holder;
  std::istringstream first(line);
  // A first line without a name and a positive process number reads as naming nobody.
  if (!(first >> holder.Program >> holder.Process) || holder.Process <= 0) return {};
  // Only whole lines count: the holder may be writing the last one.
  while (std::getline(lines, line) && !lines.eof()) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "server") std::getline(words >> std::ws, holder.Server);
    if (key == "ending") words >> holder.EndingByMs;
  }
  return holder;
}

std::string LockHolderText(const std::string& content) {
  return HolderText(ParseLockHolder(content));
}

int LockSupervisor(const std::string& server, const TLockWait& wait) {
  CreateDirectoryChain(ProjectAppDataDir());
  return LockSupervisor(SupervisorLockFileName(), ExtractFileName(ExeFileName()), server, wait);
}

int LockSupervisor(const std::string& fileName, const std::string& holder, const std::string& server,
                   const TLockWait& wait) {
  // Opened even while another process holds the lock, so that its text can be read; created
  // readable by the owner only when missing.
  const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw EIOException(fileName, errno);
  bool waited = false;
  const auto endWait = [&] {
    if (waited && wait.End) wait.End();
  };
  for (;;) {
    // Non-blocking, so a held lock fails at once with EWOULDBLOCK and the loop chooses between
    // waiting and refusing.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      endWait();
      NameHolder(fd, holder, server);
      return fd;
    }
    const int error = errno;
    const TLockHolder other = ParseLockHolder(ReadDescriptor(fd));
    if (error == EWOULDBLOCK && Ending(other)) {
      // Begin runs once per wait; endWait calls End only after a wait began, whether the lock is
      // then taken or refused.
      if (!waited && wait.Begin)
        wait.Begin("Waiting for " + HolderText(other) +
                   " to stop its bots; this program starts when it has ended.");
      waited = true;
      if (wait.Pause)
        wait.Pause(WaitStepMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitStepMs));
      continue;
    }
    close(fd);
    endWait();
    // Any other failure is an I/O error; a held lock that is not ending becomes a refusal naming
    // its holder.
    if (error != EWOULDBLOCK) throw EIOException(fileName, error);
    throw Exception(Refusal(other, fileName));
  }
}

bool SupervisorEnding() {
  const int fd = open(SupervisorLockFileName().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const TLockHolder holder = ParseLockHolder(ReadDescriptor(fd));
  close(fd);
  return Ending(holder);
}

void MarkSupervisorEnding(int fd, int64_t stopTimeoutMs) {
  if (fd < 0) return;
  // Appended, so that a reader sees the holder's lines whole at every moment.
  const std::string line = "ending " + std::to_string(MonotonicMs() + stopTimeoutMs) + "\n";
  // Appending keeps the first lines intact; a reader that meets a half-written ending line skips
  // it.
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return;
  [[maybe_unused]] const ssize_t written = pwrite(fd, line.data(), line.size(), end);
}

}  // namespace movarix

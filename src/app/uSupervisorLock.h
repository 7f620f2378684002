// The lock that keeps two supervisors (the desktop program and the console program, whatever their
// switches) off one settings folder: an exclusive lock on a file beside the main settings file, which names
// the program that holds it, how to reach it, and whether it is ending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace movarix {

// The lock file of the settings: <settings folder><internal name>.lock.
std::string SupervisorLockFileName();

// How long a start waits beyond the time an ending holder gave for stopping its bots.
inline constexpr int64_t EndingGraceMs = 5000;

// What a lock file says about its holder.
struct TLockHolder {
  std::string Program;  // empty when the file names nobody
  long Process = 0;
  // The local server that brings the holder's window to the front; empty for a program without one.
  std::string Server;
  // Set while the holder ends: the monotonic clock's milliseconds by which it will have stopped its bots.
  int64_t EndingByMs = 0;
};
TLockHolder ParseLockHolder(const std::string& content);
// The program and process a lock file names ("movarix 1234" gives "movarix (process 1234)"); empty when
// it names none.
std::string LockHolderText(const std::string& content);
// The monotonic clock in milliseconds, the same for every process of the machine.
int64_t MonotonicMs();

// How a start waits while the holder of the lock ends: Begin tells the user why (once), Pause waits a
// little (a windowed program keeps drawing meanwhile), End follows the wait whatever its outcome.
struct TLockWait {
  std::function<void(const std::string& message)> Begin;
  std::function<void(int32_t ms)> Pause;
  std::function<void()> End;
};

// Takes the lock for this program and returns the open descriptor that holds it: the lock lasts until the
// descriptor is closed, and child processes do not inherit it. The file then names this program, its
// process and server (may be empty). While the holder ends, waits for it (until the time it gave plus
// EndingGraceMs). Raises an Exception naming the program that holds the lock and how to reach it when
// another process holds it, and an EIOException when the file cannot be opened or locked.
int LockSupervisor(const std::string& server = {}, const TLockWait& wait = {});
int LockSupervisor(const std::string& fileName, const std::string& holder, const std::string& server = {},
                   const TLockWait& wait = {});

// True when the holder of the settings lock ends (and has not overrun its time plus EndingGraceMs): a start
// then waits for it.
bool SupervisorEnding();

// Says in the lock file that its holder ends and will have stopped its bots within stopTimeoutMs, so that
// a program started meanwhile waits for it instead of giving up.
void MarkSupervisorEnding(int fd, int64_t stopTimeoutMs);

}  // namespace movarix

// The lock that keeps two supervisors (the desktop program and the console program) off one settings
// folder: an exclusive lock on a file in the local data folder, which names the program that holds it.
#pragma once

#include <string>

namespace movarix {

// The lock file of the settings: <local data folder><internal name>.lock.
std::string SupervisorLockFileName();

// Takes the lock for this program and returns the open descriptor that holds it: the lock lasts until the
// descriptor is closed, and child processes do not inherit it. The file then names this program and its
// process. Raises an Exception naming the program that holds the lock when another process holds it, and
// an EIOException when the file cannot be opened or locked.
int LockSupervisor();
int LockSupervisor(const std::string& fileName, const std::string& holder);

// The program and process a lock file names ("movarix 1234" gives "movarix (process 1234)"); empty when
// it names none.
std::string LockHolderText(const std::string& content);

}  // namespace movarix

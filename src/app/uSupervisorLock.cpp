#include "app/uSupervisorLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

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

// Replaces the file's content by the holder's name and process; a failure leaves the lock held unnamed.
void NameHolder(int fd, const std::string& holder) {
  const std::string content = holder + " " + std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = pwrite(fd, content.data(), content.size(), 0);
}

}  // namespace

std::string SupervisorLockFileName() {
  return ProjectLocalAppDataDir() + ProjectInfo().GetProjectInfo(piInternalName) + ".lock";
}

std::string LockHolderText(const std::string& content) {
  std::istringstream words(content);
  std::string program;
  long process = 0;
  if (!(words >> program >> process) || process <= 0) return {};
  return program + " (process " + std::to_string(process) + ")";
}

int LockSupervisor() {
  CreateDirectoryChain(ProjectLocalAppDataDir());
  return LockSupervisor(SupervisorLockFileName(), ExtractFileName(ExeFileName()));
}

int LockSupervisor(const std::string& fileName, const std::string& holder) {
  const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw EIOException(fileName, errno);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    NameHolder(fd, holder);
    return fd;
  }
  const int error = errno;
  const std::string other = LockHolderText(ReadDescriptor(fd));
  close(fd);
  if (error != EWOULDBLOCK) throw EIOException(fileName, error);
  throw Exception("Another " + (other.empty() ? std::string("program") : other) +
                  " supervises the bots with the settings in \"" + ExtractFilePath(fileName) +
                  "\". Stop it first, or start this one with -multiinst.");
}

}  // namespace movarix

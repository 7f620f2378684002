/*
 * Sends service-manager notifications as datagrams to the Unix socket named by NOTIFY_SOCKET. The
 * socket is opened at construction when enabled, and each Send turns the name into an address and
 * sends the whole message without blocking. Status drops a repeat of the last text under FLock.
 * Watchdog sends only when a watchdog interval applies to this process.
 */
#include "process/uServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace movarix {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

uint64_t WatchdogFromEnvironment() {
  const std::string pid = Environment("WATCHDOG_PID");
  // The watchdog of another process (a parent that passed its variables on) is not this one's.
  if (!pid.empty() && std::strtoll(pid.c_str(), nullptr, 10) != getpid()) return 0;
  // An unset or unparsable value gives 0, which leaves the watchdog off.
  return std::strtoull(Environment("WATCHDOG_USEC").c_str(), nullptr, 10);
}

// The address of a socket name: a path, or an abstract name for a leading "@". False when the name does
// not fit an address.
bool SocketAddress(const std::string& name, sockaddr_un& address, socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() > sizeof address.sun_path) return false;
  if (name[0] != '@' && name[0] != '/') return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') {
    // The leading zero replaces '@' and the length covers exactly the name's bytes with no
    // terminator: "@abc" gives the offset plus 4.
    address.sun_path[0] = '\0';
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    return true;
  }
  if (name.size() == sizeof address.sun_path) return false;  // no room for the terminating zero
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  return true;
}

}  // namespace

TServiceNotify::TServiceNotify() : TServiceNotify(Environment("NOTIFY_SOCKET"), WatchdogFromEnvironment()) {}

TServiceNotify::TServiceNotify(std::string socketName, uint64_t watchdogUsec)
    : FSocketName(std::move(socketName)), FWatchdogUsec(FSocketName.empty() ? 0 : watchdogUsec) {
  if (Enabled()) FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

TServiceNotify::~TServiceNotify() {
  if (FSocket >= 0) close(FSocket);
}

bool TServiceNotify::Send(const std::string& message) {
  if (FSocket < 0) return false;
  sockaddr_un address;
  socklen_t length = 0;
  if (!SocketAddress(FSocketName, address, length)) return false;
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on the nonblocking socket a full buffer
  // or a short send counts as failure.
  return sendto(FSocket, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                length) == static_cast<ssize_t>(message.size());
}

bool TServiceNotify::Status(const std::string& text) {
  std::lock_guard lock(FLock);
  // A failed send does not record the text, so the same text is tried again next time.
  if (text == FLastStatus || !Send("STATUS=" + text)) return false;
  FLastStatus = text;
  return true;
}

bool TServiceNotify::Reloading() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t usec =
      static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
  return Send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec));
}

bool TServiceNotify::Watchdog() {
  return FWatchdogUsec != 0 && Send("WATCHDOG=1");
}

}  // namespace movarix

// The service manager's notify protocol: readiness, status, reloading, stopping and watchdog messages,
// each one datagram to the socket that NOTIFY_SOCKET names, when the program runs under such a manager.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace movarix {

class TServiceNotify {
 public:
  // Reads NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID; without NOTIFY_SOCKET every message is dropped.
  TServiceNotify();
  // The socket (a path, or an abstract name written with a leading "@") and the watchdog time in
  // microseconds (0: none), as the manager's variables give them.
  TServiceNotify(std::string socketName, uint64_t watchdogUsec);
  ~TServiceNotify();
  TServiceNotify(const TServiceNotify&) = delete;
  TServiceNotify& operator=(const TServiceNotify&) = delete;

  // True when a manager listens.
  bool Enabled() const { return !FSocketName.empty(); }
  // The time within which the manager wants to hear WATCHDOG=1, in microseconds; 0 when it wants none.
  uint64_t WatchdogUsec() const { return FWatchdogUsec; }

  // Sends the lines ("READY=1", "STATUS=..." joined by "\n") as one datagram; never waits for the
  // manager. Returns false when there is no manager or the datagram could not be sent.
  bool Send(const std::string& message);
  bool Ready() { return Send("READY=1"); }
  // Sends STATUS= with the text unless it is the text sent last.
  bool Status(const std::string& text);
  // RELOADING=1 with the monotonic time of the request, as newer managers want it.
  bool Reloading();
  bool Stopping() { return Send("STOPPING=1"); }
  // WATCHDOG=1 when the manager wants it; false otherwise.
  bool Watchdog();

 private:
  std::string FSocketName;
  uint64_t FWatchdogUsec = 0;
  int FSocket = -1;
  std::mutex FLock;
  std::string FLastStatus;
};

}  // namespace movarix

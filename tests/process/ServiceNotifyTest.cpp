// The notify protocol against a datagram socket of the test, at a path and under an abstract name.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "process/uServiceNotify.h"

namespace movarix {
namespace {

// A datagram socket standing for the service manager.
class TManagerSocket {
 public:
  // A name starting with "@" is abstract.
  explicit TManagerSocket(const std::string& name) : FName(name), FHandle(socket(AF_UNIX, SOCK_DGRAM, 0)) {
    // The address length is the offset of sun_path plus the name's length. A path gets one more
    // byte for its terminating zero. An abstract name gets none: its leading "@" becomes a zero
    // byte and every byte of the name counts, so "@abc" binds four bytes.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (name[0] == '@')
      address.sun_path[0] = '\0';
    else
      ++length;
    // A socket file left by an earlier run with the same process id would make bind fail because
    // the path is in use.
    if (name[0] == '/') unlink(name.c_str());
    EXPECT_EQ(bind(FHandle, reinterpret_cast<sockaddr*>(&address), length), 0) << name;
  }
  ~TManagerSocket() {
    close(FHandle);
    // Only a path socket leaves a file behind; an abstract name disappears when the socket is
    // closed.
    if (FName[0] == '/') unlink(FName.c_str());
  }
  // The datagrams that came, each whole.
  std::vector<std::string> Received() const {
    std::vector<std::string> messages;
    char buffer[4096];
    pollfd item{FHandle, POLLIN, 0};
    // Keeps reading until 100 ms pass with nothing readable, so every datagram sent before the
    // call is collected. Each recv takes one whole datagram of up to 4096 bytes.
    while (poll(&item, 1, 100) == 1) {
      const ssize_t got = recv(FHandle, buffer, sizeof buffer, 0);
      if (got < 0) break;
      messages.emplace_back(buffer, static_cast<size_t>(got));
    }
    return messages;
  }

 private:
  std::string FName;
  int FHandle;
};

TEST(ServiceNotify, EachMessageIsOneDatagramAtAPathOrAnAbstractName) {
  const std::string names[] = {"/tmp/movarix-notify-" + std::to_string(getpid()),
                               "@movarix-notify-" + std::to_string(getpid())};
  for (const std::string& name : names) {
    TManagerSocket manager(name);
    // The 0 asks for no watchdog interval, so Watchdog() later sends nothing and returns false.
    TServiceNotify notify(name, 0);
    EXPECT_TRUE(notify.Enabled());
    EXPECT_TRUE(notify.Ready());
    EXPECT_TRUE(notify.Status("2 running, 0 scheduled, 0 failed"));
    EXPECT_FALSE(notify.Status("2 running, 0 scheduled, 0 failed")) << "the same status is not sent again";
    EXPECT_TRUE(notify.Reloading());
    EXPECT_FALSE(notify.Watchdog()) << "no watchdog was asked for";
    EXPECT_TRUE(notify.Stopping());
    const std::vector<std::string> got = manager.Received();
    // Six calls give four datagrams, because the repeated status and the watchdog send nothing.
    ASSERT_EQ(got.size(), 4u) << name;
    EXPECT_EQ(got[0], "READY=1");
    EXPECT_EQ(got[1], "STATUS=2 running, 0 scheduled, 0 failed");
    EXPECT_EQ(got[2].rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << got[2];
    // find('=', 12) starts after "RELOADING=1\n", which is 12 bytes long. It skips that line's "="
    // at index 9 and finds the one ending MONOTONIC_USEC. The number after it must be positive.
    EXPECT_GT(std::stoull(got[2].substr(got[2].find('=', 12) + 1)), 0u);
    EXPECT_EQ(got[3], "STOPPING=1");
  }
}

TEST(ServiceNotify, WatchdogOnlyWhenTheManagerWantsItFromThisProcess) {
  const std::string name = "@movarix-watchdog-" + std::to_string(getpid());
  TManagerSocket manager(name);
  TServiceNotify watched(name, 3000000);
  EXPECT_EQ(watched.WatchdogUsec(), 3000000u);
  EXPECT_TRUE(watched.Watchdog());
  EXPECT_EQ(manager.Received(), std::vector<std::string>{"WATCHDOG=1"});

  // From the environment: the watchdog of another process is not this one's.
  setenv("NOTIFY_SOCKET", name.c_str(), 1);
  setenv("WATCHDOG_USEC", "2000000", 1);
  setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
  // WATCHDOG_USEC is used only when WATCHDOG_PID names this process. With the next process id
  // instead, the interval reads as 0.
  EXPECT_EQ(TServiceNotify().WatchdogUsec(), 2000000u);
  setenv("WATCHDOG_PID", std::to_string(getpid() + 1).c_str(), 1);
  EXPECT_EQ(TServiceNotify().WatchdogUsec(), 0u);
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
  unsetenv("WATCHDOG_PID");
  // Without a manager nothing is sent.
  TServiceNotify alone;
  EXPECT_FALSE(alone.Enabled());
  EXPECT_FALSE(alone.Ready());
  EXPECT_FALSE(alone.Watchdog());
}

}  // namespace
}  // namespace movarix

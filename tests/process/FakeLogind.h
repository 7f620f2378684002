// A stand-in for logind on a private system bus address: it speaks just enough of the D-Bus wire protocol
// to accept a client, answer its Hello and take Inhibit calls, and it answers an Inhibit call only when the
// test says so, with one end of a pipe as the lock; the test sees the lock given back when that end closes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace movarix::test {

class TFakeLogind {
 public:
  // Listens on a socket of its own and points DBUS_SYSTEM_BUS_ADDRESS at it until destroyed.
  TFakeLogind();
  ~TFakeLogind();
  TFakeLogind(const TFakeLogind&) = delete;
  TFakeLogind& operator=(const TFakeLogind&) = delete;

  // Waits until the number of Inhibit calls received reaches count; false after the time.
  bool WaitForCalls(size_t count, std::chrono::milliseconds time = std::chrono::seconds(10));
  // The arguments of the last Inhibit call: what, who, why, mode.
  std::vector<std::string> LastCall();
  // Answers the last Inhibit call with a new lock.
  void Answer();
  // Waits until the client has closed every copy of the last lock handed out; false after the time.
  bool WaitForRelease(std::chrono::milliseconds time = std::chrono::seconds(10));

 private:
  void Serve();
  void ServeClient(int client);
  bool Sleep();

  std::string FFolder, FSocketPath, FPreviousAddress;
  bool FHadAddress = false;
  int FListener = -1;
  int FStop = -1;  // an eventfd that ends the serving thread
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::vector<std::string>> FCalls;
  size_t FAnswers = 0;  // answers asked for by the test
  bool FStopping = false;
  int FLockEnd = -1;  // the end of the last lock that stays here
  std::thread FThread;
};

}  // namespace movarix::test

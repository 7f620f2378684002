// The control server of a running supervisor: answers the commands of another shell (status, start, stop,
// restart, reload, log) on the same-user control socket, on a thread of its own that never waits for a
// client; the commands themselves run on the program's command thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "process/uQoThread.h"

namespace movarix {

class TControlListener;
class TLichessBot;
class TMovarix;
struct TControlMailbox;

// What the program gives the server: its command thread, and its own way of reading the folder again.
class IControlHost {
 public:
  virtual ~IControlHost() = default;
  // Runs the job later on the thread where the program's commands run; returns at once.
  virtual void Post(std::function<void()> job) = 0;
  // Reads the bot root folder again as the program's own command does; runs in a job given to Post.
  // Empty when the folder was read, else why not.
  virtual std::string Reload() = 0;
};

class TControlServer : public TQoThread {
 public:
  static constexpr int MaxClients = 16;
  static constexpr int64_t DefaultIdleTimeoutMs = 5000;

  TControlServer(TMovarix& movarix, IControlHost& host);
  // Close.
  ~TControlServer() override;

  // Takes the socket (see TControlListener) and starts answering; raises when the socket cannot be had.
  void Listen(const std::string& fileName);
  // Stops answering: drops the clients, removes the socket and ends the thread. Jobs still to run answer
  // nobody.
  void Close();
  // A client that sends no request, or takes no part of its answer, for this long is dropped.
  void SetIdleTimeoutMs(int64_t value) { FIdleTimeoutMs.store(value); }
  // The connections taken since the start (for tests: they can wait for the server to have seen one).
  uint64_t ConnectionCount() const { return FConnectionCount.load(); }

  void Terminate() override;

 protected:
  void Execute() override;

 private:
  struct TClient {
    int Handle = -1;
    std::string Input;
    std::string Output;
    size_t Written = 0;
    bool Answering = false;  // a request came; its reply follows
    int64_t LastActivityMs = 0;
    // A stop or restart: its bots, and those whose stop the reply still waits for (once Armed: their stop
    // was asked for).
    std::vector<TLichessBot*> Bots;
    bool Restart = false;
    std::set<const TLichessBot*> Stopping;
    bool Armed = false;
  };

  void Accept();
  void Refuse(int handle, const std::string& reason);
  // Reads what came; false when the client is to be dropped.
  bool ReadFrom(uint64_t id, TClient& client);
  // Sends what is left of the reply; false when the client is done or gone.
  bool WriteTo(TClient& client);
  void Answer(TClient& client, bool ok, const std::string& text);
  void HandleRequest(uint64_t id, TClient& client, const std::string& line);
  // The bots the names give ("all": every bot); false with an error reply when a name is unknown.
  bool ResolveBots(TClient& client, const std::vector<std::string>& names, std::vector<TLichessBot*>& bots);
  void RunCommand(uint64_t id, TClient& client, const std::string& command, std::vector<TLichessBot*> bots);
  void TakeMail();
  // All bots of the client's stop have ended: the reply, or for a restart their start first.
  void StopsEnded(uint64_t id, TClient& client);
  void CloseClient(uint64_t id);

  TMovarix& FMovarix;
  IControlHost& FHost;
  std::unique_ptr<TControlListener> FListener;
  std::shared_ptr<TControlMailbox> FMailbox;
  std::map<uint64_t, TClient> FClients;
  uint64_t FNextId = 1;
  std::atomic<uint64_t> FConnectionCount{0};
  std::atomic<int64_t> FIdleTimeoutMs{DefaultIdleTimeoutMs};
  int64_t FAcceptPausedUntilMs = 0;
};

// The control server of these settings (ControlSocketFileName), answering; nullptr with a warning when the
// socket cannot be had (the program runs on without it).
std::unique_ptr<TControlServer> StartControlServer(TMovarix& movarix, IControlHost& host);

}  // namespace movarix

/*
 * Runs the supervisor's control socket on a thread of its own. Execute polls the listener, the
 * mailbox's wake-up handle and every client; it accepts only the same user, reads one request line
 * per connection, writes one reply and then closes the connection. Commands that change bots are
 * posted as jobs to the host's command thread. Those jobs, and the callback that tells when a bot
 * has stopped, send their results back through the shared TControlMailbox, which TakeMail empties
 * on the server's thread. Close must end the thread before it closes the mailbox, the clients and
 * the listener.
 */
#include "bots/uControlServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "bots/uBotStatus.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "log/uConsoleOutput.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"
#include "process/uChangeCounter.h"
#include "process/uControlSocket.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uTable.h"

namespace movarix {

// What reaches the server's thread from other threads: replies of jobs, the moment a stop was asked for,
// and each bot whose stop has ended; in the order they came.
struct TControlMailbox {
  // mkReply carries Client, Ok and Text for one connection. mkArmed tells that a stop job has
  // begun stopping its bots. mkStopped carries only Bot, and it matters to every client that waits
  // for that bot.
  enum TKind : uint8_t { mkReply, mkArmed, mkStopped };
  struct TMail {
    TKind Kind;
    uint64_t Client = 0;
    bool Ok = true;
    std::string Text;
    const TLichessBot* Bot = nullptr;
  };

  // Once Closed is set, mail is dropped, so jobs still queued on the host thread reach nothing.
  // Wake is raised only for mail that was actually stored.
  void Put(TMail mail) {
    {
      std::lock_guard lock(Lock);
      if (Closed) return;
      Mails.push_back(std::move(mail));
    }
    Wake.Add();
  }
  // Jobs check this first, so after Close they neither start nor stop bots, nor answer.
  bool IsClosed() {
    std::lock_guard lock(Lock);
    return Closed;
  }

  std::mutex Lock;
  std::vector<TMail> Mails;
  bool Closed = false;
  // Execute polls its handle. TakeMail takes the wake-up before it swaps the list out, so mail put
  // after the swap still wakes the next round.
  TChangeCounter Wake;
};

namespace {

// How long new connections wait when one could not be taken (no descriptor left).
constexpr int64_t AcceptPauseMs = 200;

// A steady clock, so idle timeouts and the accept pause do not move when the wall clock is
// changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Joins the names with ", ". An empty list gives an empty string.
std::string NameList(const std::vector<TLichessBot*>& bots) {
  std::string names;
  for (const TLichessBot* bot : bots)
    names += (names.empty() ? "" : ", ") + bot->Name();
  return names;
}

// Reads and drops what a client sent beyond its request, so that closing the connection does not reset
// it before the client has read the reply.
void DrainInput(int handle) {
  // At most 16 reads of 4096 bytes, and none of them blocks, so a client that keeps sending cannot
  // hold the server's thread.
  char buffer[4096];
  for (int i = 0; i < 16 && recv(handle, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
  }
}

}  // namespace

// The mailbox is shared, so posted jobs and the bot-stopped callback can keep their own copy of
// it.
TControlServer::TControlServer(TMovarix& movarix, IControlHost& host)
    : TQoThread("ControlServer"),
      FMovarix(movarix),
      FHost(host),
      FMailbox(std::make_shared<TControlMailbox>()) {}

TControlServer::~TControlServer() {
  Close();
}

void TControlServer::Listen(const std::string& fileName) {
  FListener = std::make_unique<TControlListener>(fileName);
  // The callback holds the mailbox, not the server. It is set before Start, so no stop that ends
  // after the thread begins is missed.
  FMovarix.SetOnBotStopped([mailbox = FMailbox](TLichessBot& bot) {
    mailbox->Put({TControlMailbox::mkStopped, 0, true, {}, &bot});
  });
  Start();
}

// The order matters. The thread ends first, so nothing else touches FClients. Then the callback is
// removed, and the mailbox is closed and emptied, so that queued jobs answer nobody.
void TControlServer::Close() {
  TerminateAndWaitFor();
  FMovarix.SetOnBotStopped(nullptr);
  {
    std::lock_guard lock(FMailbox->Lock);
    FMailbox->Closed = true;
    FMailbox->Mails.clear();
  }
  for (auto& [id, client] : FClients)
    close(client.Handle);
  FClients.clear();
  FListener.reset();
}

void TControlServer::Terminate() {
  TQoThread::Terminate();
  // Raising the wake-up breaks a poll that may be waiting without a timeout (-1).
  FMailbox->Wake.Add();
}

void TControlServer::Execute() {
  // Without Listen there is no socket to serve, and the thread ends at once.
  if (!FListener) return;
  std::vector<pollfd> items;
  std::vector<uint64_t> ids;
  while (!Terminated()) {
    const int64_t now = NowMs();
    // While the system is short of descriptors, new connections wait in the queue a little.
    const bool accepting = now >= FAcceptPausedUntilMs;
    // A handle of -1 makes poll skip the listener, yet the positions stay fixed: 0 is the
    // listener, 1 is the mailbox, and from 2 on come the clients, in the order of ids.
    items.assign(
        {{accepting ? FListener->Handle() : -1, POLLIN, 0}, {FMailbox->Wake.WakeUpHandle(), POLLIN, 0}});
    ids.clear();
    const int64_t idleTimeoutMs = FIdleTimeoutMs.load();
    // The timeout starts at -1 (wait for ever) or at the rest of the pause. Each counted client
    // lowers it to its remaining idle time; for example, with 5000 ms idle and last activity 3200
    // ms ago, the timeout becomes 1800.
    int64_t timeout = accepting ? -1 : FAcceptPausedUntilMs - now;
    for (const auto& [id, client] : FClients) {
      const bool sending = client.Written < client.Output.size();
      items.push_back(
          {client.Handle, static_cast<short>(client.Answering ? (sending ? POLLOUT : 0) : POLLIN), 0});
      ids.push_back(id);
      // A client waits for the end of its command as long as that takes; not for its own part.
      if (client.Answering && !sending) continue;
      const int64_t left = std::max<int64_t>(0, client.LastActivityMs + idleTimeoutMs - now);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    // EINTR only starts the next round.
    if (poll(items.data(), items.size(), static_cast<int>(timeout)) < 0 && errno != EINTR)
      throw EIOException("poll", errno);
    if (Terminated()) break;
    // Mail is handled before new connections and client events.
    if (items[1].revents != 0) TakeMail();
    if (items[0].revents != 0) Accept();
    const int64_t after = NowMs();
    // Each poll entry past the first two is matched to its client through ids. An id no longer
    // found is skipped.
    for (size_t i = 2; i < items.size(); ++i) {
      const uint64_t id = ids[i - 2];
      const auto found = FClients.find(id);
      if (found == FClients.end()) continue;
      TClient& client = found->second;
      const short events = items[i].revents;
      bool keep = true;
      if (events & POLLIN) keep = ReadFrom(id, client);
      if (keep && (events & POLLOUT)) keep = WriteTo(client);
      // The client is gone (a client that only closed its sending side still gets its reply).
      if (keep && (events & (POLLHUP | POLLERR)) && !(events & POLLIN)) keep = false;
      // A client whose command still runs is exempt from the idle timeout. One that is reading, or
      // that has reply bytes left, is dropped after idleTimeoutMs without activity.
      const bool timed = !client.Answering || client.Written < client.Output.size();
      if (keep && timed && after - client.LastActivityMs >= idleTimeoutMs) keep = false;
      if (!keep) CloseClient(id);
    }
  }
}

void TControlServer::Accept() {
  for (;;) {
    // This accepts until the queue is empty. Errors such as EMFILE pause accepting for
    // AcceptPauseMs (200 ms), so a listener that stays readable does not make the loop spin.
    const int handle = accept4(FListener->Handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        FAcceptPausedUntilMs = NowMs() + AcceptPauseMs;
      return;
    }
    FConnectionCount.fetch_add(1);
    uid_t peer = 0;
    // If PeerUserId fails, peer stays 0, and the warning then names user 0.
    if (!PeerUserId(handle, peer) || peer != geteuid()) {
      MainLogAdd("A control connection of user " + std::to_string(peer) + " was refused.", mlWarning);
      Refuse(handle, "This supervisor takes commands only from the user it runs as.");
      continue;
    }
    // Past MaxClients (16), a connection gets an error reply and is closed, not queued.
    if (FClients.size() >= static_cast<size_t>(MaxClients)) {
      Refuse(handle, "Too many control connections at once; try again.");
      continue;
    }
    // Ids only grow, so a late reply for a closed client's id never reaches a newer connection.
    TClient& client = FClients[FNextId++];
    client.Handle = handle;
    client.LastActivityMs = NowMs();
  }
}

void TControlServer::Refuse(int handle, const std::string& reason) {
  // This is one non-blocking send whose result is ignored, so a reply larger than the socket
  // buffer is cut.
  const std::string reply = EncodeControlReply(false, reason + "\n");
  [[maybe_unused]] const ssize_t sent = send(handle, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  DrainInput(handle);
  close(handle);
}

bool TControlServer::ReadFrom(uint64_t id, TClient& client) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(client.Handle, buffer, sizeof buffer, MSG_DONTWAIT);
    // Would-block keeps the client for the next poll. Any other error drops it.
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) {
      // The client stopped sending: a request cut short is answered, a connection without one just ends.
      if (client.Input.empty()) return false;
      Answer(client, false, "The request ends without a line feed.");
      return true;
    }
    client.LastActivityMs = NowMs();
    const size_t before = client.Input.size();
    client.Input.append(buffer, static_cast<size_t>(got));
    // The search starts at the old end, because the earlier bytes held no line feed; otherwise the
    // request would already have been handled.
    const size_t end = client.Input.find('\n', before);
    // Only the first line counts; bytes after its line feed are ignored. A line feed at index
    // MaxControlRequestBytes or later is treated as too long.
    if (end != std::string::npos && end < MaxControlRequestBytes) {
      HandleRequest(id, client, client.Input.substr(0, end));
      return true;
    }
    if (client.Input.size() >= MaxControlRequestBytes) {
      Answer(client, false,
             "The request is longer than " + std::to_string(MaxControlRequestBytes) + " bytes.");
      return true;
    }
  }
}

bool TControlServer::WriteTo(TClient& client) {
  while (client.Written < client.Output.size()) {
    const ssize_t sent = send(client.Handle, client.Output.data() + client.Written,
                              client.Output.size() - client.Written, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.Written += static_cast<size_t>(sent);
    client.LastActivityMs = NowMs();
  }
  // After the whole reply has gone, false makes Execute close the connection. There is one reply
  // per connection.
  DrainInput(client.Handle);
  return false;
}

void TControlServer::Answer(TClient& client, bool ok, const std::string& text) {
  client.Answering = true;
  client.Input.clear();
  // Adds a final line feed unless there is one already. Empty text stays empty; "Stopped" becomes
  // "Stopped\n".
  client.Output = EncodeControlReply(ok, text.empty() || text.back() == '\n' ? text : text + "\n");
  client.Written = 0;
  client.LastActivityMs = NowMs();
}

void TControlServer::HandleRequest(uint64_t id, TClient& client, const std::string& line) {
  // Set at once, so that while a stop waits for its bots without an Answer, the client is no
  // longer read and not timed out.
  client.Answering = true;
  std::vector<std::string> fields;
  std::string error;
  // fields.front() relies on a decoded request having at least one field.
  if (!DecodeControlRequest(line, fields, error)) return Answer(client, false, error);
  const std::string command = fields.front();
  const std::vector<std::string> arguments(fields.begin() + 1, fields.end());
  if (command == "status") {
    if (arguments.empty()) return Answer(client, true, TableText(*BotStatusTable(FMovarix.LichessBots())));
    if (arguments == std::vector<std::string>{"--json"})
      return Answer(client, true, BotStatusJson(FMovarix.LichessBots()));
    return Answer(client, false, "Usage: status [--json]");
  }
  if (command == "start" || command == "stop" || command == "restart") {
    std::vector<TLichessBot*> bots;
    if (arguments.empty()) return Answer(client, false, "Usage: " + command + " NAME... (or all)");
    // ResolveBots has already put the error reply.
    if (!ResolveBots(client, arguments, bots)) return;
    return RunCommand(id, client, command, std::move(bots));
  }
  if (command == "reload") {
    if (!arguments.empty()) return Answer(client, false, "Usage: reload");
    return RunCommand(id, client, command, {});
  }
  if (command == "log") {
    std::vector<TLichessBot*> bots;
    // "all" is refused, since the reply is the file name of one log.
    if (arguments.size() != 1 || arguments.front() == "all") return Answer(client, false, "Usage: log NAME");
    if (!ResolveBots(client, arguments, bots)) return;
    const TFileLogger* logger = bots.front()->Logger();
    if (!logger)
      return Answer(client, false, InsertParameters("Bot %1 has no log file.", {bots.front()->Name()}));
    return Answer(client, true, logger->FileName());
  }
  Answer(client, false, InsertParameters("Unknown command %1.", {command}));
}

bool TControlServer::ResolveBots(TClient& client, const std::vector<std::string>& names,
                                 std::vector<TLichessBot*>& bots) {
  bots.clear();
  // Only "all" on its own means every bot. Among other names it is looked up like any bot name.
  if (names == std::vector<std::string>{"all"}) {
    bots = FMovarix.LichessBots();
    return true;
  }
  std::string unknown;
  for (const std::string& name : names) {
    TLichessBot* bot = FMovarix.FindBotByName(name);
    // Unknown names are collected, so that one unknown name cancels the whole command. Duplicate
    // names resolve to one bot.
    if (!bot) unknown += (unknown.empty() ? "" : ", ") + InsertParameters("%1", {name});
    if (bot && std::find(bots.begin(), bots.end(), bot) == bots.end()) bots.push_back(bot);
  }
  if (unknown.empty()) return true;
  Answer(client, false, "Unknown bot " + unknown + "; nothing was done.");
  return false;
}

void TControlServer::RunCommand(uint64_t id, TClient& client, const std::string& command,
                                std::vector<TLichessBot*> bots) {
  // Jobs capture the mailbox copy and the client id, not the client reference, because the client
  // may be closed before the job runs.
  const std::shared_ptr<TControlMailbox> mailbox = FMailbox;
  if (command == "start") {
    const std::string text = "Start requested: " + NameList(bots);
    FHost.Post([mailbox, id, bots, text] {
      if (mailbox->IsClosed()) return;
      for (TLichessBot* bot : bots)
        bot->Start();
      mailbox->Put({TControlMailbox::mkReply, id, true, text});
    });
    return;
  }
  if (command == "reload") {
    TMovarix& movarix = FMovarix;
    IControlHost& host = FHost;
    FHost.Post([mailbox, id, &movarix, &host] {
      if (mailbox->IsClosed()) return;
      // The reply counts bots by the difference of BotCount; for example, 3 before and 5 after
      // gives "2 new bots".
      const size_t known = movarix.BotCount();
      const std::string failure = host.Reload();
      const size_t added = movarix.BotCount() - known;
      mailbox->Put(
          {TControlMailbox::mkReply, id, failure.empty(),
           failure.empty() ? "Read the bot root folder: " + std::to_string(added) + " new bots." : failure});
    });
    return;
  }
  // stop, restart: the reply waits until each bot's stop has ended; a restart starts them then, so that
  // a bot stopped only once its games have ended is started too.
  client.Bots = bots;
  client.Restart = command == "restart";
  // Stopping is filled here, but Armed stays false until the armed mail arrives. So stops that end
  // before this job runs, for example an earlier request's, do not count toward this reply.
  client.Stopping = std::set<const TLichessBot*>(bots.begin(), bots.end());
  FHost.Post([mailbox, id, bots] {
    if (mailbox->IsClosed()) return;
    // Stops that end from here on are this request's.
    mailbox->Put({TControlMailbox::mkArmed, id, true, {}, nullptr});
    for (TLichessBot* bot : bots)
      bot->Stop();
  });
}

void TControlServer::StopsEnded(uint64_t id, TClient& client) {
  // Disarmed, so later stops of the same bots leave this client alone.
  client.Armed = false;
  if (!client.Restart) return Answer(client, true, "Stopped: " + NameList(client.Bots));
  const std::string text = "Stopped, start requested: " + NameList(client.Bots);
  // The job captures a copy of Bots, so it does not depend on the client still existing.
  FHost.Post([mailbox = FMailbox, id, bots = client.Bots, text] {
    if (mailbox->IsClosed()) return;
    for (TLichessBot* bot : bots)
      bot->Start();
    mailbox->Put({TControlMailbox::mkReply, id, true, text});
  });
}

void TControlServer::TakeMail() {
  FMailbox->Wake.TakeWakeUp();
  std::vector<TControlMailbox::TMail> mails;
  {
    std::lock_guard lock(FMailbox->Lock);
    mails.swap(FMailbox->Mails);
  }
  for (TControlMailbox::TMail& mail : mails) {
    // One bot's stop is erased from every armed client that waits for it. A client is answered
    // when its last bot is erased.
    if (mail.Kind == TControlMailbox::mkStopped) {
      for (auto& [id, client] : FClients)
        if (client.Armed && client.Stopping.erase(mail.Bot) != 0 && client.Stopping.empty())
          StopsEnded(id, client);
      continue;
    }
    const auto found = FClients.find(mail.Client);
    // Mail for a client that was already closed is dropped.
    if (found == FClients.end()) continue;
    TClient& client = found->second;
    if (mail.Kind == TControlMailbox::mkReply) {
      Answer(client, mail.Ok, mail.Text);
      continue;
    }
    client.Armed = true;
    // An empty set is answered at once; for example, "all" when there are no bots.
    if (client.Stopping.empty()) StopsEnded(mail.Client, client);
  }
}

void TControlServer::CloseClient(uint64_t id) {
  const auto found = FClients.find(id);
  if (found == FClients.end()) return;
  close(found->second.Handle);
  FClients.erase(found);
}

// A failure to create the server or take the socket gives nullptr and a warning, not an exception.
std::unique_ptr<TControlServer> StartControlServer(TMovarix& movarix, IControlHost& host) {
  try {
    auto server = std::make_unique<TControlServer>(movarix, host);
    server->Listen(ControlSocketFileName());
    return server;
  } catch (const std::exception& e) {
    ShowWarning("Control commands from other shells are not available: %1", {ExceptionChainText(e)});
    return nullptr;
  }
}

}  // namespace movarix

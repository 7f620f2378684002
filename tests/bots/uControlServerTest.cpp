// The control server with real sockets and simulated bots: what it answers, what it refuses, and that no
// client holds it up.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "BotTestSupport.h"
#include "bots/uControlServer.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "process/uControlSocket.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::TBotFolder;
using test::WaitUntil;

// Runs the control server against a real TMovarix whose bots run a simulator, and talks to it over
// a Unix socket as a client would. TThreadHost stands for the program's command thread, to which
// the server posts its work, and TConnection is a raw socket client. The ControlServer fixture
// builds manager, host and server in that order and tears them down in reverse. The tests cover
// request parsing and its error replies, the limits on clients and idle time, and the check of the
// peer's user. They also check that stop and restart answer only once the bot has ended, while
// other clients are still served.
constexpr auto Patience = 60s;

// The program's command thread: runs posted jobs in order on a thread of its own.
class TThreadHost : public IControlHost {
 public:
  // FThread is declared last, so the mutex, condition, queue and flag are built before Loop starts
  // using them.
  TThreadHost() : FThread([this] { Loop(); }) {}
  // Setting FDone under the lock and notifying lets Loop finish. Loop returns only when the queue
  // is empty, so jobs posted earlier still run before join returns.
  ~TThreadHost() override {
    {
      std::lock_guard lock(FLock);
      FDone = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  void Post(std::function<void()> job) override {
    {
      std::lock_guard lock(FLock);
      FJobs.push_back(std::move(job));
    }
    FWake.notify_all();
  }
  // Without OnReload a reload counts as a success, since an empty text means no failure.
  std::string Reload() override { return OnReload ? OnReload() : std::string(); }

  std::function<std::string()> OnReload;

 private:
  void Loop() {
    std::unique_lock lock(FLock);
    for (;;) {
      // Wakes on a new job or on shutdown, and takes jobs in the order they were posted.
      FWake.wait(lock, [this] { return FDone || !FJobs.empty(); });
      if (FJobs.empty()) return;
      std::function<void()> job = std::move(FJobs.front());
      FJobs.pop_front();
      // The lock is released while the job runs, so a Post from the job or from another thread
      // does not block on it.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  bool FDone = false;
  std::thread FThread;
};

// A raw connection to the server.
class TConnection {
 public:
  explicit TConnection(const std::string& socketName)
      : FHandle(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sun_path minus one bytes are copied into a zeroed address, so the path always ends
    // in a zero byte; a longer path is cut.
    std::strncpy(address.sun_path, socketName.c_str(), sizeof address.sun_path - 1);
    // Connected stays false when nothing listens at the path, and the tests assert on it.
    Connected = connect(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TConnection() { close(FHandle); }
  // False when the server has closed the connection already (after refusing it, say).
  bool Send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. A partial send also counts as failure.
    return send(FHandle, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Half-closes the connection, so the server reads the end of the request while the reply can
  // still come back.
  void EndSending() const { shutdown(FHandle, SHUT_WR); }
  // What came until the server closed the connection, or nullopt-like "<no end>" when it did not within
  // the time.
  std::string Receive(std::chrono::milliseconds timeout = 20s) const {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd item{FHandle, POLLIN, 0};
      // A timeout appends "<no end>", so a server that keeps the connection open fails any
      // comparison with an expected reply.
      if (left.count() <= 0 || poll(&item, 1, static_cast<int>(left.count())) != 1) return data + "<no end>";
      char buffer[65536];
      const ssize_t got = recv(FHandle, buffer, sizeof buffer, 0);
      // Zero means the server closed the connection, which ends every reply; an error ends it as
      // well.
      if (got <= 0) return data;
      data.append(buffer, static_cast<size_t>(got));
    }
  }
  // True when nothing came within the time and the connection is still open.
  bool Quiet(std::chrono::milliseconds time) const {
    pollfd item{FHandle, POLLIN, 0};
    // poll gives 1 when data or the close arrives, so only a timeout counts as quiet.
    return poll(&item, 1, static_cast<int>(time.count())) == 0;
  }
  bool Connected = false;

 private:
  int FHandle;
};

// Sends one request per connection and takes everything up to the server's close as the reply.
std::string Ask(const std::string& socketName, const std::string& request) {
  TConnection connection(socketName);
  connection.Send(request);
  return connection.Receive();
}

class ControlServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The long supervision interval means supervision happens when a test calls SuperviseBots.
    test::PrepareBotsSettings(
        {{"StopTimeout", "5000"}, {"RestartDelay", "0"}, {"SupervisionInterval", "3600000"}});
    FManager = std::make_unique<TMovarix>();
    // The manager is configured only after its first tick.
    ASSERT_TRUE(WaitUntil([&] { return FManager->TickCount() == 1; }, Patience));
    FManager->SetPython(test::TestPython());
    FManager->SetRootDirectory(FFolder.Path());
    FHost = std::make_unique<TThreadHost>();
    FServer = std::make_unique<TControlServer>(*FManager, *FHost);
    // The 300 ms idle time drops silent clients quickly. Tests that need clients to wait raise it.
    FServer->SetIdleTimeoutMs(300);
    FServer->Listen(FSocketName);
  }
  void TearDown() override {
    // The server holds references to the manager and the host, so it goes first. The host then
    // runs out its queued jobs while the manager still exists.
    FServer.reset();
    FHost.reset();
    FManager.reset();
  }
  // Adds the bots of the folder and starts the named one, waiting until it has connected.
  TLichessBot& Running(const std::string& name) {
    FManager->AddLichesBotsFromRootFolder();
    TLichessBot* bot = FManager->FindBotByName(name);
    EXPECT_NE(bot, nullptr);
    bot->ForceStart();
    EXPECT_TRUE(WaitUntil([&] { return bot->State() == bsStarted; }, Patience));
    return *bot;
  }

  TBotFolder FFolder;
  // Built from FFolder, which must therefore be declared before it.
  const std::string FSocketName = FFolder.Path() + "control/test.sock";
  std::unique_ptr<TMovarix> FManager;
  std::unique_ptr<TThreadHost> FHost;
  std::unique_ptr<TControlServer> FServer;
};

TEST_F(ControlServer, BadRequestsGetAnErrorAndTheServerAnswersTheNextGoodOne) {
  FFolder.CopyFixture("connects.yml", "idle.yml");
  FManager->AddLichesBotsFromRootFolder();
  TLichessBot& idle = *FManager->Bot(0);
  struct TCase {
    const char* What;
    std::string Request;
    bool EndSending;
    std::string Reply;  // the start of the whole reply; empty: the connection ends without one
  };
  // MaxControlRequestBytes of text plus the line feed is already too long, so the line feed must
  // fall within the limit. An unknown name among known ones rejects the whole request, as the
  // checks on idle below show.
  const TCase cases[] = {
      {"too long", std::string(MaxControlRequestBytes + 10, 'a'), false,
       "error\nThe request is longer than 4096"},
      {"too long with its line feed late", std::string(MaxControlRequestBytes, 'a') + "\n", false,
       "error\nThe request is longer than 4096"},
      {"not UTF-8", "stop\t\xff\xfe\n", false, "error\nThe request is not UTF-8 text."},
      {"unknown escape", "stop\tid\\xle\n", false, "error\nThe request holds an unknown escape."},
      {"unknown command", "dance\n", false, "error\nUnknown command 'dance'."},
      {"unknown bot", "stop\tidle\tnobody\tnone\n", false,
       "error\nUnknown bot 'nobody', 'none'; nothing was done."},
      {"no bot named", "start\n", false, "error\nUsage: start NAME... (or all)"},
      {"wrong option", "status\t--xml\n", false, "error\nUsage: status [--json]"},
      {"empty", "\n", false, "error\nThe request is empty."},
      {"without line feed", "status", true, "error\nThe request ends without a line feed."},
      {"connects and leaves", "", true, ""},
  };
  for (const TCase& c : cases) {
    TConnection connection(FSocketName);
    ASSERT_TRUE(connection.Connected) << c.What;
    // Each case uses a fresh connection. An empty request sends nothing, so with EndSending the
    // client only connects and half-closes.
    if (!c.Request.empty()) connection.Send(c.Request);
    if (c.EndSending) connection.EndSending();
    const std::string reply = connection.Receive();
    if (c.Reply.empty()) {
      EXPECT_EQ(reply, "") << c.What;
    } else {
      // Replies are compared by their start, since error texts may go on past it.
      EXPECT_EQ(reply.substr(0, c.Reply.size()), c.Reply) << c.What << ": " << reply;
    }
    // After every bad request the server still answers a fresh status request.
    EXPECT_EQ(Ask(FSocketName, "status\n").substr(0, 4), "ok\n#") << "after " << c.What;
  }
  // The unknown bot's request did nothing to the known one.
  EXPECT_FALSE(idle.Stopping());
  EXPECT_EQ(idle.State(), bsNone);
  EXPECT_FALSE(idle.RequiredStart());
  EXPECT_EQ(idle.StartCount(), 0u);
}

TEST_F(ControlServer, ClientsThatTakeTooLongOrTooManyCostNothing) {
  // Sixteen at once are served; the seventeenth is told to come back.
  FServer->SetIdleTimeoutMs(60000);
  std::vector<std::unique_ptr<TConnection>> waiting;
  for (int i = 0; i < TControlServer::MaxClients; ++i)
    waiting.push_back(std::make_unique<TConnection>(FSocketName));
  // Waits for the server's own count, since it accepts connections in its own time; asking before
  // then could still get a slot.
  ASSERT_TRUE(WaitUntil([&] { return FServer->ConnectionCount() >= TControlServer::MaxClients; }, 10s));
  EXPECT_EQ(Ask(FSocketName, "status\n"), "error\nToo many control connections at once; try again.\n");
  // A client that holds a slot is still served while the limit turns others away.
  EXPECT_TRUE(waiting.front()->Send("status\n"));
  EXPECT_EQ(waiting.front()->Receive().substr(0, 4), "ok\n#");
  // Closing the clients frees their slots only once the server notices, hence the WaitUntil below.
  waiting.clear();
  // Served again once the server has seen them go.
  EXPECT_TRUE(WaitUntil([&] { return Ask(FSocketName, "status\n").substr(0, 4) == "ok\n#"; }, 10s));

  // A client that sends nothing is dropped after the idle time; others are served meanwhile.
  FServer->SetIdleTimeoutMs(300);
  TConnection silent(FSocketName);
  EXPECT_EQ(Ask(FSocketName, "status\n").substr(0, 3), "ok\n");
  // The silent client's connection is closed without a reply, well within five seconds.
  EXPECT_EQ(silent.Receive(5s), "");
  // One that asks and leaves before the reply.
  {
    TConnection gone(FSocketName);
    // The reply is written to a client that has already closed, and the server must carry on.
    gone.Send("status\t--json\n");
  }
  EXPECT_EQ(Ask(FSocketName, "status\n").substr(0, 4), "ok\n#");
}

TEST_F(ControlServer, AnotherUserIsRefused) {
  // Only root can switch the child to another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
  // A server whose folder and socket are opened up afterwards, so that the other user reaches it at all
  // and only its own check stands.
  std::string open = "/tmp/movarix-control-XXXXXX";
  ASSERT_NE(mkdtemp(open.data()), nullptr);
  const std::string socketName = open + "/control/test.sock";
  TControlServer server(*FManager, *FHost);
  server.Listen(socketName);
  // 0666 on the socket and 0755 on the folders let any user connect, so only the server's own
  // check of the peer's user can refuse.
  for (const std::string& path : {open, open + "/control", socketName})
    chmod(path.c_str(), path == socketName ? 0666 : 0755);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    std::string reply = "<no connection>";
    // The group is dropped before the user, because after setuid the child could no longer change
    // its group.
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      TConnection connection(socketName);
      if (connection.Connected) {
        connection.Send("stop\tall\n");
        reply = connection.Receive();
      }
    }
    // The reply goes to the parent through the pipe. _exit leaves without running the test
    // framework's exit handlers in the forked copy.
    [[maybe_unused]] const ssize_t written = write(pipe[1], reply.data(), reply.size());
    _exit(0);
  }
  // Closing the parent's write end lets read see end of file once the child exits.
  close(pipe[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;)
    reply.append(buffer, static_cast<size_t>(got));
  close(pipe[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(reply, "error\nThis supervisor takes commands only from the user it runs as.\n");
  // The server keeps serving its own user after the refusal.
  EXPECT_EQ(Ask(socketName, "status\n").substr(0, 3), "ok\n");
  server.Close();
  DeleteDirectoryTree(open + "/", true);
}

TEST_F(ControlServer, StopAnswersOnceTheBotHasEndedAndHoldsNobodyUpMeanwhile) {
  FFolder.Write("slow.yml",
                test::SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"stop_delay", "1.5"}}));
  FFolder.CopyFixture("connects.yml", "other.yml");
  TLichessBot& slow = Running("slow");
  TLichessBot& other = *FManager->FindBotByName("other");
  TConnection stop(FSocketName);
  ASSERT_TRUE(stop.Send("stop\tslow\n"));
  // Waiting for Stopping makes sure the stop is under way before the status request is sent.
  ASSERT_TRUE(WaitUntil([&] { return slow.Stopping(); }, Patience));
  // While the bot takes its time, the server answers others, and the stop's client hears nothing.
  EXPECT_EQ(Ask(FSocketName, "status\n").substr(0, 4), "ok\n#");
  // No reply may come while the bot is still stopping.
  EXPECT_TRUE(stop.Quiet(200ms));
  // The reply arrives only after the bot has ended, and the other bot is left untouched.
  EXPECT_EQ(stop.Receive(), "ok\nStopped: slow\n");
  EXPECT_FALSE(slow.Running());
  EXPECT_FALSE(slow.Stopping());
  EXPECT_EQ(other.State(), bsNone);
  EXPECT_FALSE(other.RequiredStart());
}

TEST_F(ControlServer, RestartStartsTheBotAfterItsStopHasEnded) {
  FFolder.Write("slow.yml",
                test::SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"stop_delay", "0.5"}}));
  TLichessBot& slow = Running("slow");
  // The reply comes once the stop has ended; at that point the start is only requested.
  EXPECT_EQ(Ask(FSocketName, "restart\tslow\n"), "ok\nStopped, start requested: slow\n");
  EXPECT_FALSE(slow.Running());
  EXPECT_TRUE(slow.RequiredStart());
  // Supervision acts on the request: the bot moves to bsTryingStart and its start count reaches 2,
  // the first start being the one from Running.
  FManager->SuperviseBots();
  EXPECT_EQ(slow.State(), bsTryingStart);
  EXPECT_EQ(slow.StartCount(), 2u);
  // Stops the new start again before teardown.
  EXPECT_EQ(Ask(FSocketName, "stop\tall\n"), "ok\nStopped: slow\n");
}

TEST_F(ControlServer, StartReloadAndLogReachTheProgram) {
  FFolder.CopyFixture("connects.yml", "a.yml");
  FManager->AddLichesBotsFromRootFolder();
  // The start command sets RequiredStart, and the reply names the bot.
  EXPECT_EQ(Ask(FSocketName, "start\ta\n"), "ok\nStart requested: a\n");
  EXPECT_TRUE(FManager->Bot(0)->RequiredStart());
  // The log command replies with the bot's log file name.
  EXPECT_EQ(Ask(FSocketName, "log\ta\n"), "ok\n" + FManager->Bot(0)->Logger()->FileName() + "\n");

  FFolder.CopyFixture("connects.yml", "b.yml");
  // The reload runs AddNewBotsFromRootFolder. An empty failure text means success, and the reply
  // counts the new bots, here only b.
  FHost->OnReload = [&] {
    std::string failure;
    FManager->AddNewBotsFromRootFolder(false, &failure);
    return failure;
  };
  EXPECT_EQ(Ask(FSocketName, "reload\n"), "ok\nRead the bot root folder: 1 new bots.\n");
  EXPECT_NE(FManager->FindBotByName("b"), nullptr);
  // A failure text from the host becomes the error reply as it stands.
  FHost->OnReload = [] { return std::string("The folder is gone."); };
  EXPECT_EQ(Ask(FSocketName, "reload\n"), "error\nThe folder is gone.\n");
}

}  // namespace
}  // namespace movarix

// The lock that keeps the desktop program and the console program off one settings folder: who holds it,
// how a refused start reaches the holder, and how a start waits for a holder that is ending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <fstream>
#include <sstream>
#include <thread>

#include "DesktopTestSupport.h"
#include "app/uArguments.h"
#include "app/uSupervisorLock.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the refusal message, or "taken" when the lock was won, in which case the descriptor is
// closed at once and the lock is released.
std::string LockRefusal(const std::string& file, const std::string& holder) {
  try {
    close(LockSupervisor(file, holder));
  } catch (const Exception& e) {
    return e.what();
  }
  return "taken";
}

TEST(SupervisorLock, ASecondProgramLearnsWhichProgramHoldsTheLock) {
  const std::string file = test::RunFolder() + "holder.lock";
  // The holder writes its name and process number as the file's first line.
  const int first = LockSupervisor(file, "movarix-console");
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(ReadFile(file), "movarix-console " + pid + "\n");
  // Both tries come from this process, so the message names getpid(); the folder named is that of
  // the lock file.
  EXPECT_EQ(LockRefusal(file, "movarix"),
            "Another movarix-console (process " + pid + ") supervises the bots with the settings in \"" +
                test::RunFolder() +
                "\". Stop it first: File > Exit in its window or Ctrl+C in its terminal, or " + "kill -INT " +
                pid + ".");
  close(first);
  // Released with its descriptor: the next program takes it and names itself.
  const int second = LockSupervisor(file, "movarix");
  EXPECT_EQ(ReadFile(file), "movarix " + pid + "\n");
  EXPECT_TRUE(fcntl(second, F_GETFD) & FD_CLOEXEC) << "bots started later must not hold the lock";
  close(second);
}

TEST(SupervisorLock, ARefusedStartBringsTheHoldersWindowToTheFront) {
  const std::string file = test::RunFolder() + "window.lock";
  const std::string server = test::RunFolder() + "runtime/holder-window";
  QLocalServer window;
  // Any socket left by an earlier run under this name is removed, so listen can succeed.
  QLocalServer::removeServer(QString::fromStdString(server));
  ASSERT_TRUE(window.listen(QString::fromStdString(server)));
  // With a server name the holder adds a "server <path>" line.
  const int holder = LockSupervisor(file, "movarix", server);
  EXPECT_EQ(ReadFile(file), "movarix " + std::to_string(getpid()) + "\nserver " + server + "\n");
  // The refused start sends this command line to the holder's server, ending it with a newline.
  SetProcessCommandLine("movarix -multiinst");
  const std::string refusal = LockRefusal(file, "movarix");
  EXPECT_TRUE(refusal.ends_with("; its window has been brought to the front.")) << refusal;
  ASSERT_TRUE(test::WaitUntil([&] { return window.hasPendingConnections(); }, std::chrono::seconds(5)));
  QLocalSocket* socket = window.nextPendingConnection();
  ASSERT_TRUE(test::WaitUntil([&] { return socket->canReadLine() || socket->bytesAvailable() > 0; },
                              std::chrono::seconds(5)));
  EXPECT_EQ(socket->readAll().toStdString(), "movarix -multiinst\n") << "the holder learns who asked";
  // With the server closed, the refusal falls back to the kill -INT hint.
  window.close();
  // Nobody listens any more: the start is told how to stop the holder instead.
  EXPECT_TRUE(LockRefusal(file, "movarix").ends_with("or kill -INT " + std::to_string(getpid()) + "."));
  close(holder);
}

TEST(SupervisorLock, AStartWaitsForAnEndingHolderAndSaysWhy) {
  const std::string file = test::RunFolder() + "ending.lock";
  const int holder = LockSupervisor(file, "movarix");
  // The holder marks itself as ending 5000 ms from now on the monotonic clock; the check leaves
  // 1000 ms of slack.
  MarkSupervisorEnding(holder, 5000);
  EXPECT_GT(ParseLockHolder(ReadFile(file)).EndingByMs, MonotonicMs() + 4000);
  std::vector<std::string> said;
  int pauses = 0, ends = 0;
  TLockWait wait;
  wait.Begin = [&](const std::string& message) { said.push_back(message); };
  // On the third pause the holder's descriptor is closed, which releases the lock, so the look
  // after that pause succeeds.
  wait.Pause = [&](int32_t ms) {
    // The holder has stopped its bots after a few looks.
    if (++pauses == 3) close(holder);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  wait.End = [&] { ++ends; };
  const int next = LockSupervisor(file, "movarix", {}, wait);
  // Three pauses, with Begin called once and End called once around the whole wait.
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(said, std::vector<std::string>{"Waiting for movarix (process " + std::to_string(getpid()) +
                                           ") to stop its bots; this program starts when it has ended."});
  EXPECT_EQ(ParseLockHolder(ReadFile(file)).EndingByMs, 0) << "the new holder is not ending";
  close(next);
}

TEST(SupervisorLock, AHolderThatEndsTooLongIsRefusedAfterTheGrace) {
  const std::string file = test::RunFolder() + "stuck.lock";
  const int holder = LockSupervisor(file, "movarix");
  // It said it would be done by now, minus the grace: no more waiting.
  MarkSupervisorEnding(holder, -EndingGraceMs);
  int pauses = 0;
  TLockWait wait;
  wait.Pause = [&](int32_t) { ++pauses; };
  EXPECT_THROW(LockSupervisor(file, "movarix", {}, wait), Exception);
  EXPECT_EQ(pauses, 0);
  close(holder);
}

TEST(SupervisorLock, AHolderThatNamedNobodyIsAnotherProgram) {
  const std::string file = test::RunFolder() + "unnamed.lock";
  // A lock taken directly, with nothing written to the file, so no holder is named.
  const int holder = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_TRUE(LockRefusal(file, "movarix").starts_with("Another program supervises the bots"))
      << LockRefusal(file, "movarix");
  close(holder);
}

TEST(SupervisorLock, AFolderThatCannotHoldTheFileIsAnIOError) {
  // The lock file cannot be created in a missing folder, and that is reported as EIOException.
  EXPECT_THROW(LockSupervisor(test::RunFolder() + "no/such/folder/x.lock", "movarix"), EIOException);
}

TEST(SupervisorLock, HolderOfTheFileContent) {
  // A holder is named only when the first line has a name and a positive numeric process; "0", "x"
  // or a missing number gives an empty text.
  const std::pair<const char*, const char*> texts[] = {
      {"movarix 1234\n", "movarix (process 1234)"},
      {"movarix-console 7", "movarix-console (process 7)"},
      {"", ""},
      {"movarix", ""},
      {"movarix 0\n", ""},
      {"movarix x\n", ""},
  };
  for (const auto& [content, expected] : texts)
    EXPECT_EQ(LockHolderText(content), expected) << content;
  const struct {
    const char* Content;
    const char* Server;
    int64_t EndingByMs;
  } holders[] = {
      {"movarix 12\nserver /run/user/1/movarix-a b\n", "/run/user/1/movarix-a b", 0},
      {"movarix 12\nserver /s\nending 987654\n", "/s", 987654},
      // A line still being written counts only when it is whole.
      {"movarix 12\nserver /s\nending 98", "/s", 0},
      {"movarix-console 12\nending 5\n", "", 5},
  };
  // Each case also has process 12 on its first line, whatever the later lines hold.
  for (const auto& h : holders) {
    const TLockHolder holder = ParseLockHolder(h.Content);
    EXPECT_EQ(holder.Process, 12) << h.Content;
    EXPECT_EQ(holder.Server, h.Server) << h.Content;
    EXPECT_EQ(holder.EndingByMs, h.EndingByMs) << h.Content;
  }
}

}  // namespace
}  // namespace movarix

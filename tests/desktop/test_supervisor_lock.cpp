// The lock that keeps the desktop program and the console program off one settings folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "DesktopTestSupport.h"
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
  const int first = LockSupervisor(file, "movarix-console");
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(ReadFile(file), "movarix-console " + pid + "\n");
  EXPECT_EQ(LockRefusal(file, "movarix"),
            "Another movarix-console (process " + pid + ") supervises the bots with the settings in \"" +
                test::RunFolder() + "\". Stop it first, or start this one with -multiinst.");
  close(first);
  // Released with its descriptor: the next program takes it and names itself.
  const int second = LockSupervisor(file, "movarix");
  EXPECT_EQ(ReadFile(file), "movarix " + pid + "\n");
  EXPECT_TRUE(fcntl(second, F_GETFD) & FD_CLOEXEC) << "bots started later must not hold the lock";
  close(second);
}

TEST(SupervisorLock, AHolderThatNamedNobodyIsAnotherProgram) {
  const std::string file = test::RunFolder() + "unnamed.lock";
  const int holder = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_TRUE(LockRefusal(file, "movarix").starts_with("Another program supervises the bots"))
      << LockRefusal(file, "movarix");
  close(holder);
}

TEST(SupervisorLock, AFolderThatCannotHoldTheFileIsAnIOError) {
  EXPECT_THROW(LockSupervisor(test::RunFolder() + "no/such/folder/x.lock", "movarix"), EIOException);
}

TEST(SupervisorLock, HolderTextOfTheFileContent) {
  const std::pair<const char*, const char*> cases[] = {
      {"movarix 1234\n", "movarix (process 1234)"},
      {"movarix-console 7", "movarix-console (process 7)"},
      {"", ""},
      {"movarix", ""},
      {"movarix 0\n", ""},
      {"movarix x\n", ""},
  };
  for (const auto& [content, expected] : cases)
    EXPECT_EQ(LockHolderText(content), expected) << content;
}

}  // namespace
}  // namespace movarix

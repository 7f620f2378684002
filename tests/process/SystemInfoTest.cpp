/*
 * Tests the machine-information layer in two ways. Pure functions are checked against tables: the
 * memory reserved for others, kernel release parsing and power-action command lines. Live readings
 * of memory, the operating system and the CPU are checked only against plausible bounds and
 * relations, because their values depend on the machine running the test.
 */
#include "process/uSystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/uMessages.h"
#include "process/ProcessTestSupport.h"

namespace movarix {
namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

TEST(SystemMemory, ReservesTheSmallerOfTheUsedMemoryAndAShareOfTheTotal) {
  struct TCase {
    int64_t Total, Used, Reserved;
  };
  // Each row gives Total, Used and the expected Reserved. With 8 GiB total and 2 used, the 2 GiB
  // used is the smaller figure. With 7 used, the share of the total limits it to 3 GiB. The
  // expected shares grow as the total shrinks: three eighths at 8 GiB, four fifths at 64 MiB.
  const TCase cases[] = {
      {8 * GiB, 2 * GiB, 2 * GiB},       {8 * GiB, 7 * GiB, 3 * GiB},
      {4 * GiB, 3 * GiB, 2 * GiB},       {1 * GiB, 1 * GiB, GiB * 3 / 5},
      {256 * MiB, 250 * MiB, 192 * MiB}, {64 * MiB, 60 * MiB, 64 * MiB * 4 / 5},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TSystemMemory::ReservedPhysicalMemoryForOthers(c.Total, c.Used), c.Reserved)
        << c.Total << " " << c.Used;
}

TEST(SystemMemory, ReadsTheMachinesFigures) {
  TSystemMemory memory;
  EXPECT_GT(memory.Physical().FTotal, 0);
  EXPECT_GT(memory.Physical().FUsed, 0);
  EXPECT_LE(memory.Physical().FUsed, memory.Physical().FTotal);
  // The page file figure is exactly what virtual memory has beyond physical memory.
  EXPECT_EQ(memory.PageFile().FTotal, memory.Virtual().FTotal - memory.Physical().FTotal);
  EXPECT_GT(TSystemMemory::ProcessAllocatedVirtualMemory(), 0);
  EXPECT_LE(memory.MaxPhysicalMemoryOneBlockSize(), 0x60000000);
}

TEST(OperatingSystem, KernelVersions) {
  struct TCase {
    std::string Release;
    uint32_t Major, Minor, Build;
  };
  // Only the first three dot-separated numbers are taken, and a missing part reads 0. In
  // "5.10.0-28-amd64" the 28 after the dash is not the build. An empty release gives 0.0.0.
  const TCase cases[] = {
      {"6.18.44-fc-v1782", 6, 18, 44}, {"5.10.0-28-amd64", 5, 10, 0}, {"4.19", 4, 19, 0}, {"", 0, 0, 0}};
  for (const TCase& c : cases) {
    const TOperatingSystemVersion version = ParseKernelVersion(c.Release);
    EXPECT_EQ(version.Major, c.Major) << c.Release;
    EXPECT_EQ(version.Minor, c.Minor) << c.Release;
    EXPECT_EQ(version.Build, c.Build) << c.Release;
    EXPECT_EQ(version.Revision, 0u);
  }
}

TEST(OperatingSystem, NameComesFromTheDescriptionFileAndIsQuestionMarkWhenMissing) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("movarix-os-release-" + std::to_string(getpid()))).string();
  std::ofstream(path) << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  TOperatingSystem described({path});
  EXPECT_EQ(described.Name(), "Debian GNU/Linux 12 (bookworm)");
  std::filesystem::remove(path);

  test::TOutputCapture capture;
  TOperatingSystem missing({path});
  // With the description file missing, Name is "?" and NameAndVersion puts the version in brackets
  // after it. Reading the missing file yields exactly one message.
  EXPECT_EQ(missing.NameAndVersion(), "? [" + missing.VersionAsString() + "]");
  EXPECT_EQ(missing.Name(), "?");
  EXPECT_EQ(capture.Output().Messages().size(), 1u);
  EXPECT_NE(missing.ComputerName(), "");
  EXPECT_GT(missing.UptimeInMs(), 0u);
}

TEST(OperatingSystem, PowerActionCommands) {
  struct TCase {
    TPowerAction Action;
    TPowerForce Force;
    std::vector<std::string> Command;
  };
  // pfForce adds --force to reboot but nothing to suspend, and pfForceIfHang adds
  // --ignore-inhibitors to poweroff. Log-off ends the current user's session through loginctl with
  // the numeric user id.
  const TCase cases[] = {
      {paHibernate, pfNone, {"systemctl", "hibernate"}},
      {paSleep, pfForce, {"systemctl", "suspend"}},
      {paPowerOff, pfNone, {"systemctl", "poweroff"}},
      {paPowerOff, pfForceIfHang, {"systemctl", "poweroff", "--ignore-inhibitors"}},
      {paRestart, pfForce, {"systemctl", "reboot", "--force"}},
      {paShutDown, pfNone, {"systemctl", "halt"}},
      {paLogOff, pfForce, {"loginctl", "terminate-user", std::to_string(getuid())}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PowerActionCommand(c.Action, c.Force), c.Command);
}

TEST(CPU, DescribesTheProcessor) {
  TCPU& cpu = CPU();
  EXPECT_FALSE(cpu.Name().empty());
  EXPECT_GE(cpu.LogicalProcessorCount(), 1);
  cpu.Update();
  // The first Update has no earlier sample, so Frequency equals DefaultFrequency. After a second
  // Update, Usage is a fraction from 0 to 1.
  EXPECT_EQ(cpu.Frequency(), static_cast<double>(cpu.DefaultFrequency()));  // the first measurement
  cpu.Update();
  EXPECT_GE(cpu.Usage(), 0.0);
  EXPECT_LE(cpu.Usage(), 1.0);
}

}  // namespace
}  // namespace movarix

/*
 * Gathers facts about the running Linux machine from /proc, sysfs, the os-release files, uname,
 * gethostname and the boot clock, and carries out power actions by running systemctl or loginctl
 * through TExternalApplication. TCustomOperatingSystem reads the computer and system names once,
 * caching "?" on failure, and leaves the platform reads to TOperatingSystem. TSystemMemory
 * recomputes its three byte figures from /proc/meminfo on each Update. TCPU measures frequency
 * from time-stamp-counter deltas against MainTimer and usage from /proc/stat deltas, so each gives
 * a measured value only from its second Update on. OperatingSystem(), SystemMemory() and CPU()
 * each build one function-local static on first call.
 */
#include "process/uSystemInfo.h"

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uExternalApplication.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

// Strips one enclosing pair of matching quotes: "\"Debian\"" gives Debian, while "'x\"" and a lone
// quote of size 1 are returned unchanged.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The value of "key: value" or "key=value" lines; empty when missing.
std::string FileValue(const std::string& path, const std::string& key, char separator) {
  // A file that cannot be opened makes getline fail at once, so the result is "". The first
  // matching line wins; blanks are trimmed from the end of the name and the start of the value,
  // e.g. "MemTotal:   16384 kB" gives "16384 kB".
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const size_t at = line.find(separator);
    if (at == std::string::npos) continue;
    std::string name = line.substr(0, at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
      name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(at + 1);
    const size_t first = value.find_first_not_of(" \t");
    return first == std::string::npos ? "" : value.substr(first);
  }
  return "";
}

// The fields of /proc/meminfo in bytes.
int64_t MemInfo(const std::string& key) {
  // atoll stops at " kB", so "16384 kB" gives 16384 * 1024 = 16777216 bytes; a missing key gives
  // 0.
  return std::atoll(FileValue("/proc/meminfo", key, ':').c_str()) * 1024;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\n\v\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// For "6.1.7601-generic" each pass reads a number and steps over a '.': 6, then 1, then 7601, then
// '-' ends the loop. A part that does not start with a digit stops the loop, so "5.x" gives 5.0.0,
// and Revision always stays 0.
TOperatingSystemVersion ParseKernelVersion(const std::string& release) {
  TOperatingSystemVersion version;
  uint32_t* parts[] = {&version.Major, &version.Minor, &version.Build};
  size_t at = 0;
  for (uint32_t* part : parts) {
    if (at >= release.size() || !isdigit(static_cast<unsigned char>(release[at]))) break;
    *part = static_cast<uint32_t>(std::strtoul(release.c_str() + at, nullptr, 10));
    at = release.find_first_not_of("0123456789", at);
    if (at == std::string::npos || release[at] != '.') break;
    ++at;
  }
  return version;
}

std::vector<std::string> PowerActionCommand(TPowerAction action, TPowerForce force) {
  // Indexed by TPowerForce: pfForceIfHang adds --ignore-inhibitors and pfForce adds --force; the
  // first entry is never used because of the check at the end.
  static const char* const forced[] = {"", "--ignore-inhibitors", "--force"};
  std::vector<std::string> command;
  switch (action) {
    // Hibernate and sleep return at once, so any force value is ignored for them.
    case paHibernate:
      return {"systemctl", "hibernate"};
    case paSleep:
      return {"systemctl", "suspend"};
    case paLogOff: {
      const char* session = getenv("XDG_SESSION_ID");
      // pfForce, or no XDG_SESSION_ID, ends every session of this user by uid; otherwise only the
      // current session ends. Both return here, so no force flag is appended.
      if (force == pfForce || !session) return {"loginctl", "terminate-user", std::to_string(getuid())};
      return {"loginctl", "terminate-session", session};
    }
    case paPowerOff:
      command = {"systemctl", "poweroff"};
      break;
    case paRestart:
      command = {"systemctl", "reboot"};
      break;
    case paShutDown:
      command = {"systemctl", "halt"};
      break;
  }
  // E.g. paRestart with pfForceIfHang gives {"systemctl", "reboot", "--ignore-inhibitors"}.
  if (force != pfNone) command.push_back(forced[force]);
  return command;
}

// TCustomOperatingSystem

const std::string& TCustomOperatingSystem::ComputerName() {
  if (FComputerNameRead) return FComputerName;
  // The flag is set before reading, so a failing read is tried and reported only once and "?"
  // stays cached.
  FComputerNameRead = true;
  try {
    FComputerName = ReadComputerName();
  } catch (const std::exception& e) {
    ReportException(e);
    FComputerName.clear();
  }
  if (FComputerName.empty()) FComputerName = "?";
  return FComputerName;
}

const std::string& TCustomOperatingSystem::Name() {
  if (FNameRead) return FName;
  FNameRead = true;
  try {
    FName = ReadName();
  } catch (const std::exception& e) {
    ReportException(e);
    FName.clear();
  }
  if (FName.empty()) FName = "?";
  return FName;
}

std::string TCustomOperatingSystem::VersionAsString() {
  const TOperatingSystemVersion version = Version();
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
         std::to_string(version.Build);
}

namespace {
bool Confirmed(const std::string& question) {
  return AskConfirmation(question, DlgButtons({mbYes, mbNo})) == mbYes;
}
}  // namespace

void TCustomOperatingSystem::HibernateConfirmation() {
  if (Confirmed("Really hibernate?")) Hibernate();
}
void TCustomOperatingSystem::SleepConfirmation() {
  if (Confirmed("Really sleep?")) Sleep();
}
void TCustomOperatingSystem::LogOffConfirmation(TPowerForce force) {
  if (Confirmed("Really log off?")) LogOff(force);
}
void TCustomOperatingSystem::PowerOffConfirmation(TPowerForce force) {
  if (Confirmed("Really power off?")) PowerOff(force);
}
void TCustomOperatingSystem::RestartConfirmation(TPowerForce force) {
  if (Confirmed("Really restart?")) Restart(force);
}
void TCustomOperatingSystem::ShutDownConfirmation(TPowerForce force) {
  if (Confirmed("Really shut down?")) ShutDown(force);
}

// TOperatingSystem

TOperatingSystem::TOperatingSystem(std::vector<std::string> osReleaseFiles)
    : FOsReleaseFiles(std::move(osReleaseFiles)) {}

std::string TOperatingSystem::ReadComputerName() {
  char name[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays null-terminated even when
  // gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) throw EIOException("hostname", errno);
  return name;
}

std::string TOperatingSystem::ReadName() {
  for (const std::string& path : FOsReleaseFiles) {
    // Only the first file that opens is read; the next is tried only when it cannot be opened. A
    // file with neither key gives "", which Name turns into "?".
    std::ifstream file(path);
    if (!file) continue;
    std::string name = Unquote(FileValue(path, "PRETTY_NAME", '='));
    return name.empty() ? Unquote(FileValue(path, "NAME", '=')) : name;
  }
  throw EIOException(FOsReleaseFiles.empty() ? "os-release" : FOsReleaseFiles.front(), ENOENT);
}

TOperatingSystemVersion TOperatingSystem::Version() {
  utsname names{};
  // A failing uname yields all zeros, shown as "0.0.0".
  if (uname(&names) != 0) return {};
  return ParseKernelVersion(names.release);
}

uint64_t TOperatingSystem::UptimeInMs() {
  timespec now{};
  // CLOCK_BOOTTIME also counts time spent suspended; e.g. 12 s and 345678901 ns give 12345 ms.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
}

uint32_t TOperatingSystem::GetCurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

uint32_t TOperatingSystem::GetCurrentThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

void TOperatingSystem::Run(TPowerAction action, TPowerForce force) {
  const std::vector<std::string> command = PowerActionCommand(action, force);
  TExternalApplication application;
  application.SetFileName(command.front());
  std::string parameters;
  // The arguments are joined by single spaces, e.g. "reboot --force".
  for (size_t i = 1; i < command.size(); ++i)
    parameters += (i > 1 ? " " : "") + command[i];
  application.SetParameters(parameters);
  application.SetCurrentDirectory("/");
  application.SetKeepRunning(true);
  application.Execute();
  // A failure of the command is reported here instead of being raised, as the base class's power
  // actions promise.
  application.ShowErrorCode();
}

TCustomOperatingSystem& OperatingSystem() {
  static TOperatingSystem operatingSystem;
  return operatingSystem;
}

// TSystemMemory

TSystemMemory::TSystemMemory() {
  Update();
}

void TSystemMemory::Update() {
  // All values are in bytes. Physical used is total minus available; virtual adds swap. E.g. 8 GiB
  // total, 3 GiB available, 2 GiB swap with 1.5 GiB free give physical 5/8, virtual 5.5/10 and
  // page file 0.5/2 GiB.
  const int64_t total = MemInfo("MemTotal");
  const int64_t available = MemInfo("MemAvailable");
  const int64_t swapTotal = MemInfo("SwapTotal");
  const int64_t swapFree = MemInfo("SwapFree");
  FPhysical = {total - available, total};
  FVirtual = {total - available + swapTotal - swapFree, total + swapTotal};
  FPageFile.FTotal = FVirtual.FTotal - FPhysical.FTotal;
  // The page file's used part works out to SwapTotal minus SwapFree.
  FPageFile.FUsed = FPageFile.FTotal - (FVirtual.Free() - FPhysical.Free());
}

int64_t TSystemMemory::ReservedPhysicalMemoryForOthers(int64_t total, int64_t used) {
  int64_t share;
  // E.g. 4 GiB total gives a share of 2 GiB, so with 1 GiB used 1 GiB is reserved. From 6 GiB up
  // the share is a fixed 3 GiB.
  if (total < 96 * MiB)
    share = total * 4 / 5;
  else if (total < 384 * MiB)
    share = total * 3 / 4;
  else if (total < 3 * GiB / 2)
    share = total * 3 / 5;
  else if (total < 6 * GiB)
    share = total / 2;
  else
    share = 3 * GiB;
  return std::min(used, share);
}

int64_t TSystemMemory::MaxPhysicalMemorySize64() {
  Update();
  // Refreshes first. E.g. 8 GiB total with 5 GiB used reserves min(5, 3) = 3 GiB, leaving 5 GiB.
  return std::min(FVirtual.FTotal, FPhysical.FTotal) - ReservedPhysicalMemoryForOthers();
}

int64_t TSystemMemory::MaxPhysicalMemorySize() {
  // 0xC0000000 is 3 GiB.
  return std::min<int64_t>(MaxPhysicalMemorySize64(), 0xC0000000);
}

int64_t TSystemMemory::MaxPhysicalMemoryOneBlockSize() {
  // 0x60000000 is 1.5 GiB.
  return std::min<int64_t>(MaxPhysicalMemorySize64(), 0x60000000);
}

int64_t TSystemMemory::ProcessAllocatedVirtualMemory() {
  const std::string path = "/proc/self/status";
  std::ifstream status(path);
  // This open only checks that the file is readable; FileValue opens it again. Anonymous resident
  // memory plus swapped memory, each in kB, is converted to bytes.
  if (!status) throw EIOException(path, errno);
  return std::atoll(FileValue(path, "RssAnon", ':').c_str()) * 1024 +
         std::atoll(FileValue(path, "VmSwap", ':').c_str()) * 1024;
}

bool TSystemMemory::CanAllocateMemory(int64_t size) {
  if (size < 0) return false;
  // Asks for 8 MiB more than size and frees the block at once; success only shows that the
  // allocation succeeded at that moment. free of a null pointer does nothing.
  void* block = std::malloc(static_cast<size_t>(size) + 8 * MiB);
  std::free(block);
  return block != nullptr;
}

TSystemMemory& SystemMemory() {
  static TSystemMemory memory;
  return memory;
}

// TCPU

TCPU::TCPU() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // EAX of leaf 1 holds stepping, model and family; elsewhere FID stays 0.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) FID = eax;
#endif
  // On failure the defaults of 1 processor and 4096-byte pages remain.
  if (const long count = sysconf(_SC_NPROCESSORS_ONLN); count > 0)
    FLogicalProcessorCount = static_cast<int32_t>(count);
  if (const long size = sysconf(_SC_PAGESIZE); size > 0) FPageSize = static_cast<int32_t>(size);
  std::ifstream rated("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  uint64_t kHz = 0;
  // The rated maximum is given in kHz. Otherwise the first "cpu MHz" line of /proc/cpuinfo is
  // used; if that is also missing, atof gives 0.
  if (rated >> kHz && kHz > 0) {
    FDefaultFrequency = kHz * 1000;
  } else {
    const double mhz = std::atof(FileValue("/proc/cpuinfo", "cpu MHz", ':').c_str());
    FDefaultFrequency = static_cast<uint64_t>(mhz * 1'000'000);
  }
}

const std::string& TCPU::Name() {
  if (FNameRead) return FName;
  FNameRead = true;
  FName = Trim(FileValue("/proc/cpuinfo", "model name", ':'));
  if (FName.empty()) FName = "?";
  return FName;
}

void TCPU::Update() {
  UpdateFrequency();
  UpdateUsage();
}

void TCPU::UpdateFrequency() {
#if defined(__x86_64__) || defined(__i386__)
  // Without a time-stamp counter every tick is 0, so the difference stays 0 and Frequency keeps
  // the default.
  const uint64_t cpuTick = __rdtsc();
#else
  const uint64_t cpuTick = 0;
#endif
  const TTimeSpan now = MainTimer.Value();
  // The first call has no earlier sample and takes the rated frequency. Later calls divide counter
  // ticks by elapsed timer ticks and scale by the timer frequency: 3e9 counter ticks over exactly
  // one second of timer ticks give 3e9 Hz. A zero difference keeps the previous value.
  if (!FFrequencyMeasured) {
    FFrequency = static_cast<double>(FDefaultFrequency);
    FFrequencyMeasured = true;
  } else {
    const uint64_t c = cpuTick - FLastCPUTick;
    const uint64_t t = static_cast<uint64_t>((now - FLastTickCount).Ticks);
    if (c != 0 && t != 0)
      FFrequency =
          static_cast<double>(c) * static_cast<double>(MainTimer.Frequency()) / static_cast<double>(t);
  }
  FLastCPUTick = cpuTick;
  FLastTickCount = now;
}

void TCPU::UpdateUsage() {
  if (MainLogAccepts(mlDebug)) MainLogAdd("GetCPUUsage", mlDebug);
  const TTimeSpan now = MainTimer.Value();
  // Samples closer than 500 ms apart are skipped and keep the previous usage.
  if (FUsageMeasured && (now - FLastUsageTime).ToMillisecondsInt() < 500) return;
  std::ifstream stat("/proc/stat");
  std::string label;
  // The first line of /proc/stat sums all processors.
  if (!(stat >> label) || label != "cpu") return;
  uint64_t total = 0, idle = 0;
  // The fields are user, nice, system, idle, iowait, irq, softirq, steal, guest and guest_nice;
  // idle and iowait count as idle.
  for (int field = 0; field < 10; ++field) {
    uint64_t value = 0;
    if (!(stat >> value)) break;
    if (field < 8) total += value;  // guest times are counted in user time already
    if (field == 3 || field == 4) idle += value;
  }
  // The first sample only stores the baseline, so Usage stays 0 until the next one.
  const bool first = !FUsageMeasured;
  const uint64_t idleDifference = idle - FOldIdleTime;
  const uint64_t timeDifference = total - FOldSystemTime;
  FUsageMeasured = true;
  FLastUsageTime = now;
  FOldIdleTime = idle;
  FOldSystemTime = total;
  if (first) return;
  // E.g. a total rise of 1000 with an idle rise of 250 gives 0.75. The clamp keeps the result in 0
  // to 1 even when the idle rise exceeds the total rise.
  FUsage = timeDifference == 0
               ? 0
               : std::clamp(1.0 - static_cast<double>(idleDifference) / static_cast<double>(timeDifference),
                            0.0, 1.0);
  if (MainLogAccepts(mlDebug)) MainLogAdd("GetCPUUsageForce=" + std::to_string(FUsage), mlDebug);
}

TCPU& CPU() {
  static TCPU cpu;
  return cpu;
}

}  // namespace movarix

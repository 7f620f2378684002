// What the program knows about the machine it runs on: the operating system (names, version, uptime, the
// power actions), the processor and the memory. Each exists once, reached through OperatingSystem(), CPU()
// and SystemMemory().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/uMainTimer.h"

namespace movarix {

enum TPowerForce : uint8_t { pfNone, pfForceIfHang, pfForce };

enum TPowerAction : uint8_t { paHibernate, paSleep, paLogOff, paPowerOff, paRestart, paShutDown };

// Major, minor, build number and a last part that is 0.
struct TOperatingSystemVersion {
  uint32_t Major = 0, Minor = 0, Build = 0, Revision = 0;
};

// "6.1.7601" from "6.1.7601-generic"; missing parts are 0.
TOperatingSystemVersion ParseKernelVersion(const std::string& release);

// The command (program and arguments) that carries out a power action.
std::vector<std::string> PowerActionCommand(TPowerAction action, TPowerForce force);

class TCustomOperatingSystem {
 public:
  virtual ~TCustomOperatingSystem() = default;
  // Read once; "?" when empty or when reading failed (the failure is reported).
  const std::string& ComputerName();
  const std::string& Name();
  std::string NameAndVersion() { return Name() + " [" + VersionAsString() + "]"; }
  std::string VersionAsString();
  virtual TOperatingSystemVersion Version() = 0;
  virtual uint64_t UptimeInMs() = 0;
  virtual uint32_t GetCurrentProcessId() = 0;
  virtual uint32_t GetCurrentThreadId() = 0;

  // Carry out the power action; a refusal is reported, nothing is raised.
  virtual void Hibernate() = 0;
  virtual void Sleep() = 0;
  virtual void LogOff(TPowerForce force) = 0;
  virtual void PowerOff(TPowerForce force) = 0;
  virtual void Restart(TPowerForce force) = 0;
  virtual void ShutDown(TPowerForce force) = 0;
  // Ask "Really ...?" with Yes and No; the action runs only on Yes.
  void HibernateConfirmation();
  void SleepConfirmation();
  void LogOffConfirmation(TPowerForce force);
  void PowerOffConfirmation(TPowerForce force);
  void RestartConfirmation(TPowerForce force);
  void ShutDownConfirmation(TPowerForce force);

 protected:
  virtual std::string ReadComputerName() = 0;
  virtual std::string ReadName() = 0;

 private:
  bool FComputerNameRead = false;
  std::string FComputerName;
  bool FNameRead = false;
  std::string FName;
};

class TOperatingSystem : public TCustomOperatingSystem {
 public:
  // The operating system's description file (/etc/os-release, else /usr/lib/os-release).
  explicit TOperatingSystem(std::vector<std::string> osReleaseFiles = {"/etc/os-release",
                                                                       "/usr/lib/os-release"});
  TOperatingSystemVersion Version() override;
  uint64_t UptimeInMs() override;
  uint32_t GetCurrentProcessId() override;
  uint32_t GetCurrentThreadId() override;
  void Hibernate() override { Run(paHibernate, pfNone); }
  void Sleep() override { Run(paSleep, pfNone); }
  void LogOff(TPowerForce force) override { Run(paLogOff, force); }
  void PowerOff(TPowerForce force) override { Run(paPowerOff, force); }
  void Restart(TPowerForce force) override { Run(paRestart, force); }
  void ShutDown(TPowerForce force) override { Run(paShutDown, force); }

 protected:
  std::string ReadComputerName() override;
  // PRETTY_NAME of the description file, else NAME.
  std::string ReadName() override;

 private:
  void Run(TPowerAction action, TPowerForce force);
  std::vector<std::string> FOsReleaseFiles;
};

TCustomOperatingSystem& OperatingSystem();

struct TRatioValue {
  int64_t FUsed = 0;
  int64_t FTotal = 0;
  int64_t Free() const { return FTotal - FUsed; }
};

class TSystemMemory {
 public:
  TSystemMemory();
  // Physical: total and used memory; Virtual: memory and swap together; PageFile: the swap.
  void Update();
  const TRatioValue& Virtual() const { return FVirtual; }
  const TRatioValue& Physical() const { return FPhysical; }
  const TRatioValue& PageFile() const { return FPageFile; }

  // The memory left to other programs: the smaller of the used memory and a share of the total.
  static int64_t ReservedPhysicalMemoryForOthers(int64_t total, int64_t used);
  int64_t ReservedPhysicalMemoryForOthers() const {
    return ReservedPhysicalMemoryForOthers(FPhysical.FTotal, FPhysical.FUsed);
  }
  int64_t MaxPhysicalMemorySize64();
  int64_t MaxPhysicalMemorySize();
  int64_t MaxPhysicalMemoryOneBlockSize();
  // The private memory of this process.
  static int64_t ProcessAllocatedVirtualMemory();
  static bool CanAllocateMemory(int64_t size);

 private:
  TRatioValue FVirtual, FPhysical, FPageFile;
};

TSystemMemory& SystemMemory();

class TCPU {
 public:
  TCPU();
  // The processor's model name; "?" when unknown.
  const std::string& Name();
  // EAX of the processor identification leaf 1 (0 where there is none).
  uint32_t ID() const { return FID; }
  uint32_t Family() const { return ((FID >> 8) & 0xF) | ((FID >> 16) & 0xF0); }
  uint32_t Model() const { return ((FID >> 4) & 0xF) | ((FID >> 12) & 0xF0); }
  uint32_t Stepping() const { return FID & 0xF; }
  int32_t LogicalProcessorCount() const { return FLogicalProcessorCount; }
  int32_t PageSize() const { return FPageSize; }
  int32_t AllocationGranularity() const { return FAllocationGranularity; }
  // The rated frequency in Hz; 0 when the system does not tell it.
  uint64_t DefaultFrequency() const { return FDefaultFrequency; }
  double Frequency() const { return FFrequency; }
  // 0 to 1.
  double Usage() const { return FUsage; }
  // Measures Frequency, then Usage.
  void Update();

 private:
  void UpdateFrequency();
  void UpdateUsage();

  bool FNameRead = false;
  std::string FName;
  uint32_t FID = 0;
  int32_t FLogicalProcessorCount = 1;
  int32_t FPageSize = 4096;
  int32_t FAllocationGranularity = 65536;
  uint64_t FDefaultFrequency = 0;
  double FFrequency = 0;
  double FUsage = 0;
  bool FFrequencyMeasured = false;
  uint64_t FLastCPUTick = 0;
  TTimeSpan FLastTickCount;
  bool FUsageMeasured = false;
  TTimeSpan FLastUsageTime;
  uint64_t FOldIdleTime = 0;
  uint64_t FOldSystemTime = 0;
};

TCPU& CPU();

}  // namespace movarix

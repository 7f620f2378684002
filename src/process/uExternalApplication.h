// Child processes: the program or document to start, its parameters, working folder and environment, its
// process and exit code, memory figures and termination; the direct child (TExternalApplication) with the
// bounded wait, and the document opened in its associated program (TShellApplication, ShellOpen).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "process/uProcessTree.h"
#include "process/uQoThread.h"
#include "util/uMainTimer.h"

namespace movarix {

class TProcessSpawner;

enum THideableWindowState : uint8_t { hwsHidden, hwsMinimized, hwsNormal, hwsMaximized };

struct TStartupWindowState {
  THideableWindowState WindowState = hwsNormal;
  bool Active = true;
  // The show-window value (SW_HIDE 0, SW_SHOWNORMAL 1, ...); raises EArgumentException for an unknown state.
  uint32_t ToWindowsAPIParameter() const;
};

enum TStartupType : uint8_t { stNormalApplication, stConsoleApplication };
enum TConsoleStartupWindow : uint8_t { cswDefault, cswDetachedProcess, cswNewWindow, cswNoWindow };
enum TProcessPriority : uint8_t {
  ppDefault,
  ppLow,
  ppBelowNormal,
  ppNormal,
  ppAboveNormal,
  ppHigh,
  ppRealTime
};

// The exit code that the framework's own terminations give.
inline constexpr uint32_t TerminateExitCode = 0x40010004;
// The exit code of a process that still runs.
inline constexpr uint32_t StillActive = 259;
// The handle value of no process.
inline constexpr uint64_t InvalidProcessHandle = ~uint64_t{0};

// Splits parameters into arguments the way Windows programs read their command line: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n and the quote groups, 2n+1 give n and
// a literal quote, "" inside a group is a literal quote, other backslashes are literal. An argument
// written by QuoteCommandLineArgument (app/uStartupEnvironment.h) comes back unchanged.
std::vector<std::string> SplitCommandLineArguments(const std::string& parameters);

class TCustomExternalApplication {
 public:
  TCustomExternalApplication();
  // Terminates a running child (unless KeepRunning) and reaps it.
  virtual ~TCustomExternalApplication();
  TCustomExternalApplication(const TCustomExternalApplication&) = delete;
  TCustomExternalApplication& operator=(const TCustomExternalApplication&) = delete;

  virtual void Execute();
  // Forces the child's end: SIGKILL to its process group (when it has one of its own) and to every
  // descendant, then ExitCode reports aExitCode. Nothing when no child runs or KeepRunning is set.
  virtual void Terminate(uint32_t aExitCode);
  // Asks the child to end (SIGTERM) and does not wait.
  virtual void Close();
  void TerminateAndWaitFor() { Terminate(TerminateExitCode); }

  // Raises EIOException(FileName, ErrorCode) after a failed start.
  void CheckErrorCode() const;
  // Reports a failed start with ReportIOError.
  void ShowErrorCode() const;
  // Raises EExternalApplication when ExitCode is neither 0 nor 259.
  void CheckExitCode();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  const std::string& Parameters() const { return FParameters; }
  void SetParameters(const std::string& value) { FParameters = value; }
  const std::string& CurrentDirectory() const { return FCurrentDirectory; }
  void SetCurrentDirectory(const std::string& value) { FCurrentDirectory = value; }
  const TStartupWindowState& StartupWindowState() const { return FStartupWindowState; }
  void SetStartupWindowState(const TStartupWindowState& value) { FStartupWindowState = value; }
  bool AllowOnlyOneInstance() const { return FAllowOnlyOneInstance; }
  void SetAllowOnlyOneInstance(bool value) { FAllowOnlyOneInstance = value; }
  bool KeepRunning() const { return FKeepRunning; }
  void SetKeepRunning(bool value) { FKeepRunning = value; }
  // Variables added to (or replacing those of) the parent's environment at the next start.
  void SetEnvironmentVariable(const std::string& name, const std::string& value);
  const std::map<std::string, std::string>& EnvironmentVariables() const { return FEnvironment; }

  // Children are created on this thread, and then get its parent-death signal; nullptr (the default):
  // on the calling thread, without one.
  void SetSpawner(TProcessSpawner* value) { FSpawner = value; }

  // The quoted file name, a blank and the parameters unchanged.
  std::string CommandLine() const;

  // The process identifier, 0 when no process was started.
  uint32_t ProcessId() const;
  // The process with its start time, as it was created; Pid 0 when none was.
  TProcessIdentity Identity() const;
  // True from the creation of a process until it is found ended; asks the system nothing.
  bool HasUnreapedProcess() const;
  // A new pidfd of the process (the caller closes it), for a wait elsewhere; -1 when the process has been
  // found ended, or none can be had.
  int DuplicateProcessDescriptor() const;
  // The exit code; 259 while the child runs, 128 + N after a death by signal N.
  uint32_t ExitCode();
  uint32_t ErrorCode() const { return FErrorCode.load(std::memory_order_acquire); }
  // The process identifier, or InvalidProcessHandle when no process was started or the start failed.
  uint64_t Handle() const;
  // Working set and peak working set in bytes, sampled at most once a second.
  uint64_t AllocatedMemory();
  uint64_t AllocatedMemoryPeak();

 protected:
  // The checks that every start makes first: the previous child ends, file name and folder are set.
  void ExecuteCommon();
  struct TSpawnRequest {
    std::string Program;  // the file to run (searched on PATH when it holds no "/")
    std::vector<std::string> Arguments;
    bool NewProcessGroup = false;
    int Nice = 0;  // the child's nice value, set before its program runs; 0: the parent's
    int StdInput = -1, StdOutput = -1, StdError = -1;  // -1: inherited
  };
  // Starts the child; sets Handle and ErrorCode. Raises nothing for a failed start.
  void Spawn(const TSpawnRequest& request);
  // Signals the child (its group when it has one) unless it has been reaped; raises on refusal.
  void SignalChild(int signal, bool toGroup);
  // Waits up to timeoutMs for the child's end (0: only looks). True when it has ended (and is reaped).
  bool WaitForExit(int timeoutMs);

 private:
  void UpdateProcessMemoryInfo();
  // Collects the exit status when the child has ended; the caller holds FProcessMutex.
  bool ReapLocked(bool block);
  void ReleaseProcessLocked();

  bool FKeepRunning = false;
  uint64_t FUpdateProcessMemoryInfoTime = 0;
  bool FMemorySampled = false;
  uint64_t FAllocatedMemory = 0;
  uint64_t FAllocatedMemoryPeak = 0;
  std::string FFileName;
  std::string FParameters;
  std::string FCurrentDirectory;
  TStartupWindowState FStartupWindowState;
  bool FAllowOnlyOneInstance = true;
  std::map<std::string, std::string> FEnvironment;
  std::atomic<uint32_t> FErrorCode{0};

  mutable std::mutex FProcessMutex;
  pid_t FPid = 0;  // 0: no process
  int FPidFd = -1;
  bool FReaped = false;
  uint32_t FExitCode = StillActive;
  bool FOwnProcessGroup = false;
  TProcessIdentity FIdentity;
  TProcessSpawner* FSpawner = nullptr;
};

class TExternalApplication : public TCustomExternalApplication {
 public:
  TExternalApplication();
  ~TExternalApplication() override;

  void Execute() override;
  // Console child: SIGINT to its process group (or to it alone when it has none); otherwise SIGTERM.
  void Close() override;
  // SIGINT to the child alone, not its process group: a program that stops its own helpers ends them
  // cleanly, where helpers still starting up would die of the group's interrupt.
  void Interrupt() { SignalChild(SIGINT, false); }
  // Waits up to WaitForTimeOut in 40 ms slices; raises ETimeOutException on time-out and the silent
  // EAbort after AbortWaitFor.
  virtual void WaitFor();
  void AbortWaitFor() { FAbortWaitFor.store(true, std::memory_order_release); }
  // Continue and stop the child (SIGCONT, SIGSTOP).
  void Resume();
  void Suspend();

  bool Running();
  TStartupType StartupType() const { return FStartupType; }
  void SetStartupType(TStartupType value) { FStartupType = value; }
  bool CreateSuspended() const { return FCreateSuspended; }
  void SetCreateSuspended(bool value) { FCreateSuspended = value; }
  TConsoleStartupWindow ConsoleStartupWindow() const { return FConsoleStartupWindow; }
  void SetConsoleStartupWindow(TConsoleStartupWindow value) { FConsoleStartupWindow = value; }
  bool ConsoleCreateNewProcessGroup() const { return FConsoleCreateNewProcessGroup; }
  void SetConsoleCreateNewProcessGroup(bool value) { FConsoleCreateNewProcessGroup = value; }
  TProcessPriority ProcessPriority() const { return FProcessPriority; }
  void SetProcessPriority(TProcessPriority value) { FProcessPriority = value; }
  // The nice value (-20 to 19) the child and everything it starts run at, set in the child before its
  // program runs; 0 (the default) takes ProcessPriority's. A raise of the priority that the system
  // refuses leaves the parent's.
  int Nice() const { return FNice; }
  void SetNice(int value) { FNice = value; }
  TTimeSpan WaitForTimeOut() const { return FWaitForTimeOut; }
  void SetWaitForTimeOut(TTimeSpan value) { FWaitForTimeOut = value; }

 protected:
  // The standard streams the next start hands to the child (-1: inherited); set by the piped child.
  void SetStandardHandles(int input, int output, int error);

 private:
  std::atomic<bool> FAbortWaitFor{false};
  TStartupType FStartupType = stNormalApplication;
  TProcessPriority FProcessPriority = ppDefault;
  int FNice = 0;
  TTimeSpan FWaitForTimeOut;
  TConsoleStartupWindow FConsoleStartupWindow = cswDefault;
  bool FConsoleCreateNewProcessGroup = false;
  bool FCreateSuspended = false;
  int FStdInput = -1, FStdOutput = -1, FStdError = -1;
};

// A document opened in the program that the desktop associates with it (xdg-open), or a program started
// with parameters. The opened program keeps running after the object is gone.
class TShellApplication : public TCustomExternalApplication {
 public:
  TShellApplication();
  void Execute() override;
  // Waits up to timeoutMs for the opener to end; true when it has.
  bool WaitForOpener(int timeoutMs) { return WaitForExit(timeoutMs); }
};

// Opens a document on its own thread and reports a failure with ReportException.
class TShellApplicationThread : public TQoThread {
 public:
  TShellApplicationThread();
  ~TShellApplicationThread() override;
  TShellApplication& ShellApplication() { return *FShellApplication; }

 protected:
  void Execute() override;

 private:
  std::unique_ptr<TShellApplication> FShellApplication;
};

// The message of a wait for a process that ran out of time.
std::string WaitTimeOutMessage(TTimeSpan timeOut);

// True when an object of this unit waits for this child process itself.
bool IsManagedChild(pid_t pid);

// Reaps the children of this process that have ended and belong to no object here: descendants of
// children that lost their own parent and were adopted (see BecomeChildSubreaper). Returns the count.
size_t ReapAdoptedOrphans(const TProcessTable& table);

// Whether some child of an object of this unit has ended and waits to be reaped: one look for all
// children, where asking each child would cost a system call apiece; when the end of some child cannot be
// watched, one look at every child of this process.
bool SomeChildEnded();
// Rises whenever an object of this unit reaps its child, on any thread: a look at it tells whether some
// child was found ended since the last look, also where SomeChildEnded can no longer tell.
uint64_t ReapedChildCount();

// Opens fileName (with parameters) through the desktop on a worker thread and returns at once.
void ShellOpen(const std::string& fileName, const std::string& parameters = "");
// Ends the open threads still waiting for their openers (the opened programs keep running); called when
// the program ends.
void FinishShellOpenThreads();

}  // namespace movarix

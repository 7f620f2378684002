/*
 * Starts, watches and ends external programs on Linux. Spawn resolves the program, builds argv,
 * environment and streams in the parent, and creates the child through ForkAndExec, which learns
 * of a failed exec over a close-on-exec pipe. Each new pid enters a process-wide registry, and its
 * pidfd is watched in an epoll set. The application objects reap their own child through
 * ReapLocked under their mutex, kill whole process trees in Terminate, and hand children that must
 * outlive them to an orphan reaper. Free functions let the supervisor ask whether any child ended
 * and reap adopted orphans without taking this unit's children.
 */
#include "process/uExternalApplication.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uProcessSpawner.h"
#include "process/uProcessTree.h"
#include "util/uExceptions.h"

extern char** environ;

namespace movarix {

namespace {

// Children whose objects are gone while they still ran (KeepRunning): reaped as soon as they end.
class TOrphanReaper {
 public:
  void Add(pid_t pid) {
    std::lock_guard lock(FMutex);
    FPids.push_back(pid);
  }
  // Never blocks. A pid is dropped once it is reaped or is no longer a child of this process
  // (ECHILD), so a pid reaped elsewhere does not linger; running ones wait for the next call.
  void Reap() {
    std::lock_guard lock(FMutex);
    std::erase_if(FPids, [](pid_t pid) {
      int status = 0;
      const pid_t result = waitpid(pid, &status, WNOHANG);
      return result == pid || (result < 0 && errno == ECHILD);
    });
  }

 private:
  std::mutex FMutex;
  std::vector<pid_t> FPids;
};

TOrphanReaper& Orphans() {
  static TOrphanReaper reaper;
  return reaper;
}

// The children that an object of this unit waits for itself; other children of this process that end
// are orphans adopted as their reaper. Held while a child is created, so that a sweep never reaps a
// child before its object knows it.
class TChildRegistry {
 public:
  std::mutex Mutex;
  std::unordered_set<pid_t> Pids;
  // Watches the pidfds of the children: it holds the ended ones, until their objects reap them and
  // close their pidfds, so that one look tells whether any has ended.
  int Ends = -1;
  std::unordered_set<pid_t> Unwatched;  // children whose end the set cannot tell
  // Rises with every reap of such a child, whichever thread reaped it.
  std::atomic<uint64_t> Reaped{0};
};

TChildRegistry& Children() {
  static TChildRegistry registry;
  return registry;
}

void Unregister(pid_t pid) {
  std::lock_guard lock(Children().Mutex);
  Children().Pids.erase(pid);
  Children().Unwatched.erase(pid);
}

void WatchChild(pid_t pid, int pidFd) {
  TChildRegistry& children = Children();
  std::lock_guard lock(children.Mutex);
  if (children.Ends < 0) children.Ends = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = pidFd;
  // A child without a pidfd, or one the set cannot take, goes into Unwatched. That makes
  // SomeChildEnded fall back to waitid over all children.
  if (pidFd < 0 || children.Ends < 0 || epoll_ctl(children.Ends, EPOLL_CTL_ADD, pidFd, &event) != 0)
    children.Unwatched.insert(pid);
}

// What the child needs, prepared before it is created: the child only makes system calls.
struct TChildSetup {
  const char* Path = nullptr;
  char* const* Argv = nullptr;
  char* const* Envp = nullptr;
  const char* Directory = nullptr;
  int Std[3] = {-1, -1, -1};
  bool NewProcessGroup = false;
  int Nice = 0;  // 0: as the parent's
  int ParentDeathSignal = 0;
  pid_t Parent = 0;
  int ErrorPipe = -1;
  // Ignored signals stay ignored across exec: these go back to their default.
  int IgnoredSignals[NSIG] = {};
  int IgnoredSignalCount = 0;
};

// The ignored signals of this process.
void CollectIgnoredSignals(TChildSetup& setup) {
  // Only handlers set to SIG_IGN are collected; exec already resets caught signals to their
  // default.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      setup.IgnoredSignals[setup.IgnoredSignalCount++] = signal;
  }
}

// The libc syscall wrapper returns -1 and sets errno on failure; the fail lambda in RunChild
// relies on this.
long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  return syscall(number, a, b, c, d);
}

// The child's side, on a copy or a share of the parent's memory: raw system calls only, no library state.
[[noreturn]] int RunChild(void* argument) {
  const TChildSetup& setup = *static_cast<const TChildSetup*>(argument);
  // fail writes the errno as one int over the error pipe and exits with 127; the parent reads that
  // int to learn why the program did not start.
  const auto fail = [&setup](long result) {
    int error = static_cast<int>(-result);
    if (result == -1) error = errno;
    Call(SYS_write, setup.ErrorPipe, reinterpret_cast<long>(&error), sizeof error);
    Call(SYS_exit_group, 127);
    __builtin_unreachable();
  };
  // The getppid check after setting the death signal catches a parent that ended before the signal
  // took effect; such a child exits without writing to the pipe.
  if (setup.ParentDeathSignal != 0) {
    if (Call(SYS_prctl, PR_SET_PDEATHSIG, setup.ParentDeathSignal) != 0) fail(-1);
    if (Call(SYS_getppid) != setup.Parent) Call(SYS_exit_group, 127);  // the supervisor died already
  }
  // setpgid(0, 0) makes the child lead a new group whose id is its pid, which KillProcessTree and
  // SignalChild address as -pid.
  if (setup.NewProcessGroup && Call(SYS_setpgid, 0, 0) != 0) fail(-1);
  // Before the program runs, so that everything it starts inherits it; a refused raise is ignored.
  if (setup.Nice != 0) Call(SYS_setpriority, PRIO_PROCESS, 0, setup.Nice);
  for (int stream = 0; stream < 3; ++stream) {
    const int fd = setup.Std[stream];
    if (fd < 0) continue;
    // When a stream already sits at its own number, dup2 would leave its close-on-exec flag set,
    // so fcntl clears the flag instead.
    if (fd == stream ? Call(SYS_fcntl, fd, F_SETFD, 0) != 0 : Call(SYS_dup2, fd, stream) < 0) fail(-1);
  }
  if (Call(SYS_chdir, reinterpret_cast<long>(setup.Directory)) != 0) fail(-1);
  const unsigned long byDefault[4] = {};  // SIG_DFL, no flags, empty mask
  for (int i = 0; i < setup.IgnoredSignalCount; ++i)
    Call(SYS_rt_sigaction, setup.IgnoredSignals[i], reinterpret_cast<long>(byDefault), 0, sizeof(uint64_t));
  const uint64_t none = 0;
  // exec keeps the signal mask, so the mask inherited from the creating thread is emptied here.
  Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  // Only the standard streams reach the program; the error pipe closes with the exec.
  Call(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  Call(SYS_execve, reinterpret_cast<long>(setup.Path), reinterpret_cast<long>(setup.Argv),
       reinterpret_cast<long>(setup.Envp));
  // Reached only when execve failed.
  fail(-1);
  __builtin_unreachable();
}

// Creates the child: sharing the parent's memory until it runs the program (no copy of a large
// supervisor's memory map), or as a copy in sanitizer builds, whose run-time state the child must not touch.
pid_t CreateChild(TChildSetup& setup) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const pid_t pid = fork();
  if (pid == 0) RunChild(&setup);
  return pid;
#else
  constexpr size_t StackSize = 64 * 1024;
  // With CLONE_VM the child shares the parent's memory, so it needs a stack of its own instead of
  // the parent's.
  void* stack =
      mmap(nullptr, StackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  const pid_t pid =
      clone(RunChild, static_cast<char*>(stack) + StackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  const int error = errno;
  munmap(stack, StackSize);
  errno = error;
  return pid;
#endif
}

// Creates the child and runs the program in it; the new process id, or 0 with error set.
pid_t ForkAndExec(TChildSetup setup, int& error) {
  int errorPipe[2];
  // On success, exec closes the child's write end, so the parent's read sees end of file; a failed
  // exec sends its errno instead.
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    error = errno;
    return 0;
  }
  setup.ErrorPipe = errorPipe[1];
  setup.Parent = getpid();
  CollectIgnoredSignals(setup);
  pid_t pid;
  {
    // The registry lock is held across creation so that ReapAdoptedOrphans cannot take the new pid
    // for an orphan before it is recorded.
    std::lock_guard lock(Children().Mutex);
    pid = CreateChild(setup);
    if (pid > 0) Children().Pids.insert(pid);
  }
  error = pid < 0 ? errno : 0;
  // The parent closes its own write end first; otherwise the read would never see end of file
  // after a successful exec.
  close(errorPipe[1]);
  if (pid > 0) {
    int childError = 0;
    ssize_t length;
    do {
      length = read(errorPipe[0], &childError, sizeof childError);
    } while (length < 0 && errno == EINTR);
    // A full int means the child failed before or at exec: it is reaped and unregistered here, and
    // 0 is returned with that errno. A read of 0 bytes means exec succeeded.
    if (length == static_cast<ssize_t>(sizeof childError)) {
      error = childError;
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      Unregister(pid);
      pid = 0;
    }
  }
  close(errorPipe[0]);
  // A failed creation gives -1, which is returned as 0; error already holds its errno.
  return pid < 0 ? 0 : pid;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // Both a regular file and execute permission are required.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file that exec would run for program: as it is when it holds a "/" (made absolute, because the child
// changes its folder first), else the first executable file of that name on PATH. 0 or an errno.
int ResolveProgram(const std::string& program, std::string& path) {
  if (program.find('/') != std::string::npos) {
    if (program.front() == '/') {
      path = program;
      return 0;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return errno;
    path = std::string(cwd) + "/" + program;
    return 0;
  }
  const char* pathVariable = getenv("PATH");
  // Without PATH, a fixed list of folders is searched.
  const std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  int result = ENOENT;
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    // An empty element means the current folder, as in "a::b" or a trailing colon. With start
    // equal to the size, the loop tries that trailing element once.
    const std::string folder = end == start ? "." : searchPath.substr(start, end - start);
    const std::string candidate = folder + "/" + program;
    if (IsExecutableFile(candidate)) {
      path = candidate;
      return 0;
    }
    // A file that exists but cannot be run makes the final answer EACCES, though a later
    // executable match still wins.
    if (access(candidate.c_str(), F_OK) == 0) result = EACCES;
    start = end + 1;
  }
  return result;
}

// Inherited entries whose names are in additions are dropped before the additions are appended, so
// a set variable replaces the inherited one rather than duplicating it.
std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& additions) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (!additions.contains(name)) result.emplace_back(text);
  }
  for (const auto& [name, value] : additions)
    result.push_back(name + "=" + value);
  return result;
}

// The pointers point into texts, which must outlive the array and stay unchanged. The trailing
// nullptr ends the list, as execve requires for argv and envp.
std::vector<char*> PointerArray(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts)
    result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

int NiceValue(TProcessPriority priority) {
  switch (priority) {
    case ppLow:
      return 19;
    case ppBelowNormal:
      return 10;
    case ppAboveNormal:
      return -5;
    case ppHigh:
      return -10;
    case ppRealTime:
      return -20;
    default:
      return 0;
  }
}

uint32_t DecodeStatus(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  // A signal gives 128 plus its number, as shells report it; SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 0;
}

std::set<pid_t> Descendants(pid_t root) {
  TProcessTable table;
  table.Read();
  std::vector<pid_t> tree = table.WithDescendants({root});
  return std::set<pid_t>(tree.begin() + 1, tree.end());
}

// Stops the child, its group and every descendant (stopped processes cannot fork, so the tree holds
// still and keeps its links even to descendants that left the group), then kills them all and waits up to
// a second until the descendants are dead. The child itself is left for its owner to reap.
int KillProcessTree(pid_t pid, bool ownGroup) {
  // The group is stopped first so that its members cannot fork while the process table is read.
  if (ownGroup) kill(-pid, SIGSTOP);
  if (kill(pid, SIGSTOP) != 0 && errno != ESRCH) return errno;
  std::set<pid_t> stopped;
  std::vector<int> descendantFds;
  // Each of up to 16 passes reads the table again and stops any descendant not yet stopped. The
  // loop ends early once a pass finds none new.
  for (int pass = 0; pass < 16; ++pass) {
    bool found = false;
    for (pid_t descendant : Descendants(pid))
      if (stopped.insert(descendant).second) {
        kill(descendant, SIGSTOP);
        found = true;
      }
    if (!found) break;
  }
  // Pidfds are opened while the processes are still stopped, so each one keeps referring to that
  // process even after its pid is freed.
  for (pid_t descendant : stopped)
    if (const int fd = static_cast<int>(syscall(SYS_pidfd_open, descendant, 0)); fd >= 0)
      descendantFds.push_back(fd);
  if (ownGroup) kill(-pid, SIGKILL);
  // Only the kill of the child itself decides the result, and ESRCH counts as already gone.
  const int result = kill(pid, SIGKILL) != 0 && errno != ESRCH ? errno : 0;
  for (pid_t descendant : stopped)
    kill(descendant, SIGKILL);
  // All descendants share one 1000 ms budget: each poll waits only for what is left. If the first
  // takes 700 ms, the next waits at most 300.
  const TTimeSpan start = MainTimer.Value();
  for (int fd : descendantFds) {
    pollfd item{fd, POLLIN, 0};
    const int64_t left = 1000 - MainTimer.IntervalFrom(start).ToMillisecondsInt();
    if (left > 0) poll(&item, 1, static_cast<int>(left));
    close(fd);
  }
  return result;
}

void MainLogDebug(const std::string& text) {
  if (MainLogAccepts(mlDebug)) MainLogAdd(text, mlDebug);
}

}  // namespace

uint32_t TStartupWindowState::ToWindowsAPIParameter() const {
  switch (WindowState) {
    case hwsHidden:
      return 0;
    case hwsMinimized:
      return Active ? 2 : 7;
    case hwsNormal:
      return Active ? 1 : 4;
    case hwsMaximized:
      return 3;
  }
  // Reached only for a value outside the enumeration.
  throw EArgumentException("Invalid WindowState parameter.");
}

// Splits by Windows command-line rules. Blanks outside quotes separate arguments. Backslashes are
// literal unless a quote follows them, in which case each pair gives one backslash and an odd last
// one escapes the quote. Inside quotes, a doubled quote gives one quote.
std::vector<std::string> SplitCommandLineArguments(const std::string& parameters) {
  std::vector<std::string> result;
  size_t i = 0;
  const size_t n = parameters.size();
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (i < n && isBlank(parameters[i]))
      ++i;
    if (i >= n) break;
    // A token starts at its first non-blank, so a token of only quotes such as "" gives an empty
    // argument.
    std::string argument;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = parameters[i];
      if (c == '\\') {
        size_t backslashes = 0;
        while (i < n && parameters[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && parameters[i] == '"') {
          // Three backslashes before a quote keep one backslash plus a literal quote. Two keep one
          // backslash, and the quote then toggles quoting.
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 0) {
            --i;  // the quote is read by the next pass as a delimiter
            continue;
          }
          argument += '"';
        } else {
          argument.append(backslashes, '\\');
          // Steps back so that the loop's ++i lands on the first character after the backslashes.
          --i;
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && parameters[i + 1] == '"') {
          argument += '"';
          ++i;
          continue;
        }
        quoted = !quoted;
        continue;
      }
      if (!quoted && isBlank(c)) break;
      argument += c;
    }
    result.push_back(std::move(argument));
  }
  return result;
}

// TCustomExternalApplication

TCustomExternalApplication::TCustomExternalApplication() = default;

// Terminate does nothing for KeepRunning objects; ReleaseProcessLocked then passes a still-running
// child to the orphan reaper instead of waiting. Errors are reported because a destructor must not
// throw.
TCustomExternalApplication::~TCustomExternalApplication() {
  try {
    Terminate(TerminateExitCode);
  } catch (...) {
    ReportCurrentException();
  }
  std::lock_guard lock(FProcessMutex);
  ReleaseProcessLocked();
  Orphans().Reap();
}

void TCustomExternalApplication::SetEnvironmentVariable(const std::string& name, const std::string& value) {
  FEnvironment[name] = value;
}

std::string TCustomExternalApplication::CommandLine() const {
  return "\"" + FFileName + "\" " + FParameters;
}

uint32_t TCustomExternalApplication::ProcessId() const {
  std::lock_guard lock(FProcessMutex);
  return static_cast<uint32_t>(FPid);
}

uint64_t TCustomExternalApplication::Handle() const {
  std::lock_guard lock(FProcessMutex);
  return FPid == 0 ? InvalidProcessHandle : static_cast<uint64_t>(FPid);
}

bool TCustomExternalApplication::ReapLocked(bool block) {
  // No process, or one already reaped, counts as ended.
  if (FPid == 0 || FReaped) return true;
  if (!block && FPidFd >= 0) {
    // A look at the process alone: waitpid for one child walks the list of all children.
    pollfd item{FPidFd, POLLIN, 0};
    if (poll(&item, 1, 0) == 0) return false;
  }
  int status = 0;
  pid_t result;
  do {
    result = waitpid(FPid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return false;
  // An exit code set before the reap, as Terminate does, is kept. Otherwise the decoded status is
  // stored, or 0 when waitpid failed, for example with ECHILD.
  if (FExitCode == StillActive) FExitCode = result == FPid ? DecodeStatus(status) : 0;
  FReaped = true;
  Unregister(FPid);
  // Every reap raises the shared count, so callers comparing ReapedChildCount see that a child
  // went away.
  Children().Reaped.fetch_add(1, std::memory_order_release);
  if (FPidFd >= 0) {
    close(FPidFd);
    FPidFd = -1;
  }
  return true;
}

void TCustomExternalApplication::ReleaseProcessLocked() {
  // A child that has not ended goes to the orphan reaper and leaves the registry. The reset fields
  // then ready the object for the next Spawn.
  if (FPid != 0 && !ReapLocked(false)) {
    Orphans().Add(FPid);
    Unregister(FPid);
  }
  if (FPidFd >= 0) close(FPidFd);
  FPidFd = -1;
  FPid = 0;
  FReaped = false;
  FExitCode = StillActive;
  FOwnProcessGroup = false;
  FIdentity = {};
}

TProcessIdentity TCustomExternalApplication::Identity() const {
  std::lock_guard lock(FProcessMutex);
  return FIdentity;
}

bool TCustomExternalApplication::HasUnreapedProcess() const {
  std::lock_guard lock(FProcessMutex);
  return FPid != 0 && !FReaped;
}

int TCustomExternalApplication::DuplicateProcessDescriptor() const {
  std::lock_guard lock(FProcessMutex);
  // Returns a close-on-exec duplicate that the caller owns, or -1 when there is no live child or
  // no pidfd.
  if (FPid == 0 || FReaped || FPidFd < 0) return -1;
  return fcntl(FPidFd, F_DUPFD_CLOEXEC, 0);
}

uint32_t TCustomExternalApplication::ExitCode() {
  std::lock_guard lock(FProcessMutex);
  if (FPid == 0) return 0;
  // Gives StillActive while the child runs, and 0 when none was started.
  return ReapLocked(false) ? FExitCode : StillActive;
}

bool TCustomExternalApplication::WaitForExit(int timeoutMs) {
  // The wait happens without the lock so other threads can use the object; the state is checked
  // again under the lock afterwards.
  int pidFd;
  {
    std::lock_guard lock(FProcessMutex);
    if (ReapLocked(false)) return true;
    pidFd = FPidFd;
  }
  if (timeoutMs > 0) {
    if (pidFd >= 0) {
      pollfd item{pidFd, POLLIN, 0};
      poll(&item, 1, timeoutMs);
    } else {
      // Without a pidfd, each call sleeps at most 5 ms before checking again.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    }
  }
  std::lock_guard lock(FProcessMutex);
  return ReapLocked(false);
}

void TCustomExternalApplication::ExecuteCommon() {
  // With AllowOnlyOneInstance, a previous child is killed before the new one starts.
  if (FAllowOnlyOneInstance && Handle() != InvalidProcessHandle) Terminate(TerminateExitCode);
  if (FFileName.empty()) throw EArgumentException("File name is empty.");
  if (FCurrentDirectory.empty()) throw EArgumentException("Current directory is empty.");
}

void TCustomExternalApplication::Spawn(const TSpawnRequest& request) {
  // Ended orphans are reaped before each spawn so they do not pile up.
  Orphans().Reap();
  std::lock_guard lock(FProcessMutex);
  ReleaseProcessLocked();
  FMemorySampled = false;
  FAllocatedMemory = 0;
  FAllocatedMemoryPeak = 0;
  FErrorCode.store(0, std::memory_order_release);

  std::string path;
  int error = ResolveProgram(request.Program, path);
  if (error == 0) {
    // arguments, environment and path must stay alive until the child has exec'd. CreateChild's
    // CLONE_VFORK, or the error-pipe read after fork, holds this call until then.
    std::vector<std::string> arguments = request.Arguments;
    std::vector<std::string> environment = BuildEnvironment(FEnvironment);
    std::vector<char*> argv = PointerArray(arguments);
    std::vector<char*> envp = PointerArray(environment);
    TChildSetup setup;
    setup.Path = path.c_str();
    setup.Argv = argv.data();
    setup.Envp = envp.data();
    setup.Directory = FCurrentDirectory.c_str();
    setup.Std[0] = request.StdInput;
    setup.Std[1] = request.StdOutput;
    setup.Std[2] = request.StdError;
    setup.NewProcessGroup = request.NewProcessGroup;
    setup.Nice = request.Nice;
    pid_t pid = 0;
    // A parent-death signal needs a creating thread that lives as long as the supervisor.
    if (FSpawner) {
      setup.ParentDeathSignal = FSpawner->ParentDeathSignal();
      FSpawner->Run([&] { pid = ForkAndExec(setup, error); });
    } else {
      pid = ForkAndExec(setup, error);
    }
    if (pid > 0) {
      FPid = pid;
      // When pidfd_open fails, FPidFd is -1: WatchChild marks the child unwatched, and waits fall
      // back to waitpid and short sleeps.
      FPidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      WatchChild(pid, FPidFd);
      FOwnProcessGroup = request.NewProcessGroup;
      FIdentity = ProcessIdentity(pid);
    }
  }
  // Stores 0 on success, or the errno from resolving or starting the program.
  FErrorCode.store(static_cast<uint32_t>(error), std::memory_order_release);
}

void TCustomExternalApplication::SignalChild(int signal, bool toGroup) {
  std::lock_guard lock(FProcessMutex);
  if (FPid == 0 || FReaped) return;
  // The group is addressed only when the child leads its own; otherwise the child alone is
  // signalled.
  const pid_t target = toGroup && FOwnProcessGroup ? -FPid : FPid;
  // ESRCH is ignored because the child may end between the check and the kill.
  if (kill(target, signal) != 0 && errno != ESRCH) throw EIOException(FFileName, errno);
}

void TCustomExternalApplication::Terminate(uint32_t aExitCode) {
  std::lock_guard lock(FProcessMutex);
  // KeepRunning children and children that have already ended are left alone.
  if (FPid == 0 || FKeepRunning || ReapLocked(false)) return;
  MainLogDebug("Terminating " + FFileName + ", ExitCode: " + std::to_string(aExitCode));
  const int error = KillProcessTree(FPid, FOwnProcessGroup);
  if (error != 0) throw EIOException(FFileName, error);
  // The given exit code is set before the blocking reap, so the reap keeps it instead of the
  // kill's signal status.
  FExitCode = aExitCode;
  ReapLocked(true);
}

void TCustomExternalApplication::Execute() {
  ExecuteCommon();
}

void TCustomExternalApplication::Close() {
  SignalChild(SIGTERM, false);
}

void TCustomExternalApplication::CheckErrorCode() const {
  if (ErrorCode() != 0) throw EIOException(FFileName, static_cast<int>(ErrorCode()));
}

void TCustomExternalApplication::ShowErrorCode() const {
  if (ErrorCode() != 0) ReportIOError(FFileName, static_cast<int>(ErrorCode()));
}

void TCustomExternalApplication::CheckExitCode() {
  const uint32_t code = ExitCode();
  if (code != 0 && code != StillActive) throw EExternalApplication(FFileName + " " + FParameters, "", code);
}

uint64_t TCustomExternalApplication::AllocatedMemory() {
  UpdateProcessMemoryInfo();
  std::lock_guard lock(FProcessMutex);
  return FAllocatedMemory;
}

uint64_t TCustomExternalApplication::AllocatedMemoryPeak() {
  UpdateProcessMemoryInfo();
  std::lock_guard lock(FProcessMutex);
  return FAllocatedMemoryPeak;
}

void TCustomExternalApplication::UpdateProcessMemoryInfo() {
  std::lock_guard lock(FProcessMutex);
  if (FPid == 0) {
    FAllocatedMemory = 0;
    FAllocatedMemoryPeak = 0;
    return;
  }
  const uint64_t second = MainTimer.Frequency();
  // Samples at most once per second of the main timer; between samples the previous figures are
  // returned.
  if (FMemorySampled && MainTimer.IntervalFrom(FUpdateProcessMemoryInfoTime) < second) return;
  FMemorySampled = true;
  FUpdateProcessMemoryInfoTime = static_cast<uint64_t>(MainTimer.Value().Ticks);
  // An ended process keeps the figures of its last sample.
  if (FReaped) return;
  const std::string path = "/proc/" + std::to_string(FPid) + "/status";
  std::ifstream status(path);
  // When the file cannot be opened and the child proves to be reaped, the last figures are kept;
  // otherwise the error is raised.
  if (!status) {
    const int error = errno;
    if (ReapLocked(false)) return;
    throw EIOException(path, error);
  }
  std::string line;
  while (std::getline(status, line)) {
    uint64_t kib = 0;
    // /proc gives VmRSS, the current resident size, and VmHWM, its peak, in KiB; 2048 kB becomes
    // 2097152 bytes.
    if (sscanf(line.c_str(), "VmRSS: %lu kB", &kib) == 1) FAllocatedMemory = kib * 1024;
    if (sscanf(line.c_str(), "VmHWM: %lu kB", &kib) == 1) FAllocatedMemoryPeak = kib * 1024;
  }
}

// TExternalApplication

TExternalApplication::TExternalApplication() : FWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{1})) {}

TExternalApplication::~TExternalApplication() = default;

void TExternalApplication::SetStandardHandles(int input, int output, int error) {
  FStdInput = input;
  FStdOutput = output;
  FStdError = error;
}

void TExternalApplication::Execute() {
  ExecuteCommon();
  if (FConsoleCreateNewProcessGroup && FConsoleStartupWindow == cswNewWindow)
    throw EArgumentException(
        "Can not combine \"ConsoleCreateNewProcessGroup\" with \"ConsoleStartupWindow.cswNewWindow\"");
  // Called only for its check: an invalid window state raises before anything starts.
  StartupWindowState().ToWindowsAPIParameter();
  MainLogDebug("CreateProcess " + FileName() + " " + Parameters());

  TSpawnRequest request;
  request.Program = FileName();
  // The file name becomes argv[0], and the split parameters follow it.
  request.Arguments.push_back(FileName());
  for (std::string& argument : SplitCommandLineArguments(Parameters()))
    request.Arguments.push_back(std::move(argument));
  request.NewProcessGroup = FStartupType == stConsoleApplication && FConsoleCreateNewProcessGroup;
  request.StdInput = FStdInput;
  request.StdOutput = FStdOutput;
  request.StdError = FStdError;
  // An explicit nice value wins; otherwise the priority is mapped to one, so ppBelowNormal gives
  // 10.
  request.Nice = FNice != 0 ? FNice : NiceValue(FProcessPriority);
  Spawn(request);
  if (ErrorCode() != 0) return;
  // The child is stopped with SIGSTOP only after exec, so it may run briefly before it stops.
  if (FCreateSuspended) Suspend();
}

void TExternalApplication::Close() {
  if (FStartupType == stConsoleApplication) {
    // Console programs get SIGINT, sent to their whole group when they lead one; others get
    // SIGTERM through the base class.
    SignalChild(SIGINT, true);
    return;
  }
  TCustomExternalApplication::Close();
}

void TExternalApplication::Resume() {
  SignalChild(SIGCONT, false);
}

void TExternalApplication::Suspend() {
  SignalChild(SIGSTOP, false);
}

bool TExternalApplication::Running() {
  return Handle() != InvalidProcessHandle && ExitCode() == StillActive;
}

void TExternalApplication::WaitFor() {
  static const std::string name = "ExternalApplication.WaitFor";
  MainLogDebug(">" + name);
  if (Handle() != InvalidProcessHandle) {
    const TTimeSpan start = MainTimer.Value();
    TTimeSpan remaining = FWaitForTimeOut;
    while (true) {
      // The flag is cleared as it is read, so one abort request ends one wait.
      if (FAbortWaitFor.exchange(false, std::memory_order_acq_rel)) throw EAbort("Wait internally abadoned.");
      // Waits in slices of at most 40 ms so an abort is noticed quickly; a one-second timeout
      // takes about 25 slices.
      const int64_t sliceMs = std::clamp<int64_t>(remaining.ToMillisecondsInt(), 0, 40);
      if (WaitForExit(static_cast<int>(sliceMs))) break;
      remaining = FWaitForTimeOut - MainTimer.IntervalFrom(start);
      if (remaining.Ticks <= 0) throw ETimeOutException(WaitTimeOutMessage(FWaitForTimeOut));
    }
  }
  MainLogDebug("<" + name);
}

// TShellApplication

TShellApplication::TShellApplication() {
  // Openers outlive their object: Terminate skips them, and the orphan reaper collects them once
  // they end.
  SetKeepRunning(true);
}

void TShellApplication::Execute() {
  ExecuteCommon();
  MainLogDebug("ShellExecuteEx " + FileName() + " " + Parameters());
  TSpawnRequest request;
  if (Parameters().empty()) {
    // Without parameters, the file is handed to xdg-open; with parameters, the file itself is run
    // with them.
    request.Program = "xdg-open";
    request.Arguments = {"xdg-open", FileName()};
  } else {
    request.Program = FileName();
    request.Arguments.push_back(FileName());
    for (std::string& argument : SplitCommandLineArguments(Parameters()))
      request.Arguments.push_back(std::move(argument));
  }
  Spawn(request);
}

// TShellApplicationThread

TShellApplicationThread::TShellApplicationThread()
    : TQoThread("TShellApplicationThread"), FShellApplication(std::make_unique<TShellApplication>()) {}

TShellApplicationThread::~TShellApplicationThread() {
  TerminateAndWaitFor();
}

void TShellApplicationThread::Execute() {
  try {
    FShellApplication->Execute();
    FShellApplication->CheckErrorCode();
    // The opener ends once it has handed the document over; its exit code tells whether it could.
    while (!Terminated()) {
      if (FShellApplication->WaitForOpener(40)) {
        FShellApplication->CheckExitCode();
        return;
      }
    }
  } catch (const std::exception& e) {
    // Errors are reported here rather than thrown, because they end the thread.
    ReportException(e);
  }
}

namespace {

class TShellOpenThreads {
 public:
  ~TShellOpenThreads() { Finish(); }
  void Add(std::unique_ptr<TShellApplicationThread> thread) {
    std::lock_guard lock(FMutex);
    // Finished threads are dropped on each Add, so the list holds only openers that are still
    // running.
    std::erase_if(FThreads, [](const auto& item) { return item->Finished(); });
    thread->Start();
    FThreads.push_back(std::move(thread));
  }
  void Finish() {
    // The threads are swapped out under the lock and joined outside it, so an Add from another
    // thread does not wait on the joins.
    std::vector<std::unique_ptr<TShellApplicationThread>> threads;
    {
      std::lock_guard lock(FMutex);
      threads.swap(FThreads);
    }
    for (auto& thread : threads)
      thread->TerminateAndWaitFor();
  }

 private:
  std::mutex FMutex;
  std::vector<std::unique_ptr<TShellApplicationThread>> FThreads;
};

TShellOpenThreads& ShellOpenThreads() {
  static TShellOpenThreads threads;
  return threads;
}

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  // A name without a folder, or whose folder is not a directory, uses "."; "/x" gives "/".
  if (slash == std::string::npos) return ".";
  const std::string folder = slash == 0 ? "/" : fileName.substr(0, slash);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ".";
  return folder;
}

}  // namespace

void ShellOpen(const std::string& fileName, const std::string& parameters) {
  auto thread = std::make_unique<TShellApplicationThread>();
  thread->ShellApplication().SetFileName(fileName);
  thread->ShellApplication().SetParameters(parameters);
  thread->ShellApplication().SetCurrentDirectory(FolderOf(fileName));
  ShellOpenThreads().Add(std::move(thread));
}

std::string WaitTimeOutMessage(TTimeSpan timeOut) {
  return "Time out (" + timeOut.ToStringInSeconds() + "). Waiting for event aborted.";
}

bool IsManagedChild(pid_t pid) {
  std::lock_guard lock(Children().Mutex);
  return Children().Pids.contains(pid);
}

size_t ReapAdoptedOrphans(const TProcessTable& table) {
  std::lock_guard lock(Children().Mutex);
  // Runs under the registry lock that ForkAndExec holds while creating a child, so a fresh child
  // is never taken for an adopted orphan.
  return ReapAdoptedChildren(table, [](pid_t pid) { return Children().Pids.contains(pid); });
}

bool SomeChildEnded() {
  {
    TChildRegistry& children = Children();
    std::lock_guard lock(children.Mutex);
    // The epoll set answers alone only when every child is watched; otherwise waitid with WNOWAIT
    // looks at all children without reaping them.
    if (children.Ends >= 0 && children.Unwatched.empty()) {
      epoll_event event{};
      return epoll_wait(children.Ends, &event, 1, 0) > 0;
    }
  }
  siginfo_t info{};
  // ECHILD, meaning no children at all, means nothing ended; any other error counts as an end.
  if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != ECHILD;
  // With WNOHANG and no ended child, waitid succeeds and leaves si_pid at 0.
  return info.si_pid != 0;
}

uint64_t ReapedChildCount() {
  return Children().Reaped.load(std::memory_order_acquire);
}

void FinishShellOpenThreads() {
  ShellOpenThreads().Finish();
}

}  // namespace movarix

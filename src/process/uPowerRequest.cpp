#include "process/uPowerRequest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "files/uProjectInfo.h"
#include "process/uQoThread.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

struct TBusError {
  const char* Name;
  const char* Message;
  int NeedFree;
};

using TReplyHandler = int (*)(void* message, void* userData, TBusError* error);

// The few calls of the system bus library that an inhibitor lock needs, looked up at run time: a system
// without the library or without a system bus simply keeps the count.
class TLogind {
 public:
  static TLogind& Instance() {
    static TLogind logind;
    return logind;
  }

  bool Available() const { return FCallMethodAsync != nullptr; }
  // A connection to the system bus, or nullptr.
  void* OpenSystemBus() const {
    void* bus = nullptr;
    if (FOpenSystem(&bus) < 0) return nullptr;
    return bus;
  }
  void CloseBus(void* bus) const { FBusUnref(bus); }
  // Sends the Inhibit call; the handler gets the answer (or the error) from Process.
  bool SendInhibit(void* bus, const std::string& what, const std::string& who, const std::string& why,
                   TReplyHandler handler, void* userData) const {
    return FCallMethodAsync(bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", handler, userData, "ssss",
                            what.c_str(), who.c_str(), why.c_str(), "block") >= 0;
  }
  int Descriptor(void* bus) const { return FGetFd(bus); }
  short Events(void* bus) const { return static_cast<short>(std::max(0, FGetEvents(bus))); }
  // Milliseconds until the bus's next deadline (its call time-out), -1 for none.
  int Timeout(void* bus) const {
    uint64_t deadline = 0;
    if (FGetTimeout(bus, &deadline) <= 0 || deadline == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs =
        static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
    if (deadline <= nowUs) return 0;
    return static_cast<int>(std::min<uint64_t>((deadline - nowUs + 999) / 1000, 60000));
  }
  // Handles what the bus has ready: above 0 when there may be more, 0 when there is nothing left, below 0
  // when the bus failed.
  int Process(void* bus) const { return FProcess(bus, nullptr); }
  // The lock descriptor of an Inhibit answer (a copy that this process owns), or -1 for an error answer.
  int LockOf(void* message) const {
    if (FIsMethodError(message, nullptr) > 0) return -1;
    int received = -1;
    if (FMessageRead(message, "h", &received) < 0 || received < 0) return -1;
    return fcntl(received, F_DUPFD_CLOEXEC, 3);  // the answer owns its descriptor
  }

 private:
  TLogind() {
    FLibrary = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) return;
    const auto load = [this](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(FLibrary, name));
      return function != nullptr;
    };
    decltype(FCallMethodAsync) callMethodAsync = nullptr;
    if (load(FOpenSystem, "sd_bus_open_system") && load(FBusUnref, "sd_bus_unref") &&
        load(FGetFd, "sd_bus_get_fd") && load(FGetEvents, "sd_bus_get_events") &&
        load(FGetTimeout, "sd_bus_get_timeout") && load(FProcess, "sd_bus_process") &&
        load(FIsMethodError, "sd_bus_message_is_method_error") && load(FMessageRead, "sd_bus_message_read") &&
        load(callMethodAsync, "sd_bus_call_method_async"))
      FCallMethodAsync = callMethodAsync;
  }

  void* FLibrary = nullptr;
  int (*FOpenSystem)(void**) = nullptr;
  void* (*FBusUnref)(void*) = nullptr;
  int (*FCallMethodAsync)(void*, void**, const char*, const char*, const char*, const char*, TReplyHandler,
                          void*, const char*, ...) = nullptr;
  int (*FGetFd)(void*) = nullptr;
  int (*FGetEvents)(void*) = nullptr;
  int (*FGetTimeout)(void*, uint64_t*) = nullptr;
  int (*FProcess)(void*, void**) = nullptr;
  int (*FIsMethodError)(void*, const char*) = nullptr;
  int (*FMessageRead)(void*, const char*, ...) = nullptr;
};

}  // namespace

// Asks logind for the lock on its own thread: one Inhibit call per time the lock is wanted, waited for
// together with a wake-up descriptor, so that a release or the end of the thread never waits for the bus.
class TInhibitorThread : public TQoThread {
 public:
  TInhibitorThread() : TQoThread("PowerRequest"), FWakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TInhibitorThread() override {
    TerminateAndWaitFor();
    Release();
    if (FWakeUp >= 0) close(FWakeUp);
  }
  TInhibitorThread(const TInhibitorThread&) = delete;
  TInhibitorThread& operator=(const TInhibitorThread&) = delete;

  void Take(std::string what, std::string who, std::string why) {
    {
      std::lock_guard lock(FLock);
      FWanted = true;
      ++FGeneration;
      FWhat = std::move(what);
      FWho = std::move(who);
      FWhy = std::move(why);
    }
    Signal();
  }

  // Closes a held lock at once; a call still waiting for its answer is dropped by the thread.
  void Release() {
    {
      std::lock_guard lock(FLock);
      FWanted = false;
      if (FDescriptor >= 0) close(FDescriptor);
      FDescriptor = -1;
      FHolding.store(false, std::memory_order_release);
    }
    Signal();
  }

  bool Holding() const { return FHolding.load(std::memory_order_acquire); }

  void Terminate() override {
    TQoThread::Terminate();
    Signal();
  }

 protected:
  void Execute() override {
    const TLogind& logind = TLogind::Instance();
    void* bus = nullptr;  // while an Inhibit call waits for its answer
    uint64_t asked = 0;   // the generation of the last Inhibit call
    while (!Terminated()) {
      bool wanted;
      uint64_t generation;
      std::string what, who, why;
      {
        std::lock_guard lock(FLock);
        wanted = FWanted;
        generation = FGeneration;
        what = FWhat;
        who = FWho;
        why = FWhy;
      }
      if (bus && (!wanted || generation != asked)) {
        logind.CloseBus(bus);
        bus = nullptr;
      }
      if (wanted && generation != asked && logind.Available()) {
        asked = generation;
        FAnswered = false;
        bus = logind.OpenSystemBus();
        if (bus && !logind.SendInhibit(bus, what, who, why, &TInhibitorThread::OnAnswer, this)) {
          logind.CloseBus(bus);
          bus = nullptr;
        }
      }
      pollfd waits[2] = {{FWakeUp, POLLIN, 0}, {bus ? logind.Descriptor(bus) : -1, 0, 0}};
      if (bus) waits[1].events = logind.Events(bus);
      int timeout = bus ? logind.Timeout(bus) : -1;
      if (FWakeUp < 0) timeout = timeout < 0 ? 50 : std::min(timeout, 50);  // no wake-up: look again soon
      poll(waits, bus ? 2 : 1, timeout);
      uint64_t signals = 0;
      while (FWakeUp >= 0 && read(FWakeUp, &signals, sizeof signals) > 0) {
      }
      if (!bus) continue;
      int processed = 1;
      while (!FAnswered && processed > 0)
        processed = logind.Process(bus);
      // Answered, broken or closed by the other side: this call is over.
      if (FAnswered || processed < 0 || (processed == 0 && (waits[1].revents & (POLLERR | POLLHUP)))) {
        logind.CloseBus(bus);
        bus = nullptr;
      }
    }
    if (bus) logind.CloseBus(bus);
  }

 private:
  static int OnAnswer(void* message, void* userData, TBusError*) {
    auto* self = static_cast<TInhibitorThread*>(userData);
    self->FAnswered = true;
    const int descriptor = TLogind::Instance().LockOf(message);
    std::lock_guard lock(self->FLock);
    if (descriptor >= 0 && self->FWanted && self->FDescriptor < 0) {
      self->FDescriptor = descriptor;
      self->FHolding.store(true, std::memory_order_release);
    } else if (descriptor >= 0) {
      close(descriptor);  // released meanwhile
    }
    return 0;
  }

  void Signal() {
    const uint64_t one = 1;
    if (FWakeUp >= 0 && write(FWakeUp, &one, sizeof one) < 0) {
      // the counter is full: the thread has a wake-up waiting anyway
    }
  }

  const int FWakeUp;
  std::mutex FLock;
  bool FWanted = false;
  uint64_t FGeneration = 0;  // counts the times the lock was wanted
  std::string FWhat, FWho, FWhy;
  int FDescriptor = -1;
  std::atomic<bool> FHolding{false};
  bool FAnswered = false;  // the worker's own
};

TSystemPowerRequest::TSystemPowerRequest() = default;

TSystemPowerRequest::~TSystemPowerRequest() = default;

bool TSystemPowerRequest::Inhibiting() const {
  return FInhibitor && FInhibitor->Holding();
}

void TSystemPowerRequest::Increment() {
  if (FCount == 0 && !FCreated) {
    FReason = FTitle;
    FCreated = true;
  }
  if (FCount == 0) {
    if (!FInhibitor) {
      FInhibitor = std::make_unique<TInhibitorThread>();
      FInhibitor->Start();
    }
    FInhibitor->Take(FRequestType == PowerRequestDisplayRequired ? "idle:sleep" : "sleep",
                     ProjectInfo().GetProjectInfo(piProductName), FReason);
  }
  ++FCount;
}

void TSystemPowerRequest::Decrement() {
  if (FCount == 0) throw Exception("Can not decrement request which hasn't been incremented.");
  --FCount;
  if (FCount == 0 && FInhibitor) FInhibitor->Release();
}

}  // namespace movarix

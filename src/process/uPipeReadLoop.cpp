#include "process/uPipeReadLoop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "log/uMessages.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

constexpr size_t ReadSize = 64 * 1024;  // what a pipe holds by default
constexpr int MaxEvents = 64;
// A pipe that cannot be armed again is looked at after this time instead.
constexpr int64_t RetryMicroseconds = 40'000;
// A pipe rests until it may hold about this much: a quarter of a pipe, so that a child is rarely held up
// by a full pipe while it rests.
constexpr int64_t RestBytes = 16 * 1024;
// A rest shorter than the loop's wait can measure (microseconds) is none.
constexpr int64_t MinimumRest = 1000;

int64_t NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::atomic<TPipeReadLoop*> SharedLoop{nullptr};

// Never destroyed, so that a child object freed during the program's exit still finds it; its thread is
// ended by the object below, which is destroyed late in the exit.
struct TSharedLoopShutdown {
  TSharedLoopShutdown() = default;
  TSharedLoopShutdown(const TSharedLoopShutdown&) = delete;
  TSharedLoopShutdown& operator=(const TSharedLoopShutdown&) = delete;
  ~TSharedLoopShutdown() {
    if (TPipeReadLoop* loop = SharedLoop.load()) loop->Stop();
  }
};
TSharedLoopShutdown SharedLoopShutdown;

}  // namespace

TPipeReadLoop& TPipeReadLoop::Shared() {
  static TPipeReadLoop* const loop = [] {
    auto* created = new TPipeReadLoop("PipeReadLoop");
    SharedLoop.store(created);
    return created;
  }();
  return *loop;
}

TPipeReadLoop::TPipeReadLoop(std::string threadName)
    : FThreadName(std::move(threadName)), FRestMs(DefaultPipeRestMs) {}

TPipeReadLoop::~TPipeReadLoop() {
  Stop();
  if (FWakeUp >= 0) close(FWakeUp);
  if (FEpoll >= 0) close(FEpoll);
}

void TPipeReadLoop::Stop() {
  std::unique_lock lock(FLock);
  FTerminated = true;
  if (!FThread.joinable()) return;
  WakeUp();
  lock.unlock();
  if (OnLoopThread()) {
    FThread.detach();  // the process ends from a handler
    return;
  }
  FThread.join();
}

void TPipeReadLoop::EnsureThread() {
  std::lock_guard lock(FLock);
  if (FTerminated) throw Exception("The pipes are no longer read: the program ends.");
  if (FThread.joinable()) return;
  if (FEpoll < 0) {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0) throw EIOException("epoll", errno);
  }
  if (FWakeUp < 0) {
    FWakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeUp < 0) throw EIOException("eventfd", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWakeUp, &event) != 0) {
      const int error = errno;
      close(FWakeUp);
      FWakeUp = -1;
      throw EIOException("epoll", error);
    }
  }
  FThread = std::thread([this] { Run(); });
  FThreadId = FThread.get_id();
}

void TPipeReadLoop::WakeUp() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(FWakeUp, &one, sizeof one);
}

void TPipeReadLoop::Add(TPipeReader& reader) {
  EnsureThread();
  reader.FWatched = true;
  if (Arm(reader, EPOLL_CTL_ADD)) return;
  reader.FWatched = false;
  throw EIOException("epoll", errno);
}

bool TPipeReadLoop::Arm(TPipeReader& reader, int operation) {
  // One event at a time: the pipe is not reported again until it is armed again, so that it can rest.
  epoll_event event{};
  event.events = EPOLLIN | EPOLLONESHOT;
  event.data.ptr = &reader;
  return epoll_ctl(FEpoll, operation, reader.FStream, &event) == 0;
}

void TPipeReadLoop::Drain(std::span<TPipeReader* const> readers) {
  if (readers.empty()) return;
  std::unique_lock lock(FLock);
  if (!FThread.joinable() || FTerminated) return;
  if (OnLoopThread()) {
    lock.unlock();
    for (TPipeReader* reader : readers)
      DrainNow(*reader);
    return;
  }
  for (TPipeReader* reader : readers)
    FDrainRequests.push_back(reader);
  WakeUp();
  FDrainDone.wait(lock, [&] {
    return FTerminated ||
           std::all_of(readers.begin(), readers.end(), [](TPipeReader* reader) { return reader->FDrained; });
  });
}

void TPipeReadLoop::Run() {
  pthread_setname_np(pthread_self(), FThreadName.substr(0, 15).c_str());
  FBuffer.resize(ReadSize);
  epoll_event events[MaxEvents];
  for (;;) {
    int timeoutMs = -1;
    if (!FResting.empty()) {
      int64_t due = FResting.front()->FDueAt;
      for (const TPipeReader* reader : FResting)
        due = std::min(due, reader->FDueAt);
      const int64_t wait = due - NowMicroseconds();
      timeoutMs = wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
    }
    const int count = epoll_wait(FEpoll, events, MaxEvents, timeoutMs);
    const int64_t now = NowMicroseconds();
    for (int i = 0; i < count; ++i) {
      if (events[i].data.ptr) {
        Read(*static_cast<TPipeReader*>(events[i].data.ptr), now);
        continue;
      }
      uint64_t wakeUps = 0;
      [[maybe_unused]] const ssize_t got = read(FWakeUp, &wakeUps, sizeof wakeUps);
    }
    ReadDue();
    DrainRequested();
    std::lock_guard lock(FLock);
    if (FTerminated) {
      FDrainDone.notify_all();
      return;
    }
  }
}

void TPipeReadLoop::Read(TPipeReader& reader, int64_t now) {
  ssize_t got;
  do {
    got = read(reader.FStream, FBuffer.data(), FBuffer.size());
  } while (got < 0 && errno == EINTR);
  if (got == 0 || (got < 0 && errno != EAGAIN)) {
    End(reader);  // the writers are gone, or the pipe failed
    return;
  }
  int64_t rest = 0;
  bool arm = got < 0;  // empty: wait for its next bytes
  if (got > 0) {
    try {
      reader.OnBytes(std::string_view(FBuffer.data(), static_cast<size_t>(got)));
    } catch (...) {
      ReportCurrentException();
    }
    rest = RestMicroseconds(reader, static_cast<size_t>(got), now);
    arm = rest == 0 && static_cast<size_t>(got) != FBuffer.size();
  }
  if (arm) {
    if (Arm(reader, EPOLL_CTL_MOD)) return;
    rest = RetryMicroseconds;
  }
  reader.FResting = true;
  reader.FDueAt = now + rest;
  FResting.push_back(&reader);
}

int64_t TPipeReadLoop::RestMicroseconds(TPipeReader& reader, size_t got, int64_t now) const {
  const int64_t longest = int64_t{RestMs()} * 1000;
  reader.FRestUs = std::min(reader.FRestUs, longest);
  const int64_t since = now - reader.FReadAt;
  reader.FReadAt = now;
  const bool afterFull = reader.FReadFull;
  reader.FReadFull = got == FBuffer.size();
  // A full read leaves more to read at once, and the rests that let the pipe fill get shorter.
  if (reader.FReadFull) {
    reader.FRestUs /= 2;
    return 0;
  }
  // The read after a full one tells nothing, as the child may have waited for room in the pipe; and a
  // child that wrote nothing for a rest's time has nothing to gather.
  if (afterFull || since > longest) return 0;
  // A rest gathers about a quarter of a pipe: at most the time the child took for that since the last
  // read, and shorter while the rests gathered more.
  if (got >= RestBytes)
    reader.FRestUs /= 2;
  else if (got < RestBytes / 4)
    reader.FRestUs = std::clamp<int64_t>(reader.FRestUs * 2, MinimumRest, longest);
  const int64_t rest = std::min(reader.FRestUs, RestBytes * since / static_cast<int64_t>(got));
  return rest < MinimumRest ? 0 : rest;
}

void TPipeReadLoop::ReadDue() {
  if (FResting.empty()) return;
  const int64_t now = NowMicroseconds();
  std::vector<TPipeReader*> due;
  for (TPipeReader* reader : FResting)
    if (reader->FDueAt <= now) due.push_back(reader);
  if (due.empty()) return;
  std::erase_if(FResting, [now](TPipeReader* reader) { return reader->FDueAt <= now; });
  for (TPipeReader* reader : due) {
    reader->FResting = false;
    Read(*reader, now);
  }
}

void TPipeReadLoop::End(TPipeReader& reader) {
  if (!reader.FWatched) return;
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, reader.FStream, nullptr);
  reader.FWatched = false;
  if (reader.FResting) {
    reader.FResting = false;
    std::erase(FResting, &reader);
  }
  try {
    reader.OnEnd();
  } catch (...) {
    ReportCurrentException();
  }
}

void TPipeReadLoop::DrainNow(TPipeReader& reader) {
  if (!reader.FWatched) return;
  for (;;) {
    const ssize_t got = read(reader.FStream, FBuffer.data(), FBuffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // empty, ended or failed: what is left is handed over
    try {
      reader.OnBytes(std::string_view(FBuffer.data(), static_cast<size_t>(got)));
    } catch (...) {
      ReportCurrentException();
    }
  }
  End(reader);
}

void TPipeReadLoop::DrainRequested() {
  std::vector<TPipeReader*> requests;
  {
    std::lock_guard lock(FLock);
    requests.swap(FDrainRequests);
  }
  if (requests.empty()) return;
  for (TPipeReader* reader : requests)
    DrainNow(*reader);
  std::lock_guard lock(FLock);
  for (TPipeReader* reader : requests)
    reader->FDrained = true;
  FDrainDone.notify_all();
}

}  // namespace movarix

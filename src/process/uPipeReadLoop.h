// The loop that reads the output pipes of every child of this process on one thread: it waits for all
// pipes at once (epoll), reads what a pipe holds and hands the bytes to the pipe's reader, and lets a
// pipe that just gave data rest a few milliseconds, so that a child that writes line by line is read in
// batches rather than once per line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace movarix {

class TPipeReadLoop;

// How long a pipe rests after a read that found data, by default: a line waits at most this long.
inline constexpr int32_t DefaultPipeRestMs = 10;

// One pipe that the loop reads. Its handlers run on the loop's thread, one call at a time.
class TPipeReader {
 public:
  explicit TPipeReader(int stream) : FStream(stream) {}
  virtual ~TPipeReader() = default;
  TPipeReader(const TPipeReader&) = delete;
  TPipeReader& operator=(const TPipeReader&) = delete;

  int Stream() const { return FStream; }

 protected:
  friend class TPipeReadLoop;
  // The bytes of one read; valid during the call only.
  virtual void OnBytes(std::string_view bytes) = 0;
  // Once, when the pipe has ended or a drain found it empty: what is left is handed over.
  virtual void OnEnd() = 0;

 private:
  // The loop's state of the pipe, used on the loop's thread only (and by Drain under the loop's lock).
  const int FStream;
  bool FWatched = false;  // in the loop's set; false again once it has ended
  bool FResting = false;  // not armed: read again at FDueAt (monotonic microseconds)
  int64_t FDueAt = 0;
  int64_t FReadAt = 0;                 // the time of the last read that found data
  bool FReadFull = false;              // that read filled the read buffer
  int64_t FRestUs = int64_t{1} << 40;  // the rest after a read, as it adapts (see RestMicroseconds)
  bool FDrained = false;               // set under the loop's lock when a drain is done
};

class TPipeReadLoop {
 public:
  // The loop of this process. Its thread starts with the first pipe and ends late in the program's exit.
  static TPipeReadLoop& Shared();

  explicit TPipeReadLoop(std::string threadName);
  // Stops the loop.
  ~TPipeReadLoop();
  TPipeReadLoop(const TPipeReadLoop&) = delete;
  TPipeReadLoop& operator=(const TPipeReadLoop&) = delete;

  // Reads the reader's pipe (which must not block) from now on. Raises EIOException when the pipe cannot
  // be watched, and std::system_error when the thread cannot be started.
  void Add(TPipeReader& reader);
  // Hands over what the pipes hold now and then what is left of each (OnEnd), and forgets them; returns
  // when that is done. Readers that were never added, or have ended already, are only forgotten.
  void Drain(std::span<TPipeReader* const> readers);

  // The longest rest of a pipe after a read that found data (0: no rest).
  void SetRestMs(int32_t value) { FRestMs.store(value, std::memory_order_relaxed); }
  int32_t RestMs() const { return FRestMs.load(std::memory_order_relaxed); }
  bool OnLoopThread() const { return std::this_thread::get_id() == FThreadId.load(); }
  // Ends and joins the thread; pipes still watched are no longer read, and no pipe can be added.
  void Stop();

 private:
  void Run();
  void EnsureThread();
  void WakeUp();
  // One read of the pipe; rests or re-arms it, or ends it.
  void Read(TPipeReader& reader, int64_t now);
  // Reads until the pipe is empty or has ended, then ends it.
  void DrainNow(TPipeReader& reader);
  void End(TPipeReader& reader);
  bool Arm(TPipeReader& reader, int operation);
  // How long the pipe rests after a read of got bytes (microseconds): none when its child wrote nothing
  // for RestMs before, or the read filled the buffer; else at most the time the child took to write a
  // quarter of a pipe at the rate of the last read, and a rest that grows while the reads after it find
  // little and shrinks while they find a quarter of a pipe or more, at most RestMs.
  int64_t RestMicroseconds(TPipeReader& reader, size_t got, int64_t now) const;
  void ReadDue();
  void DrainRequested();

  const std::string FThreadName;
  int FEpoll = -1;
  int FWakeUp = -1;
  std::thread FThread;
  std::atomic<std::thread::id> FThreadId;
  std::string FBuffer;                 // the bytes of one read; on the loop's thread only
  std::vector<TPipeReader*> FResting;  // the pipes that wait for their next read; loop's thread only
  std::atomic<int32_t> FRestMs;
  mutable std::mutex FLock;  // guards the fields below
  std::condition_variable FDrainDone;
  std::vector<TPipeReader*> FDrainRequests;
  bool FTerminated = false;
};

}  // namespace movarix

// Jobs that each run on a named thread of their own, several at a time, so that one long wait holds up
// nobody else; a job that cannot get a thread runs on the caller's thread instead.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace movarix {

class TJobThreads {
 public:
  explicit TJobThreads(std::string threadName);
  // Waits for every job.
  ~TJobThreads();
  TJobThreads(const TJobThreads&) = delete;
  TJobThreads& operator=(const TJobThreads&) = delete;

  // Runs job on a new thread and returns; when no thread can be created (the system is short of
  // threads or processes), runs it here and returns after it. An exception of a job is reported.
  void Run(std::function<void()> job);
  // The jobs not yet finished.
  size_t Running() const;
  // Joins the threads of finished jobs (also done by Run).
  void JoinFinished();
  // Waits for every job started so far.
  void WaitAll();

 private:
  struct TJob {
    std::thread Thread;
    bool Finished = false;
  };
  static void RunReported(const std::function<void()>& job);

  const std::string FThreadName;
  mutable std::mutex FMutex;
  std::list<std::unique_ptr<TJob>> FJobs;
};

}  // namespace movarix

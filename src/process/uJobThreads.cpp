/*
 * Runs each job on a thread of its own and keeps one entry per job in a list guarded by one mutex.
 * A job's thread marks its entry finished, the next Run joins and drops such entries, and WaitAll,
 * also run by the destructor, joins every thread. When no thread can be created, the job runs on
 * the caller's thread. Exceptions from jobs are reported, not raised.
 */
#include "process/uJobThreads.h"

#include <pthread.h>

#include <system_error>
#include <vector>

#include "log/uMessages.h"

namespace movarix {

TJobThreads::TJobThreads(std::string threadName) : FThreadName(std::move(threadName)) {}

TJobThreads::~TJobThreads() {
  WaitAll();
}

void TJobThreads::RunReported(const std::function<void()>& job) {
  try {
    job();
  } catch (...) {
    ReportCurrentException();
  }
}

void TJobThreads::Run(std::function<void()> job) {
  JoinFinished();
  auto entry = std::make_unique<TJob>();
  TJob* raw = entry.get();
  {
    std::lock_guard lock(FMutex);
    // The entry is listed before its thread exists, so Running already counts it.
    FJobs.push_back(std::move(entry));
  }
  try {
    // The thread waits for the lock, so that it cannot finish before its entry holds it.
    std::lock_guard lock(FMutex);
    raw->Thread = std::thread([this, raw, job] {
      // Thread names are limited to 15 characters plus the terminator.
      pthread_setname_np(pthread_self(), FThreadName.substr(0, 15).c_str());
      RunReported(job);
      std::lock_guard done(FMutex);
      raw->Finished = true;
    });
    return;
  } catch (const std::system_error&) {
    // Thread creation failed: the entry is dropped and the job runs synchronously below.
    std::lock_guard lock(FMutex);
    FJobs.remove_if([raw](const std::unique_ptr<TJob>& item) { return item.get() == raw; });
  }
  RunReported(job);
}

size_t TJobThreads::Running() const {
  std::lock_guard lock(FMutex);
  size_t count = 0;
  for (const auto& job : FJobs)
    count += job->Finished ? 0 : 1;
  return count;
}

void TJobThreads::JoinFinished() {
  std::vector<std::unique_ptr<TJob>> finished;
  {
    std::lock_guard lock(FMutex);
    for (auto it = FJobs.begin(); it != FJobs.end();) {
      if (!(*it)->Finished) {
        ++it;
        continue;
      }
      finished.push_back(std::move(*it));
      it = FJobs.erase(it);
    }
  }
  // Joined outside the lock, which a finishing thread still takes to set Finished.
  for (auto& job : finished)
    job->Thread.join();
}

void TJobThreads::WaitAll() {
  // A job may start another one while the others are waited for.
  for (;;) {
    std::list<std::unique_ptr<TJob>> jobs;
    {
      std::lock_guard lock(FMutex);
      // Swapping lets the joins run without the lock that finishing threads need.
      jobs.swap(FJobs);
    }
    if (jobs.empty()) return;
    for (auto& job : jobs)
      if (job->Thread.joinable()) job->Thread.join();
  }
}

}  // namespace movarix

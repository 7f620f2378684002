// Plays sound files of the desktop's sound theme through libcanberra on a thread of its own, so that opening
// the sound device or server never holds up the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "process/uQoThread.h"

namespace movarix {

class TCanberraPlayer : public TQoThread {
 public:
  // Told (on the player's thread) when the system has no sound output or refuses to play an existing file.
  using TUnavailable = std::function<void(const std::string& reason)>;
  explicit TCanberraPlayer(TUnavailable onUnavailable);
  // Cancels what plays and joins the thread.
  ~TCanberraPlayer() override;

  // Queues the file and returns at once; while sounds wait, the oldest beyond a few are dropped.
  void PlayFile(const std::string& fileName);
  // The files played, refused or dropped so far.
  uint64_t Handled() const { return FHandled.load(); }

 protected:
  void Execute() override;

 private:
  static constexpr size_t MaxWaiting = 4;
  TUnavailable FOnUnavailable;
  std::deque<std::string> FWaiting;
  std::atomic<uint64_t> FHandled{0};
};

}  // namespace movarix

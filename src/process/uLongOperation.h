// A long operation on the main thread: it holds a power request, shows the busy cursor and the taskbar's
// indeterminate progress through the user interface, measures its time and sounds its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "process/uPowerRequest.h"
#include "util/uMainTimer.h"

namespace movarix {

// The taskbar progress states: none, indeterminate, normal, error, paused.
enum TTaskbarProgressState : uint8_t { tpsNone, tpsIndeterminate, tpsNormal, tpsError, tpsPaused };

// What a long operation shows; the user interface implements it. The core's default shows nothing.
class ILongOperationView {
 public:
  virtual ~ILongOperationView() = default;
  // The hourglass, or the arrow with the small hourglass for work in the background.
  virtual void SetBusyCursor(bool background) = 0;
  virtual void RestoreCursor() = 0;
  // False when there is no taskbar to show it.
  virtual bool SetTaskbarProgressState(TTaskbarProgressState state) = 0;
  // Plays the sound of a system event ("SystemAsterisk").
  virtual void PlayEventSound(const std::string& eventName) = 0;
};

// The view that long operations use; the default does nothing. The user interface installs its own.
std::shared_ptr<ILongOperationView> LongOperationView();
void SetLongOperationView(std::shared_ptr<ILongOperationView> view);
// The progress state of the program's taskbar button; false when there is no taskbar.
bool SetTaskbarProgressState(TTaskbarProgressState state);

class THeldOutput;

// While an operation runs, the messages that its own thread shows wait and are shown when it has ended, so
// that no dialog appears under the busy cursor with the power request held and the stopwatch running. A
// question or a table cannot wait: the messages held before it go first, and a question is asked with the
// normal cursor. Messages of other threads are not held.
class TLongOperation {
 public:
  TLongOperation();
  // Stops a running operation first, so cursor, taskbar and power request are always restored.
  ~TLongOperation();
  TLongOperation(const TLongOperation&) = delete;
  TLongOperation& operator=(const TLongOperation&) = delete;

  void Start();
  // Plays "SystemAsterisk" when Sound is set and the operation took at least one whole second, then shows
  // the messages held meanwhile.
  void Stop();

  const std::string& Title() const { return FTitle; }
  // Also the power request's title.
  void SetTitle(const std::string& value);
  bool Background() const { return FBackground; }
  void SetBackground(bool value) { FBackground = value; }
  bool Sound() const { return FSound; }
  void SetSound(bool value) { FSound = value; }
  const TStopwatch& Stopwatch() const { return FStopwatch; }
  const TSystemPowerRequest& PowerRequest() const { return FPowerRequest; }

 private:
  TStopwatch FStopwatch;
  bool FBackground = false;
  bool FSound = true;
  TSystemPowerRequest FPowerRequest;
  std::string FTitle;
  std::shared_ptr<THeldOutput> FHeldOutput;
};

}  // namespace movarix

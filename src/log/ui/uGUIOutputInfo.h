// The common output of the desktop program: messages and questions as dialogs on the main thread. A message
// or question raised on another thread is handed to the main thread: after a message the raising thread goes
// on; for a question it waits for the answer while the main thread's message loop keeps running.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/uMessages.h"

namespace movarix {

class TGUIOutputInfo : public IOutputInfo {
 public:
  TGUIOutputInfo();
  ~TGUIOutputInfo() override;

  void AddCaption(const std::string&) override {}
  // A dialog with the single button OK.
  void AddMessage(const std::string& message, TMessageLevel level) override;
  // The table as aligned text columns in a fixed font, in an information dialog.
  void AddTable(const TTable& table) override;
  // A question with the buttons in enumeration order; the chosen button, mbCancel when cancelled.
  TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) override;

  // Called when the main thread stops running its message loop (it may then wait for other threads): from
  // here on, questions of other threads are answered mbCancel at once, waiting ones included, and their
  // messages reach only the log.
  void StopServing();
  // Requests of other threads not yet taken up by the main thread.
  size_t PendingCount() const;
  // Messages of other threads beyond this many waiting ones are left in the log only.
  static constexpr size_t MaxPendingMessages = 32;

 private:
  struct TRequest {
    std::string Text;
    TDlgButtons Buttons = 0;
    TMessageLevel Level = mlInformation;
    bool Question = false;
    bool Fixed = false;
    bool Done = false;
    TDlgBtn Answer = mbCancel;
  };
  // What the queued calls on the main thread share with the raising threads; it outlives this object.
  struct TShared {
    mutable std::mutex Lock;
    std::condition_variable Answered;
    std::vector<std::shared_ptr<TRequest>> Pending;
    bool Serving = true;
  };

  // Shows the request now; on the main thread only.
  static TDlgBtn Show(const TRequest& request);
  // Shows the request on the main thread: a question waits for the answer, a message does not.
  TDlgBtn Raise(TRequest request);
  static void Finish(TShared& shared, const std::shared_ptr<TRequest>& request, TDlgBtn answer);

  std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
};

// True on the thread of the toolkit's application object; false when there is none.
bool IsMainThread();

}  // namespace movarix

/*
 * Shows messages, tables and questions as modal dialogs, and moves requests raised off the main
 * thread onto it. On the main thread Raise shows the dialog at once. On other threads it queues a
 * TRequest in the shared state and posts a lambda to the application object's event loop. The
 * lambda and the raising thread hold the shared state and the request by shared pointer, so either
 * can outlive this object. Finish and StopServing mark requests done under the lock and wake
 * waiting questions, and a request already done is never shown.
 */
#include "log/ui/uGUIOutputInfo.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "log/uConsoleOutput.h"
#include "log/ui/uMessageDialog.h"

namespace movarix {

bool IsMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

TGUIOutputInfo::TGUIOutputInfo() = default;

TGUIOutputInfo::~TGUIOutputInfo() {
  // Answers every waiting question with mbCancel before this object goes away.
  StopServing();
}

void TGUIOutputInfo::AddMessage(const std::string& message, TMessageLevel level) {
  Raise({message, DlgButtons({mbOK}), level});
}

void TGUIOutputInfo::AddTable(const TTable& table) {
  TRequest request{TableText(table), DlgButtons({mbOK}), mlInformation};
  request.Fixed = true;
  Raise(std::move(request));
}

TDlgBtn TGUIOutputInfo::Confirmation(const std::string& message, TDlgButtons buttons) {
  TRequest request{message, buttons, mlConfirmation};
  request.Question = true;
  return Raise(std::move(request));
}

TDlgBtn TGUIOutputInfo::Show(const TRequest& request) {
  if (!request.Fixed) return ShowMessageDialog(request.Text, request.Buttons, request.Level);
  TMessageDialog dialog(request.Text, request.Buttons, request.Level);
  dialog.SetFixedFont();
  return dialog.Execute();
}

TDlgBtn TGUIOutputInfo::Raise(TRequest request) {
  // The dialog runs right here, because waiting on the main thread for a queued call would block
  // the loop that has to show it.
  if (IsMainThread()) return Show(request);
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return mbCancel;
  auto pending = std::make_shared<TRequest>(std::move(request));
  std::unique_lock lock(FShared->Lock);
  // After StopServing nothing is queued; both questions and messages get mbCancel.
  if (!FShared->Serving) return mbCancel;
  const bool question = pending->Question;
  // Only messages count against MaxPendingMessages; questions are not limited. With 32 messages
  // pending, the 33rd is dropped.
  if (!question &&
      static_cast<size_t>(std::count_if(FShared->Pending.begin(), FShared->Pending.end(),
                                        [](const auto& r) { return !r->Question; })) >= MaxPendingMessages)
    return mbCancel;
  FShared->Pending.push_back(pending);
  QMetaObject::invokeMethod(
      application,
      [shared = FShared, pending] {
        {
          std::lock_guard taken(shared->Lock);
          // StopServing may have cancelled the request before the loop reached it; if so, it is
          // not shown.
          if (pending->Done) return;
        }
        // Show runs without the lock, so other threads can queue requests while the dialog is
        // open.
        Finish(*shared, pending, Show(*pending));
      },
      Qt::QueuedConnection);
  if (!question) return mbOK;
  // The wait releases the lock while blocked; Finish or StopServing sets Done and notifies.
  FShared->Answered.wait(lock, [&] { return pending->Done; });
  return pending->Answer;
}

void TGUIOutputInfo::Finish(TShared& shared, const std::shared_ptr<TRequest>& request, TDlgBtn answer) {
  std::lock_guard lock(shared.Lock);
  // An mbCancel already set by StopServing stands, and the dialog's answer is dropped.
  if (request->Done) return;
  request->Done = true;
  request->Answer = answer;
  std::erase(shared.Pending, request);
  shared.Answered.notify_all();
}

void TGUIOutputInfo::StopServing() {
  std::lock_guard lock(FShared->Lock);
  FShared->Serving = false;
  for (const std::shared_ptr<TRequest>& request : FShared->Pending) {
    request->Done = true;
    request->Answer = mbCancel;
  }
  FShared->Pending.clear();
  FShared->Answered.notify_all();
}

size_t TGUIOutputInfo::PendingCount() const {
  std::lock_guard lock(FShared->Lock);
  return FShared->Pending.size();
}

}  // namespace movarix

/*
 * Keeps the process-wide view that long operations drive, and implements TLongOperation. Start
 * takes the power request, sets the busy cursor and the indeterminate taskbar state, and puts a
 * THeldOutput in front of the common output. Stop undoes each of these, puts the wrapped output
 * back if it is still installed, and shows what was held. THeldOutput holds captions and messages
 * only from the thread that created it, which is Start's thread; calls from other threads pass
 * straight through.
 */
#include "process/uLongOperation.h"

#include <mutex>
#include <thread>
#include <vector>

#include "log/uMessages.h"

namespace movarix {

namespace {

// Stands in whenever no view is installed or a null view is set: each call does nothing, and the
// taskbar call reports false.
class TSilentView : public ILongOperationView {
 public:
  void SetBusyCursor(bool) override {}
  void RestoreCursor() override {}
  bool SetTaskbarProgressState(TTaskbarProgressState) override { return false; }
  void PlayEventSound(const std::string&) override {}
};

std::mutex ViewMutex;
// A function-local static, so the view exists on first use whatever the order of static
// initialization; callers hold ViewMutex.
std::shared_ptr<ILongOperationView>& CurrentView() {
  static std::shared_ptr<ILongOperationView> view = std::make_shared<TSilentView>();
  return view;
}

}  // namespace

// The common output while a long operation runs: messages and captions of the operation's thread wait.
class THeldOutput : public IOutputInfo {
 public:
  THeldOutput(std::shared_ptr<IOutputInfo> inner, bool background)
      : FInner(std::move(inner)), FBackground(background) {}
  const std::shared_ptr<IOutputInfo>& Inner() const { return FInner; }

  void AddCaption(const std::string& caption) override {
    // Hold refuses on other threads, so their captions go straight to the inner output.
    if (!Hold({true, caption, mlNone})) FInner->AddCaption(caption);
  }
  void AddMessage(const std::string& message, TMessageLevel level) override {
    if (!Hold({false, message, level})) FInner->AddMessage(message, level);
  }
  void AddTable(const TTable& table) override {
    // The held messages go first, so the table still appears after them.
    Flush();
    FInner->AddTable(table);
  }
  TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) override {
    if (std::this_thread::get_id() != FThread) return FInner->Confirmation(message, buttons);
    Flush();
    // The question is asked with the normal cursor; afterwards the busy cursor returns with the
    // same background flag.
    LongOperationView()->RestoreCursor();
    const TDlgBtn answer = FInner->Confirmation(message, buttons);
    LongOperationView()->SetBusyCursor(FBackground);
    return answer;
  }

  // Shows what was held, in its order.
  void Flush() {
    if (std::this_thread::get_id() != FThread) return;
    std::vector<THeld> held;
    // Taken out before showing, so FHeld is empty once the loop starts.
    held.swap(FHeld);
    for (const THeld& h : held)
      h.Caption ? FInner->AddCaption(h.Text) : FInner->AddMessage(h.Text, h.Level);
  }

 private:
  struct THeld {
    bool Caption;
    std::string Text;
    TMessageLevel Level;
  };

  bool Hold(THeld held) {
    if (std::this_thread::get_id() != FThread) return false;
    FHeld.push_back(std::move(held));
    return true;
  }

  const std::shared_ptr<IOutputInfo> FInner;
  const bool FBackground;
  // Captured at construction, that is on the thread that calls Start.
  const std::thread::id FThread = std::this_thread::get_id();
  std::vector<THeld> FHeld;  // the operation's thread's own
};

std::shared_ptr<ILongOperationView> LongOperationView() {
  std::lock_guard lock(ViewMutex);
  return CurrentView();
}

void SetLongOperationView(std::shared_ptr<ILongOperationView> view) {
  std::lock_guard lock(ViewMutex);
  // A null view installs the silent one, so LongOperationView never returns null.
  CurrentView() = view ? std::move(view) : std::make_shared<TSilentView>();
}

bool SetTaskbarProgressState(TTaskbarProgressState state) {
  return LongOperationView()->SetTaskbarProgressState(state);
}

TLongOperation::TLongOperation() {
  FPowerRequest.SetRequestType(PowerRequestExecutionRequired);
}

TLongOperation::~TLongOperation() {
  // Only a running stopwatch means Start had no matching Stop; Stop's exceptions are reported
  // because a destructor must not throw.
  if (!FStopwatch.IsRunning()) return;
  try {
    Stop();
  } catch (...) {
    ReportCurrentException();
  }
}

void TLongOperation::SetTitle(const std::string& value) {
  FTitle = value;
  FPowerRequest.SetTitle(value);
}

void TLongOperation::Start() {
  FPowerRequest.Increment();
  LongOperationView()->SetBusyCursor(FBackground);
  SetTaskbarProgressState(tpsIndeterminate);
  // With no common output there is nothing to hold: FHeldOutput stays null and Stop skips the
  // output steps.
  if (auto output = CommonOutput()) {
    FHeldOutput = std::make_shared<THeldOutput>(std::move(output), FBackground);
    SetCommonOutput(FHeldOutput);
  }
  FStopwatch.Restart();
}

void TLongOperation::Stop() {
  FPowerRequest.Decrement();
  FStopwatch.Stop();
  // Whole seconds only: 0.9 s gives 0 and no sound, while 1.2 s plays it.
  if (FSound && FStopwatch.Elapsed().ToSecondsInt() != 0)
    LongOperationView()->PlayEventSound("SystemAsterisk");
  LongOperationView()->RestoreCursor();
  SetTaskbarProgressState(tpsNone);
  if (!FHeldOutput) return;
  // Moved out so FHeldOutput is null before flushing, and a second Stop skips these steps.
  const std::shared_ptr<THeldOutput> held = std::move(FHeldOutput);
  // Restored only if still ours; an output installed meanwhile is left in place, and the held
  // messages still go to the inner one.
  if (CommonOutput() == held) SetCommonOutput(held->Inner());
  held->Flush();
}

}  // namespace movarix

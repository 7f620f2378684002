#include "process/uLongOperation.h"

#include <mutex>

#include "log/uMessages.h"

namespace movarix {

namespace {

class TSilentView : public ILongOperationView {
 public:
  void SetBusyCursor(bool) override {}
  void RestoreCursor() override {}
  bool SetTaskbarProgressState(TTaskbarProgressState) override { return false; }
  void PlayEventSound(const std::string&) override {}
};

std::mutex ViewMutex;
std::shared_ptr<ILongOperationView>& CurrentView() {
  static std::shared_ptr<ILongOperationView> view = std::make_shared<TSilentView>();
  return view;
}

}  // namespace

std::shared_ptr<ILongOperationView> LongOperationView() {
  std::lock_guard lock(ViewMutex);
  return CurrentView();
}

void SetLongOperationView(std::shared_ptr<ILongOperationView> view) {
  std::lock_guard lock(ViewMutex);
  CurrentView() = view ? std::move(view) : std::make_shared<TSilentView>();
}

bool SetTaskbarProgressState(TTaskbarProgressState state) {
  return LongOperationView()->SetTaskbarProgressState(state);
}

TLongOperation::TLongOperation() {
  FPowerRequest.SetRequestType(PowerRequestExecutionRequired);
}

TLongOperation::~TLongOperation() {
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
  FStopwatch.Restart();
}

void TLongOperation::Stop() {
  FPowerRequest.Decrement();
  FStopwatch.Stop();
  if (FSound && FStopwatch.Elapsed().ToSecondsInt() != 0)
    LongOperationView()->PlayEventSound("SystemAsterisk");
  LongOperationView()->RestoreCursor();
  SetTaskbarProgressState(tpsNone);
}

}  // namespace movarix

#include "process/uLongOperation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process/uPowerRequest.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

class TRecordingView : public ILongOperationView {
 public:
  std::vector<std::string> Calls;
  void SetBusyCursor(bool background) override {
    Calls.push_back(background ? "cursor background" : "cursor busy");
  }
  void RestoreCursor() override { Calls.push_back("cursor default"); }
  bool SetTaskbarProgressState(TTaskbarProgressState state) override {
    Calls.push_back("taskbar " + std::to_string(state));
    return true;
  }
  void PlayEventSound(const std::string& eventName) override { Calls.push_back("sound " + eventName); }
};

class LongOperation : public ::testing::Test {
 protected:
  void SetUp() override { SetLongOperationView(FView); }
  void TearDown() override { SetLongOperationView(nullptr); }
  std::shared_ptr<TRecordingView> FView = std::make_shared<TRecordingView>();
};

TEST(PowerRequest, CountsIncrementsAndRefusesAnUnmatchedDecrement) {
  TSystemPowerRequest request;
  EXPECT_EQ(request.Title(), "?");
  request.SetTitle("Reading Lichess Bot Directory");
  request.Increment();
  request.SetTitle("later");
  request.Increment();
  EXPECT_EQ(request.Count(), 2u);
  EXPECT_EQ(request.Reason(), "Reading Lichess Bot Directory");
  request.Decrement();
  request.Decrement();
  EXPECT_EQ(request.Count(), 0u);
  EXPECT_FALSE(request.Inhibiting());  // a lock, where the system gave one, ends with the last decrement
  try {
    request.Decrement();
    ADD_FAILURE() << "a third decrement raised nothing";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not decrement request which hasn't been incremented.");
  }
  EXPECT_EQ(request.Count(), 0u);
}

TEST_F(LongOperation, AShortOperationShowsAndRestoresWithoutSound) {
  TLongOperation operation;
  operation.SetTitle("Reading Lichess Bot Directory");
  operation.Start();
  EXPECT_EQ(operation.PowerRequest().Count(), 1u);
  EXPECT_EQ(operation.PowerRequest().RequestType(), PowerRequestExecutionRequired);
  EXPECT_EQ(operation.PowerRequest().Reason(), "Reading Lichess Bot Directory");
  operation.Stop();
  EXPECT_EQ(operation.PowerRequest().Count(), 0u);
  EXPECT_EQ(FView->Calls,
            (std::vector<std::string>{"cursor busy", "taskbar 1", "cursor default", "taskbar 0"}));
}

TEST_F(LongOperation, AnOperationOfASecondSoundsItsEndOnceAndFreeingStopsIt) {
  {
    TLongOperation operation;
    operation.SetBackground(true);
    operation.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1005));  // the operation's own work
  }
  EXPECT_EQ(FView->Calls, (std::vector<std::string>{"cursor background", "taskbar 1", "sound SystemAsterisk",
                                                    "cursor default", "taskbar 0"}));
}

TEST(LongOperationDefaultView, ShowsNothingAndHasNoTaskbar) {
  EXPECT_FALSE(SetTaskbarProgressState(tpsIndeterminate));
  TLongOperation operation;
  operation.Start();
  EXPECT_NO_THROW(operation.Stop());
}

}  // namespace
}  // namespace movarix

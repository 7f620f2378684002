/*
 * Tests TSystemPowerRequest's counting, its reason and its refusal of a decrement that has no
 * matching increment. It also tests TLongOperation's effect on the view: cursor and taskbar at
 * start and stop, a sound for an operation lasting a second, and messages from its thread held
 * until it ends. TRecordingView serves as both the long-operation view and the common output,
 * writing each call as one line into a single list so the order across both can be checked. One
 * test runs a request against TFakeLogind to see when the lock is asked for, arrives and is given
 * back.
 */
#include "process/uLongOperation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakeLogind.h"
#include "files/uProjectInfo.h"
#include "log/uMessages.h"
#include "process/uPowerRequest.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

// Records what a long operation shows and what reaches the user, in one
// sequence.
class TRecordingView : public ILongOperationView, public IOutputInfo {
 public:
  // Each entry is a call name and its argument; the taskbar state is written as its numeric value.
  std::vector<std::string> Calls;
  void AddCaption(const std::string& caption) override { Calls.push_back("caption " + caption); }
  void AddMessage(const std::string& message, TMessageLevel) override {
    Calls.push_back("message " + message);
  }
  void AddTable(const TTable&) override { Calls.push_back("table"); }
  TDlgBtn Confirmation(const std::string& message, TDlgButtons) override {
    Calls.push_back("question " + message);
    // Every question is answered yes, so the code that asks carries on.
    return mbYes;
  }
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
  // The view is installed before each test and removed after it, so no call reaches a view from
  // another test.
  void SetUp() override { SetLongOperationView(FView); }
  void TearDown() override { SetLongOperationView(nullptr); }
  std::shared_ptr<TRecordingView> FView = std::make_shared<TRecordingView>();
};

TEST(PowerRequest, CountsIncrementsAndRefusesAnUnmatchedDecrement) {
  TSystemPowerRequest request;
  EXPECT_EQ(request.Title(), "?");
  // The test expects the reason to stay the title at the first increment, even after the title
  // changes while the count is above zero.
  request.SetTitle("Reading Lichess Bot Directory");
  request.Increment();
  request.SetTitle("later");
  request.Increment();
  EXPECT_EQ(request.Count(), 2u);
  EXPECT_EQ(request.Reason(), "Reading Lichess Bot Directory");
  request.Decrement();
  request.Decrement();
  EXPECT_EQ(request.Count(), 0u);
  EXPECT_FALSE(request.Inhibiting());  // a lock, where the system gave one, ends
                                       // with the last decrement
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
    // 1005 ms puts the operation just past one second, which the expected sound needs; its
    // destructor stops it, since Stop is never called.
    std::this_thread::sleep_for(std::chrono::milliseconds(1005));  // the operation's own work
  }
  EXPECT_EQ(FView->Calls, (std::vector<std::string>{"cursor background", "taskbar 1", "sound SystemAsterisk",
                                                    "cursor default", "taskbar 0"}));
}

TEST_F(LongOperation, MessagesOfItsThreadWaitUntilItHasEnded) {
  SetCommonOutput(FView);
  {
    TLongOperation operation;
    operation.Start();
    ShowError("No yml files found, select different folder.");
    // A message from another thread is not held and shows at once.
    std::thread([] { ShowWarning("from the supervision"); }).join();  // not the operation's
    // The question first shows the held error, restores the cursor for the question, then sets it
    // busy again.
    EXPECT_EQ(AskConfirmation("Go on?", DlgButtons({mbYes, mbNo})), mbYes);
    ShowInformation("read again");
    operation.Stop();
    EXPECT_EQ(CommonOutput(), FView);
  }
  SetCommonOutput(nullptr);
  EXPECT_EQ(FView->Calls,
            (std::vector<std::string>{"cursor busy", "taskbar 1", "message from the supervision",
                                      // a question shows what was held first and is asked with the arrow
                                      "message No yml files found, select different folder.",
                                      "cursor default", "question Go on?", "cursor busy",
                                      // the rest once the cursor and the taskbar are back
                                      "cursor default", "taskbar 0", "message read again"}));
}

TEST_F(LongOperation, HeldMessagesAreShownWhenTheWorkFails) {
  SetCommonOutput(FView);
  try {
    TLongOperation operation;
    operation.Start();
    ShowWarning("one of the files could not be read");
    // Leaving by exception still runs the destructor, which restores cursor and taskbar and shows
    // the held warning before the handler runs.
    throw Exception("the folder is gone");
  } catch (const Exception&) {
    FView->Calls.push_back("reported");
  }
  SetCommonOutput(nullptr);
  EXPECT_EQ(FView->Calls,
            (std::vector<std::string>{"cursor busy", "taskbar 1", "cursor default", "taskbar 0",
                                      "message one of the files could not be read", "reported"}));
}

TEST(PowerRequest, TakesTheLockWithoutWaitingForTheBusAndGivesItBackAtTheLastDecrement) {
  // Built first, so the request's bus connection reaches the fake through DBUS_SYSTEM_BUS_ADDRESS.
  test::TFakeLogind logind;
  TSystemPowerRequest request;
  request.SetRequestType(PowerRequestExecutionRequired);
  request.SetTitle("Reading Lichess Bot Directory");
  // logind answers only after Increment has returned: a request that waited for
  // it would get no lock.
  request.Increment();
  ASSERT_TRUE(logind.WaitForCalls(1));
  EXPECT_EQ(logind.LastCall(), (std::vector<std::string>{"sleep", ProjectInfo().GetProjectInfo(piProductName),
                                                         "Reading Lichess Bot Directory", "block"}));
  // No lock yet, since the fake answers only on Answer.
  EXPECT_FALSE(request.Inhibiting());
  // The lock arrives on the request's own thread, some time after the answer.
  const auto lockArrives = [&] {
    // Polls up to 1000 times at 10 ms, about ten seconds in all.
    for (int i = 0; i < 1000 && !request.Inhibiting(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return request.Inhibiting();
  };
  logind.Answer();
  ASSERT_TRUE(lockArrives());
  // With two increments, one decrement keeps the lock; the last one gives it back, and the fake
  // then sees every copy of the pipe's write end closed.
  request.Increment();
  request.Decrement();
  EXPECT_TRUE(request.Inhibiting());
  request.Decrement();
  EXPECT_FALSE(request.Inhibiting());
  EXPECT_TRUE(logind.WaitForRelease());

  // Released before logind answers: the call is dropped, and the next increment
  // asks again.
  request.Increment();
  ASSERT_TRUE(logind.WaitForCalls(2));
  request.Decrement();
  request.Increment();
  ASSERT_TRUE(logind.WaitForCalls(3));
  logind.Answer();
  EXPECT_TRUE(lockArrives());
}

TEST(LongOperationDefaultView, ShowsNothingAndHasNoTaskbar) {
  // No view is installed in this test, so the call returns false, and starting and stopping must
  // not throw.
  EXPECT_FALSE(SetTaskbarProgressState(tpsIndeterminate));
  TLongOperation operation;
  operation.Start();
  EXPECT_NO_THROW(operation.Stop());
}

}  // namespace
}  // namespace movarix

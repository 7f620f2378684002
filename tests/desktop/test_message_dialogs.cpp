// The message and question dialogs in both looks, and the common output that shows them on the main thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <thread>

#include "DesktopTestSupport.h"
#include "files/uProjectInfo.h"
#include "log/ui/uGUIOutputInfo.h"
#include "log/ui/uMessageDialog.h"
#include "util/uTable.h"

namespace movarix {
namespace {

using test::TDialogAnswers;
using test::WaitUntil;
using namespace std::chrono_literals;

// Records the sounds asked for while it lives.
class TSoundRecorder {
 public:
  // Installs a player that appends each requested name to Sounds; the lambda captures this, so the
  // recorder must outlive every dialog it observes.
  TSoundRecorder() {
    EventSoundPlayer() = [this](const std::string& name) { Sounds.push_back(name); };
  }
  ~TSoundRecorder() {
    // Swaps in a player that ignores every name, so no later request writes into the destroyed
    // Sounds.
    EventSoundPlayer() = [](const std::string&) {};
  }
  std::vector<std::string> Sounds;
};

// Expected look of a dialog for one message level, used as one row of the table below.
struct TLevelLook {
  TMessageLevel Level;
  std::string Caption;  // empty: the product name
  QMessageBox::Icon Icon;
  std::string Sound;
};

// One dialog per level, each answered with mbOK; only the mlNone row expects no icon, the product
// name as caption and no sound at all.
TEST(MessageDialog, EachLevelHasItsCaptionIconAndSound) {
  const TLevelLook looks[] = {
      {mlConfirmation, "Confirmation", QMessageBox::Question, "SystemQuestion"},
      {mlDebug, "Information", QMessageBox::Information, "SystemAsterisk"},
      {mlInformation, "Information", QMessageBox::Information, "SystemAsterisk"},
      {mlWarning, "Warning", QMessageBox::Warning, "SystemExclamation"},
      {mlError, "Error", QMessageBox::Critical, "SystemHand"},
      {mlFatalError, "Error", QMessageBox::Critical, "SystemHand"},
      {mlNone, "", QMessageBox::NoIcon, ""},
  };
  TDialogAnswers answers(mbOK);
  for (const TLevelLook& look : looks) {
    // Puts the level's name into any failure message, so a mismatch points to its row.
    SCOPED_TRACE(LevelDisplayNames[look.Level]);
    // A fresh recorder for each row, so each list holds only the sounds of that row's dialog.
    TSoundRecorder sounds;
    TMessageDialog dialog("Text of the message", DlgButtons({mbOK}), look.Level, dsWindowsXP);
    EXPECT_EQ(dialog.Execute(), mbOK);
    // The cast relies on the dsWindowsXP look building a QMessageBox.
    const auto& box = static_cast<QMessageBox&>(dialog.Dialog());
    EXPECT_EQ(box.icon(), look.Icon);
    // An empty Caption stands for the product name read from the project info.
    const std::string caption =
        look.Caption.empty() ? ProjectInfo().GetProjectInfo(piProductName) : look.Caption;
    EXPECT_EQ(answers.Shown().back().Title.toStdString(), caption);
    EXPECT_EQ(answers.Shown().back().Text.toStdString(), "Text of the message");
    EXPECT_EQ(sounds.Sounds,
              look.Sound.empty() ? std::vector<std::string>{} : std::vector<std::string>{look.Sound});
  }
}

// The buttons are asked for as Cancel, No, Delete, Yes, YesToAll but shown as Yes, Yes to All, No,
// Cancel; the standard box leaves out Delete, while the task look keeps it between Yes to All and
// No and shows command links.
TEST(MessageDialog, ButtonsAreListedInEnumerationOrderAndTheStandardBoxDropsDelete) {
  const TDlgButtons asked = DlgButtons({mbCancel, mbNo, mbDelete, mbYes, mbYesToAll});
  // Both dialogs are answered with mbNo, so both Execute calls must return it.
  TDialogAnswers answers(mbNo);
  TMessageDialog standard("Delete it?", asked, mlConfirmation, dsWindowsXP);
  EXPECT_EQ(standard.Execute(), mbNo);
  TMessageDialog task("Delete it?", asked, mlConfirmation, dsWindowsVista);
  EXPECT_EQ(task.Execute(), mbNo);
  ASSERT_EQ(answers.Shown().size(), 2u);
  EXPECT_EQ(answers.Shown()[0].Buttons, (std::vector<QString>{"Yes", "Yes to &All", "No", "Cancel"}));
  EXPECT_FALSE(answers.Shown()[0].CommandLinks);
  EXPECT_EQ(answers.Shown()[1].Buttons,
            (std::vector<QString>{"Yes", "Yes to &All", "&Delete", "No", "Cancel"}));
  EXPECT_TRUE(answers.Shown()[1].CommandLinks);
  // The first listed button is the default one.
  EXPECT_TRUE(static_cast<QPushButton*>(standard.Button(mbYes))->isDefault());
  EXPECT_TRUE(static_cast<QPushButton*>(task.Button(mbYes))->isDefault());
}

// Closing without a button gives mbNo for Yes/No, mbCancel when Cancel is offered and mbOK for OK
// alone in the standard look; the task look gives mbCancel in each case listed.
TEST(MessageDialog, ADialogClosedWithoutAButtonGivesTheEscapeAnswer) {
  struct TCase {
    TDialogVisualStyle Style;
    TDlgButtons Buttons;
    TDlgBtn Expected;
  };
  const TCase cases[] = {
      {dsWindowsXP, DlgButtons({mbYes, mbNo}), mbNo},
      {dsWindowsXP, DlgButtons({mbYes, mbNo, mbCancel}), mbCancel},
      {dsWindowsXP, DlgButtons({mbOK}), mbOK},
      {dsWindowsVista, DlgButtons({mbYes, mbNo}), mbCancel},
      {dsWindowsVista, DlgButtons({mbOK}), mbCancel},
  };
  // mbHelp is never asked for here: the dialog is closed instead.
  TDialogAnswers answers(mbHelp);
  for (const TCase& c : cases) {
    TMessageDialog dialog("Closed", c.Buttons, mlConfirmation, c.Style);
    // The failure message prints the style as a number together with the button set.
    EXPECT_EQ(dialog.Execute(), c.Expected) << int(c.Style) << " " << c.Buttons;
  }
}

// Calls made on the test's own thread show their dialogs directly and in order.
// ConfirmationRetryIgnore answered with Ignore returns false.
TEST(GUIOutputInfo, ShowsMessagesAndQuestionsOnTheMainThread) {
  TGUIOutputInfo output;
  TDialogAnswers answers(mbYes);
  output.AddWarning("Careful");
  EXPECT_TRUE(output.ConfirmationYesNo("Go on?"));
  // The new answer is meant for the following dialog, the Retry/Ignore question.
  answers.Answer = mbIgnore;
  EXPECT_FALSE(output.ConfirmationRetryIgnore("Again?"));
  ASSERT_EQ(answers.Shown().size(), 3u);
  EXPECT_EQ(answers.Shown()[0].Text, "Careful");
  EXPECT_EQ(answers.Shown()[0].Buttons, std::vector<QString>{"OK"});
  EXPECT_EQ(answers.Shown()[1].Buttons, (std::vector<QString>{"Yes", "No"}));
  EXPECT_EQ(answers.Shown()[2].Buttons, (std::vector<QString>{"Retry", "Ignore"}));
}

TEST(GUIOutputInfo, AQuestionOfAnotherThreadIsAskedByTheMainThreadWhileItsLoopRuns) {
  TGUIOutputInfo output;
  TDialogAnswers answers(mbNo);
  QThread* shownOn = nullptr;
  answers.OnShow = [&](QDialog&) { shownOn = QThread::currentThread(); };
  // -1 means no answer yet; the wait ends as soon as the worker stores a button value, which must
  // be non-negative.
  std::atomic<int> answer{-1};
  std::thread asker([&] { answer = output.Confirmation("From a worker?", DlgButtons({mbYes, mbNo})); });
  // The asking thread waits; the main thread's loop keeps running and shows the question.
  const bool answered = WaitUntil([&] { return answer.load() >= 0; }, 5s);
  // Joined before any ASSERT can return, so the thread never outlives the locals it captures.
  asker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.load(), mbNo);
  // The dialog must have been shown by the application's thread, not by the worker that asked.
  EXPECT_EQ(shownOn, QApplication::instance()->thread());
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"From a worker?"});
}

// AddError from another thread returns without showing anything and leaves one pending message;
// the wait lets the main thread show it, after which nothing is pending.
TEST(GUIOutputInfo, AMessageOfAnotherThreadDoesNotWaitAndIsShownLater) {
  TGUIOutputInfo output;
  TDialogAnswers answers;
  // join returning here shows that the worker's call did not wait for a dialog.
  std::thread([&] { output.AddError("Reader failed"); }).join();
  EXPECT_TRUE(answers.Shown().empty());
  EXPECT_EQ(output.PendingCount(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return !answers.Shown().empty(); }, 5s));
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"Reader failed"});
  EXPECT_EQ(output.PendingCount(), 0u);
}

// Once StopServing runs, a question still waiting is answered mbCancel, and later questions from
// other threads get mbCancel at once with no dialog shown.
TEST(GUIOutputInfo, AfterTheLoopStopsServingOtherThreadsGetCancelWithoutADialog) {
  TGUIOutputInfo output;
  TDialogAnswers answers(mbYes);
  std::atomic<int> waiting{-1};
  // The question is handed over, but the main thread does not look at its events before it stops serving.
  std::thread asker([&] { waiting = output.Confirmation("Pending?", DlgButtons({mbYes, mbNo})); });
  // Polls for at most 500 × 10 ms = 5 s without processing events, so the question stays queued
  // and unshown.
  for (int i = 0; i < 500 && output.PendingCount() == 0; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(output.PendingCount(), 1u);
  output.StopServing();
  asker.join();
  EXPECT_EQ(waiting.load(), mbCancel);
  TDlgBtn late = mbOK;
  std::thread([&] { late = output.Confirmation("Too late?", DlgButtons({mbYes, mbNo})); }).join();
  EXPECT_EQ(late, mbCancel);
  // Processes events for 50 ms so that any queued dialog would have appeared before checking that
  // none did.
  test::ProcessEventsFor(50ms);
  EXPECT_TRUE(answers.Shown().empty());
}

// Messages from another thread beyond MaxPendingMessages are not queued: 5 more than the limit
// leave exactly the limit pending, and StopServing empties the queue.
TEST(GUIOutputInfo, MessagesOfOtherThreadsBeyondTheLimitStayInTheLog) {
  TGUIOutputInfo output;
  std::thread([&] {
    for (size_t i = 0; i < TGUIOutputInfo::MaxPendingMessages + 5; ++i)
      output.AddInfo("Message " + std::to_string(i));
  }).join();
  EXPECT_EQ(output.PendingCount(), TGUIOutputInfo::MaxPendingMessages);
  output.StopServing();
  EXPECT_EQ(output.PendingCount(), 0u);
}

// The first column is padded to its widest entry, "-minimized" (10 characters), plus two spaces,
// so "-h" gets 10 spaces and each row is 12 characters before the second column; every row ends
// with a newline.
TEST(GUIOutputInfo, ATableIsShownAsAlignedColumnsInAFixedFont) {
  TGUIOutputInfo output;
  TDialogAnswers answers;
  QFont shownFont;
  answers.OnShow = [&](QDialog& dialog) {
    // qt_msgbox_label is the object name Qt gives the text label of a QMessageBox.
    shownFont = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font();
  };
  TTable table(2);
  table.Data[0] = std::make_unique<TRow>(2);
  table.Data[0]->Columns[0].SetText("-h");
  table.Data[0]->Columns[1].SetText("Display this help.");
  table.Data[1] = std::make_unique<TRow>(2);
  table.Data[1]->Columns[0].SetText("-minimized");
  table.Data[1]->Columns[1].SetText("Minimizes application");
  // The standard look makes the table appear in a QMessageBox, whose label the handler above looks
  // up.
  VisualOptions().DialogVisualStyle = dsWindowsXP;
  output.AddTable(table);
  EXPECT_EQ(answers.Texts(),
            std::vector<std::string>{"-h          Display this help.\n-minimized  Minimizes application\n"});
  EXPECT_TRUE(QFontInfo(shownFont).fixedPitch());
}

// Saves a picture of an error message and of a Yes/No question in each look; every dialog is
// answered mbNo once grabbed.
TEST(MessageDialog, PicturesOfAMessageAndOfQuestionsInBothLooks) {
  TDialogAnswers answers(mbNo);
  struct TPicture {
    const char* File;
    TMessageLevel Level;
    TDlgButtons Buttons;
    TDialogVisualStyle Style;
    const char* Text;
  };
  const TPicture pictures[] = {
      {"desktop_message_dialog.png", mlError, DlgButtons({mbOK}), dsWindowsXP,
       "I/O:  2 \u2013 No such file or directory: /home/user/lichess-bot/config.yml"},
      {"desktop_question_dialog.png", mlConfirmation, DlgButtons({mbYes, mbNo}), dsWindowsXP,
       "Number of Lichess Bots running is 2. Do you want to close application and stop them?"},
      {"desktop_task_question_dialog.png", mlConfirmation, DlgButtons({mbYes, mbNo}), dsWindowsVista,
       "Number of Lichess Bots running is 2. Do you want to close application and stop them?"},
  };
  for (const TPicture& picture : pictures) {
    // Reassigned for each picture so the handler saves to that picture's file; the dialog is
    // visible only long enough to be grabbed.
    answers.OnShow = [&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(dialog.grab().save(QString::fromStdString(test::OutputFile(picture.File))));
      dialog.hide();
    };
    TMessageDialog(picture.Text, picture.Buttons, picture.Level, picture.Style).Execute();
  }
  EXPECT_EQ(answers.Shown().size(), 3u);
}

}  // namespace
}  // namespace movarix

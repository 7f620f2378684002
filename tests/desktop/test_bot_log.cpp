// The log window over a log that a real logger writes: lines shown soon after they are written, the view
// following the end until the user scrolls up, tints by level, the filter field, and a rotation followed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "bots/ui/uBotLog.h"
#include "controls/uColors.h"
#include "controls/uDEdit.h"
#include "controls/uDView.h"
#include "log/LogSettingsScope.h"
#include "log/uFileLogger.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test writes its own folder, named after the test, so logs from different tests never mix.
class BotLog : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = test::RunFolder() + "bot-log-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::create_directories(FFolder);
    Logger = std::make_unique<TFileLogger>(FFolder + "bot.log");
    // mlConfirmation is the lowest level the tests add; the twelve-row check shows such a line
    // reaches the file.
    Logger->SetLoggingLevel(mlConfirmation);
  }
  // The window, which reads the logger's file, goes first, then the logger.
  void TearDown() override {
    Window.reset();
    Logger.reset();
  }
  // An ASSERT inside this helper returns only from the helper. The callers' own row-count checks
  // then stop the test.
  void Open(int width = 900, int height = 400) {
    Window = std::make_unique<TfBotLog>("bot", FFolder + "bot.log");
    Window->resize(width, height);
    Window->show();
    ASSERT_TRUE(test::WaitUntil([&] { return !Grid().NeedsFill(); }, 2s));
  }
  TDView& Grid() { return *Window->DViewLog; }
  // The position counts rows in display order, after filtering; RowOrder maps it to the row that
  // CellText takes.
  std::string Message(int32_t position) {
    return Grid().CellText(lcMessage, Grid().RowOrder()[static_cast<size_t>(position)]);
  }
  // The view shows the last line when the vertical offset is at its maximum.
  bool AtEnd() { return Grid().OfsY() == Grid().MaxOfsY(); }

  std::string FFolder;
  test::TSettingsScope Settings;
  std::unique_ptr<TFileLogger> Logger;
  std::unique_ptr<TfBotLog> Window;
};

// Two hundred lines in a 400-pixel window overflow it, so there is an offset to follow.
TEST_F(BotLog, LinesAppearWithinHalfASecondAndTheViewFollowsTheEndUntilTheUserScrollsUp) {
  for (int i = 0; i < 200; ++i)
    Logger->Add("line " + std::to_string(i), mlInformation);
  Logger->Flush();
  Open();
  ASSERT_EQ(Grid().RowCount(), 200);
  ASSERT_GT(Grid().MaxOfsY(), 0);
  EXPECT_TRUE(AtEnd()) << "a log opens at its end";
  EXPECT_TRUE(Window->Following());

  // Written as a bot's line is, without a flush: the logger writes it on its own shortly after.
  Logger->Add("fresh", mlInformation);
  const auto written = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().RowCount() == 201 && AtEnd(); }, 2s));
  // The half second covers both the logger's own unflushed write and the window's poll.
  EXPECT_LE(std::chrono::steady_clock::now() - written, 500ms);
  EXPECT_EQ(Grid().CellText(lcMessage, 200), "fresh");

  // A turn of the wheel upwards: the view stays where the user put it while lines come.
  QWheelEvent wheel(QPointF(50, 50), Grid().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Grid(), &wheel);
  const int32_t offset = Grid().OfsY();
  ASSERT_LT(offset, Grid().MaxOfsY());
  Logger->Add("while reading", mlInformation);
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().RowCount() == 202; }, 2s));
  // Two poll intervals give the window time to scroll to the end if it wrongly still followed.
  test::ProcessEventsFor(std::chrono::milliseconds(2 * TfBotLog::PollIntervalMs));
  EXPECT_EQ(Grid().OfsY(), offset);
  EXPECT_FALSE(Window->Following());
  EXPECT_FALSE(Window->CheckFollow->isChecked());

  // End goes to the last line and follows again.
  test::PressKey(&Grid(), Qt::Key_End);
  Logger->Add("again", mlInformation);
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().RowCount() == 203 && AtEnd(); }, 2s));
  EXPECT_TRUE(Window->Following());
  EXPECT_TRUE(Window->CheckFollow->isChecked());

  // The check box too: off keeps the view, on goes to the end.
  Window->CheckFollow->setChecked(false);
  // With following off, a new line must leave the view at the top. Checking the box again jumps to
  // the end at once, without waiting for a poll.
  Grid().ScrollTo(0, 0);
  Logger->Add("unfollowed", mlInformation);
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().RowCount() == 204; }, 2s));
  EXPECT_EQ(Grid().OfsY(), 0);
  Window->CheckFollow->setChecked(true);
  EXPECT_TRUE(AtEnd());
}

TEST_F(BotLog, ErrorsAndWarningsAreTintedAndEachLineShowsItsTimeLevelAndMessage) {
  const std::vector<std::string> bot = {
      "[12/15/26 10:31:29] INFO     Welcome Knightly!",
      "                    INFO     You're now connected to https://lichess.org/ and awaiting challenges.",
      "[12/15/26 10:31:40] INFO     --- Process Queued. Count: 1. Queued: 1. Active: 0",
      "[12/15/26 10:32:02] ERROR    Abandoning game due to ReadTimeout: C:\\engines\\sf.exe\tdid not answer",
  };
  Logger->Add("Starting", mlInformation);
  // The Starting line takes row 0 and the levels follow in order, so each level sits at row level
  // + 1.
  for (int level = mlConfirmation; level <= mlFatalError; ++level)
    Logger->Add(std::string(LevelDisplayNames[level]) + " line", static_cast<TMessageLevel>(level));
  for (const std::string& line : bot)
    Logger->Add(line, line.find("ERROR") != std::string::npos ? mlError : mlInformation);
  Logger->Add("Engine said:\r\n  bestmove e2e4", mlWarning);
  Logger->Flush();
  Open(1100, 330);

  ASSERT_EQ(Grid().RowCount(), 12);
  const TColor red = TNamedColors::GetColor(ncRed), orange = TNamedColors::GetColor(ncOrange);
  const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}");
  TDCanvas& canvas = Grid().Bitmap().Canvas();
  for (int level = mlConfirmation; level <= mlFatalError; ++level) {
    const int32_t row = level + 1;
    SCOPED_TRACE(LevelDisplayNames[level]);
    EXPECT_EQ(Grid().CellText(lcLevel, row), LevelDisplayNames[level]);
    EXPECT_EQ(Grid().CellText(lcMessage, row), std::string(LevelDisplayNames[level]) + " line");
    EXPECT_TRUE(std::regex_match(Grid().CellText(lcTime, row), time)) << Grid().CellText(lcTime, row);
    const TColor expected = level >= mlError     ? MixColors(clWhite, red)
                            : level == mlWarning ? MixColors(clWhite, orange)
                                                 : clWhite;
    for (int32_t column : {lcTime, lcLevel, lcMessage}) {
      // The brush is set white first, so a row the handler leaves untinted reads as white. Error
      // and above mix white with red, warning with orange.
      canvas.BrushColor = clWhite;
      TDValue value;
      Window->DViewLogGetDataEx(Grid(), value, column, row);
      EXPECT_EQ(canvas.BrushColor, expected) << "column " << column;
    }
  }
  // Escapes undone; a line break shown as a mark, a tab as a blank.
  EXPECT_EQ(
      Grid().CellText(lcMessage, 10),
      "[12/15/26 10:32:02] ERROR    Abandoning game due to ReadTimeout: C:\\engines\\sf.exe did not answer");
  EXPECT_EQ(Grid().CellText(lcMessage, 11), "Engine said:\u21B5  bestmove e2e4");
  EXPECT_EQ(Window->LabelStatus->text().toStdString(), FFolder + "bot.log  \u2013  Lines: 12");
  // Selects a row so the saved pictures show a selection.
  Grid().SelectRow(8);
  EXPECT_TRUE(test::SaveWindowPictures(*Window, "desktop_bot_log"));
}

TEST_F(BotLog, TheFilterNarrowsToTheLinesContainingTheTextAndRestoresThemWhenCleared) {
  const std::vector<std::string> lines = {"Game 1 won",         "Engine crashed",  "game 2 drawn",
                                          "Challenge declined", "Endgame reached", "Waiting"};
  for (const std::string& line : lines)
    Logger->Add(line, line == "Engine crashed" ? mlError : mlInformation);
  Logger->Flush();
  Open();
  // The window must be active for focus moves and key presses to land.
  QApplication::setActiveWindow(Window.get());
  // Ctrl+F in the grid goes to the field (the grid's own find dialog does not open).
  Grid().setFocus();
  test::PressKey(&Grid(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), Window->EditFilter);

  // The match ignores case. "game" keeps "Game 1 won", "game 2 drawn" and "Endgame reached": 3 of
  // 6.
  test::TypeText(Window->EditFilter, "game");
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().FilteredRowCount() == 3; }, 2s));
  EXPECT_EQ(Message(0), "Game 1 won");
  EXPECT_EQ(Message(1), "game 2 drawn");
  EXPECT_EQ(Message(2), "Endgame reached");
  EXPECT_NE(Window->LabelStatus->text().indexOf("Lines: 3 of 6"), -1)
      << Window->LabelStatus->text().toStdString();
  // Lines written meanwhile are filtered as they come.
  Logger->Add("Game 3 lost", mlInformation);
  Logger->Add("Idle", mlInformation);
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().RowCount() == 8; }, 2s));
  EXPECT_EQ(Grid().FilteredRowCount(), 4);
  EXPECT_EQ(Message(3), "Game 3 lost");
  // The level is filtered by its name like any column.
  test::TypeText(Window->EditFilter, "error");
  ASSERT_TRUE(test::WaitUntil([&] { return Grid().FilteredRowCount() == 1; }, 2s));
  EXPECT_EQ(Message(0), "Engine crashed");

  // Escape empties the field, and all eight lines return in written order with the view at the
  // end.
  test::PressKey(Window->EditFilter, Qt::Key_Escape);
  EXPECT_TRUE(Window->EditFilter->text().isEmpty());
  EXPECT_EQ(Grid().FilteredRowCount(), 8);
  for (int32_t position = 0; position < 6; ++position)
    EXPECT_EQ(Message(position), lines[static_cast<size_t>(position)]);
  EXPECT_TRUE(AtEnd());
}

TEST_F(BotLog, ARotationIsFollowedIntoTheNewFile) {
  const testing::TLogSettingsScope settings({MinimumLogFileSizeLimit, 5, std::chrono::seconds(10)});
  // The 400-dot padding makes 150 lines about 60,000 bytes. The final size check against that
  // figure shows the file was rotated.
  const std::string padding(400, '.');
  int written = 0;
  // The counter keeps numbering across batches, so the row check can demand one unbroken sequence.
  const auto write = [&](int count) {
    for (int i = 0; i < count; ++i)
      Logger->Add("line " + std::to_string(written++) + " " + padding, mlInformation);
  };
  write(50);
  Logger->Flush();
  Open();
  ASSERT_EQ(Grid().RowCount(), 50);
  // Past the size limit: the logger goes on in a new file of the same name.
  write(150);
  const std::string last = "line " + std::to_string(written - 1) + " " + padding;
  // The new file begins with a line that names the old one.
  const bool shown = test::WaitUntil(
      [&] { return Grid().RowCount() == 201 && Grid().CellText(lcMessage, 200) == last && AtEnd(); }, 5s);
  ASSERT_TRUE(shown) << Grid().RowCount();
  int continued = 0;
  for (int32_t row = 0; row < Grid().RowCount(); ++row)
    continued += Grid().CellText(lcMessage, row).starts_with("Continued from bot ");
  EXPECT_EQ(continued, 1);
  int expected = 0;
  // Apart from the continuation line, rows must run 0 to 199 in order, proving no line was lost or
  // repeated across the rotation.
  for (int32_t row = 0; row < Grid().RowCount(); ++row) {
    const std::string message = Grid().CellText(lcMessage, row);
    if (message.starts_with("Continued from ")) continue;
    ASSERT_EQ(message, "line " + std::to_string(expected++) + " " + padding) << "row " << row;
  }
  EXPECT_EQ(expected, written);
  EXPECT_LT(fs::file_size(FFolder + "bot.log"), 150u * padding.size()) << "the file was not rotated";
}

}  // namespace
}  // namespace movarix

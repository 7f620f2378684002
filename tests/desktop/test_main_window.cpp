// The main window over simulated bots: the rows and their values, the refresh of changed rows, the
// commands on the selection, the double click, Enter, the keys and mnemonics, the popup and tray menus,
// desktop notifications, closing, the end of the session, the first run and the settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "app/uApplicationStatistics.h"
#include "app/uArguments.h"
#include "app/ui/uBusyCursor.h"
#include "app/ui/uCommonMenu.h"
#include "app/ui/uDesktopNotification.h"
#include "app/ui/uGUIApplication.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "bots/ui/uBotLog.h"
#include "bots/ui/uMain.h"
#include "controls/uDView.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/ui/uGUIOutputInfo.h"
#include "process/uPipedExternalApplication.h"
#include "settings/uDIniFile.h"
#include "util/uFormat.h"
#include "util/uMainTimer.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Key and value pairs given to Bots.Write for each bot file that the tests expect to reach
// bsStarted. The failing bots are written with exit_before_connect and exit_code instead.
const std::vector<std::pair<std::string, std::string>> Connects = {{"startup_delay", "0.1"}, {"games", "0"}};

// Each test writes its bot files into Bots before calling Open. Open then builds the manager and
// the window over that folder, so the order of calls in a test is: write the files, call Open,
// then act on Form.
class MainWindow : public ::testing::Test {
 protected:
  // The GUI output is installed before any window exists, and TearDown clears it as its last step.
  void SetUp() override { SetCommonOutput(std::make_shared<TGUIOutputInfo>()); }
  void TearDown() override {
    // The form holds the raw pointer it got from Movarix.get(), so it is detached before the
    // manager is destroyed. Otherwise the form would be left pointing at a freed manager while it
    // is torn down.
    if (Form) Form->SetMovarix(nullptr);
    Movarix.reset();
    Form.reset();
    SetCommonOutput(nullptr);
  }
  // The manager over the folder (supervised only when a test calls SuperviseBots), and the window.
  void Open(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    // The settings are written before the manager and the window are built, so both see them when
    // they are constructed.
    test::PrepareBotsSettings(Bots.Path(), "/usr/bin/python3", 3600000);
    // Each extra pair overrides one key in the "Bots" section; for example, {"RestartBotFails",
    // "0"} writes Bots/RestartBotFails=0.
    for (const auto& [key, value] : settings)
      MainIni()->WriteString("Bots", key, value);
    Movarix = std::make_unique<TMovarix>();
    Form = std::make_unique<TfMain>();
    Form->SetMovarix(Movarix.get());
    // The read happens after SetMovarix, so the grid's rows are filled from this manager.
    Form->ReadBotFolder();
  }
  // Row is the manager's index, not a position on the screen. After a sort, DView1's RowOrder maps
  // screen positions to these indices. There is no bounds check.
  TLichessBot& Bot(size_t row) { return *Movarix->Bot(row); }
  // A linear search by name. On a miss it records a non-fatal failure and returns 0, so the test
  // goes on with the first bot.
  size_t RowOf(const std::string& name) {
    for (size_t row = 0; row < Movarix->BotCount(); ++row)
      if (Bot(row).Name() == name) return row;
    ADD_FAILURE() << "no bot " << name;
    return 0;
  }
  std::string Cell(int32_t column, size_t row) {
    // Reads the text the grid shows for a column of a manager row, whatever the current sort.
    return Form->DView1->CellText(column, static_cast<int32_t>(row));
  }
  // The brush the grid paints a cell with, starting from white.
  TColor CellBrush(int32_t column, size_t row) {
    // The form's data callback may change the canvas brush while it produces a cell. Resetting the
    // brush to white first means the result is the cell's tint, or white if the callback left it
    // alone.
    TDCanvas& canvas = Form->DView1->Bitmap().Canvas();
    canvas.BrushColor = clWhite;
    TDValue value;
    Form->DView1GetDataEx(*Form->DView1, value, column, static_cast<int32_t>(row));
    return canvas.BrushColor;
  }
  void StartAndWaitRunning(size_t row) {
    // The helper asserts inside itself. A failure ends only the helper, not the calling test, so
    // the callers' later checks still run.
    Bot(row).ForceStart();
    ASSERT_TRUE(test::WaitUntil([&] { return Bot(row).State() == bsStarted; }, 10s)) << Bot(row).Name();
  }
  // A log file as a bot that ran leaves it.
  void WriteLog(size_t row) { std::ofstream(Bot(row).Logger()->FileName()) << "run\n"; }
  // Shown with its grid filled.
  void ShowWide() {
    Form->resize(1600, 300);
    Form->show();
    // Once NeedsFill turns false, the grid has painted its bitmap, and pixel and position checks
    // become meaningful.
    ASSERT_TRUE(test::WaitUntil([&] { return !Form->DView1->NeedsFill(); }, 2s));
  }

  // Settings and Bots are declared before Movarix and Form, so they are destroyed after them. The
  // manager and the window never outlive their folder or their settings.
  test::TSettingsScope Settings;
  test::TBotFolder Bots;
  std::unique_ptr<TMovarix> Movarix;
  std::unique_ptr<TfMain> Form;
};

TEST_F(MainWindow, RowsShowTheBotsInScanOrderWithTheValuesOfEachState) {
  for (const char* name : {"idle.yml", "running.yml", "stopping.yml", "again.yml"})
    Bots.Write(name, Connects);
  // A bot whose process ends before connecting, with exit code 1.
  Bots.Write("failing.yml", {{"exit_before_connect", "true"}, {"exit_code", "1"}});
  // With RestartBotFails at 0, the failed bot is expected to keep showing "Failed to start" after
  // SuperviseBots.
  Open({{"RestartBotFails", "0"}});
  ASSERT_EQ(Form->DView1->RowCount(), 5);
  for (size_t row = 0; row < 5; ++row) {
    // The number column is 1-based: manager row 0 shows "1". The name and path checks prove that
    // the grid's rows follow the manager's scan order.
    EXPECT_EQ(Cell(bcNumber, row), std::to_string(row + 1));
    EXPECT_EQ(Cell(bcName, row), Bot(row).Name());
    EXPECT_EQ(Cell(bcConfigurationPath, row), Bot(row).FileName());
  }
  // The rows are looked up by name, because the scan order, not the file list above, decides each
  // bot's index.
  const size_t idle = RowOf("idle"), running = RowOf("running"), failing = RowOf("failing"),
               stopping = RowOf("stopping"), again = RowOf("again");
  StartAndWaitRunning(running);
  Bot(failing).ForceStart();
  // The forced start is allowed to run to the end of the process, so that the following
  // SuperviseBots sees a finished failed start.
  ASSERT_TRUE(test::WaitUntil([&] { return !Bot(failing).Running(); }, 10s));
  Movarix->SuperviseBots();
  // Requests set after the tick, which would carry them out.
  Bot(stopping).SetState(bsStarted);
  Bot(stopping).SetRequiredStop(true);
  Bot(again).SetState(bsLetterFailed);
  Bot(again).SetRequiredStart(true);

  // One expected cell: its text, and the tint whose mix with white the brush must show. The tint
  // btNone means a plain white brush.
  struct TExpected {
    size_t Row;
    int32_t Column;
    std::string Text;
    TBotTint Tint;
  };
  const TExpected expected[] = {
      {idle, bcMemory, "N/A", btNone},
      {idle, bcInitializationTime, "N/A", btNone},
      {idle, bcStatus, "\u2013", btNone},
      {idle, bcExitCode, "N/A", btNone},
      {running, bcStatus, "Running", btGreen},
      {running, bcExitCode, "?", btNone},
      {failing, bcStatus, "Failed to start", btRed},
      {failing, bcExitCode, "1 h", btNone},
      {stopping, bcStatus, "Running | Scheduled to stop", btYellow},
      {again, bcStatus, "Scheduled to start", btYellowGreen},
      {idle, bcFails, "0", btNone},
  };
  // SCOPED_TRACE puts the bot's name and the column into any failure message from the two checks
  // below.
  for (const TExpected& e : expected) {
    SCOPED_TRACE(Bot(e.Row).Name() + " column " + std::to_string(e.Column));
    EXPECT_EQ(Cell(e.Column, e.Row), e.Text);
    // Tinted cells are white mixed with the tint's colour, not the tint's colour itself.
    EXPECT_EQ(CellBrush(e.Column, e.Row),
              e.Tint == btNone ? clWhite : MixColors(clWhite, BotTintColor(e.Tint)));
  }
  // Only the running bot has a measured memory value, so its cell is not "N/A" as the idle bot's
  // is.
  EXPECT_NE(Cell(bcMemory, running), "N/A");
  // Counters are tinted only when they are not zero.
  Bot(idle).SetValueErrorCount(2);
  // Two value errors make the counter non-zero, so its cell takes the red mix.
  EXPECT_EQ(CellBrush(bcValueErrors, idle), MixColors(clWhite, BotTintColor(btRed)));

  Form->resize(1500, 260);
  Form->show();
  test::ProcessEventsFor(300ms);
  // The screenshot is saved for inspection; only the save itself is checked.
  EXPECT_TRUE(Form->grab().save(QString::fromStdString(test::OutputFile("desktop_main_window.png"))));

  // The same window on a screen of twice the pixel density: the grid's text has the screen's detail.
  test::MoveToScreen(*Form, *test::ScreenWithRatio(2));
  // After the move, grab renders at the new screen's ratio, so the pixmap's devicePixelRatio must
  // be 2.
  const QPixmap dense = Form->grab();
  EXPECT_EQ(dense.devicePixelRatio(), 2);
  EXPECT_TRUE(dense.save(QString::fromStdString(test::OutputFile("desktop_main_window_2x.png"))));
  TDView& grid = *Form->DView1;
  ASSERT_EQ(grid.Bitmap().Ratio(), 2);
  // The first data row's name cell, below the header row. It is inset by 1 pixel at the top-left
  // and trimmed by 3 pixels, so grid lines are left out and only the text area is tested in the
  // ratio-2 bitmap.
  const QRect names(grid.ColumnLeft(bcName) + 1, grid.RowHeight() + 1, grid.Columns()[bcName].RealWidth - 3,
                    grid.RowHeight() - 3);
  EXPECT_TRUE(test::HasPixelDetail(grid.Bitmap().Image(), names));
}

TEST_F(MainWindow, AStatusChangeIsShownWithinHalfASecondWithoutAnyUserAction) {
  // A longer startup delay than Connects gives, so the bot goes on running past the check.
  Bots.Write("late.yml", {{"startup_delay", "1.0"}, {"games", "0"}});
  Open();
  Form->resize(1600, 200);
  Form->show();
  TDView& grid = *Form->DView1;
  ASSERT_TRUE(test::WaitUntil([&] { return !grid.NeedsFill(); }, 2s));
  // The status cell of the first row, right of its text.
  const int32_t x = grid.ColumnRight(bcStatus) - 4, y = grid.RowHeight() + grid.RowHeight() / 2;
  // On screen the grid paints on the window colour, so the expected pixel is clWindow mixed with
  // green, not clWhite as in CellBrush.
  const TColor running = MixColors(ColorToRGB(clWindow), BotTintColor(btGreen));
  EXPECT_NE(grid.Bitmap().GetPixel(x, y), running);
  Bot(0).ForceStart();
  ASSERT_TRUE(test::WaitUntil([&] { return Bot(0).State() == bsStarted; }, 10s));
  // The stopwatch starts only after the state is bsStarted, so it measures just the delay of the
  // display. WaitUntil allows 2 seconds, but the check below demands 500 ms at most.
  TStopwatch shown;
  shown.Start();
  EXPECT_TRUE(test::WaitUntil([&] { return grid.Bitmap().GetPixel(x, y) == running; }, 2s));
  EXPECT_LE(shown.Elapsed().ToMilliseconds(), 500);
}

TEST_F(MainWindow, TheRefreshRepaintsOnlyWhenAShownValueChanged) {
  Bots.Write("a.yml", Connects);
  Open();
  Form->show();
  TDView& grid = *Form->DView1;
  ASSERT_TRUE(test::WaitUntil([&] { return !grid.NeedsFill(); }, 2s));
  Form->RefreshChangedRows();  // takes the first look at every row
  // Processing events lets the fill requested by the first refresh complete, so that NeedsFill is
  // false again before the second refresh.
  test::ProcessEventsFor(50ms);
  Form->RefreshChangedRows();
  EXPECT_FALSE(grid.NeedsFill()) << "nothing changed";
  // A changed counter on one row is enough to request a new fill.
  Bot(0).SetValueErrorCount(1);
  Form->RefreshChangedRows();
  EXPECT_TRUE(grid.NeedsFill());
}

TEST_F(MainWindow, CommandsActOnTheSelectedRowsInRowOrder) {
  for (const char* name : {"a.yml", "b.yml", "c.yml"})
    Bots.Write(name, Connects);
  Open();
  const size_t a = RowOf("a"), b = RowOf("b"), c = RowOf("c");
  // Shown from c to a, so that the row order differs from the order on the screen.
  Form->DView1->SetSortKeys({bcName}, {true});
  // The sort keys are name with true, and c comes first, so true puts the names in descending
  // order here.
  ASSERT_EQ(Form->DView1->RowOrder()[0], static_cast<int32_t>(c));
  // These are screen positions 0 and 2, that is c and a, leaving b between them unselected.
  Form->DView1->SelectRow(0);
  Form->DView1->SelectRow(2);
  WriteLog(a);
  WriteLog(c);
  test::TOpenedFiles opened;
  Form->BotConfiguration1Click();
  Form->OpenLogFile1Click();
  // Both commands visit the selection in manager row order, not screen order. The configurations
  // come first, because the configuration command ran first, and then the logs.
  const size_t first = std::min(a, c), last = std::max(a, c);
  EXPECT_EQ(opened.Files,
            (std::vector<std::string>{Bot(first).FileName(), Bot(last).FileName(),
                                      Bot(first).Logger()->FileName(), Bot(last).Logger()->FileName()}));
  Form->Start1Click();
  EXPECT_TRUE(Bot(a).RequiredStart() && Bot(c).RequiredStart());
  EXPECT_FALSE(Bot(b).RequiredStart());
  Form->Stop1Click();
  EXPECT_FALSE(Bot(a).RequiredStart() || Bot(c).RequiredStart()) << "a stop takes back the start request";
  // Restart sets the start request again on the same two bots, and b stays untouched.
  Form->Restart1Click();
  EXPECT_TRUE(Bot(a).RequiredStart() && Bot(c).RequiredStart());
  EXPECT_FALSE(Bot(b).RequiredStart());
}

TEST_F(MainWindow, OpeningTheLogOfBotsThatNeverRanSaysSoInsteadOfOpeningNothing) {
  for (const char* name : {"a.yml", "b.yml", "c.yml"})
    Bots.Write(name, Connects);
  Open();
  // With no sort, screen positions equal manager rows, so all three bots are selected. Only b has
  // a log.
  for (size_t row = 0; row < 3; ++row)
    Form->DView1->SelectRow(static_cast<int32_t>(row));
  WriteLog(RowOf("b"));
  test::TOpenedFiles opened;
  test::TDialogAnswers answers;
  Form->OpenLogFile1Click();
  EXPECT_EQ(opened.Files, std::vector<std::string>{Bot(RowOf("b")).Logger()->FileName()});
  // The bots without a log are named together in one message, and the single file that exists is
  // still opened.
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"Bots 'a', 'c' have no log yet: they have never run."});
  Form->DView1->DeselectAll();
  Form->DView1->SelectRow(static_cast<int32_t>(RowOf("a")));
  Form->OpenLogFile1Click();
  // With one bot the message uses the singular form.
  EXPECT_EQ(answers.Texts().back(), "Bot 'a' has no log yet: it has never run.");
}

TEST_F(MainWindow, EnterOpensTheSelectedConfigurationsAndShiftEnterTheirLogsWhereverThePointerIs) {
  for (const char* name : {"a.yml", "b.yml"})
    Bots.Write(name, Connects);
  Open();
  ShowWide();
  TDView& grid = *Form->DView1;
  const size_t a = RowOf("a");
  WriteLog(a);
  grid.SelectRow(static_cast<int32_t>(a));
  const std::string configuration = Bot(a).FileName(), log = Bot(a).Logger()->FileName();
  // The pointer over the configuration columns, then over the log columns, then outside the rows.
  for (const int32_t column : {1, 10, -1}) {
    // The x is the column's middle, made relative to the widget by subtracting the horizontal
    // scroll OfsX. The y is the middle of the first data row, or for -1 a point near the
    // bottom-left corner below the rows.
    const QPointF at(
        column < 0 ? 5 : (grid.ColumnLeft(column) + grid.ColumnRight(column)) / 2.0 - grid.OfsX(),
        column < 0 ? grid.height() - 5 : grid.RowHeight() * 3 / 2);
    // A move event gives the grid a pointer position, which the key result below must not depend
    // on.
    QMouseEvent move(QEvent::MouseMove, at, grid.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &move);
    const struct {
      int Key;
      Qt::KeyboardModifiers Modifiers;
      std::string Opened;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier, configuration},
                {Qt::Key_Enter, Qt::KeypadModifier, configuration},
                {Qt::Key_Return, Qt::ShiftModifier, log}};
    for (const auto& key : keys) {
      // A new recorder for each key, so each press is checked alone.
      test::TOpenedFiles opened;
      QKeyEvent press(QEvent::KeyPress, key.Key, key.Modifiers);
      QApplication::sendEvent(&grid, &press);
      EXPECT_EQ(opened.Files, std::vector<std::string>{key.Opened}) << "pointer at column " << column;
    }
  }
}

TEST_F(MainWindow, MenusHaveMnemonicsAndTheSelectionCommandsKeysThatWorkFromTheKeyboard) {
  Bots.Write("a.yml", Connects);
  Open();
  // The common menu is attached first, so its items take part in the mnemonic check and Exit1 can
  // be found.
  AttachCommonMenu(Form->MainMenu1);
  test::ExpectMnemonics(Form->MainMenu1->actions(), "menu bar");
  test::ExpectMnemonics(Form->TrayMenu1->actions(), "tray menu");
  // findChild searches every descendant of the menu bar, not only its direct children.
  const QAction* exit = Form->MainMenu1->findChild<QAction*>(QStringLiteral("Exit1"));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  const std::pair<QAction*, QKeySequence> keys[] = {
      {Form->Start1, QKeySequence(Qt::CTRL | Qt::Key_F5)},
      {Form->Stop1, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
      {Form->Restart1, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)}};
  for (const auto& [item, key] : keys) {
    EXPECT_EQ(item->shortcut(), key) << item->objectName().toStdString();
    // Each popup copy is named after its original with "1" appended; for example, "Start1" becomes
    // "Start11".
    const QAction* copy = Form->PopupMenu1->findChild<QAction*>(item->objectName() + "1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shortcut(), key) << "the popup menu shows the same key";
  }
  ShowWide();
  // The window is made active so that the key clicks below reach its window-level shortcuts.
  QApplication::setActiveWindow(Form.get());
  Form->DView1->SelectRow(0);
  // Each key reaches its command exactly once (a key taken twice in one window would reach none).
  QTest::keyClick(Form.get(), Qt::Key_F5, Qt::ControlModifier);
  EXPECT_TRUE(Bot(0).RequiredStart()) << "Ctrl+F5 starts";
  QTest::keyClick(Form.get(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_FALSE(Bot(0).RequiredStart()) << "Shift+F5 stops";
  QTest::keyClick(Form.get(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Bot(0).RequiredStart()) << "Ctrl+Shift+F5 restarts";
}

TEST_F(MainWindow, TheTrayMenuShowsTheWindowAndStartsOrStopsAllAndTheTooltipCountsTheBots) {
  for (const char* name : {"a.yml", "b.yml", "c.yml", "d.yml"})
    Bots.Write(name, Connects);
  Open();
  std::vector<std::string> items;
  for (const QAction* item : Form->TrayMenu1->actions())
    items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"&Show", "Start &All", "St&op All", "-", "E&xit"}));
  Form->TrayMenu1->adjustSize();
  EXPECT_TRUE(
      Form->TrayMenu1->grab().save(QString::fromStdString(test::OutputFile("desktop_tray_menu.png"))));
  // Open never shows the window, so the tray's Show item is what makes it visible.
  EXPECT_FALSE(Form->isVisible());
  Form->TrayShow1->trigger();
  EXPECT_TRUE(Form->isVisible());
  // Item 1 is "Start &All" and item 2 is "St&op All", as the list check above fixes.
  Form->TrayMenu1->actions()[1]->trigger();
  for (size_t row = 0; row < 4; ++row)
    EXPECT_TRUE(Bot(row).RequiredStart()) << "Start All";
  Form->TrayMenu1->actions()[2]->trigger();
  EXPECT_FALSE(Bot(0).RequiredStart()) << "Stop All";
  const std::string name = QGuiApplication::applicationDisplayName().toStdString();
  // The tooltip is the application's display name, then a newline and the counts. All four bots
  // are stopped at this point.
  EXPECT_EQ(Form->TrayToolTip(), name + "\n4 stopped");
  // Two bots are in bsStarted and count as running; c in bsTryingStart counts as logging on; b in
  // bsLetterFailed counts as failed.
  Bot(RowOf("a")).SetState(bsStarted);
  Bot(RowOf("b")).SetState(bsLetterFailed);
  Bot(RowOf("c")).SetState(bsTryingStart);
  Bot(RowOf("d")).SetState(bsStarted);
  EXPECT_EQ(Form->TrayToolTip(), name + "\n2 running, 1 logging on, 1 failed");
  Form->SetMovarix(nullptr);
  // Without a manager there is nothing to count, and only the name remains.
  EXPECT_EQ(Form->TrayToolTip(), name);
}

// While it lives, desktop notifications are recorded instead of sent.
struct TNotices {
  TNotices() {
    // The lambda captures this, so a TNotices must stay where it was constructed. A copy would
    // leave the notifier writing into the original.
    DesktopNotifier() = [this](const std::string& summary, const std::string& body) {
      Sent.emplace_back(summary, body);
    };
  }
  // The destructor puts the notifier back to nullptr, so later tests send nothing to a destroyed
  // recorder.
  ~TNotices() { DesktopNotifier() = nullptr; }
  std::vector<std::pair<std::string, std::string>> Sent;
};

TEST_F(MainWindow, AFailedBotIsToldToTheDesktopOncePerRestartDelayUnlessSwitchedOff) {
  for (const char* name : {"a.yml", "b.yml", "c.yml"})
    Bots.Write(name, {{"exit_before_connect", "true"}, {"exit_code", "3"}});
  // The restart delay is set long enough that both failures of a in this test fall within it.
  Open({{"RestartDelay", "60000"}});
  TNotices notices;
  // Each call fails one bot and checks bsStartFailed. It then processes events for two refresh
  // intervals, so the window's periodic refresh sees the new state and can send its notice.
  const auto fail = [&](size_t row) {
    Bot(row).ForceStart();
    ASSERT_TRUE(test::WaitUntil([&] { return !Bot(row).Running(); }, 10s));
    Movarix->SuperviseBots();
    ASSERT_EQ(Bot(row).State(), bsStartFailed);
    // Two intervals rather than one leave room for a refresh that was already half-way through its
    // interval.
    test::ProcessEventsFor(std::chrono::milliseconds(TfMain::RefreshIntervalMs * 2));
  };
  const size_t a = RowOf("a"), b = RowOf("b"), c = RowOf("c");
  fail(a);
  ASSERT_EQ(notices.Sent.size(), 1u);
  EXPECT_EQ(notices.Sent[0].first, "a");
  // The summary is the bot's name, and the body gives the exit code from the bot's file.
  EXPECT_EQ(notices.Sent[0].second, "Bot 'a' ended before it connected (exit code '3').");
  fail(a);
  EXPECT_EQ(notices.Sent.size(), 1u) << "the same bot again within the restart delay";
  fail(b);
  ASSERT_EQ(notices.Sent.size(), 2u) << "another bot";
  EXPECT_EQ(notices.Sent[1].first, "b");
  // Switching the notices off affects only later failures; the two notices already sent stay.
  Form->Notifications = false;
  fail(c);
  EXPECT_EQ(notices.Sent.size(), 2u) << "switched off";
  // The setting is written when the form is destroyed, so the form is detached and reset before
  // the settings are read.
  Form->SetMovarix(nullptr);
  Form.reset();
  EXPECT_EQ(MainIni()->ReadString(MainWindowSection, NotificationsKey, ""), "0") << "kept in the settings";
}

TEST_F(MainWindow, AddNewBotsFromFolderWithoutAFolderAsksForOne) {
  Bots.Write("a.yml", Connects);
  Open();
  // An empty root leaves the manager without a folder, so the reload must ask for one first.
  Movarix->SetRootDirectory("");
  bool asked = false;
  // An empty string stands for a cancelled folder dialog, so nothing is read afterwards.
  Form->SelectFolder = [&](const std::string&, const std::string&) {
    asked = true;
    return std::string();
  };
  test::TDialogAnswers answers;
  Form->ReloadBotFolder1Click();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(answers.Shown().empty()) << "nothing could not be read again";
}

TEST_F(MainWindow, StopEndsTheSelectedRunningBotsOnly) {
  for (const char* name : {"a.yml", "b.yml"})
    Bots.Write(name, Connects);
  Open();
  StartAndWaitRunning(0);
  StartAndWaitRunning(1);
  // Only row 1 is selected. Row 0 keeps running, which shows that Stop does not reach beyond the
  // selection.
  Form->DView1->SelectRow(1);
  Form->Stop1Click();
  EXPECT_TRUE(test::WaitUntil([&] { return !Bot(1).Running(); }, 5s));
  EXPECT_TRUE(Bot(0).Running());
}

// The result columns follow the counters, show the account and results read from the bots' lines, and
// sort by their values as the other columns do.
TEST_F(MainWindow, TheResultColumnsShowAccountsResultsAndScoresAndSort) {
  for (const char* name : {"alpha.yml", "beta.yml", "gamma.yml"})
    Bots.Write(name, Connects);
  Open();
  // The six captions sit in consecutive column indices starting at bcPlayedGames.
  const std::vector<std::string> captions = {"Played Games", "Account", "Won", "Lost", "Drawn", "Score %"};
  for (size_t i = 0; i < captions.size(); ++i)
    EXPECT_EQ(Form->DView1->Columns()[bcPlayedGames + i].Caption, captions[i]);
  const size_t alpha = RowOf("alpha"), beta = RowOf("beta"), gamma = RowOf("gamma");
  // The welcome line sets the account to AlphaBot. "AlphaBot won!" and "alphabot won!" both count
  // as wins, which gives Won = 2, so the name match ignores case. "Opp won!" counts as a loss.
  for (const char* line : {"INFO     Welcome AlphaBot!", "INFO     AlphaBot won!", "INFO     Opp won!",
                           "INFO     alphabot won!"})
    Bot(alpha).ProcessOutputLine(line);
  for (const char* line :
       {"INFO     Welcome BetaBot!", "INFO     Game ended in a draw.", "INFO     Opp won!"})
    Bot(beta).ProcessOutputLine(line);
  EXPECT_EQ(Cell(bcAccount, alpha), "AlphaBot");
  EXPECT_EQ(Cell(bcWon, alpha), "2");
  EXPECT_EQ(Cell(bcLost, alpha), "1");
  EXPECT_EQ(Cell(bcDrawn, beta), "1");
  // For alpha, 2 won and 1 lost give 2 / 3 = 66.7 %. For beta, a draw and a loss give 0.5 / 2 = 25
  // %. The text uses the regional number format.
  EXPECT_EQ(Cell(bcScore, alpha), FloatText(osRegional, 66.7));
  EXPECT_EQ(Cell(bcScore, beta), FloatText(osRegional, 25));
  // Gamma has no games, so its score is "N/A" and its account is empty.
  EXPECT_EQ(Cell(bcScore, gamma), "N/A");
  EXPECT_EQ(Cell(bcAccount, gamma), "");

  TDView& grid = *Form->DView1;
  // With true the sort is descending, so alpha, with the most wins, comes first.
  grid.SetSortKeys({bcWon}, {true});
  EXPECT_EQ(grid.RowOrder()[0], static_cast<int32_t>(alpha));
  // Ascending by account puts the empty account first, then "AlphaBot" before "BetaBot".
  grid.SetSortKeys({bcAccount}, {false});
  EXPECT_EQ(grid.RowOrder()[0], static_cast<int32_t>(gamma)) << "an empty account first";
  EXPECT_EQ(grid.RowOrder()[1], static_cast<int32_t>(alpha));

  // The columns on the right of the window, where they are.
  Form->resize(2900, 200);
  Form->show();
  test::ProcessEventsFor(300ms);
  EXPECT_TRUE(Form->grab().save(QString::fromStdString(test::OutputFile("desktop_main_window_results.png"))));
  test::MoveToScreen(*Form, *test::ScreenWithRatio(2));
  EXPECT_TRUE(
      Form->grab().save(QString::fromStdString(test::OutputFile("desktop_main_window_results_2x.png"))));
}

TEST_F(MainWindow, ADoubleClickOpensConfigurationsFromTheFirstFiveDisplayColumnsAndLogsFromTheOthers) {
  Bots.Write("a.yml", Connects);
  // The grid shows the "Played Games" column first and "#" last.
  MainIni()->WriteString("fMain.DView1", "Order0", "14");
  // The two Order keys swap display positions 0 and 14 before the window reads them. The assertion
  // below confirms that position 0 shows bcPlayedGames.
  MainIni()->WriteString("fMain.DView1", "Order14", "0");
  Open();
  Form->resize(2400, 300);
  Form->show();
  TDView& grid = *Form->DView1;
  ASSERT_TRUE(test::WaitUntil([&] { return !grid.NeedsFill(); }, 2s));
  ASSERT_EQ(grid.ColumnOrder()[0], bcPlayedGames);
  const auto doubleClick = [&](int32_t position, int32_t y) {
    // The x is the middle of the display position, minus the horizontal scroll OfsX.
    const QPointF at((grid.ColumnLeft(position) + grid.ColumnRight(position)) / 2.0 - grid.OfsX(), y);
    // As the toolkit delivers a double click: press, release, double click, release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      // The left button is held during the press and the double click, and released in both
      // releases, as in a real double click.
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, at, grid.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(&grid, &event);
    }
  };
  const std::string configuration = Bot(0).FileName(), log = Bot(0).Logger()->FileName();
  WriteLog(0);
  // The choice depends on the display position, not on the column. Position 0 shows "Played Games"
  // yet opens the configuration, and position 14 shows "#" yet opens the log.
  const std::pair<int32_t, std::string> cases[] = {
      {0, configuration}, {4, configuration}, {5, log}, {14, log}};
  for (const auto& [position, file] : cases) {
    test::TOpenedFiles opened;
    doubleClick(position, grid.RowHeight() + grid.RowHeight() / 2);
    EXPECT_EQ(opened.Files, std::vector<std::string>{file}) << "display column " << position;
  }
  test::TOpenedFiles opened;
  // At five row heights the point lies below the header and the single data row, so no file is
  // opened.
  doubleClick(2, grid.RowHeight() * 5);
  EXPECT_TRUE(opened.Files.empty()) << "below the rows";
}

TEST_F(MainWindow, ShowLogOpensOneWindowPerBotAndTheLogColumnsShowItWhenTheOptionSaysSo) {
  for (const char* name : {"a.yml", "b.yml"})
    Bots.Write(name, Connects);
  Open();
  ShowWide();
  QApplication::setActiveWindow(Form.get());
  const size_t a = RowOf("a"), b = RowOf("b");
  WriteLog(a);
  Form->DView1->SelectRow(static_cast<int32_t>(a));
  // Ctrl+L shows a log window for each selected bot.
  QTest::keyClick(Form.get(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(Form->LogWindows().size(), 1u);
  TfBotLog* first = Form->LogWindows()[0];
  EXPECT_EQ(first->FileName(), Bot(a).Logger()->FileName());
  EXPECT_TRUE(first->isVisible());
  // The one line that WriteLog wrote becomes one row in the window.
  EXPECT_EQ(first->DViewLog->RowCount(), 1);

  // From the popup menu with both selected: the open window is reused; the bot that never ran gets one too,
  // which waits for its log.
  Form->DView1->SelectRow(static_cast<int32_t>(b));
  QAction* copy = Form->PopupMenu1->findChild<QAction*>(QStringLiteral("ShowLog11"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  // The popup copy runs the original's command, here with a and b both selected.
  copy->trigger();
  const std::vector<TfBotLog*> windows = Form->LogWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(std::find(windows.begin(), windows.end(), first), windows.end());
  // The window that is not the first one belongs to b.
  TfBotLog* second = windows[0] == first ? windows[1] : windows[0];
  EXPECT_EQ(second->FileName(), Bot(b).Logger()->FileName());
  // B never ran, so its window starts empty and says in its status label that there is no log yet.
  EXPECT_EQ(second->DViewLog->RowCount(), 0);
  EXPECT_NE(second->LabelStatus->text().indexOf("No log yet"), -1);

  // A closed window goes; Shift+Enter and the double click on a log column open the file by default.
  for (TfBotLog* window : windows)
    window->close();
  ASSERT_TRUE(test::WaitUntil([&] { return Form->LogWindows().empty(); }, 2s));
  Form->DView1->DeselectAll();
  Form->DView1->SelectRow(static_cast<int32_t>(a));
  Form->DView1->IX = bcStatus;
  Form->DView1->IY = 0;
  QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
  // When showsLog is false, each act opens the file. When it is true, each act opens a log window
  // instead, and the window count stays at 1 after both acts, because the second act reuses a's
  // window.
  for (bool showsLog : {false, true}) {
    SCOPED_TRACE(showsLog);
    Form->DoubleClickShowsLog1->setChecked(showsLog);
    for (const std::function<void()>& act : std::vector<std::function<void()>>{
             [&] { Form->DView1DblClick(); }, [&] { QApplication::sendEvent(Form->DView1, &shiftEnter); }}) {
      test::TOpenedFiles opened;
      act();
      EXPECT_EQ(opened.Files.size(), showsLog ? 0u : 1u);
      EXPECT_EQ(Form->LogWindows().size(), showsLog ? 1u : 0u);
    }
  }
  // The option is stored when the form is destroyed, and a new form reads it back in its
  // constructor.
  Form->SetMovarix(nullptr);
  Form.reset();
  EXPECT_TRUE(MainIni()->ReadBool(MainWindowSection, DoubleClickShowsLogKey, false));
  Form = std::make_unique<TfMain>();
  EXPECT_TRUE(Form->DoubleClickShowsLog1->isChecked());
}

TEST_F(MainWindow, ThePopupMenuMirrorsTheSelectedBotsMenuWhenItOpens) {
  Bots.Write("a.yml", Connects);
  Open();
  QMenu& popup = *Form->PopupMenu1;
  std::vector<std::string> names;
  for (QAction* item : popup.actions())
    names.push_back(item->objectName().toStdString());
  // Each entry is the name of a popup item in menu order.
  EXPECT_EQ(names, (std::vector<std::string>{"Start11", "Restart11", "Stop11", "N11", "EditConfiguration11",
                                             "OpenLogFile11", "ShowLog11"}));
  // The changes are made on the originals only; opening the popup must copy the text, the enabled
  // state and the visibility into their copies.
  Form->Stop1->setText(QStringLiteral("Halt"));
  Form->Restart1->setEnabled(false);
  Form->Start1->setVisible(false);
  popup.popup(QPoint(10, 10));
  EXPECT_EQ(popup.actions()[2]->text(), "Halt");
  EXPECT_FALSE(popup.actions()[1]->isEnabled());
  EXPECT_FALSE(popup.actions()[0]->isVisible());
  EXPECT_EQ(popup.actions()[4]->text(), Form->EditConfiguration1->text());
  popup.hide();
  // A copied item runs its original's command (a hidden item runs nothing).
  Form->Start1->setVisible(true);
  // Calling the popup handler directly copies the visible state again without showing the menu, so
  // the start copy can run.
  Form->PopupMenu1Popup();
  Form->DView1->SelectRow(0);
  // Item 0 is the copy of Start1, and a bot row is selected for it to act on.
  popup.actions()[0]->trigger();
  EXPECT_TRUE(Bot(0).RequiredStart());
}

TEST_F(MainWindow, ClosingWithTwoRunningBotsAsksAndYesMinimizesWhileNoKeepsTheWindow) {
  for (const char* name : {"a.yml", "b.yml"})
    Bots.Write(name, Connects);
  Open();
  Form->show();
  {
    // Every dialog within this block is answered with Yes.
    test::TDialogAnswers answers(mbYes);
    EXPECT_FALSE(Form->close()) << "the program is minimized, not ended";
    EXPECT_TRUE(Form->isMinimized());
    EXPECT_TRUE(answers.Shown().empty()) << "no bot runs: no question";
  }
  Form->showNormal();
  StartAndWaitRunning(0);
  StartAndWaitRunning(1);
  test::TDialogAnswers answers(mbNo);
  // No keeps the window as it was, neither hidden nor minimized.
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_FALSE(Form->isMinimized());
  // With Yes the window is minimized, and both bots are still running afterwards.
  answers.Answer = mbYes;
  EXPECT_FALSE(Form->close()) << "the bots go on: the window is minimized instead";
  EXPECT_TRUE(Form->isMinimized());
  EXPECT_TRUE(Bot(0).Running() && Bot(1).Running());
  // One question per close attempt made while bots were running, so two questions in all.
  ASSERT_EQ(answers.Shown().size(), 2u);
  EXPECT_EQ(answers.Texts()[0],
            "Number of Lichess Bots running is 2. Do you want to close application and stop them?");
  EXPECT_EQ(answers.Shown()[0].Buttons, (std::vector<QString>{"Yes", "No"}));
}

TEST_F(MainWindow, TheStartOptionsAndTheGridLayoutAreKeptInTheSettings) {
  Bots.Write("a.yml", Connects);
  Open({{"RestartBotFails", "0"}});
  // FormShow is where the start options take effect; here the start-after-start option is off.
  Form->FormShow();
  EXPECT_FALSE(Form->RestartBotIfFails1->isChecked()) << "from the manager";
  EXPECT_FALSE(Bot(0).RequiredStart()) << "start after application start is off";
  // Triggering the item switches the manager's restart option on.
  Form->RestartBotIfFails1->trigger();
  EXPECT_TRUE(Movarix->RestarnBotIfFails());
  Form->StartBotsAfterApplicationStart1->trigger();
  // The width is kept under "Width" followed by the column's index, as the check below reads it.
  Form->DView1->Column(bcName).Width = 321;
  // Detaching and destroying the form writes its options and its grid layout.
  Form->SetMovarix(nullptr);
  Form.reset();
  EXPECT_EQ(MainIni()->ReadString("Engines", "StartBotsAfterApplicationStart", ""), "1");
  EXPECT_EQ(MainIni()->ReadString("fMain.DView1", "Width1", ""), "321");
  // The window's own section goes to the local settings, while the grid's section stays in the
  // main settings.
  EXPECT_TRUE(LocalMainIni()->SectionExists("fMain"));
  EXPECT_FALSE(MainIni()->SectionExists("fMain")) << "window positions belong to the local settings";
  Form = std::make_unique<TfMain>();
  EXPECT_TRUE(Form->StartBotsAfterApplicationStart1->isChecked());
  EXPECT_EQ(Form->DView1->Columns()[bcName].Width, 321);
  Form->SetMovarix(Movarix.get());
  // With the option now on, FormShow asks every bot to start. The check also accepts a bot that
  // has already begun to run.
  Form->FormShow();
  EXPECT_TRUE(Bot(0).RequiredStart() || Bot(0).Running()) << "all bots asked to start";
}

TEST_F(MainWindow, ACancelledFolderDialogChangesNothing) {
  Bots.Write("a.yml", Connects);
  Open();
  // The empty string stands for a cancelled dialog. The root directory and the rows must stay as
  // they were.
  Form->SelectFolder = [](const std::string&, const std::string&) { return std::string(); };
  Form->EngineRootFolder1Click();
  EXPECT_EQ(Movarix->RootDirectory(), Bots.Path());
  EXPECT_EQ(Form->DView1->RowCount(), 1);
}

TEST_F(MainWindow, AddNewBotsFromFolderReportsAFailedReadAndStartsNewBotsWhenTheOptionIsSet) {
  Bots.Write("a.yml", Connects);
  Open();
  // Bots.Path() ends with the path delimiter, so it is dropped before ".away" is appended. The
  // rename then leaves the bot folder missing.
  const std::string away = Bots.Path().substr(0, Bots.Path().size() - 1) + ".away";
  fs::rename(Bots.Path(), away);
  {
    // The read's long operation is over (no busy cursor) when its message is shown.
    struct TBusyCursorView {
      TBusyCursorView() { SetLongOperationView(std::make_shared<TGUILongOperationView>()); }
      ~TBusyCursorView() { SetLongOperationView(nullptr); }
    } view;
    test::TDialogAnswers answers(mbOK);
    std::vector<bool> busy;
    // The callback records, each time a message is shown, whether an override cursor is active at
    // that moment.
    answers.OnShow = [&](QDialog&) { busy.push_back(QApplication::overrideCursor() != nullptr); };
    Form->ReloadBotFolder1Click();
    ASSERT_EQ(answers.Texts().size(), 1u);
    EXPECT_NE(answers.Texts()[0].find("could not be read again; the bots go on as they are"),
              std::string::npos)
        << answers.Texts()[0];
    EXPECT_EQ(busy, std::vector<bool>{false});
  }
  // The failed read keeps the bots that were already known.
  EXPECT_EQ(Form->DView1->RowCount(), 1);
  fs::rename(away, Bots.Path());
  Bots.Write("b.yml", Connects);
  // With the option on, the reload asks only new bots to start. The new bot b is added after a, as
  // row 1.
  Form->StartBotsAfterApplicationStart1->setChecked(true);
  Form->ReloadBotFolder1Click();
  ASSERT_EQ(Form->DView1->RowCount(), 2);
  EXPECT_FALSE(Bot(0).RequiredStart()) << "a bot known before is left as it is";
  EXPECT_TRUE(Bot(1).RequiredStart()) << "the new bot is asked to start";
}

// The first run of the program, with the application object that counts the runs.
class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // No run counted yet.
    SetProcessCommandLine("movarix -multiinst");
    // Both settings files are removed, so the statistics count this as the first run.
    fs::remove(ProjectAppDataDir() + "Movarix.ini");
    fs::remove(ProjectLocalAppDataDir() + "Movarix.ini");
    Application = CreateApplication<TGUIApplicationForTest>();
    ASSERT_TRUE(Application->Initialized());
    ASSERT_TRUE(Application->Statistics()->RunFirstTime());
    // Only the Python setting is written, with no root folder, so showing the form goes through
    // the folder dialog.
    MainIni()->WriteString("Bots", "Python", "/usr/bin/python3");
    Movarix = std::make_unique<TMovarix>();
    Form = Application->CreateForm<TfMain>();
    Form->SetMovarix(Movarix.get());
  }
  void TearDown() override {
    if (Form) Form->SetMovarix(nullptr);
    Movarix.reset();
    Application.reset();
  }
  class TGUIApplicationForTest : public TGUIApplication {};

  test::TBotFolder Bots;
  ApplicationPtr<TGUIApplicationForTest> Application;
  std::unique_ptr<TMovarix> Movarix;
  // Form is created by the application, and TearDown only detaches it before the manager is
  // destroyed.
  TfMain* Form = nullptr;
};

TEST_F(FirstRun, TheFolderDialogComesBeforeTheFolderIsRead) {
  Bots.Write("a.yml", Connects);
  Bots.Write("b.yml", Connects);
  std::vector<std::string> asked;
  int32_t rowsWhenAsked = -1;
  Form->SelectFolder = [&](const std::string& start, const std::string& title) {
    asked = {start, title};
    rowsWhenAsked = Form->DView1->RowCount();
    // The returned path lacks its trailing delimiter; the manager stores it with one.
    return Bots.Path().substr(0, Bots.Path().size() - 1);
  };
  test::TDialogAnswers answers;
  Form->show();
  ASSERT_TRUE(test::WaitUntil([&] { return Form->DView1->RowCount() == 2; }, 5s));
  EXPECT_EQ(asked, (std::vector<std::string>{"", "Select Lichess Bots (*.yml files) Root Folder."}));
  // No rows when asked proves that the dialog comes before the folder is read.
  EXPECT_EQ(rowsWhenAsked, 0);
  EXPECT_EQ(Movarix->RootDirectory(), Bots.Path()) << "ends with the path delimiter";
  EXPECT_TRUE(answers.Shown().empty());
}

TEST_F(FirstRun, AnEmptyFolderChosenOnTheFirstRunIsReportedOnce) {
  Form->SelectFolder = [&](const std::string&, const std::string&) { return Bots.Path(); };
  test::TDialogAnswers answers;
  Form->show();
  ASSERT_TRUE(test::WaitUntil([&] { return !answers.Shown().empty(); }, 5s));
  // A further 200 ms gives a second report the chance to appear before the count is checked.
  test::ProcessEventsFor(200ms);
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"No yml files found, select different folder."});
}

TEST_F(FirstRun, CancellingTheFolderDialogLeadsToTheManagersMessage) {
  Form->SelectFolder = [](const std::string&, const std::string&) { return std::string(); };
  test::TDialogAnswers answers;
  Form->show();
  ASSERT_TRUE(test::WaitUntil([&] { return !answers.Shown().empty(); }, 5s));
  EXPECT_EQ(answers.Texts(),
            std::vector<std::string>{"Please set lichess bot root directory (contains *.yml files)."});
  // After the cancel, the window stays visible and empty instead of closing.
  EXPECT_EQ(Form->DView1->RowCount(), 0);
  EXPECT_TRUE(Form->isVisible());
}

}  // namespace
}  // namespace movarix

namespace movarix {
namespace {

// The whole program on one bot: the session's quit ends it as a termination signal does.
TEST(SessionEnd, TheSessionsQuitStopsTheBotsWithoutAQuestionAndEndsWithZero) {
  class TApplication : public TGUIApplication {};
  test::TBotFolder bots;
  bots.Write("a.yml", Connects);
  // The program starts minimized, and the form below is set to start the bots on its own.
  SetProcessCommandLine("movarix -minimized");
  auto application = CreateApplication<TApplication>();
  ASSERT_TRUE(application->Initialized());
  test::PrepareBotsSettings(bots.Path());
  auto movarix = std::make_unique<TMovarix>(TMovarix::lrKeep);
  auto* form = application->CreateForm<TfMain>();
  form->SelectFolder = [&](const std::string&, const std::string&) { return bots.Path(); };
  form->StartBotsAfterApplicationStart1->setChecked(true);
  form->SetMovarix(movarix.get());
  // The ending work is the manager's bot shutdown, and it runs when the application ends.
  application->SetEndingWork(BotsEndingWork(*movarix));
  TLichessBot* bot = nullptr;
  bool quitSent = false;
  QTimer look;
  // The timer polls every 20 ms until the first bot is in bsStarted, then stops and posts the quit
  // once.
  QObject::connect(&look, &QTimer::timeout, [&] {
    bot = movarix->BotCount() > 0 ? movarix->Bot(0) : nullptr;
    if (!bot || bot->State() != bsStarted) return;
    look.stop();
    // What the session manager's end sends; with no dialog answerer, a question would fail the test.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    quitSent = true;
  });
  look.start(20);
  QTimer::singleShot(30000, qApp, [&] { application->TerminateNow(); });  // a time-out, not the test
  // Run returns only after the quit or the time-out has ended the event loop.
  application->Run();
  // The ending work refers to the manager, so it is cleared before the manager is destroyed below.
  application->SetEndingWork({});
  ASSERT_TRUE(quitSent) << "the bot did not run";
  EXPECT_FALSE(bot->Running());
  EXPECT_FALSE(bot->Stopping());
  EXPECT_EQ(ApplicationExitCode(), 0);
  std::ifstream in(bot->Logger()->FileName());
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bot's log shows that it received an interrupt and stopped, rather than being killed; the
  // application's exit code is 0.
  EXPECT_TRUE(log.find("Terminating program due to interrupt.") != std::string::npos) << "stopped gracefully";
  EXPECT_TRUE(log.find("\tStopped") != std::string::npos) << log;
  form->SetMovarix(nullptr);
  movarix.reset();
}

}  // namespace
}  // namespace movarix

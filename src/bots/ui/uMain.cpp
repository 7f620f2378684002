/*
 * The main window: a menu bar, a tray menu and a grid of the bots a TMovarix supervises. Menu,
 * grid and tray handlers run through Guarded, so an exception is reported instead of leaving the
 * Qt event loop. Bot events arrive on the supervision thread into a mutex-guarded queue held by
 * shared pointer; the refresh timer's Tick drains it on the GUI thread for desktop notices,
 * updates the tray tooltip and repaints the grid when a row in view changed. The startup work runs
 * once, queued after the first show. A close asks for confirmation while bots run and then
 * minimizes the window instead, unless the program or the session is ending or the window is
 * already minimized.
 */
#include "bots/ui/uMain.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <mutex>

#include "app/uApplicationStatistics.h"
#include "app/uCommonApplication.h"
#include "app/ui/uCommands.h"
#include "app/ui/uDesktopNotification.h"
#include "app/ui/uDesktopOpen.h"
#include "app/ui/uGUIApplication.h"
#include "bots/uBotCounts.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "bots/ui/uBotLog.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"
#include "process/uLongOperation.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uDateTime.h"
#include "util/uFormat.h"
#include "util/uMainTimer.h"

namespace movarix {

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// An empty cell leaves data as the grid passed it in.
void SetCellValue(TDValue& data, const TBotCell& cell) {
  switch (cell.Kind) {
    case bvInteger:
      data = cell.Integer;
      break;
    case bvFloat:
      data = cell.Float;
      break;
    case bvDateTime:
      data.SetDateTime(cell.Float);
      break;
    case bvText:
      data = cell.Text;
      break;
    case bvEmpty:
      break;
  }
}

// A status in the dictionary's language, part by part ("Running | Scheduled to stop").
std::string TranslatedStatus(const std::string& status) {
  std::string text;
  for (size_t start = 0;;) {
    const size_t bar = status.find(" | ", start);
    // On the last part bar is npos, and substr then takes the rest of the string, so "Running |
    // Scheduled to stop" gives both parts translated with the bar kept between them.
    text += TranslateText(status.substr(start, bar - start));
    if (bar == std::string::npos) return text;
    text += " | ";
    start = bar + 3;
  }
}

// The names as a list for a message: 'a', 'b'.
std::string QuotedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "'" : ", '") + name + "'";
  return text;
}

bool RunFirstTime() {
  const TCommonApplication* application = CommonApplication();
  // False when there is no application or no statistics, so the first-run folder choice is then
  // skipped.
  return application && application->Statistics() && application->Statistics()->RunFirstTime();
}

std::string DefaultSelectFolder(QWidget* owner, const std::string& startFolder, const std::string& title) {
  return QFileDialog::getExistingDirectory(owner, ToQ(title), ToQ(startFolder), QFileDialog::ShowDirsOnly)
      .toStdString();
}

}  // namespace

// Holds the columns from bcMemory on, the first at index zero; RefreshChangedRows compares these
// snapshots between ticks to find rows whose values moved.
TBotRowSnapshot BotRowSnapshot(const TLichessBot& bot, int32_t rowIndex) {
  TBotRowSnapshot snapshot;
  for (int32_t column = bcMemory; column < BotColumnCount; ++column)
    snapshot[static_cast<size_t>(column - bcMemory)] = BotCell(bot, rowIndex, column);
  return snapshot;
}

// The queue between the supervision thread and this window; the callback given to TMovarix
// captures its own shared pointer, so the queue stays valid for as long as that callback is held.
struct TfMain::TBotEvents {
  struct TEvent {
    TMessageLevel Level;
    std::string Text;
    std::string BotName;
  };
  std::mutex Lock;
  std::vector<TEvent> Events;
};

std::string StoppingText(uint32_t count) {
  // Zero bots give an empty text; 1 gives "Stopping 1 bot…" and 3 "Stopping 3 bots…", each
  // followed by the hint on the second line.
  if (count == 0) return {};
  return "Stopping " + (count == 1 ? std::string("1 bot") : NumberText(count, 0, osRegional) + " bots") +
         "\u2026\nCtrl+Q or Kill Them Now ends them at once.";
}

// Each callback holds movarix by reference, so the TMovarix must outlive the returned work.
TEndingWork BotsEndingWork(TMovarix& movarix) {
  TEndingWork work;
  work.TimeoutMs = movarix.StopTimeoutMs();
  work.Start = [&movarix] { movarix.ForceStopAll(); };
  work.Progress = [&movarix] { return StoppingText(movarix.StoppingBotCount()); };
  work.Hurry = [&movarix] { movarix.AbortStops(); };
  return work;
}

TfMain::TfMain(QWidget* parent) : TDForm("fMain", parent), FBotEvents(std::make_shared<TBotEvents>()) {
  SetCaption("Movarix");
  resize(ScaleByDpi(868), ScaleByDpi(470));
  // Folder choice and file opening are held as replaceable callables; these defaults use the Qt
  // folder dialog and the desktop's opener.
  SelectFolder = [this](const std::string& start, const std::string& title) {
    return DefaultSelectFolder(this, start, title);
  };
  OpenFile = [](const std::string& fileName) { OpenWithDesktop(fileName); };
  CreateMenus();
  CreateTrayMenu();
  CreateGrid();
  // OnRWOptions reads and writes the grid and menu items, so it is set after they are created.
  OnRWOptions = [this](TDForm&, bool save) { RWOptions(save); };
  Loaded();
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // The context menu is a copy of the Selected Bot(s) menu; PopupMenu1Popup syncs it each time it
  // opens.
  CopyMenu(SelectedBots1, PopupMenu1);
  QObject::connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
  DView1->installEventFilter(this);
  DView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu opens at the click point, mapped from grid to screen coordinates.
  QObject::connect(DView1, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { PopupMenu1->popup(DView1->mapToGlobal(at)); });
  // Only SetMovarix starts or stops this timer.
  FRefreshTimer.setInterval(RefreshIntervalMs);
  QObject::connect(&FRefreshTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TfMain::~TfMain() {
  // Guarded, so an exception while saving is reported instead of leaving the destructor.
  Guarded([this] { RWOptions(true); });
  // Log windows still open are deleted with this window; a QPointer of a window already closed and
  // deleted gives null there.
  for (auto& [fileName, window] : FLogWindows)
    delete window.data();
}

void TfMain::CreateMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  const auto menu = [this](const char* name, const char* caption) {
    QMenu* created = MainMenu1->addMenu(ToQ(caption));
    created->setObjectName(QLatin1String(name));
    created->menuAction()->setObjectName(QLatin1String(name));
    return created;
  };
  // A null handler makes an item with no connection, as the option items below use.
  const auto item = [this](QMenu* owner, const char* name, const char* caption, void (TfMain::*handler)()) {
    QAction* created = owner->addAction(ToQ(caption));
    created->setObjectName(QLatin1String(name));
    if (handler)
      QObject::connect(created, &QAction::triggered, this,
                       [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return created;
  };
  File1 = menu("File1", "&File");
  ReloadBotFolder1 =
      item(File1, "ReloadBotFolder1", "&Add New Bots From Folder", &TfMain::ReloadBotFolder1Click);
  SelectedBots1 = menu("SelectedBots1", "&Selected Bot(s)");
  // Keys that neither the desktop nor common programs take (the start, stop and restart keys of
  // development tools).
  Start1 = item(SelectedBots1, "Start1", "&Start", &TfMain::Start1Click);
  Start1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
  Restart1 = item(SelectedBots1, "Restart1", "&Restart", &TfMain::Restart1Click);
  Restart1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
  Stop1 = item(SelectedBots1, "Stop1", "S&top", &TfMain::Stop1Click);
  Stop1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
  N1 = SelectedBots1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  EditConfiguration1 =
      item(SelectedBots1, "EditConfiguration1",
           "&Edit Configuration... Left Mouse Dbl Click (first 5 columns)", &TfMain::BotConfiguration1Click);
  OpenLogFile1 = item(SelectedBots1, "OpenLogFile1", "Open &Log File.. Left Mouse Dbl Click (last 6 columns)",
                      &TfMain::OpenLogFile1Click);
  ShowLog1 = item(SelectedBots1, "ShowLog1", "S&how Log", &TfMain::ShowLog1Click);
  ShowLog1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  Bots1 = menu("Bots1", "&Bots");
  StartAll1 = item(Bots1, "StartAll1", "Start &All", &TfMain::StartAll1Click);
  StopAll1 = item(Bots1, "StopAll1", "St&op All", &TfMain::StopAll1Click);
  Options1 = menu("Options1", "&Options");
  EngineRootFolder1 =
      item(Options1, "EngineRootFolder1", "Bot Root &Folder...", &TfMain::EngineRootFolder1Click);
  EngineRootFolder1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  RestartBotIfFails1 =
      item(Options1, "RestartBotIfFails1", "&Restart Bot If Fails", &TfMain::RestartBotIfFails1Click);
  RestartBotIfFails1->setCheckable(true);
  // Only the initial mark: FormShow replaces it with the TMovarix setting.
  RestartBotIfFails1->setChecked(true);
  // A click only turns the mark (the toolkit does that); the option is read when the window is first shown.
  StartBotsAfterApplicationStart1 =
      item(Options1, "StartBotsAfterApplicationStart1", "Start Bots &After Application Starts", nullptr);
  StartBotsAfterApplicationStart1->setCheckable(true);
  StartBotsAfterApplicationStart1->setChecked(false);
  DoubleClickShowsLog1 = item(Options1, "DoubleClickShowsLog1", "&Double Click Shows Log", nullptr);
  DoubleClickShowsLog1->setCheckable(true);
  DoubleClickShowsLog1->setChecked(false);
  Help1 = menu("Help1", "&Help");
  SetMainMenu(MainMenu1);
}

void TfMain::CreateTrayMenu() {
  TrayMenu1 = new QMenu(this);
  TrayMenu1->setObjectName(QStringLiteral("TrayMenu1"));
  TrayShow1 = TrayMenu1->addAction(ToQ("&Show"));
  TrayShow1->setObjectName(QStringLiteral("TrayShow1"));
  QObject::connect(TrayShow1, &QAction::triggered, this, [this] {
    // When this is the application's main form, the application brings it up; otherwise the window
    // shows and raises itself.
    if (TGUIApplication* application = GUIApplication(); application && application->MainForm() == this)
      return application->ActivateMainForm();
    showNormal();
    raise();
    activateWindow();
  });
  TrayMenu1->addAction(StartAll1);
  TrayMenu1->addAction(StopAll1);
  TrayMenu1->addSeparator();
  TrayExit1 = TrayMenu1->addAction(ToQ("E&xit"));
  TrayExit1->setObjectName(QStringLiteral("TrayExit1"));
  QObject::connect(TrayExit1, &QAction::triggered, this,
                   [this] { Guarded([] { TExitCommand().Execute(""); }); });
}

void TfMain::CreateGrid() {
  DView1 = new TDView(this);
  DView1->setObjectName(QStringLiteral("DView1"));
  DView1->SetZoom(1);
  DView1->SetEnableZoom(true);
  DView1->SetDisplayMode(dmCustom);
  DView1->OnDblClick = [this](TDView&) { Guarded([this] { DView1DblClick(); }); };
  DView1->OnGetDataEx = [this](TDView& sender, TDValue& data, int32_t col, int32_t row, const TRect&) {
    DView1GetDataEx(sender, data, col, row);
  };
  TDCanvas& canvas = DView1->Bitmap().Canvas();
  const auto textWidth = [&](const std::string& text) { return canvas.TextWidth(text) + 2 * FormBorder(); };
  // A fixed sample date sizes the Modified column for the regional date format.
  const std::string modified = DateTimeText(0, osRegional, EncodeDateTime({1987, 9, 25, 10, 59, 31}));
  DView1->SetColumnCount(BotColumnCount);
  for (int32_t column = 0; column < BotColumnCount; ++column) {
    const std::string caption = BotColumnCaptions[static_cast<size_t>(column)];
    int32_t width = textWidth(caption);
    // Columns from bcSize to bcInitializationTime are right-aligned; the switch below then fixes
    // widths, and the number column is right-aligned too.
    TAlignment alignment =
        column >= bcSize && column <= bcInitializationTime ? taRightJustify : taLeftJustify;
    switch (column) {
      case bcNumber:
        width = textWidth("888");
        alignment = taRightJustify;
        break;
      case bcName:
      case bcAccount:
        width = textWidth("Super Lichess Bot");
        break;
      case bcConfigurationPath:
        // A fixed width, not taken from a sample text.
        width = 450;
        break;
      case bcModified:
        width = textWidth(modified);
        break;
      case bcSize:
        width = TColumn().Width;
        break;
      // Wide enough for the memory of a bot's whole process tree and for the common status texts.
      case bcMemory:
        // The larger of the default width and the regional text of 8888888888, at least ten digits
        // with their separators.
        width = std::max(TColumn().Width, textWidth(NumberText(uint64_t{8888888888}, 0, osRegional)));
        break;
      case bcStatus:
        width = textWidth("Running | Scheduled to stop");
        break;
      default:
        break;
    }
    DView1->SetColumn(column, caption, width, alignment);
  }
}

void TfMain::resizeEvent(QResizeEvent* event) {
  TDForm::resizeEvent(event);
  // The grid fills the window below the menu bar, and its height never goes below zero.
  const int32_t top = MainMenu1 ? MainMenu1->sizeHint().height() : 0;
  DView1->setGeometry(0, top, width(), std::max(0, height() - top));
}

void TfMain::SetMovarix(TMovarix* value) {
  // The old TMovarix stops calling back first; the cached row values belong to its bots, so they
  // are dropped.
  if (FMovarix) FMovarix->SetOnBotEvent(nullptr);
  FMovarix = value;
  FShownValues.clear();
  // Without a TMovarix the refresh stops and the grid is emptied.
  if (!value) {
    FRefreshTimer.stop();
    DView1->SetRowCount(0);
    return;
  }
  // Called on the supervision thread; the refresh step takes the events on this one.
  value->SetOnBotEvent(
      [events = FBotEvents](TMessageLevel level, const std::string& text, const std::string& botName) {
        std::lock_guard lock(events->Lock);
        events->Events.push_back({level, text, botName});
      });
  FRefreshTimer.start();
}

void TfMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TfMain::showEvent(QShowEvent* event) {
  TDForm::showEvent(event);
  // FShown makes the rest run on the first show only.
  if (FShown) return;
  FShown = true;
  if (TGUIApplication* application = GUIApplication(); application && application->MainForm() == this)
    application->SetTrayMenu(TrayMenu1);
  // After the window has appeared, so that the folder dialog and messages come over it.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TfMain::FormShow() {
  if (!FMovarix) return;
  // The menu mark follows the TMovarix's own setting.
  RestartBotIfFails1->setChecked(FMovarix->RestarnBotIfFails());
  // Bots stopped from an earlier run are reported before the folder is read.
  if (!FMovarix->LeftoverReport().empty()) ShowWarning(FMovarix->LeftoverReport());
  // A folder chosen on the first run is read with the choice.
  if (!RunFirstTime() || !ChooseBotRootFolder()) ReadBotFolder();
  // Started after the read, so bots found in the folder now start too.
  if (StartBotsAfterApplicationStart1->isChecked()) FMovarix->StartAll();
}

bool TfMain::FormCloseQuery() {
  const uint32_t running = FMovarix ? FMovarix->RunningBotCount() : 0;
  // The end of the session asks nothing: the bots are stopped as on a termination signal.
  if (running == 0 || SessionEnding()) return true;
  std::string question =
      TranslateText("Number of Lichess Bots running is %1. Do you want to close application and stop them?");
  // A translation without "%1" is asked as it stands, without the number.
  if (const size_t count = question.find("%1"); count != std::string::npos)
    question.replace(count, 2, NumberText(running, 0, osRegional));
  return AskConfirmation(question, DlgButtons({mbYes, mbNo})) == mbYes;
}

bool TfMain::FormClose() {
  // True lets the close go on; otherwise the window is minimized and closeEvent ignores the event.
  if (ApplicationTerminating() || SessionEnding() || isMinimized()) return true;
  // The bots go on; they are stopped only when the program really ends.
  MinimizeApplication(this);
  return false;
}

void TfMain::closeEvent(QCloseEvent* event) {
  // The question comes first: a No answer keeps the window as it is, without minimizing it.
  if (!FormCloseQuery() || !FormClose()) {
    event->ignore();
    return;
  }
  TDForm::closeEvent(event);
}

void TfMain::DView1GetDataEx(TDView& sender, TDValue& data, int32_t colIndex, int32_t rowIndex) {
  // Grid rows map by index to FMovarix->Bot; negative rows and rows with no bot give no data.
  const TLichessBot* bot = FMovarix && rowIndex >= 0 ? FMovarix->Bot(static_cast<size_t>(rowIndex)) : nullptr;
  if (!bot) return;
  TBotCell cell = BotCell(*bot, rowIndex, colIndex);
  // The states and "N/A" are words; names and paths are shown as they are.
  if (cell.Kind == bvText && colIndex != bcName && colIndex != bcConfigurationPath)
    cell.Text = TranslatedStatus(cell.Text);
  SetCellValue(data, cell);
  // Only tinted cells mix the bot's tint colour into the brush the grid has set.
  if (cell.Tint == btNone) return;
  TDCanvas& canvas = sender.Bitmap().Canvas();
  canvas.BrushColor = MixColors(canvas.BrushColor, BotTintColor(cell.Tint));
}

bool TfMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched != DView1 || event->type() != QEvent::KeyPress) return TDForm::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  // Only Return or Enter, alone or with Shift; every other key goes to the normal handling.
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
    return TDForm::eventFilter(watched, event);
  // Whatever the mouse pointer does: the keyboard acts on the selection.
  Guarded([this, modifiers] {
    if (modifiers != Qt::ShiftModifier)
      BotConfiguration1Click();
    else if (DoubleClickShowsLog1->isChecked())
      ShowLog1Click();
    else
      OpenLogFile1Click();
  });
  return true;
}

void TfMain::DView1DblClick() {
  if (DView1->IX == -1 || DView1->IY == -1) return;
  if (DView1->IX < 5)
    BotConfiguration1Click();
  else if (DoubleClickShowsLog1->isChecked())
    ShowLog1Click();
  else
    OpenLogFile1Click();
}

void TfMain::PopupMenu1Popup() {
  SyncMenu(SelectedBots1, PopupMenu1);
}

std::vector<TLichessBot*> TfMain::SelectedBots() const {
  std::vector<TLichessBot*> bots;
  if (!FMovarix) return bots;
  // SelectedRows may be shorter than the row count; rows past its end count as unselected.
  const std::vector<bool>& selected = DView1->SelectedRows();
  for (int32_t row = 0; row < DView1->RowCount(); ++row)
    if (static_cast<size_t>(row) < selected.size() && selected[static_cast<size_t>(row)])
      if (TLichessBot* bot = FMovarix->Bot(static_cast<size_t>(row))) bots.push_back(bot);
  return bots;
}

void TfMain::ReloadBotFolder1Click() {
  if (!FMovarix) return;
  // No folder yet: it is chosen first (and read with the choice).
  if (FMovarix->RootDirectory().empty()) return EngineRootFolder1Click();
  // While bots run, a folder that cannot be read is reported and changes nothing.
  ReadBotFolder([this] { FMovarix->AddNewBotsFromRootFolder(StartBotsAfterApplicationStart1->isChecked()); });
}

void TfMain::Start1Click() {
  for (TLichessBot* bot : SelectedBots())
    bot->SetRequiredStart(true);
}

void TfMain::Restart1Click() {
  for (TLichessBot* bot : SelectedBots())
    bot->Restart();
}

void TfMain::Stop1Click() {
  for (TLichessBot* bot : SelectedBots())
    bot->Stop();
}

void TfMain::BotConfiguration1Click() {
  for (TLichessBot* bot : SelectedBots())
    OpenFile(bot->FileName());
}

void TfMain::OpenLogFile1Click() {
  std::vector<std::string> withoutLog;
  for (TLichessBot* bot : SelectedBots()) {
    // Bots without a logger are skipped without a message.
    if (!bot->Logger()) continue;
    const std::string fileName = bot->Logger()->FileName();
    if (FileExists(fileName))
      OpenFile(fileName);
    else
      withoutLog.push_back(bot->Name());
  }
  // One name fills the %1 of the message; several are joined as 'a', 'b'.
  if (withoutLog.size() == 1)
    LogAndShow(mlInformation, "Bot %1 has no log yet: it has never run.", {withoutLog[0]});
  else if (!withoutLog.empty())
    LogAndShow(mlInformation, "Bots " + QuotedNames(withoutLog) + " have no log yet: they have never run.");
}

void TfMain::ShowLog1Click() {
  for (TLichessBot* bot : SelectedBots()) {
    if (!bot->Logger()) continue;
    // A bot that never ran has no log yet: its window shows the lines once it starts.
    const std::string fileName = bot->Logger()->FileName();
    // One window per log file name; operator[] adds an empty pointer for a new name, which the
    // check below fills.
    QPointer<TfBotLog>& window = FLogWindows[fileName];
    if (!window) {
      window = new TfBotLog(bot->Name(), fileName);
      // Closing then deletes the window, its QPointer turns null, and the erase below drops the
      // entry at the next call.
      window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
  // Drops the entries of windows closed and deleted since the last call.
  std::erase_if(FLogWindows, [](const auto& entry) { return entry.second.isNull(); });
}

std::vector<TfBotLog*> TfMain::LogWindows() const {
  std::vector<TfBotLog*> windows;
  for (const auto& [fileName, window] : FLogWindows)
    if (window) windows.push_back(window.data());
  return windows;
}

void TfMain::StartAll1Click() {
  if (FMovarix) FMovarix->StartAll();
}

void TfMain::StopAll1Click() {
  if (FMovarix) FMovarix->StopAll();
}

void TfMain::EngineRootFolder1Click() {
  if (FMovarix) ChooseBotRootFolder();
}

bool TfMain::ChooseBotRootFolder() {
  const std::string title = TranslateText("Select Lichess Bots (*.yml files) Root Folder.");
  const std::string folder = SelectFolder(FMovarix->RootDirectory(), title);
  // A cancelled dialog gives an empty path and changes nothing; otherwise the path gets a trailing
  // delimiter, becomes the root and is read.
  if (folder.empty()) return false;
  FMovarix->SetRootDirectory(IncludeTrailingPathDelimiter(folder));
  ReadBotFolder();
  return true;
}

void TfMain::RestartBotIfFails1Click() {
  // The toolkit has already turned the mark.
  if (FMovarix) FMovarix->SetRestarnBotIfFails(RestartBotIfFails1->isChecked());
}

void TfMain::ReadBotFolder() {
  ReadBotFolder([this] { FMovarix->AddLichesBotsFromRootFolder(); });
}

void TfMain::ReadBotFolder(const std::function<void()>& read) {
  if (!FMovarix) return;
  // The long operation spans the read and the grid's resize.
  TLongOperation operation;
  operation.SetTitle("Reading Lichess Bot Directory");
  operation.Start();
  read();
  // The row count follows BotCount after every read, and DataChanged has the grid take the rows
  // anew.
  DView1->SetRowCount(static_cast<int32_t>(FMovarix->BotCount()));
  DView1->DataChanged();
  operation.Stop();
}

void TfMain::RWOptions(bool save) {
  RWFormPos(this, save);
  TDIniFile* ini = MainIni();
  if (!ini) return;
  DView1->Serialize(*ini, save);
  // The start option is kept under "Engines".
  RWMenuItem(*ini, "Engines", StartBotsAfterApplicationStart1, save);
  ini->RWBool(MainWindowSection, NotificationsKey, Notifications, save);
  // Passed through a local: on load the stored value replaces the mark, on save the mark is
  // written and set back unchanged.
  bool doubleClickShowsLog = DoubleClickShowsLog1->isChecked();
  ini->RWBool(MainWindowSection, DoubleClickShowsLogKey, doubleClickShowsLog, save);
  DoubleClickShowsLog1->setChecked(doubleClickShowsLog);
}

void TfMain::Tick() {
  // Events are taken under Guarded, so a failing notice still lets the tooltip and rows refresh.
  Guarded([this] { TakeBotEvents(); });
  if (TGUIApplication* application = GUIApplication(); application && application->MainForm() == this) {
    // The tooltip goes to the application only when its text changes.
    if (std::string text = TrayToolTip(); text != FTrayToolTip) {
      application->SetTrayToolTip(text);
      FTrayToolTip = std::move(text);
    }
  }
  RefreshChangedRows();
}

void TfMain::TakeBotEvents() {
  std::vector<TBotEvents::TEvent> events;
  {
    std::lock_guard lock(FBotEvents->Lock);
    // The swap empties the queue under the lock, so the supervision thread waits only for the
    // swap; the notices are sent after the lock is released.
    events.swap(FBotEvents->Events);
  }
  // With notifications off or no TMovarix the events are still drained, and dropped.
  if (!Notifications || !FMovarix) return;
  const int64_t now = MainTimer.Value().ToMillisecondsInt();
  // The first restart delay is the least gap between two notices of one bot: with 5000 ms, a
  // second warning 3 s after the first is dropped.
  const int64_t interval = FMovarix->RestartBackOff().FirstDelayMs;
  for (const TBotEvents::TEvent& event : events) {
    // Only warnings and higher levels that name a bot become notices.
    if (event.Level < mlWarning || event.BotName.empty()) continue;
    const auto last = FLastNotice.find(event.BotName);
    if (last != FLastNotice.end() && now - last->second < interval) continue;
    FLastNotice[event.BotName] = now;
    NotifyDesktop(event.BotName, event.Text);
  }
}

std::string TfMain::TrayToolTip() const {
  const std::string name = QGuiApplication::applicationDisplayName().toStdString();
  return FMovarix ? name + "\n" + BotCountsText(FMovarix->LichessBots()) : name;
}

bool TfMain::ShownValuesChanged(size_t row) {
  const TLichessBot* bot = FMovarix->Bot(row);
  if (!bot) return false;
  TBotRowSnapshot now = BotRowSnapshot(*bot, static_cast<int32_t>(row));
  // An equal snapshot means no change; otherwise it is stored, growing the vector as needed, so a
  // row's first look always counts as changed.
  if (row < FShownValues.size() && FShownValues[row] == now) return false;
  if (row >= FShownValues.size()) FShownValues.resize(row + 1);
  FShownValues[row] = std::move(now);
  return true;
}

void TfMain::RefreshChangedRows() {
  // Nothing is compared while hidden or minimized; the snapshots then stay old, so the first
  // visible tick finds those rows changed.
  if (!FMovarix || !isVisible() || isMinimized()) return;
  const size_t rows = static_cast<size_t>(DView1->RowCount());
  std::vector<bool> changed(rows);
  // Every row is compared, not only those in view, so every stored snapshot stays current.
  for (size_t row = 0; row < rows; ++row)
    changed[row] = ShownValuesChanged(row);
  // Only the rows in view are painted.
  const int32_t height = std::max(1, DView1->RowHeight());
  const int32_t first = DView1->OfsY() / height;
  // Positions in the grid's filtered order: with 20-pixel rows, offset 100 and height 200 they run
  // 5 to 15, capped at the last filtered row.
  const int32_t last = std::min(DView1->FilteredRowCount() - 1, (DView1->OfsY() + DView1->height()) / height);
  for (int32_t position = std::max(0, first); position <= last; ++position) {
    // RowOrder maps a position in view to the bot's row index.
    const int32_t row = DView1->RowOrder()[static_cast<size_t>(position)];
    if (row >= 0 && static_cast<size_t>(row) < rows && changed[static_cast<size_t>(row)]) {
      // One invalidate repaints the whole grid, so the first changed row in view is enough.
      DView1->Invalidate();
      return;
    }
  }
}

}  // namespace movarix

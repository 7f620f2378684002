/*
 * Shows a bot's log file in a three-column grid fed by a TLogFileReader. A poll timer, running
 * only while the window is shown, calls UpdateLines: TrackScroll first decides from the user's
 * scrolling whether following stays on, then the reader's added or removed lines resize the grid.
 * The grid pulls cells through DViewLogGetDataEx, which parses each line once into a 256-slot
 * cache keyed by row. Edits of the filter field restart a short single-shot timer that hands the
 * pattern to the grid, and the status line reports line counts or the read error.
 */
#include "bots/ui/uBotLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <climits>

#include "controls/uColors.h"
#include "controls/uDEdit.h"
#include "controls/uDView.h"
#include "log/uMessages.h"
#include "settings/uDictionary.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// Levels below warning, mlNone and letters with no level get no tint; warnings are orange and the
// other levels above them red.
TColor LevelTint(char type) {
  const std::optional<TMessageLevel> level = LevelOfLetter(type);
  if (!level || *level < mlWarning || *level == mlNone) return clNone;
  return TNamedColors::GetColor(*level == mlWarning ? ncOrange : ncRed);
}

}  // namespace

std::string LogMessageLine(const std::string& message) {
  // Bytes below 0x20 and DEL count as control characters; bytes of multibyte UTF-8 are 0x80 and
  // above, so they pass unchanged.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  // The common case: a message without control characters is returned as it came, skipping the
  // character loop.
  if (std::none_of(message.begin(), message.end(), control)) return message;
  std::string line;
  line.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      line += "\u21B5";
      // A CR LF pair yields a single mark, so "a\r\nb" becomes "a↵b", while "a\n\rb" yields two
      // marks.
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      continue;
    }
    line += control(c) ? ' ' : c;
  }
  return line;
}

std::string LogTimeShown(const std::string& time) {
  const size_t point = time.find('.');
  // Keeps three digits after the point: "12:00:01.123456" becomes "12:00:01.123"; a time without a
  // point or with at most three fraction digits is returned whole.
  return point != std::string::npos && time.size() > point + 4 ? time.substr(0, point + 4) : time;
}

TfBotLog::TfBotLog(const std::string& botName, const std::string& fileName, TLogReaderLimits limits)
    : TDForm("fBotLog"), FReader(std::make_unique<TLogFileReader>(fileName, limits)) {
  SetCaption(ToQ(TranslateText("Log of %1")).arg(ToQ(botName)).toStdString());
  resize(ScaleByDpi(900), ScaleByDpi(500));

  LabelFilter = new QLabel(QStringLiteral("&Filter:"), this);
  LabelFilter->setObjectName(QStringLiteral("LabelFilter"));
  EditFilter = new TDEdit(this);
  EditFilter->setObjectName(QStringLiteral("EditFilter"));
  EditFilter->setClearButtonEnabled(true);
  EditFilter->setPlaceholderText(ToQ(TranslateText("Lines containing this text")));
  LabelFilter->setBuddy(EditFilter);
  CheckFollow = new QCheckBox(QStringLiteral("F&ollow"), this);
  CheckFollow->setObjectName(QStringLiteral("CheckFollow"));
  CheckFollow->setChecked(true);
  CheckFollow->setToolTip(ToQ(TranslateText(
      "Keep the newest line in sight; scrolling up stops it, scrolling to the end starts it again.")));
  DViewLog = new TDView(this);
  DViewLog->setObjectName(QStringLiteral("DViewLog"));
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

  const int border = FormBorder();
  auto* top = new QHBoxLayout;
  top->setSpacing(border);
  top->addWidget(LabelFilter);
  top->addWidget(EditFilter, 1);
  top->addWidget(CheckFollow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(border, border, border, border);
  layout->setSpacing(border);
  layout->addLayout(top);
  layout->addWidget(DViewLog, 1);
  layout->addWidget(LabelStatus);

  TDCanvas& canvas = DViewLog->Bitmap().Canvas();
  const auto textWidth = [&](const std::string& text) { return canvas.TextWidth(text) + 2 * border; };
  // The column is sized from a sample with the full date-time shape, plus the border on both
  // sides.
  DViewLog->AddColumn("Time", textWidth("8888-88-88 88:88:88.888"), taLeftJustify, false);
  int32_t levelWidth = 0;
  // The level names are translated once; ShownLine takes them from FLevelNames by level index, and
  // the column fits the widest of them.
  for (size_t level = 0; level < LevelDisplayNames.size(); ++level) {
    FLevelNames[level] = TranslateText(LevelDisplayNames[level]);
    levelWidth = std::max(levelWidth, textWidth(FLevelNames[level]));
  }
  DViewLog->AddColumn("Level", levelWidth, taLeftJustify, false);
  DViewLog->AddColumn("Message", ScaleByDpi(600), taLeftJustify, false);
  DViewLog->OnGetDataEx = [this](TDView& sender, TDValue& data, int32_t col, int32_t row, const TRect&) {
    DViewLogGetDataEx(sender, data, col, row);
  };
  DViewLog->installEventFilter(this);
  EditFilter->installEventFilter(this);

  // Each edit restarts the single-shot delay, so quick typing applies the filter once, after the
  // pause.
  connect(EditFilter, &QLineEdit::textChanged, this, [this] { FFilterDelay.start(); });
  connect(CheckFollow, &QCheckBox::toggled, this, [this](bool checked) { SetFollowing(checked); });
  auto* close = new QShortcut(QKeySequence::Close, this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  FFilterDelay.setSingleShot(true);
  FFilterDelay.setInterval(FilterDelayMs);
  // The delay's timeout calls ApplyFilter, which also stops the timer when Enter or Escape applied
  // the text first.
  connect(&FFilterDelay, &QTimer::timeout, this, [this] { ApplyFilter(); });
  FPoll.setInterval(PollIntervalMs);
  connect(&FPoll, &QTimer::timeout, this, [this] { UpdateLines(); });

  OnRWOptions = [this](TDForm&, bool save) { RWOptions(save); };
  Loaded();
  DViewLog->setFocus();
  // The first read fills the grid before the window is shown.
  UpdateLines();
}

TfBotLog::~TfBotLog() {
  // The window's place is saved when it is destroyed.
  RWOptions(true);
}

void TfBotLog::RWOptions(bool save) {
  RWFormPos(this, save);
}

void TfBotLog::showEvent(QShowEvent* event) {
  TDForm::showEvent(event);
  // The poll was stopped while hidden, so the lines are caught up at once before polling resumes.
  UpdateLines();
  FPoll.start();
}

void TfBotLog::hideEvent(QHideEvent* event) {
  FPoll.stop();
  TDForm::hideEvent(event);
}

void TfBotLog::FitMessageColumn() {
  // The message takes the room the other columns leave, and at least what it had.
  const double zoom = DViewLog->ActualZoom() > 0 ? DViewLog->ActualZoom() : 1;
  int32_t others = 0;
  for (int32_t col = 0; col < lcMessage; ++col)
    others += DViewLog->Columns()[static_cast<size_t>(col)].RealWidth;
  // The free width is turned back into unzoomed units by dividing by the zoom before it is
  // compared with the column's Width.
  const int32_t room =
      static_cast<int32_t>((DViewLog->width() - DViewLog->ScrollBarVWidth() - others) / zoom);
  const TColumn& message = DViewLog->Columns()[lcMessage];
  // Only ever widens: a 900-pixel grid with a 16-pixel scroll bar and 300 pixels of other columns
  // at zoom 1 leaves 584, which does not replace a width of 600.
  if (room > message.Width)
    DViewLog->SetColumn(lcMessage, message.Caption, room, message.Alignment, message.Click, message.OwnDraw);
}

void TfBotLog::SetFollowing(bool value) {
  FFollowing = value;
  // Setting the box fires toggled, which calls here again with the same value; this check stops
  // the loop there.
  if (CheckFollow->isChecked() != value) CheckFollow->setChecked(value);
  if (value) ScrollToEnd();
}

void TfBotLog::ScrollToEnd() {
  // The largest offset is asked for so the view goes to its end; FLastOfsY then records the offset
  // actually reached.
  DViewLog->ScrollTo(DViewLog->OfsX(), INT32_MAX);
  FLastOfsY = DViewLog->OfsY();
}

void TfBotLog::TrackScroll() {
  // Only a change since the last look counts as the user's scrolling; offsets set by this code
  // update FLastOfsY, so they do not turn following off.
  if (DViewLog->OfsY() != FLastOfsY) {
    FLastOfsY = DViewLog->OfsY();
    // The last row in full sight (End brings it there, a pixel above the offset's end).
    const bool atEnd = DViewLog->MaxOfsY() - DViewLog->OfsY() < DViewLog->RowHeight();
    if (atEnd != FFollowing) SetFollowing(atEnd);
  }
  // While following, rows added since the last look leave the view short of the end, and this
  // brings it back.
  if (FFollowing && DViewLog->OfsY() < DViewLog->MaxOfsY()) ScrollToEnd();
}

void TfBotLog::UpdateLines() {
  TrackScroll();
  const TLogUpdate update = FReader->Update();
  if (update.Removed != 0) {
    // The rows are numbered anew from the oldest line kept.
    ForgetShownLines();
    // The offset moves up by the removed rows so the same lines stay in sight: with 20-pixel rows
    // and 5 lines removed, an offset of 400 becomes 300.
    const int32_t ofsY = DViewLog->OfsY() - static_cast<int32_t>(update.Removed) * DViewLog->RowHeight();
    DViewLog->SetRowCount(0);
    DViewLog->SetRowCount(static_cast<int32_t>(FReader->LineCount()));
    DViewLog->ScrollTo(DViewLog->OfsX(), ofsY);
    // Recorded so the shift made here is not taken as the user's scrolling at the next
    // TrackScroll.
    FLastOfsY = DViewLog->OfsY();
  } else if (update.Added != 0) {
    DViewLog->SetRowCount(static_cast<int32_t>(FReader->LineCount()));
  }
  if (FFollowing) ScrollToEnd();
  UpdateStatus();
}

void TfBotLog::ApplyFilter() {
  FFilterDelay.stop();
  const std::string pattern = EditFilter->text().toStdString();
  TTextFilter& filter = DViewLog->EnsureTextFilter();
  // An unchanged pattern does nothing, so Enter after the delay has already applied the text costs
  // nothing.
  if (filter.Pattern() == pattern) return;
  filter.SetPattern(pattern);
  if (FFollowing)
    ScrollToEnd();
  else
    DViewLog->ScrollTo(DViewLog->OfsX(), DViewLog->OfsY());
  FLastOfsY = DViewLog->OfsY();
  UpdateStatus();
}

void TfBotLog::UpdateStatus() {
  const int32_t all = DViewLog->RowCount(), shown = DViewLog->FilteredRowCount();
  QString q = ToQ(FileName() + "  \u2013  ");
  // A missing file (ENOENT) is shown as a log not yet begun; other read errors are shown only
  // while no line has been read.
  if (all == 0 && FReader->Error() == ENOENT)
    q += ToQ(TranslateText("No log yet: it begins when the bot first runs."));
  else if (all == 0 && FReader->Error() != 0)
    q += ToQ(IOErrorText(FReader->Error()));
  else if (shown != all)
    q += ToQ(TranslateText("Lines: %1 of %2"))
             .arg(ToQ(NumberText(shown, 0, osRegional)), ToQ(NumberText(all, 0, osRegional)));
  else
    q += ToQ(TranslateText("Lines: %1")).arg(ToQ(NumberText(all, 0, osRegional)));
  // Set only on a change, since this runs on every poll.
  if (LabelStatus->text() != q) LabelStatus->setText(q);
}

void TfBotLog::ForgetShownLines() {
  for (TShownLine& line : FShownLines)
    line.Row = -1;
}

const TfBotLog::TShownLine& TfBotLog::ShownLine(int32_t row) {
  // Rows share slot row % 256, so rows 3 and 259 take the same slot and the later one reparses
  // over the earlier; Row -1 marks a slot holding no line.
  TShownLine& line = FShownLines[static_cast<size_t>(row) % FShownLines.size()];
  if (line.Row == row) return line;
  const TLogEntry entry = FReader->Entry(static_cast<size_t>(row));
  line.Row = row;
  line.Time = LogTimeShown(entry.Time);
  const std::optional<TMessageLevel> level = LevelOfLetter(entry.Type);
  // A letter with no known level is shown as it stands, and a zero letter as an empty cell.
  line.Level = level ? FLevelNames[*level] : std::string(entry.Type ? 1 : 0, entry.Type);
  line.Message = LogMessageLine(entry.Message);
  line.Tint = LevelTint(entry.Type);
  return line;
}

void TfBotLog::DViewLogGetDataEx(TDView& sender, TDValue& data, int32_t colIndex, int32_t rowIndex) {
  // Rows outside the reader's lines give no data.
  if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= FReader->LineCount()) return;
  const TShownLine& line = ShownLine(rowIndex);
  switch (colIndex) {
    case lcTime:
      data = line.Time;
      break;
    case lcLevel:
      data = line.Level;
      break;
    case lcMessage:
      data = line.Message;
      break;
    default:
      // Unknown columns return before the tint is applied.
      return;
  }
  if (line.Tint == clNone) return;
  TDCanvas& canvas = sender.Bitmap().Canvas();
  // The tint is mixed with the brush the grid has set for the cell.
  canvas.BrushColor = MixColors(canvas.BrushColor, line.Tint);
}

bool TfBotLog::eventFilter(QObject* watched, QEvent* event) {
  // A resize of the grid refits the message column and still goes on to the normal handling below.
  if (watched == DViewLog && event->type() == QEvent::Resize) FitMessageColumn();
  if (event->type() != QEvent::KeyPress) return TDForm::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // The keypad modifier is dropped so keypad Enter counts as plain Enter.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (watched == DViewLog && modifiers == Qt::ControlModifier && key->key() == Qt::Key_F) {
    EditFilter->setFocus(Qt::ShortcutFocusReason);
    EditFilter->selectAll();
    return true;
  }
  if (watched != EditFilter || modifiers != Qt::NoModifier) return TDForm::eventFilter(watched, event);
  switch (key->key()) {
    case Qt::Key_Escape:
      // Escape on an empty field is not consumed, so it goes on to the window.
      if (EditFilter->text().isEmpty()) return false;
      EditFilter->clear();
      ApplyFilter();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      ApplyFilter();
      DViewLog->setFocus(Qt::TabFocusReason);
      return true;
    default:
      return TDForm::eventFilter(watched, event);
  }
}

}  // namespace movarix

// The log of a bot in a window of its own: the bot's log file in a grid of time, level and message, errors
// and warnings tinted, lines shown as they are written (the view follows the end until the user scrolls
// up), a filter field that narrows the lines to those containing a text, and rotations followed.
#pragma once

#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/uDForm.h"
#include "log/uLogFileReader.h"
#include "util/uMessageLevel.h"

class QCheckBox;
class QLabel;

namespace movarix {

class TDEdit;
class TDValue;
class TDView;

enum TBotLogColumn : int32_t { lcTime, lcLevel, lcMessage };

// A message as one line of the grid: each line break shown as "↵", tabs and other control characters as
// blanks.
std::string LogMessageLine(const std::string& message);
// The date-time column shown to the millisecond.
std::string LogTimeShown(const std::string& time);

class TfBotLog : public TDForm {
 public:
  TfBotLog(const std::string& botName, const std::string& fileName, TLogReaderLimits limits = {});
  ~TfBotLog() override;

  QLabel* LabelFilter;
  TDEdit* EditFilter;
  QCheckBox* CheckFollow;
  TDView* DViewLog;
  QLabel* LabelStatus;

  const std::string& FileName() const { return FReader->FileName(); }
  // Whether the view keeps the last line in sight as lines are added.
  bool Following() const { return FFollowing; }
  void SetFollowing(bool value);
  // Takes in what the file gained and shows it; the poll timer calls it while the window is shown.
  void UpdateLines();
  // The text of the filter field to the grid's filter (the field's edits arrive after a short pause).
  void ApplyFilter();
  void DViewLogGetDataEx(TDView& sender, TDValue& data, int32_t colIndex, int32_t rowIndex);
  // The window's place and size.
  void RWOptions(bool save);

  static constexpr int PollIntervalMs = 200;
  static constexpr int FilterDelayMs = 150;

 protected:
  // Ctrl+F on the grid goes to the filter field; Escape there clears it, Enter and Down go to the grid. The
  // message column takes the room the grid gains.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // A line as the grid shows it, parsed once for its three cells.
  struct TShownLine {
    int32_t Row = -1;
    std::string Time;
    std::string Level;
    std::string Message;
    TColor Tint = clNone;
  };
  const TShownLine& ShownLine(int32_t row);
  void ForgetShownLines();
  // Follow off when the user moved the view away from the end, on again when back at it; then the end is
  // brought into view while following.
  void TrackScroll();
  void ScrollToEnd();
  void FitMessageColumn();
  void UpdateStatus();

  std::unique_ptr<TLogFileReader> FReader;
  QTimer FPoll;
  QTimer FFilterDelay;
  bool FFollowing = true;
  int32_t FLastOfsY = 0;  // the view's offset when it was last looked at
  std::array<TShownLine, 256> FShownLines;
  std::array<std::string, LevelDisplayNames.size()> FLevelNames;  // as the level column shows them
};

}  // namespace movarix

// The common output of the console program: messages with their level (repeated faults shown once a
// minute with a count), tables as aligned text columns, and questions answered on the terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

#include "log/uMessages.h"

namespace movarix {

class TConsoleOutputInfo : public IOutputInfo {
 public:
  // Milliseconds of a monotonic clock.
  using TClock = std::function<int64_t()>;
  static constexpr int64_t RepeatWindowMs = 60000;

  // Standard input, output and error; questions are asked only when standard input is a terminal.
  TConsoleOutputInfo();
  // Messages below mlWarning, captions, tables and questions go to out; warnings and worse to err.
  // Without interactive every question gets its default answer (DefaultAnswer) at once.
  TConsoleOutputInfo(std::istream& in, std::ostream& out, std::ostream& err, bool interactive,
                     TClock clock = SteadyClockMilliseconds);
  // Shows the counts of the repeats not yet shown.
  ~TConsoleOutputInfo() override;

  void AddCaption(const std::string& caption) override;
  // The message after its level's display name and ": " (no prefix for mlNone). A warning or worse that
  // was shown less than a minute ago is counted instead of shown; the count follows when that minute
  // has passed, as the message with " (repeated N times within a minute)".
  void AddMessage(const std::string& message, TMessageLevel level) override;
  void AddTable(const TTable& table) override;
  // Lists the buttons' captions (without "&") and reads answers until one matches a caption or its
  // first letter, letter case ignored; the first button in order wins a shared letter. The end of
  // the input gives mbCancel. Without a terminal the question and its default answer are shown, under
  // the repetition rule of warnings.
  TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) override;
  // Shows the counts of repeats whose minute has passed; the console's main loop calls it.
  void ReportRepeats();

  static int64_t SteadyClockMilliseconds();

 private:
  // A line shown under the repetition rule, and how often it came again since.
  struct TShown {
    TMessageLevel Level;
    std::string Line;
    int64_t ShownAt;
    uint64_t Repeats;
  };
  std::ostream& StreamFor(TMessageLevel level) const;
  // Shows the line unless it was shown within the last minute (then it is counted). Under FLock.
  void ShowOnce(TMessageLevel level, const std::string& line);
  void ReportRepeatsUntil(int64_t now);
  void ReportRepeat(const TShown& shown);

  std::mutex FLock;
  std::istream& FIn;
  std::ostream& FOut;
  std::ostream& FErr;
  bool FInteractive;
  TClock FClock;
  // In the order they were shown, at most MaxRemembered.
  std::deque<TShown> FShown;
};

// The answer of a question nobody can answer: Cancel, else No, Ignore, Abort, Close, OK, else the first
// button offered; mbCancel for no buttons.
TDlgBtn DefaultAnswer(TDlgButtons buttons);
// The caption of a button as typed on a terminal: without the "&" of its accelerator.
std::string PlainCaption(TDlgBtn button);
// The button that an answer names among the buttons, or false when it names none.
bool MatchAnswer(const std::string& answer, TDlgButtons buttons, TDlgBtn& button);
// The table as text: columns as wide as their widest line plus two blanks between columns, cells
// aligned by their own alignment, a row as high as its highest cell, each line ending with "\n".
std::string TableText(const TTable& table);

}  // namespace movarix

/*
 * Writes log output to plain streams or a terminal: captions, messages, aligned tables and
 * confirmations, all under one lock. Messages at warning level and above go through ShowOnce,
 * which prints a line the first time it appears and afterwards only counts identical repeats.
 * Those counts are printed when an entry leaves the remembered list, either by age in
 * ReportRepeatsUntil, by eviction, or on destruction. The streams, the interactive flag and the
 * clock can be injected, so all of this can run without a terminal.
 */
#include "log/uConsoleOutput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "util/uFormat.h"
#include "util/uTable.h"

namespace movarix {

namespace {

// The width of a UTF-8 text on a terminal: one column per code point.
size_t TextWidth(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" takes
  // one column; wide and combining characters are not told apart.
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string TrimBlanks(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string ButtonList(TDlgButtons buttons) {
  std::string list;
  // Enumerator b tests bit b of the set, so the list follows enumeration order from mbOK to
  // mbClose.
  for (int b = mbOK; b <= mbClose; ++b) {
    if (!(buttons & (1u << b))) continue;
    if (!list.empty()) list += '/';
    list += PlainCaption(static_cast<TDlgBtn>(b));
  }
  return list;
}

// A centred heading in the first row stands where the cells below it stand: on a terminal a heading
// centred over left-aligned texts or right-aligned numbers does not line up with its column.
THorizontalAlignment HorizontalAlignment(const TTable& table, size_t row, size_t column) {
  const THorizontalAlignment own = table.Data[row]->Columns[column].TextAlignment.Horizontal;
  // Only a centred cell in the first row borrows an alignment, and only when a second row exists
  // and has that column; every other cell keeps its own.
  if (row != 0 || own != haCenter || table.Data.size() < 2) return own;
  const TRow* below = table.Data[1].get();
  return below && column < below->Columns.size() ? below->Columns[column].TextAlignment.Horizontal : own;
}

}  // namespace

std::string PlainCaption(TDlgBtn button) {
  std::string caption = DlgBtnCaption(button);
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  return caption;
}

bool MatchAnswer(const std::string& answer, TDlgButtons buttons, TDlgBtn& button) {
  const std::string text = TrimBlanks(answer);
  if (text.empty()) return false;
  // The first pass needs the whole caption in any letter case, the second a single letter equal to
  // a caption's first letter; full captions therefore win over initials, and among initials the
  // lowest enumerator offered wins.
  for (int pass = 0; pass < 2; ++pass) {
    for (int b = mbOK; b <= mbClose; ++b) {
      if (!(buttons & (1u << b))) continue;
      const std::string caption = PlainCaption(static_cast<TDlgBtn>(b));
      const bool match = pass == 0 ? SameTextIgnoringCase(text, caption)
                                   : text.size() == 1 && LowerAscii(text[0]) == LowerAscii(caption[0]);
      if (!match) continue;
      button = static_cast<TDlgBtn>(b);
      return true;
    }
  }
  return false;
}

std::string TableText(const TTable& table) {
  // The first pass finds each column's widest line over all rows, which may differ in column
  // count; the second pads each cell to that width, with two blanks between columns.
  std::vector<size_t> widths;
  for (const auto& row : table.Data) {
    if (!row) continue;
    if (widths.size() < row->Columns.size()) widths.resize(row->Columns.size());
    for (size_t c = 0; c < row->Columns.size(); ++c)
      for (const std::string& line : row->Columns[c].Lines)
        widths[c] = std::max(widths[c], TextWidth(line));
  }
  std::string text;
  for (size_t r = 0; r < table.Data.size(); ++r) {
    const TRow* row = table.Data[r].get();
    if (!row) continue;
    // A row takes GetHeight text lines; each cell supplies line i through GetLineString, which
    // receives the cell's vertical alignment and that height.
    const int32_t height = row->GetHeight();
    for (int32_t i = 0; i < height; ++i) {
      std::string line;
      for (size_t c = 0; c < row->Columns.size(); ++c) {
        const TCell& cell = row->Columns[c];
        const std::string part = cell.GetLineString(cell.TextAlignment.Vertical, i, height);
        const auto width = static_cast<int32_t>(widths[c]);
        // AlignedOffset places the part within columns 0 to width-1; a negative offset is clamped
        // to 0 both here and in the trailing padding.
        const int32_t start = AlignedOffset(HorizontalAlignment(table, r, c), 0, width - 1,
                                            static_cast<int32_t>(TextWidth(part)));
        if (c > 0) line += "  ";
        line += std::string(static_cast<size_t>(std::max(start, 0)), ' ') + part;
        line += std::string(
            widths[c] - std::min(widths[c], static_cast<size_t>(std::max(start, 0)) + TextWidth(part)), ' ');
      }
      // Padding blanks at the end are dropped; when every cell is empty, npos + 1 wraps to 0 and
      // the line becomes empty.
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + '\n';
    }
  }
  return text;
}

TDlgBtn DefaultAnswer(TDlgButtons buttons) {
  // Without a user, the first offered button in the order Cancel, No, Ignore, Abort, Close, OK is
  // chosen; failing those, the lowest offered enumerator; with nothing offered, mbCancel.
  for (TDlgBtn button : {mbCancel, mbNo, mbIgnore, mbAbort, mbClose, mbOK})
    if (buttons & (1u << button)) return button;
  for (int b = mbOK; b <= mbClose; ++b)
    if (buttons & (1u << b)) return static_cast<TDlgBtn>(b);
  return mbCancel;
}

int64_t TConsoleOutputInfo::SteadyClockMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TConsoleOutputInfo::TConsoleOutputInfo()
    : TConsoleOutputInfo(std::cin, std::cout, std::cerr, isatty(0) == 1) {}

TConsoleOutputInfo::TConsoleOutputInfo(std::istream& in, std::ostream& out, std::ostream& err,
                                       bool interactive, TClock clock)
    : FIn(in), FOut(out), FErr(err), FInteractive(interactive), FClock(std::move(clock)) {}

TConsoleOutputInfo::~TConsoleOutputInfo() {
  std::lock_guard lock(FLock);
  for (const TShown& shown : FShown)
    ReportRepeat(shown);
}

std::ostream& TConsoleOutputInfo::StreamFor(TMessageLevel level) const {
  // mlNone is excluded explicitly, so it goes to the output stream wherever it ranks.
  return level >= mlWarning && level != mlNone ? FErr : FOut;
}

void TConsoleOutputInfo::AddCaption(const std::string& caption) {
  std::lock_guard lock(FLock);
  FOut << caption << '\n' << std::flush;
}

void TConsoleOutputInfo::AddMessage(const std::string& message, TMessageLevel level) {
  std::lock_guard lock(FLock);
  // Levels below mlNone get their display name as a prefix; mlNone prints the bare message.
  const std::string line = level < mlNone ? std::string(LevelDisplayNames[level]) + ": " + message : message;
  // Information reports a change each time; faults are what floods when something stays broken.
  if (level >= mlWarning && level != mlNone) {
    ShowOnce(level, line);
    return;
  }
  StreamFor(level) << line << '\n' << std::flush;
}

void TConsoleOutputInfo::AddTable(const TTable& table) {
  std::lock_guard lock(FLock);
  FOut << TableText(table) << std::flush;
}

TDlgBtn TConsoleOutputInfo::Confirmation(const std::string& message, TDlgButtons buttons) {
  std::lock_guard lock(FLock);
  const std::string prompt = message + " [" + ButtonList(buttons) + "] ";
  if (!FInteractive) {
    const TDlgBtn answer = DefaultAnswer(buttons);
    // The prompt goes through ShowOnce together with the chosen answer, so a loop asking the same
    // question prints it once per window.
    ShowOnce(mlConfirmation, prompt + PlainCaption(answer));
    return answer;
  }
  for (;;) {
    FOut << prompt << std::flush;
    std::string answer;
    // The lock stays held while waiting for input, so other output waits for the answer; end of
    // input ends the prompt line and gives mbCancel, and an unrecognised answer asks again.
    if (!std::getline(FIn, answer)) {
      FOut << '\n' << std::flush;
      return mbCancel;
    }
    TDlgBtn button;
    if (MatchAnswer(answer, buttons, button)) return button;
  }
}

void TConsoleOutputInfo::ReportRepeats() {
  std::lock_guard lock(FLock);
  ReportRepeatsUntil(FClock());
}

void TConsoleOutputInfo::ShowOnce(TMessageLevel level, const std::string& line) {
  // Entries are matched by level and text; once 64 are remembered, the oldest is evicted and its
  // count printed to make room.
  constexpr size_t MaxRemembered = 64;
  const int64_t now = FClock();
  // Expired entries are flushed first, so a line older than RepeatWindowMs is printed anew instead
  // of counted.
  ReportRepeatsUntil(now);
  const auto found = std::find_if(FShown.begin(), FShown.end(), [&](const TShown& shown) {
    return shown.Level == level && shown.Line == line;
  });
  if (found != FShown.end()) {
    ++found->Repeats;
    return;
  }
  if (FShown.size() == MaxRemembered) {
    ReportRepeat(FShown.front());
    FShown.pop_front();
  }
  FShown.push_back({level, line, now, 0});
  StreamFor(level) << line << '\n' << std::flush;
}

void TConsoleOutputInfo::ReportRepeatsUntil(int64_t now) {
  // FShown is kept in order of first showing, so the loop can stop at the first entry still inside
  // the window.
  while (!FShown.empty() && now - FShown.front().ShownAt >= RepeatWindowMs) {
    ReportRepeat(FShown.front());
    FShown.pop_front();
  }
}

void TConsoleOutputInfo::ReportRepeat(const TShown& shown) {
  // A line that never repeated prints nothing more; otherwise it is printed again with its count
  // of suppressed repeats.
  if (shown.Repeats == 0) return;
  StreamFor(shown.Level) << shown.Line << " (repeated " << shown.Repeats << " time"
                         << PluralSuffix(static_cast<int64_t>(shown.Repeats)) << " within a minute)\n"
                         << std::flush;
}

}  // namespace movarix

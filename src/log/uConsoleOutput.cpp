#include "log/uConsoleOutput.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "util/uTable.h"

namespace movarix {

namespace {

// The width of a UTF-8 text on a terminal: one column per code point.
size_t TextWidth(const std::string& text) {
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
  for (int b = mbOK; b <= mbClose; ++b) {
    if (!(buttons & (1u << b))) continue;
    if (!list.empty()) list += '/';
    list += PlainCaption(static_cast<TDlgBtn>(b));
  }
  return list;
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
  std::vector<size_t> widths;
  for (const auto& row : table.Data) {
    if (!row) continue;
    if (widths.size() < row->Columns.size()) widths.resize(row->Columns.size());
    for (size_t c = 0; c < row->Columns.size(); ++c)
      for (const std::string& line : row->Columns[c].Lines)
        widths[c] = std::max(widths[c], TextWidth(line));
  }
  std::string text;
  for (const auto& row : table.Data) {
    if (!row) continue;
    const int32_t height = row->GetHeight();
    for (int32_t i = 0; i < height; ++i) {
      std::string line;
      for (size_t c = 0; c < row->Columns.size(); ++c) {
        const TCell& cell = row->Columns[c];
        const std::string part = cell.GetLineString(cell.TextAlignment.Vertical, i, height);
        const auto width = static_cast<int32_t>(widths[c]);
        const int32_t start =
            AlignedOffset(cell.TextAlignment.Horizontal, 0, width - 1, static_cast<int32_t>(TextWidth(part)));
        if (c > 0) line += "  ";
        line += std::string(static_cast<size_t>(std::max(start, 0)), ' ') + part;
        line += std::string(
            widths[c] - std::min(widths[c], static_cast<size_t>(std::max(start, 0)) + TextWidth(part)), ' ');
      }
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + '\n';
    }
  }
  return text;
}

TConsoleOutputInfo::TConsoleOutputInfo()
    : TConsoleOutputInfo(std::cin, std::cout, std::cerr, isatty(0) == 1) {}

TConsoleOutputInfo::TConsoleOutputInfo(std::istream& in, std::ostream& out, std::ostream& err,
                                       bool interactive)
    : FIn(in), FOut(out), FErr(err), FInteractive(interactive) {}

void TConsoleOutputInfo::AddCaption(const std::string& caption) {
  std::lock_guard lock(FLock);
  FOut << caption << '\n' << std::flush;
}

void TConsoleOutputInfo::AddMessage(const std::string& message, TMessageLevel level) {
  std::lock_guard lock(FLock);
  std::ostream& stream = level >= mlWarning && level != mlNone ? FErr : FOut;
  std::string text = message;
  if (level < mlNone) text = std::string(LevelDisplayNames[level]) + ": " + text;
  stream << text << '\n' << std::flush;
}

void TConsoleOutputInfo::AddTable(const TTable& table) {
  std::lock_guard lock(FLock);
  FOut << TableText(table) << std::flush;
}

TDlgBtn TConsoleOutputInfo::Confirmation(const std::string& message, TDlgButtons buttons) {
  std::lock_guard lock(FLock);
  const std::string prompt = message + " [" + ButtonList(buttons) + "] ";
  if (!FInteractive) {
    FOut << prompt << PlainCaption(mbCancel) << '\n' << std::flush;
    return mbCancel;
  }
  for (;;) {
    FOut << prompt << std::flush;
    std::string answer;
    if (!std::getline(FIn, answer)) {
      FOut << '\n' << std::flush;
      return mbCancel;
    }
    TDlgBtn button;
    if (MatchAnswer(answer, buttons, button)) return button;
  }
}

}  // namespace movarix

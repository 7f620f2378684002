/*
 * Splits text into lines, joins the lines back, wraps long lines at word ends and maps the rows of
 * an aligned block to line indexes. SetText reads LF line ends and Text writes CRLF. Lengths and
 * widths count bytes.
 */
#include "util/uTextLines.h"

#include <algorithm>

namespace movarix {

namespace {

bool IsWordEnd(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' ';
}

}  // namespace

std::string TTextLines::Text() const {
  std::string text;
  for (const std::string& line : Lines)
    text += line + "\r\n";
  return text;
}

void TTextLines::SetText(const std::string& value) {
  Lines.clear();
  if (value.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t end = value.find('\n', start);
    std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', tab))
      line.replace(tab, 1, 8, ' ');
    Lines.push_back(std::move(line));
    // A final LF adds no empty line: "a\n" gives one line and "a\n\n" gives two.
    if (end == std::string::npos || end + 1 == value.size()) return;
    start = end + 1;
  }
}

void TTextLines::WordWrap(int32_t maxWidth) {
  for (size_t index = 0; index < Lines.size(); ++index) {
    const std::string& line = Lines[index];
    size_t position = 0;
    bool firstWord = true;
    while (position < line.size()) {
      const size_t wordStart = position;
      while (position < line.size() && !IsWordEnd(line[position]))
        ++position;
      // The word occupies columns wordStart + 1 .. position.
      if (!firstWord && position > wordStart && static_cast<int64_t>(position) > maxWidth) {
        std::string rest = line.substr(wordStart);
        // wordStart - 1 drops the separator before the moved word. The inserted line is wrapped
        // again on the next pass of the outer loop.
        Lines[index].erase(wordStart - 1);
        Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(rest));
        break;
      }
      if (position > wordStart) firstWord = false;
      ++position;  // the separator
    }
  }
}

std::string TTextLines::GetLineString(int32_t lineIndex) const {
  if (lineIndex < 0 || lineIndex >= LineCount()) return {};
  return Lines[static_cast<size_t>(lineIndex)];
}

int32_t TTextLines::GetLineIndex(TVerticalAlignment alignment, int32_t lineIndex, int32_t lineCount) const {
  switch (alignment) {
    case vaCenter:
      return lineIndex - (lineCount - LineCount()) / 2;
    case vaBottom:
      // With 2 lines in a block of 6, row 4 gives 4 + 2 - 6 = 0, so the text fills the last two
      // rows.
      return lineIndex + LineCount() - lineCount;
    case vaTop:
      break;
  }
  return lineIndex;
}

std::string TTextLines::GetLineString(TVerticalAlignment alignment, int32_t lineIndex,
                                      int32_t lineCount) const {
  return GetLineString(GetLineIndex(alignment, lineIndex, lineCount));
}

int32_t TTextLines::GetMaximalLineLength() const {
  size_t longest = 0;
  for (const std::string& line : Lines)
    longest = std::max(longest, line.size());
  return static_cast<int32_t>(longest);
}

}  // namespace movarix

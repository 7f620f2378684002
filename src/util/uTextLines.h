// Text held as lines: splitting and joining, word wrapping, and access to lines aligned in an area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movarix {

enum THorizontalAlignment : uint8_t { haLeft, haCenter, haRight };
enum TVerticalAlignment : uint8_t { vaTop, vaCenter, vaBottom };

struct TTextAlignment {
  THorizontalAlignment Horizontal = haLeft;
  TVerticalAlignment Vertical = vaTop;
};

class TTextLines {
 public:
  std::vector<std::string> Lines;

  virtual ~TTextLines() = default;

  // Each line followed by CR LF.
  std::string Text() const;
  // Splits at LF, drops a CR at the end of each line, replaces each TAB by eight blanks.
  void SetText(const std::string& value);
  int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
  // Cuts lines before the first word (other than a line's first) that ends after column maxWidth.
  void WordWrap(int32_t maxWidth);
  // Empty outside 0 .. LineCount - 1.
  std::string GetLineString(int32_t lineIndex) const;
  // The line of the text shown at line lineIndex of an area of lineCount lines.
  int32_t GetLineIndex(TVerticalAlignment alignment, int32_t lineIndex, int32_t lineCount) const;
  std::string GetLineString(TVerticalAlignment alignment, int32_t lineIndex, int32_t lineCount) const;
  int32_t GetMaximalLineLength() const;
};

}  // namespace movarix

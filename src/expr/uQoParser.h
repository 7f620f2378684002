// The character sources of the readers: a line-oriented parser that hands out one character at a time and
// knows its line and column, its form over one text, and the character helpers of the readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movarix {

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD.
std::u32string Utf8ToChars(std::string_view text);
std::string CharToUtf8(char32_t c);
std::string CharsToUtf8(std::u32string_view chars);

// ASCII letters, the letters of Latin-1 and, above it, the characters whose Unicode category is a letter.
bool IsLetterChar(char32_t c);
// The capital form of a character (the character itself when it has none).
char32_t UpperChar(char32_t c);
std::string UpperCaseText(std::string_view text);

class TQoCustomLineParser {
 public:
  virtual ~TQoCustomLineParser() = default;
  // The character at the reading position; 0 at the end of the input.
  virtual char32_t GetActualChar() const = 0;
  // The character offset places after the actual one; 0 beyond the end.
  virtual char32_t PeekChar(size_t offset) const = 0;
  // Moves to the next character, counting lines and columns.
  virtual void ReadNextChar() = 0;
  virtual bool GetEndOfInput() const = 0;
  // 0-based line and column of the actual character.
  int32_t LineIndex() const { return FLineIndex; }
  int32_t ColumnIndex() const { return FColumnIndex; }

 protected:
  int32_t FLineIndex = 0;
  int32_t FColumnIndex = 0;
};

// The source over one text.
class TQoStringParser : public TQoCustomLineParser {
 public:
  explicit TQoStringParser(std::string_view text);
  char32_t GetActualChar() const override;
  char32_t PeekChar(size_t offset) const override;
  void ReadNextChar() override;
  bool GetEndOfInput() const override;
  // 1-based index of the actual character.
  size_t Index() const { return FIndex; }

 private:
  std::u32string FText;
  size_t FIndex = 1;
};

}  // namespace movarix

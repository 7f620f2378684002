/*
 * Decodes UTF-8 into code points for TQoStringParser, which walks them with a 1-based index and
 * counts 0-based lines and columns as it goes. The character helpers classify and capitalise code
 * points with fixed ASCII and Latin-1 rules first. Above Latin-1 they use one process-wide UTF-8 C
 * locale.
 */
#include "expr/uQoParser.h"
#include "util/uUtf8.h"

#include <locale.h>
#include <wctype.h>

namespace movarix {

namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

// The locale that classifies characters beyond Latin-1; none when the system lacks a UTF-8 locale.
locale_t UnicodeLocale() {
  // Created once on first use and kept for the process; newlocale gives a null locale on failure,
  // which the callers test.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

}  // namespace

std::u32string Utf8ToChars(std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      chars += lead;
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    size_t read = 1;
    while (length > 0 && read < length && i + read < text.size() &&
           (static_cast<unsigned char>(text[i + read]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + read]) & 0x3F);
      ++read;
    }
    // A sequence must be complete, not overlong (C0 80 gives c = 0, below the 0x80 minimum), not a
    // surrogate and not above U+10FFFF.
    const bool valid =
        length > 0 && read == length && c >= minimum && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    chars += valid ? c : ReplacementChar;
    // A bad sequence yields one U+FFFD and skips only the bytes already read, so an ASCII letter
    // after a cut-off lead byte is kept.
    i += valid ? length : read;
  }
  return chars;
}

std::string CharToUtf8(char32_t c) {
  return Utf8Of(c);
}

std::string CharsToUtf8(std::u32string_view chars) {
  std::string text;
  for (char32_t c : chars)
    text += CharToUtf8(c);
  return text;
}

bool IsLetterChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c <= 0xFF) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  const locale_t locale = UnicodeLocale();
  return locale && iswalpha_l(static_cast<wint_t>(c), locale);
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  const locale_t locale = UnicodeLocale();
  // Without the locale only the Latin-1 lower-case range shifts down by 0x20, e.g. 0xE9 becomes
  // 0xC9.
  if (!locale) return (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

std::string UpperCaseText(std::string_view text) {
  std::u32string chars = Utf8ToChars(text);
  for (char32_t& c : chars)
    c = UpperChar(c);
  return CharsToUtf8(chars);
}

TQoStringParser::TQoStringParser(std::string_view text) : FText(Utf8ToChars(text)) {}

char32_t TQoStringParser::GetActualChar() const {
  return PeekChar(0);
}

char32_t TQoStringParser::PeekChar(size_t offset) const {
  // FIndex is 1-based, so offset 0 is the actual character; positions past the end give 0.
  const size_t position = FIndex - 1 + offset;
  return position < FText.size() ? FText[position] : 0;
}

void TQoStringParser::ReadNextChar() {
  if (GetEndOfInput()) return;
  // The character being left decides the count: after a newline the next character starts the next
  // line at column 0.
  if (FText[FIndex - 1] == '\n') {
    ++FLineIndex;
    FColumnIndex = 0;
  } else {
    ++FColumnIndex;
  }
  ++FIndex;
}

bool TQoStringParser::GetEndOfInput() const {
  return FIndex > FText.size();
}

}  // namespace movarix

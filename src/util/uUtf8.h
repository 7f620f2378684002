// UTF-8: encoding single code points, decoding and validating byte sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace movarix {

// Appends the code point's UTF-8 bytes; a surrogate code point becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code);
inline std::string Utf8Of(char32_t code) {
  std::string bytes;
  AppendUtf8(bytes, code);
  return bytes;
}

// The length of the valid UTF-8 sequence at pos, its code point in code; 0 when the bytes there are not
// one (also for overlong forms, surrogates and sequences cut off by the end).
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& code);
bool IsValidUtf8(std::string_view text);
// The bytes at the end that begin a UTF-8 sequence whose last bytes are still missing (0 to 3).
size_t IncompleteUtf8Tail(std::string_view text);

}  // namespace movarix

// UTF-8 encoding of single code points.
#pragma once

#include <string>

namespace movarix {

// Appends the code point's UTF-8 bytes; a surrogate code point becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code);
inline std::string Utf8Of(char32_t code) {
  std::string bytes;
  AppendUtf8(bytes, code);
  return bytes;
}

}  // namespace movarix

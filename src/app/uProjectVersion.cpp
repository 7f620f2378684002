/*
 * Reads and writes four-part versions: FromString cuts the text at '+', splits it at up to three
 * dots and reads the parts in order with ReadPart; ToString joins them back.
 */
#include "app/uProjectVersion.h"

#include <array>

namespace movarix {

namespace {

// A whole number from 0 to 2147483647 kept as 16 bits, or false when the text is not one.
bool ReadPart(const std::string& text, uint16_t& value) {
  // More than ten digits always exceeds 2147483647, and the limit keeps the 64-bit sum from
  // overflowing.
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > 2147483647) return false;
  value = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

TProjectVersion TProjectVersion::FromString(const std::string& text) {
  TProjectVersion version;
  if (text == "N/A") return version;
  const std::string compared = text.substr(0, text.find('+'));
  std::array<std::string, 4> parts;
  size_t start = 0;
  for (size_t i = 0; i < 3; ++i) {
    const size_t dot = compared.find('.', start);
    if (dot == std::string::npos) {
      parts[i] = compared.substr(start);
      start = compared.size() + 1;
      break;
    }
    parts[i] = compared.substr(start, dot - start);
    start = dot + 1;
  }
  if (start <= compared.size()) parts[3] = compared.substr(start);
  std::array<uint16_t*, 4> fields = {&version.Major, &version.Minor, &version.Release, &version.Build};
  for (size_t i = 0; i < 4; ++i)
    if (!ReadPart(parts[i], *fields[i])) break;
  return version;
}

std::string TProjectVersion::ToString() const {
  // All zeros, which "N/A" also reads as, writes as "N/A".
  if (*this == TProjectVersion{}) return "N/A";
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
         std::to_string(Build);
}

}  // namespace movarix

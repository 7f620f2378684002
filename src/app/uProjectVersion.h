// A program version major.minor.release.build: read from text, written, compared.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace movarix {

struct TProjectVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;

  // "N/A" and unreadable parts read as 0; text after a "+" does not count.
  static TProjectVersion FromString(const std::string& text);
  // major.minor.release.build, or "N/A" when all are zero.
  std::string ToString() const;
  friend constexpr auto operator<=>(const TProjectVersion&, const TProjectVersion&) = default;
};

}  // namespace movarix

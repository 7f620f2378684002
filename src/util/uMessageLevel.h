// The level of a message: loggers and outputs of level L take the messages of level L or above.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace movarix {

enum TMessageLevel : uint8_t {
  mlConfirmation,
  mlDebug,
  mlInformation,
  mlWarning,
  mlError,
  mlFatalError,
  mlNone
};

inline constexpr std::array<const char*, 7> LevelDisplayNames = {
    "Confirmation", "Debug", "Information", "Warning", "Error", "Fatal Error", "None"};

}  // namespace movarix

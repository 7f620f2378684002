// The system's event sounds: the sixteen events of the sound scheme, each named in the freedesktop sound
// naming, and the lookup of a sound's file in the user's sound theme.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace movarix {

enum TWindowsSound : uint8_t {
  wsSystemAsterisk,
  wsClose,
  wsSystemHand,
  wsDefault,
  wsSystemExclamation,
  wsSystemExit,
  wsMaximize,
  wsMenuCommand,
  wsMenuPopup,
  wsMinimize,
  wsOpen,
  wsAppGPFault,
  wsSystemQuestion,
  wsRestoreDown,
  wsRestoreUp,
  wsSystemStart
};
inline constexpr int WindowsSoundCount = wsSystemStart + 1;

// "SystemAsterisk", "Close", ... ".Default", ...
extern const std::array<const char*, WindowsSoundCount> WindowsSoundNames;
// The event of a name; false for a name that is none of them.
bool WindowsSoundByName(const std::string& name, TWindowsSound& sound);
// The sound names of the desktop's theme that stand for an event, best first ("dialog-question",
// "window-question").
const std::vector<std::string>& ThemeSoundNames(TWindowsSound sound);

// The user's sound theme: the name the desktop gave (SetSoundThemeName), else "gtk-sound-theme-name" of the
// GTK settings in the configuration folder, else "freedesktop".
std::string SoundThemeName();
void SetSoundThemeName(const std::string& name);

// The folders that hold "sounds/": XDG_DATA_HOME (~/.local/share) and then XDG_DATA_DIRS
// (/usr/local/share, /usr/share), each ending with "/".
std::vector<std::string> SoundDataFolders();

// The file of the first name found in the theme, the themes it inherits and the fallback theme
// "freedesktop", each name also tried without its last "-" part ("dialog-question", then "dialog"); Ogg
// and wave files of the theme's folders. Empty when none is found, or when the theme marks the name
// ".disabled".
std::string ThemeSoundFile(const std::vector<std::string>& names, const std::string& theme,
                           const std::vector<std::string>& dataFolders);

}  // namespace movarix

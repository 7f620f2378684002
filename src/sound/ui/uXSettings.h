// The desktop's XSETTINGS: the settings that a GNOME, KDE or Xfce session publishes to its X clients, among
// them the user's sound theme ("Net/SoundThemeName").
#pragma once

#include <string>
#include <string_view>

namespace movarix {

// A string setting from the bytes of the property "_XSETTINGS_SETTINGS"; empty when the setting is missing
// or no string, or the bytes end early.
std::string XSettingsString(std::string_view settings, std::string_view name);
// A string setting of the session the program runs in; empty off X11 or without a settings manager.
std::string DesktopXSetting(std::string_view name);

}  // namespace movarix

/*
 * Finds the files of desktop event sounds laid out as freedesktop sound themes. ThemeSoundFile
 * asks ThemeChainFolders once for the chain of themes. Each theme's folders come from
 * ThemeFolders, which reads index.theme through KeyFileValue in every folder that SoundDataFolders
 * lists. The search then tries each name and its shorter forms across that chain. The theme name
 * is the one given to SetSoundThemeName, kept under ThemeMutex, else the GTK settings value, else
 * the fallback theme.
 */
#include "sound/uSoundTheme.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "files/uFiles.h"

namespace movarix {

// Ordered like TWindowsSound: WindowsSoundByName casts the matching position back to the enum, so
// this order must follow the enum's.
const std::array<const char*, WindowsSoundCount> WindowsSoundNames = {
    "SystemAsterisk",    "Close",       "SystemHand", ".Default",
    "SystemExclamation", "SystemExit",  "Maximize",   "MenuCommand",
    "MenuPopup",         "Minimize",    "Open",       "AppGPFault",
    "SystemQuestion",    "RestoreDown", "RestoreUp",  "SystemStart"};

namespace {

std::mutex ThemeMutex;
std::string GivenThemeName;

constexpr const char* FallbackTheme = "freedesktop";

// Strips blanks, tabs and carriage returns from both ends; all-blank text gives an empty string.
// For "  ab " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of a key in one section of a desktop-style key file; empty when missing.
std::string KeyFileValue(const std::string& fileName, const std::string& section, const std::string& key) {
  std::string text;
  if (!FileExists(fileName) || !ReadFileToString(fileName, text)) return {};
  std::istringstream lines(text);
  bool inSection = false;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // A bracketed line opens a section and every later key belongs to it until the next header, so
    // a section repeated in the file is searched again.
    if (line.front() == '[') {
      inSection = line == "[" + section + "]";
      continue;
    }
    const size_t equals = line.find('=');
    // The first matching key of the section wins. Lines without '=' are ignored, and keys are
    // compared after trimming, so "Inherits = a" matches "Inherits".
    if (inSection && equals != std::string::npos && Trimmed(line.substr(0, equals)) == key)
      return Trimmed(line.substr(equals + 1));
  }
  return {};
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream parts(text);
  for (std::string item; std::getline(parts, item, ',');)
    if (!(item = Trimmed(item)).empty()) items.push_back(item);
  return items;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The sound folders of a theme, those of the stereo profile first, and the themes it inherits.
std::vector<std::string> ThemeFolders(const std::string& theme, const std::vector<std::string>& dataFolders,
                                      std::vector<std::string>& inherits) {
  std::vector<std::string> stereo, other;
  for (const std::string& data : dataFolders) {
    const std::string root = WithSlash(data) + "sounds/" + theme + "/";
    const std::string index = root + "index.theme";
    // Every data folder that has this theme's index.theme adds its inherited themes and
    // directories, so a parent may be listed twice; the caller drops repeats.
    if (!FileExists(index)) continue;
    for (const std::string& parent : SplitList(KeyFileValue(index, "Sound Theme", "Inherits")))
      inherits.push_back(parent);
    for (const std::string& directory : SplitList(KeyFileValue(index, "Sound Theme", "Directories"))) {
      // A directory without OutputProfile counts as stereo.
      const std::string profile = KeyFileValue(index, directory, "OutputProfile");
      (profile.empty() || profile == "stereo" ? stereo : other).push_back(root + directory + "/");
    }
  }
  // Stereo directories of all data folders come first, then the rest, each group in data folder
  // order.
  stereo.insert(stereo.end(), other.begin(), other.end());
  return stereo;
}

// The themes to search, in order: the theme, what it inherits (breadth first), then the fallback theme.
std::vector<std::vector<std::string>> ThemeChainFolders(const std::string& theme,
                                                        const std::vector<std::string>& dataFolders) {
  std::vector<std::string> chain{theme.empty() ? FallbackTheme : theme};
  std::vector<std::vector<std::string>> folders;
  // Indexed rather than iterator loop, because the chain grows while it is walked. Inherited
  // themes queue behind those already listed, giving breadth-first order, and the repeat check
  // stops cycles. For "a" inheriting "b" and "c", with "b" inheriting "c", the chain is a, b, c,
  // then the fallback.
  for (size_t i = 0; i < chain.size(); ++i) {
    std::vector<std::string> inherits;
    folders.push_back(ThemeFolders(chain[i], dataFolders, inherits));
    for (const std::string& parent : inherits)
      if (std::find(chain.begin(), chain.end(), parent) == chain.end()) chain.push_back(parent);
    // The fallback joins once, when the walk reaches the last queued theme and it is not yet
    // present, so it follows every theme reachable from the start.
    if (i + 1 == chain.size() && std::find(chain.begin(), chain.end(), FallbackTheme) == chain.end())
      chain.push_back(FallbackTheme);
  }
  // One folder list per chain theme, in chain order; a theme that is not installed gives an empty
  // list.
  return folders;
}

}  // namespace

bool WindowsSoundByName(const std::string& name, TWindowsSound& sound) {
  for (int i = 0; i < WindowsSoundCount; ++i)
    if (name == WindowsSoundNames[static_cast<size_t>(i)]) {
      sound = static_cast<TWindowsSound>(i);
      return true;
    }
  return false;
}

const std::vector<std::string>& ThemeSoundNames(TWindowsSound sound) {
  static const std::array<std::vector<std::string>, WindowsSoundCount> names = {{
      {"dialog-information"},
      {"window-close"},
      {"dialog-error"},
      {"bell-window-system"},
      {"dialog-warning"},
      {"desktop-logout", "service-logout"},
      {"window-maximized"},
      {"menu-click"},
      {"menu-popup"},
      {"window-minimized"},
      {"window-new"},
      {"dialog-error"},
      {"dialog-question", "window-question"},
      {"window-unmaximized"},
      {"window-unminimized"},
      {"desktop-login", "service-login"},
  }};
  // A value outside the enum falls back to the names of wsDefault; the table is built once, on the
  // first call.
  return names[sound < WindowsSoundCount ? sound : wsDefault];
}

std::string SoundThemeName() {
  {
    std::lock_guard lock(ThemeMutex);
    // Copied out under the lock; the settings files are read without it.
    if (!GivenThemeName.empty()) return GivenThemeName;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME wins when set and non-empty, else HOME plus ".config/"; with neither, no
  // settings file is read.
  const std::string folder = config && *config ? WithSlash(config)
                             : home && *home   ? WithSlash(home) + ".config/"
                                               : std::string();
  // GTK 4 settings are consulted before GTK 3, and the first non-empty gtk-sound-theme-name wins.
  if (!folder.empty())
    for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
      std::string name = KeyFileValue(folder + gtk + "/settings.ini", "Settings", "gtk-sound-theme-name");
      if (!name.empty()) return name;
    }
  return FallbackTheme;
}

void SetSoundThemeName(const std::string& name) {
  std::lock_guard lock(ThemeMutex);
  // An empty name clears the given theme, so SoundThemeName goes back to the settings lookup.
  GivenThemeName = name;
}

std::vector<std::string> SoundDataFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && *dataHome)
    folders.push_back(WithSlash(dataHome));
  else if (home && *home)
    folders.push_back(WithSlash(home) + ".local/share/");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share/:/usr/share/");
  // Empty entries are skipped: "/opt/share::/usr/share" gives "/opt/share/" and "/usr/share/".
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty()) folders.push_back(WithSlash(dir));
  return folders;
}

std::string ThemeSoundFile(const std::vector<std::string>& names, const std::string& theme,
                           const std::vector<std::string>& dataFolders) {
  const std::vector<std::vector<std::string>> chain = ThemeChainFolders(theme, dataFolders);
  // Search order: each name, then each shortened form, across every chain theme. So
  // "dialog-question" in the fallback theme wins over "dialog" in the user's theme.
  for (const std::string& name : names)
    for (std::string tried = name; !tried.empty();) {
      for (const std::vector<std::string>& folders : chain)
        for (const std::string& folder : folders) {
          // A .disabled marker ends the whole search with an empty result, even if later names or
          // themes would have a file.
          if (FileExists(folder + tried + ".disabled")) return {};
          for (const char* extension : {".oga", ".ogg", ".wav"})
            if (FileExists(folder + tried + extension)) return folder + tried + extension;
        }
      const size_t dash = tried.rfind('-');
      // Drops the part after the last dash: "window-question" becomes "window", then empty, which
      // moves on to the next name.
      tried = dash == std::string::npos ? std::string() : tried.substr(0, dash);
    }
  return {};
}

}  // namespace movarix

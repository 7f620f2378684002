// What the user-interface benchmarks share: they draw offscreen when no display is available, and keep
// their settings, logs and bots in a temporary folder of their own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDIniFile.h"

namespace movarix::bench {

// Chooses the offscreen platform unless a display is available or a platform is chosen already; called
// before the toolkit's application object is created.
inline void UseOffscreenWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (wayland && *wayland)) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// A temporary folder, ending with "/", that APPDATA and localappdata point into; made before the program's
// folders are first read, removed with the object.
class TBenchFolder {
 public:
  explicit TBenchFolder(const std::string& name) {
    std::string pattern = "/tmp/movarix-bench-" + name + "-XXXXXX";
    FPath = std::string(mkdtemp(pattern.data())) + "/";
    setenv("APPDATA", (FPath + "roaming").c_str(), 1);
    setenv("localappdata", (FPath + "local").c_str(), 1);
  }
  ~TBenchFolder() { std::filesystem::remove_all(FPath); }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// MainIni and LocalMainIni in the program's folders while the object lives.
class TBenchSettings {
 public:
  TBenchSettings() {
    SetMainIni(&Main);
    SetLocalMainIni(&Local);
  }
  ~TBenchSettings() {
    SetMainIni(nullptr);
    SetLocalMainIni(nullptr);
  }
  TBenchSettings(const TBenchSettings&) = delete;
  TBenchSettings& operator=(const TBenchSettings&) = delete;

  TDIniFile Main{IniIn(ProjectAppDataDir())};
  TDIniFile Local{IniIn(ProjectLocalAppDataDir())};

 private:
  static std::string IniIn(const std::string& folder) {
    CreateDirectoryChain(folder);
    return folder + "Movarix.ini";
  }
};

}  // namespace movarix::bench

// A home folder of one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into a fresh folder while it
// lives, so that desktop entries are written there and nowhere else.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace movarix::test {

class TDesktopHome {
 public:
  // mkdtemp replaces the six X with a fresh name and creates the folder; Folder ends with a slash
  // so that names such as data and config are appended directly.
  TDesktopHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movarix-home-XXXXXX").string();
    Folder = std::string(mkdtemp(pattern.data())) + "/";
    Set("HOME", Folder);
    Set("XDG_DATA_HOME", Folder + "data");
    Set("XDG_CONFIG_HOME", Folder + "config");
  }
  // Gives each variable that Set changed its saved value back, or removes it when it had none,
  // then deletes the folder with all that was written into it.
  ~TDesktopHome() {
    for (const auto& [name, value] : FSaved)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    std::filesystem::remove_all(Folder);
  }
  // A copy would restore the variables and remove the folder a second time.
  TDesktopHome(const TDesktopHome&) = delete;
  TDesktopHome& operator=(const TDesktopHome&) = delete;

  // Missing parent folders are created first, so a file can be written under a path that does not
  // exist yet.
  static void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Folder;

 private:
  void Set(const char* name, const std::string& value) {
    const char* old = getenv(name);
    FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, value.c_str(), 1);
  }
  std::map<std::string, std::optional<std::string>> FSaved;
};

}  // namespace movarix::test

// Test helpers for the file and folder suites: a temporary folder per test, raw file access and a
// common output that records the messages it is given.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messages/uMessages.h"

namespace movarix::testing {

// A fresh folder (path ending with "/") removed with its contents when the test ends.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movarix-files-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    FPath = pattern + "/";
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + name; }

 private:
  std::string FPath;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names in the folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Records messages from any thread; answers every question with No (no retry).
class TRecordingOutput : public IOutputInfo {
 public:
  std::vector<std::pair<TMessageLevel, std::string>> Messages;
  int Questions = 0;

  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override {
    std::lock_guard lock(FLock);
    Messages.emplace_back(level, message);
  }
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string&, TDlgButtons) override {
    std::lock_guard lock(FLock);
    ++Questions;
    return mbNo;
  }
  bool Has(TMessageLevel level, const std::string& part) { return Count(level, part) > 0; }
  // The messages of the level that contain the text.
  int Count(TMessageLevel level, const std::string& part) {
    std::lock_guard lock(FLock);
    int count = 0;
    for (const auto& [l, text] : Messages)
      if (l == level && text.find(part) != std::string::npos) ++count;
    return count;
  }

 private:
  std::mutex FLock;
};

// Runs the scope in the C locale (ASCII as the codeset, as under a service manager without LANG), then
// restores the locale that was in force.
class TCLocaleScope {
 public:
  TCLocaleScope() : FSaved(setlocale(LC_ALL, nullptr)) { setlocale(LC_ALL, "C"); }
  ~TCLocaleScope() { setlocale(LC_ALL, FSaved.c_str()); }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  std::string FSaved;
};

// Installs a recording common output for the scope.
class TOutputScope {
 public:
  TOutputScope() : FOutput(std::make_shared<TRecordingOutput>()) { SetCommonOutput(FOutput); }
  ~TOutputScope() { SetCommonOutput(nullptr); }
  TRecordingOutput& Output() { return *FOutput; }

 private:
  std::shared_ptr<TRecordingOutput> FOutput;
};

}  // namespace movarix::testing

// Test helpers for the file and folder suites: a temporary folder per test, raw file access and a
// report that records the messages the file routines give it.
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

#include "files/uFileReport.h"
#include "util/uExceptions.h"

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

// Records what the file routines report, from any thread; answers every "Retry?" with no.
class TRecordingReport : public IFileReport {
 public:
  std::vector<std::pair<TMessageLevel, std::string>> Messages;
  int Questions = 0;

  ILineLog* MainLog() override { return nullptr; }
  void Show(TMessageLevel level, const std::string& text) override {
    std::lock_guard lock(FLock);
    Messages.emplace_back(level, text);
  }
  void ReportIOError(const std::string& path, int code) override {
    Show(mlError, IOErrorText(code) + ": " + path);
  }
  bool AskRetryIOError(const std::string& path, int code) override {
    ReportIOError(path, code);
    std::lock_guard lock(FLock);
    ++Questions;
    return false;
  }
  std::unique_ptr<ILineLog> CreateLog(const std::string&) override { return nullptr; }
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

// Connects a recording report to the file routines for the scope.
class TOutputScope {
 public:
  TOutputScope() : FPrevious(SetFileReport(&FOutput)) {}
  ~TOutputScope() { SetFileReport(FPrevious); }
  TOutputScope(const TOutputScope&) = delete;
  TOutputScope& operator=(const TOutputScope&) = delete;
  TRecordingReport& Output() { return FOutput; }

 private:
  TRecordingReport FOutput;
  IFileReport* FPrevious;
};

}  // namespace movarix::testing

// The process's start-up facts: the environment as text variables, the command line, and the folders of
// the program, its data and the user's settings and logs (every folder ends with "/").
#pragma once

#include <string>

#include "files/uTextMacro.h"

namespace movarix {

// The process environment; names compared without regard to case, unknown %NAME% left in the text.
class TStartupEnvironment : public TTextMacro {
 public:
  TStartupEnvironment();
  // Reads the process environment again.
  void ReloadVariables();
};
TStartupEnvironment& StartupEnvironment();

// Where the program lives and keeps its files.
struct TStartupFolders {
  std::string WorkDir;
  std::string CommandLineProgram;
  std::string CommandLineParameters;
  std::string ExeFileName;
  std::string ExeDir;
  std::string GraphDir;
  std::string SoundsDir;
  std::string DataDir;
  std::string SysDir;
  std::string WinDir;
  std::string ProgramFilesDir;
  std::string AppDataDir;
  std::string CompanyAppDataDir;
  std::string ProjectAppDataDir;
  std::string UserProfileDir;
  std::string LocalAppDataDir;
  std::string CompanyLocalAppDataDir;
  std::string ProjectLocalAppDataDir;
};

// The user folders from an environment (APPDATA and localappdata when set, else the XDG folders),
// for the given company and internal names; the program folders from exeFileName and workDir.
TStartupFolders MakeStartupFolders(const TTextMacro& environment, const std::string& exeFileName,
                                   const std::string& workDir, const std::string& companyName,
                                   const std::string& internalName);
// The folders of this process, computed once.
const TStartupFolders& StartupFolders();

inline const std::string& WorkDir() {
  return StartupFolders().WorkDir;
}
inline const std::string& CommandLineProgram() {
  return StartupFolders().CommandLineProgram;
}
inline const std::string& CommandLineParameters() {
  return StartupFolders().CommandLineParameters;
}
inline const std::string& ExeFileName() {
  return StartupFolders().ExeFileName;
}
inline const std::string& ExeDir() {
  return StartupFolders().ExeDir;
}
inline const std::string& GraphDir() {
  return StartupFolders().GraphDir;
}
inline const std::string& SoundsDir() {
  return StartupFolders().SoundsDir;
}
inline const std::string& DataDir() {
  return StartupFolders().DataDir;
}
inline const std::string& SysDir() {
  return StartupFolders().SysDir;
}
inline const std::string& WinDir() {
  return StartupFolders().WinDir;
}
inline const std::string& ProgramFilesDir() {
  return StartupFolders().ProgramFilesDir;
}
inline const std::string& AppDataDir() {
  return StartupFolders().AppDataDir;
}
inline const std::string& CompanyAppDataDir() {
  return StartupFolders().CompanyAppDataDir;
}
inline const std::string& ProjectAppDataDir() {
  return StartupFolders().ProjectAppDataDir;
}
inline const std::string& UserProfileDir() {
  return StartupFolders().UserProfileDir;
}
inline const std::string& LocalAppDataDir() {
  return StartupFolders().LocalAppDataDir;
}
inline const std::string& CompanyLocalAppDataDir() {
  return StartupFolders().CompanyLocalAppDataDir;
}
inline const std::string& ProjectLocalAppDataDir() {
  return StartupFolders().ProjectLocalAppDataDir;
}

// The program's own file (/proc/self/exe), read afresh.
std::string ModuleFileName();

// The file name with each component as stored in the file system (stored as given here).
std::string ExpandFileCase(const std::string& fileName);
// The nearest existing folder of the path (expanded against ExeDir), ending with "/".
std::string NearestExistingDir(const std::string& path);

// An argument as written on a command line: in double quotes when it holds blanks or quotes, is empty, or
// always is set; inside the quotes a quote is preceded by a backslash, and backslashes before a quote (also
// the closing one) are doubled.
std::string QuoteCommandLineArgument(const std::string& argument, bool always = false);

class TStartState {
 public:
  // The process command line: the program and its arguments, quoted where needed.
  static std::string CommandLine();
  // True when a debugger traces the process.
  static bool RunFromIDE();
};

}  // namespace movarix

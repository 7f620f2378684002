/*
 * Gathers start-up facts about the running process from Linux sources: the environment block,
 * /proc/self/exe, the working folder, /proc/self/cmdline and /proc/self/status. MakeStartupFolders
 * depends only on its arguments. StartupFolders feeds it the live values once and caches the
 * result, taking the company and internal names from ProjectInfo, which is therefore completed
 * first. StartupEnvironment and StartupFolders are function-local statics created on first use.
 * QuoteCommandLineArgument shapes both the stored parameter string and CommandLine.
 */
#include "files/uStartupEnvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "files/uFiles.h"
#include "files/uProjectInfo.h"

extern char** environ;

namespace movarix {

TStartupEnvironment::TStartupEnvironment() {
  // Case-insensitive names let lookups such as "localappdata" or "UserProfile" match whatever case
  // the variable was set in; an unknown %NAME% stays in the text instead of throwing.
  SetCaseSensitive(false);
  SetRaiseErrorIfVariableNotFound(false);
  ReloadVariables();
}

void TStartupEnvironment::ReloadVariables() {
  // Clearing first keeps a reload from doubling entries: Add appends, and FindVariable returns the
  // first match, so stale values would otherwise shadow new ones.
  Clear();
  // environ is a null-terminated array of "NAME=VALUE" strings; Add splits each at its first "=",
  // so a value containing further "=" signs stays whole.
  for (char** entry = environ; entry && *entry; ++entry)
    Add(std::string(*entry));
}

TStartupEnvironment& StartupEnvironment() {
  static TStartupEnvironment environment;
  return environment;
}

std::string ModuleFileName() {
  // readlink does not terminate its output, so the returned length n bounds the copy; a longer
  // path is cut to PATH_MAX bytes, and a failure gives an empty name.
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

namespace {

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  // getcwd fails, giving an empty result, when the path does not fit the buffer or the folder has
  // been removed.
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  return IncludeTrailingPathDelimiter(buffer.data());
}

// The process's arguments as the system passed them.
std::vector<std::string> ProcessArguments() {
  // cmdline holds each argument followed by a NUL byte; splitting at each NUL turns "a\0b\0" into
  // a and b with no empty trailing item, and an unreadable file gives no arguments.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// The variable's value as a folder ending with "/", or empty.
std::string FolderVariable(const TTextMacro& environment, const std::string& name) {
  return IncludeTrailingPathDelimiter(environment.FindValue(name));
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder + fallback.
std::string XdgFolder(const TTextMacro& environment, const std::string& name, const std::string& home,
                      const std::string& fallback) {
  const std::string value = environment.FindValue(name);
  // A relative value is ignored, as the XDG rule asks: XDG_CONFIG_HOME=cfg with HOME /home/u/
  // gives /home/u/.config/.
  if (!value.empty() && value[0] == '/') return IncludeTrailingPathDelimiter(value);
  return home + fallback;
}

}  // namespace

TStartupFolders MakeStartupFolders(const TTextMacro& environment, const std::string& exeFileName,
                                   const std::string& workDir, const std::string& companyName,
                                   const std::string& internalName) {
  TStartupFolders f;
  f.WorkDir = IncludeTrailingPathDelimiter(workDir);
  f.ExeFileName = exeFileName;
  f.ExeDir = ExtractFilePath(exeFileName);
  // A bare program name has no folder part, so the program folder falls back to the working
  // folder.
  if (f.ExeDir.empty()) f.ExeDir = f.WorkDir;
  f.GraphDir = f.ExeDir + "Graphics/";
  f.SoundsDir = f.ExeDir + "Sounds/";
  f.DataDir = f.ExeDir + "Data/";
  f.SysDir = "/usr/lib/";
  f.WinDir = "/";
  f.ProgramFilesDir = FolderVariable(environment, "ProgramFiles");
  if (f.ProgramFilesDir.empty()) f.ProgramFilesDir = "/opt/";

  std::string home = FolderVariable(environment, "HOME");
  // Without HOME, the user folders land under the root: with no HOME, APPDATA or XDG_CONFIG_HOME
  // set, AppDataDir is /.config/.
  if (home.empty()) home = "/";
  f.UserProfileDir = FolderVariable(environment, "UserProfile");
  if (f.UserProfileDir.empty()) f.UserProfileDir = home;

  // Company and project folders nest: company C and internal name T give C/ and C/T/ under both
  // the settings base and the local data base.
  const std::string company = companyName + "/";
  const std::string project = company + internalName + "/";
  // APPDATA takes precedence over XDG_CONFIG_HOME, and localappdata over XDG_DATA_HOME; each
  // lookup uses the environment's own case rule.
  f.AppDataDir = FolderVariable(environment, "APPDATA");
  if (f.AppDataDir.empty()) f.AppDataDir = XdgFolder(environment, "XDG_CONFIG_HOME", home, ".config/");
  f.CompanyAppDataDir = f.AppDataDir + company;
  f.ProjectAppDataDir = f.AppDataDir + project;
  f.LocalAppDataDir = FolderVariable(environment, "localappdata");
  if (f.LocalAppDataDir.empty())
    f.LocalAppDataDir = XdgFolder(environment, "XDG_DATA_HOME", home, ".local/share/");
  f.CompanyLocalAppDataDir = f.LocalAppDataDir + company;
  f.ProjectLocalAppDataDir = f.LocalAppDataDir + project;
  return f;
}

const TStartupFolders& StartupFolders() {
  static const TStartupFolders folders = [] {
    const TProjectInfo& info = ProjectInfo();
    TStartupFolders f =
        MakeStartupFolders(StartupEnvironment(), ModuleFileName(), CurrentDirectory(),
                           info.GetProjectInfo(piCompanyName), info.GetProjectInfo(piInternalName));
    // The arguments come from /proc rather than from main, so this works wherever StartupFolders
    // is first called; the first argument is the program as invoked, and the rest are quoted where
    // needed and joined by single blanks.
    const std::vector<std::string> arguments = ProcessArguments();
    if (!arguments.empty()) f.CommandLineProgram = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i)
      f.CommandLineParameters += (i > 1 ? " " : "") + QuoteCommandLineArgument(arguments[i]);
    return f;
  }();
  return folders;
}

std::string ExpandFileCase(const std::string& fileName) {
  return LongPathName(fileName);
}

std::string NearestExistingDir(const std::string& path) {
  return ExistingFolderOf(path);
}

std::string QuoteCommandLineArgument(const std::string& argument, bool always) {
  // A plain non-empty argument passes unchanged; an empty one becomes "" so that it is not lost
  // when the line is split again.
  if (!always && !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string result = "\"";
  // Backslashes are counted rather than copied, because their meaning depends on what follows:
  // before a quote each is doubled and one more escapes the quote, so a\"b becomes "a\\\"b";
  // before other characters they stay as they are.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      result.append(backslashes * 2 + 1, '\\');
      result += '"';
    } else {
      result.append(backslashes, '\\');
      result += c;
    }
    backslashes = 0;
  }
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

std::string TStartState::CommandLine() {
  std::string line;
  // Unlike CommandLineParameters, this reads /proc afresh on each call and includes the program
  // itself, quoted like the other arguments.
  for (const std::string& argument : ProcessArguments())
    line += (line.empty() ? "" : " ") + QuoteCommandLineArgument(argument);
  return line;
}

bool TStartState::RunFromIDE() {
  // The TracerPid line names the process tracing this one, or 0 when there is none; any tracer
  // counts, and a missing line gives false.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("TracerPid:")) return std::stoi(line.substr(10)) != 0;
  return false;
}

}  // namespace movarix

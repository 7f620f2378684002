/*
 * Writes, reads and removes the program's desktop-entry files in the XDG folders. Writing goes
 * from ProgramShortcut or RunAtLogon through WriteDesktopEntry to DesktopEntryText.
 * DesktopEntryText quotes each argument with DesktopExecArgument and escapes string values with
 * EscapeValue. Reading goes from DesktopEntryValue through UnescapeValue to DesktopExecArguments.
 * A file is replaced or removed only when IsDesktopEntryOf parses its Exec value back and finds
 * this program as the first argument.
 */
#include "app/uDesktopEntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uExternalApplication.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Any of these characters forces quotes around an Exec argument; inside quotes, the characters of
// EscapedInQuotes take a backslash.
constexpr std::string_view ReservedInExec = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view EscapedInQuotes = "\"`$\\";
constexpr const char* EntryGroup = "[Desktop Entry]";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty.
  return value ? value : "";
}

std::string HomeDir() {
  return IncludeTrailingPathDelimiter(Variable("HOME"));
}

// An XDG base folder: the variable when it holds an absolute path, else the folder under home.
std::string BaseDir(const char* variable, const char* underHome) {
  const std::string value = Variable(variable);
  // An empty or relative value is ignored. Example: XDG_CONFIG_HOME unset and HOME=/home/u give
  // "/home/u/.config/".
  if (!value.empty() && value.front() == '/') return IncludeTrailingPathDelimiter(value);
  return HomeDir() + underHome;
}

std::string ConfigDir() {
  return BaseDir("XDG_CONFIG_HOME", ".config/");
}

// The desktop folder as user-dirs.dirs names it: "$HOME/..." or an absolute path in double quotes.
std::string DesktopDirFromUserDirs() {
  std::string text;
  // A missing or unreadable file gives empty, and DesktopDir then falls back to ~/Desktop.
  if (!FileExists(ConfigDir() + "user-dirs.dirs") || !ReadFileToString(ConfigDir() + "user-dirs.dirs", text))
    return {};
  constexpr std::string_view key = "XDG_DESKTOP_DIR=";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    // Only the first line that starts with the key decides; any other form of its value gives
    // empty.
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    if (line.size() < 2 || line.front() != '"') return {};
    // Keeps the text between the opening quote and the next quote. Example: "$HOME/Desk" becomes
    // the home folder plus "Desk/".
    line = line.substr(1, line.find('"', 1) - 1);
    if (line == "$HOME") return HomeDir();
    if (line.starts_with("$HOME/"))
      return IncludeTrailingPathDelimiter(HomeDir() + std::string(line.substr(6)));
    if (line.starts_with("/")) return IncludeTrailingPathDelimiter(std::string(line));
    return {};
  }
  return {};
}

// The escapes of an entry's string values.
std::string EscapeValue(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // A control character is refused rather than written; only the backslash needs doubling.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw EArgumentException("A desktop entry cannot hold the control character of \"" + value + "\".");
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string UnescapeValue(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        // An unknown escape keeps both characters. This way the backslashes that
        // DesktopExecArgument added inside quotes survive for DesktopExecArguments.
        text += '\\';
        text += value[i];
    }
  }
  return text;
}

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  // A carriage return is dropped only at the end, so files with CRLF line ends read the same.
  while (!text.empty() && (blank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

std::string ShortcutFile(TShortcutPlace place) {
  switch (place) {
    case spStartMenu:
      return ApplicationsDir() + DesktopEntryName();
    case spDesktop:
      return DesktopDir() + DesktopEntryName();
    default:
      // spQuickLaunch has no file; callers answer false on the empty name.
      return {};
  }
}

bool EntryExists(const std::string& fileName) {
  return !fileName.empty() && FileExists(fileName);
}

}  // namespace

std::string ApplicationsDir() {
  return BaseDir("XDG_DATA_HOME", ".local/share/") + "applications/";
}

std::string DesktopDir() {
  const std::string named = DesktopDirFromUserDirs();
  return named.empty() ? HomeDir() + "Desktop/" : named;
}

std::string AutostartDir() {
  return ConfigDir() + "autostart/";
}

std::string DesktopEntryName() {
  std::string name = ProjectInfo().GetProjectInfo(piInternalName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name + ".desktop";
}

std::string DesktopExecArgument(const std::string& argument, bool quote) {
  // Examples: 50% stays unquoted as 50%%. A backslash is reserved, so a\b is quoted and becomes
  // "a\\b", which EscapeValue then writes with four backslashes.
  quote = quote || argument.empty() || argument.find_first_of(ReservedInExec) != std::string::npos;
  std::string text = quote ? "\"" : "";
  for (char c : argument) {
    if (c == '%') text += '%';
    if (quote && EscapedInQuotes.find(c) != std::string_view::npos) text += '\\';
    text += c;
  }
  if (quote) text += '"';
  return EscapeValue(text);
}

// Expects a value that DesktopEntryValue has already unescaped.
std::vector<std::string> DesktopExecArguments(const std::string& execValue) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < execValue.size(); ++i) {
    const char c = execValue[i];
    const bool hasNext = i + 1 < execValue.size();
    // A '%' as the last character is kept literally.
    if (c == '%' && hasNext) {
      // Field codes stand for what the launcher passes; an argument of only a field code vanishes.
      if (execValue[++i] != '%') continue;
      current += '%';
      inArgument = true;
      continue;
    }
    if (quoted) {
      // A closing quote ends the quoting but not the argument: "a"b gives ab.
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && hasNext && EscapedInQuotes.find(execValue[i + 1]) != std::string_view::npos) {
        current += execValue[++i];
      } else {
        current += c;
      }
      continue;
    }
    // Runs of blanks separate arguments. An empty pair of quotes still yields an empty argument,
    // because the opening quote set inArgument.
    if (c == ' ' || c == '\t') {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c == '"')
      quoted = true;
    else if (c == '\\' && hasNext)
      current += execValue[++i];
    else
      current += c;
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::string DesktopEntryText(const std::string& program, const std::vector<std::string>& arguments) {
  // The program path is always quoted; the arguments only when needed.
  std::string exec = DesktopExecArgument(program, true);
  for (const std::string& argument : arguments)
    exec += " " + DesktopExecArgument(argument);
  const TProjectInfo& info = ProjectInfo();
  return std::string(EntryGroup) +
         "\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=" +
         EscapeValue(info.GetProjectInfo(piProductName)) +
         "\nComment=" + EscapeValue(info.GetProjectInfo(piFileDescription)) + "\nExec=" + exec +
         "\nPath=" + EscapeValue(ExtractFilePath(program)) +
         "\n"
         "Icon=movarix\n"
         "Terminal=false\n"
         "Categories=Game;BoardGame;\n";
}

std::string DesktopEntryValue(const std::string& fileName, const std::string& key) {
  std::string text;
  if (!FileExists(fileName) || !ReadFileToString(fileName, text)) return {};
  bool inGroup = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Lines are trimmed. A group header switches inGroup, and only keys inside [Desktop Entry]
    // count. The first matching key wins, and keys compare case-sensitively.
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.starts_with("[")) {
      inGroup = line == EntryGroup;
      continue;
    }
    const size_t equals = line.find('=');
    if (inGroup && equals != std::string::npos && Trim(line.substr(0, equals)) == key)
      return UnescapeValue(Trim(std::string_view(line).substr(equals + 1)));
  }
  return {};
}

bool IsDesktopEntryOf(const std::string& fileName, const std::string& program) {
  const std::vector<std::string> arguments = DesktopExecArguments(DesktopEntryValue(fileName, "Exec"));
  // A plain string comparison: another spelling of the same path counts as a different program.
  return !arguments.empty() && arguments.front() == program;
}

bool WriteDesktopEntry(const std::string& fileName, const std::string& program,
                       const std::vector<std::string>& arguments, bool executable) {
  // An existing file without a readable Exec value also counts as another program and is left
  // alone.
  if (FileExists(fileName) && !IsDesktopEntryOf(fileName, program)) {
    MainLogAdd("Not replaced: " + fileName + " starts another program.", mlWarning);
    return false;
  }
  const std::string text = DesktopEntryText(program, arguments);
  if (!CreateDirectoryChain(ExtractFilePath(fileName))) return false;
  if (!WriteBufferToFile(fileName, text.data(), text.size())) return false;
  // Launchers on the desktop get the execute bits. If chmod fails, the written file stays, and the
  // call answers false.
  if (chmod(fileName.c_str(), executable ? 0755 : 0644) != 0) {
    ReportIOError(fileName, errno);
    return false;
  }
  return true;
}

bool RemoveDesktopEntry(const std::string& fileName, const std::string& program) {
  // A missing file counts as removed.
  if (!FileExists(fileName)) return true;
  if (!IsDesktopEntryOf(fileName, program)) {
    MainLogAdd("Not removed: " + fileName + " starts another program.", mlWarning);
    return false;
  }
  return DeleteFileLogged(fileName);
}

TTrustLauncher& TrustLauncher() {
  // Built once, on the first call. Tests may assign another function through the returned
  // reference; an empty function skips the trust step.
  static TTrustLauncher trust = [](const std::string& fileName) {
    TExternalApplication gio;
    gio.SetFileName("gio");
    gio.SetParameters("set " + QuoteCommandLineArgument(fileName) + " metadata::trusted true");
    gio.SetCurrentDirectory(ExtractFilePath(fileName));
    // The wait is bounded: a timeout is only logged as a warning.
    gio.SetWaitForTimeOut(TTimeSpan::FromSeconds(5));
    gio.Execute();
    if (gio.ErrorCode() == ENOENT) return;  // gio is not installed
    gio.CheckErrorCode();
    try {
      gio.WaitFor();
    } catch (const ETimeOutException& e) {
      // The launcher works untrusted too: a desktop that hangs on the question does not stop the program.
      MainLogAdd("gio did not mark " + fileName + " as trusted: " + e.Message(), mlWarning);
      return;
    }
    // A failing exit code is logged only at debug level.
    if (gio.ExitCode() != 0 && MainLogDebug())
      MainLogAdd("gio did not mark " + fileName + " as trusted.", mlDebug);
  };
  return trust;
}

bool ProgramShortcut(TShortcutPlace place, TShortcutAction action) {
  const std::string fileName = ShortcutFile(place);
  if (fileName.empty()) return false;
  switch (action) {
    case saQuery:
      return EntryExists(fileName);
    case saCreate:
      // Writes this executable with no arguments; only the desktop launcher is made executable.
      if (!WriteDesktopEntry(fileName, ExeFileName(), {}, place == spDesktop)) return false;
      // Trust is asked only for a desktop launcher that was written successfully.
      if (place == spDesktop && TrustLauncher()) TrustLauncher()(fileName);
      return true;
    default:
      // saDelete and any other action remove the entry.
      return RemoveDesktopEntry(fileName, ExeFileName());
  }
}

bool RunAtLogon(TRunAtLogonAction action, const std::string& arguments) {
  const std::string fileName = AutostartDir() + DesktopEntryName();
  switch (action) {
    case raQuery:
      // An entry with Hidden=true does not count as present.
      return EntryExists(fileName) && DesktopEntryValue(fileName, "Hidden") != "true";
    case raAdd:
      // Example: empty arguments write the single argument "-minimized".
      return WriteDesktopEntry(fileName, ExeFileName(),
                               SplitCommandLineArguments(arguments.empty() ? "-minimized" : arguments),
                               false);
    default:
      // raRemove and any other action remove the entry.
      return RemoveDesktopEntry(fileName, ExeFileName());
  }
}

}  // namespace movarix

// The program's desktop entries: the applications-menu entry, the launcher on the desktop and the autostart
// entry that starts it at log-on, written, found and removed only when they start this very program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace movarix {

enum TShortcutPlace : uint8_t { spStartMenu, spDesktop, spQuickLaunch };
enum TShortcutAction : uint8_t { saQuery, saCreate, saDelete };
enum TRunAtLogonAction : uint8_t { raQuery, raAdd, raRemove };

// The folders, read from the environment at each call (each ends with "/"): $XDG_DATA_HOME/applications,
// the XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else ~/Desktop) and $XDG_CONFIG_HOME/autostart.
std::string ApplicationsDir();
std::string DesktopDir();
std::string AutostartDir();
// "movarix.desktop": the internal name in small letters.
std::string DesktopEntryName();

// One argument of an entry's Exec value: quoted when it holds a reserved character (or always), with
// "%" doubled, and written with the escapes of the entry's string values. Raises EArgumentException for a
// control character, which no entry can carry.
std::string DesktopExecArgument(const std::string& argument, bool quote = false);
// The arguments of an Exec value as a launcher reads them (string escapes, quotes, "%%"); field codes
// other than "%%" are dropped.
std::vector<std::string> DesktopExecArguments(const std::string& execValue);
// The text of an entry that starts program (an absolute path) with the arguments in its own folder.
std::string DesktopEntryText(const std::string& program, const std::vector<std::string>& arguments);
// The value of a key of the "[Desktop Entry]" group, unescaped; empty when missing or unreadable.
std::string DesktopEntryValue(const std::string& fileName, const std::string& key);
// The entry's Exec starts program.
bool IsDesktopEntryOf(const std::string& fileName, const std::string& program);
// Writes the entry atomically, creating the folder, unless a file of that name starts another program
// (false then). executable marks a launcher for a desktop folder.
bool WriteDesktopEntry(const std::string& fileName, const std::string& program,
                       const std::vector<std::string>& arguments, bool executable);
// Removes the entry when it starts program; true when none is left that does.
bool RemoveDesktopEntry(const std::string& fileName, const std::string& program);

// Marks a launcher on the desktop as trusted (the "metadata::trusted" attribute through gio, when gio is
// installed); replaceable for tests.
using TTrustLauncher = std::function<void(const std::string& fileName)>;
TTrustLauncher& TrustLauncher();

// The applications-menu entry (spStartMenu) or the desktop launcher (spDesktop) of this program:
// saQuery tells whether the file exists, saCreate and saDelete answer success. The quick launch has no
// place on these desktops: every action answers false.
bool ProgramShortcut(TShortcutPlace place, TShortcutAction action);
// The autostart entry of this program: raQuery tells whether it exists and is not hidden; raAdd writes it
// with the arguments ("-minimized" when empty); raRemove deletes it when it is ours.
bool RunAtLogon(TRunAtLogonAction action, const std::string& arguments = "");

}  // namespace movarix

/*
 * Tests how desktop entry files are written, read back, found and removed for the menu, the
 * desktop and autostart. Each test runs inside a TDesktopHome, and the expected paths show that
 * the config, data and desktop folders all lie under its Folder. The helper functions run shell
 * commands so that desktop-file-validate and gio are used only when they are installed.
 * TTrustCalls swaps the trust hook so a test sees which files were asked to be marked. The last
 * test starts a script through gio and waits for the marker file the script writes.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DesktopHome.h"
#include "app/uDesktopEntry.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;
using test::TDesktopHome;

// The command's exit code and what it printed.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  // Appending 2>&1 folds the command's stderr into the captured text, so a validator's complaints
  // show up in the failure message.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  char buffer[256];
  // fgets stops at a newline or after 255 characters; appending each piece rebuilds the full
  // output either way.
  while (fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  const int status = pclose(pipe);
  // A command ended by a signal has no exit status, so it reports -1, the same as a failed popen.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// command -v exits with 0 only when the shell finds the program, which lets tests skip the
// optional tools.
bool ProgramExists(const char* name) {
  return RunCommand(std::string("command -v ") + name).first == 0;
}

// A file name quoted for the shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the quoted run, adds an escaped quote and reopens the run: it's
  // becomes 'it'\''s'.
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Records where the trust marking was asked for while it lives.
class TTrustCalls {
 public:
  // Keeps the current hook before replacing it; the destructor puts it back so later tests get the
  // hook they started with.
  TTrustCalls() : FSaved(TrustLauncher()) {
    TrustLauncher() = [this](const std::string& fileName) { Files.push_back(fileName); };
  }
  ~TTrustCalls() { TrustLauncher() = FSaved; }
  std::vector<std::string> Files;

 private:
  TTrustLauncher FSaved;
};

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscapedByTheEntryRulesAndReadBack) {
  struct TCase {
    std::string Program;
    std::string Exec;  // as written in the file
  };
  const TCase cases[] = {
      {"/usr/bin/movarix", R"("/usr/bin/movarix")"},
      {"/opt/My Bots/movarix", R"("/opt/My Bots/movarix")"},
      {R"(/opt/"q" $HOME `x` \d/mo%x)", R"("/opt/\\"q\\" \\$HOME \\`x\\` \\\\d/mo%%x")"},
      {"/opt/it's/movarix", R"("/opt/it's/movarix")"},
  };
  TDesktopHome home;
  for (const TCase& c : cases) {
    // The same file is rewritten for each case and removed at the end of the loop.
    const std::string file = home.Folder + "entry.desktop";
    ASSERT_TRUE(WriteDesktopEntry(file, c.Program, {"-minimized", "two words"}, false)) << c.Program;
    const std::string text = TDesktopHome::ReadFile(file);
    // The program is quoted even without blanks, while -minimized stays bare and only "two words"
    // needs quotes.
    EXPECT_NE(text.find("\nExec=" + c.Exec + " -minimized \"two words\"\n"), std::string::npos) << text;
    EXPECT_EQ(DesktopExecArguments(DesktopEntryValue(file, "Exec")),
              (std::vector<std::string>{c.Program, "-minimized", "two words"}));
    EXPECT_TRUE(IsDesktopEntryOf(file, c.Program));
    // A path that merely starts with the program's path does not match.
    EXPECT_FALSE(IsDesktopEntryOf(file, c.Program + "2"));
    if (ProgramExists("desktop-file-validate")) {
      const auto [code, output] = RunCommand("desktop-file-validate " + ShellQuoted(file));
      EXPECT_EQ(code, 0) << output;
      // Empty output means no warnings either, not just a zero exit code.
      EXPECT_EQ(output, "") << c.Program;
    }
    fs::remove(file);
  }
  // %f is a field code and is dropped; %% stands for a literal %.
  EXPECT_EQ(DesktopExecArguments(R"(prog --file %f %% "a b")"),
            (std::vector<std::string>{"prog", "--file", "%", "a b"}))
      << "field codes dropped, %% kept as %";
  // A newline can't be written into a one-line Exec value, so it throws EArgumentException.
  EXPECT_THROW(DesktopExecArgument("/opt/line\nbreak"), EArgumentException);
}

TEST(DesktopEntry, MenuEntryAndDesktopLauncherAreCreatedFoundAndRemoved) {
  TDesktopHome home;
  TTrustCalls trust;
  // The user-dirs file puts the desktop at $HOME/Schreibtisch; the expected desktop path shows
  // DesktopDir follows it, with $HOME being the test home.
  TDesktopHome::WriteFile(home.Folder + "config/user-dirs.dirs",
                          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  const std::string menu = home.Folder + "data/applications/movarix.desktop";
  const std::string desktop = home.Folder + "Schreibtisch/movarix.desktop";
  EXPECT_EQ(ApplicationsDir() + DesktopEntryName(), menu);
  EXPECT_EQ(DesktopDir() + DesktopEntryName(), desktop);

  // Nothing exists yet, so both queries fail before anything is created.
  for (TShortcutPlace place : {spStartMenu, spDesktop})
    EXPECT_FALSE(ProgramShortcut(place, saQuery));
  EXPECT_TRUE(ProgramShortcut(spStartMenu, saCreate));
  EXPECT_TRUE(ProgramShortcut(spDesktop, saCreate)) << "the missing desktop folder is created";
  for (const std::string& file : {menu, desktop}) {
    EXPECT_TRUE(IsDesktopEntryOf(file, ExeFileName())) << file;
    // Path holds the program's folder, so the program starts from its own folder.
    EXPECT_EQ(DesktopEntryValue(file, "Path"), ExtractFilePath(ExeFileName()));
  }
  EXPECT_TRUE(ProgramShortcut(spStartMenu, saQuery));
  EXPECT_TRUE(ProgramShortcut(spDesktop, saQuery));
  EXPECT_EQ(fs::status(desktop).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
      << "desktops start only executable launchers";
  EXPECT_EQ(trust.Files, std::vector<std::string>{desktop}) << "only the desktop launcher is marked trusted";

  // Deleting the menu entry leaves the desktop launcher, so each place is managed on its own.
  EXPECT_TRUE(ProgramShortcut(spStartMenu, saDelete));
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_TRUE(fs::exists(desktop));
  EXPECT_TRUE(ProgramShortcut(spDesktop, saDelete));
  EXPECT_FALSE(ProgramShortcut(spDesktop, saQuery));
  // The quick launch place fails every action, query included.
  for (TShortcutAction action : {saQuery, saCreate, saDelete})
    EXPECT_FALSE(ProgramShortcut(spQuickLaunch, action)) << "these desktops have no quick launch";
}

TEST(DesktopEntry, TheAutostartEntryStartsMinimizedAndAHiddenOneDoesNotCount) {
  TDesktopHome home;
  const std::string file = home.Folder + "config/autostart/movarix.desktop";
  EXPECT_FALSE(RunAtLogon(raQuery));
  EXPECT_TRUE(RunAtLogon(raAdd));
  EXPECT_TRUE(RunAtLogon(raQuery));
  EXPECT_EQ(DesktopExecArguments(DesktopEntryValue(file, "Exec")),
            (std::vector<std::string>{ExeFileName(), "-minimized"}));
  EXPECT_TRUE(RunAtLogon(raAdd, "-minimized -multiinst"));
  EXPECT_EQ(DesktopExecArguments(DesktopEntryValue(file, "Exec")).size(), 3u);
  TDesktopHome::WriteFile(file, TDesktopHome::ReadFile(file) + "Hidden=true\n");
  EXPECT_FALSE(RunAtLogon(raQuery)) << "the desktop's settings switched it off";
  EXPECT_TRUE(RunAtLogon(raRemove));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(RunAtLogon(raRemove)) << "nothing left to remove";
}

TEST(DesktopEntry, AForeignEntryOfTheSameNameIsLeftAlone) {
  TDesktopHome home;
  const std::string foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other-program\n";
  const std::string menu = home.Folder + "data/applications/movarix.desktop";
  const std::string autostart = home.Folder + "config/autostart/movarix.desktop";
  TDesktopHome::WriteFile(menu, foreign);
  TDesktopHome::WriteFile(autostart, foreign);
  EXPECT_TRUE(ProgramShortcut(spStartMenu, saQuery));
  EXPECT_FALSE(ProgramShortcut(spStartMenu, saCreate));
  EXPECT_FALSE(ProgramShortcut(spStartMenu, saDelete));
  EXPECT_FALSE(RunAtLogon(raAdd));
  EXPECT_FALSE(RunAtLogon(raRemove));
  EXPECT_EQ(TDesktopHome::ReadFile(menu), foreign);
  EXPECT_EQ(TDesktopHome::ReadFile(autostart), foreign);
}

TEST(DesktopEntry, AProgramPathWithBlanksAndQuotesStartsTheRightProgram) {
  if (!ProgramExists("gio"))
    GTEST_SKIP() << "gio (libglib2.0-bin, installed by scripts/setup) launches entries";
  TDesktopHome home;
  // The folder name holds quotes, a variable, command substitution, a backslash and single quotes,
  // so any gap in the escaping changes the path gio runs or the arguments it passes.
  const std::string folder = home.Folder + "my \"bots\" $HOME `id` \\ 'x'/";
  const std::string program = folder + "start me";
  const std::string marker = home.Folder + "started";
  fs::create_directories(folder);
  // The script writes its own path and each argument, each followed by |, to the marker file.
  TDesktopHome::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > " + ShellQuoted(marker) + "\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::string entry = home.Folder + "data/applications/movarix.desktop";
  ASSERT_TRUE(WriteDesktopEntry(entry, program, {"-minimized"}, false));
  if (ProgramExists("desktop-file-validate")) {
    EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuoted(entry)).first, 0);
  }
  const auto [code, output] = RunCommand("gio launch " + ShellQuoted(entry));
  ASSERT_EQ(code, 0) << output;
  // gio launch may return before the script writes the marker, so the file is polled every 20 ms
  // for up to 10 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (TDesktopHome::ReadFile(marker).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Getting program + "|-minimized|" shows the script ran under its exact path with exactly one
  // argument.
  EXPECT_EQ(TDesktopHome::ReadFile(marker), program + "|-minimized|");
}

}  // namespace
}  // namespace movarix

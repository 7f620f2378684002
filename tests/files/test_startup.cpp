// The start-up environment, the folders of the program and of the user's settings, and the project
// information from the compiled-in version table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ProjectInfoTable.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"

namespace movarix {
namespace {

// Builds the variable table that MakeStartupFolders reads. Names match without regard to case, and
// a missing name raises no error. The cases below rely on both: AppData and localappdata are found
// however they are written, and HOME alone is enough.
TTextMacro Environment(std::initializer_list<std::pair<const char*, const char*>> variables) {
  TTextMacro environment;
  environment.SetCaseSensitive(false);
  environment.SetRaiseErrorIfVariableNotFound(false);
  for (const auto& [name, value] : variables)
    environment.Add(name, value);
  return environment;
}

// From these cases: with only HOME set, the folders are HOME plus .config/ and .local/share/.
// Absolute XDG values are used, with a trailing slash added ("/cfg" becomes "/cfg/"), and a
// relative one is ignored. APPDATA and LOCALAPPDATA win over XDG_DATA_HOME. Empty values count as
// unset. A HOME that already ends in "/" gets no second slash ("/h/" gives "/h/.config/").
TEST(StartupFolders, UserFoldersFromTheEnvironment) {
  const struct {
    const char* Label;
    TTextMacro Env;
    const char* AppData;
    const char* LocalAppData;
  } cases[] = {
      {"XDG defaults", Environment({{"HOME", "/home/u"}}), "/home/u/.config/", "/home/u/.local/share/"},
      {"XDG variables",
       Environment({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data/"}}), "/cfg/",
       "/data/"},
      {"relative XDG ignored", Environment({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}}),
       "/home/u/.config/", "/home/u/.local/share/"},
      {"Windows names in any case",
       Environment(
           {{"HOME", "/home/u"}, {"AppData", "/roam"}, {"LOCALAPPDATA", "/local"}, {"XDG_DATA_HOME", "/d"}}),
       "/roam/", "/local/"},
      {"empty values count as unset", Environment({{"HOME", "/h/"}, {"APPDATA", ""}, {"localappdata", ""}}),
       "/h/.config/", "/h/.local/share/"},
  };
  // The project folders append the company and then the product, each with a slash. The company
  // local folder appends only the company, so both "Movarix" arguments give "Movarix/Movarix/".
  for (const auto& c : cases) {
    const TStartupFolders f =
        MakeStartupFolders(c.Env, "/opt/movarix/bin/movarix", "/work", "Movarix", "Movarix");
    EXPECT_EQ(f.AppDataDir, c.AppData) << c.Label;
    EXPECT_EQ(f.LocalAppDataDir, c.LocalAppData) << c.Label;
    EXPECT_EQ(f.ProjectAppDataDir, std::string(c.AppData) + "Movarix/Movarix/") << c.Label;
    EXPECT_EQ(f.CompanyLocalAppDataDir, std::string(c.LocalAppData) + "Movarix/") << c.Label;
    EXPECT_EQ(f.ProjectLocalAppDataDir, std::string(c.LocalAppData) + "Movarix/Movarix/") << c.Label;
  }
}

// ExeDir is the folder part of the module path, keeping its slash. Graphics/, Sounds/ and Data/
// lie under it, and WorkDir gains a trailing slash. "Acme/Tool/" shows the order: company, then
// product.
TEST(StartupFolders, ProgramFolders) {
  const TStartupFolders f = MakeStartupFolders(Environment({{"HOME", "/home/u"}, {"UserProfile", "/p"}}),
                                               "/opt/movarix/bin/movarix", "/work", "Acme", "Tool");
  EXPECT_EQ(f.WorkDir, "/work/");
  EXPECT_EQ(f.ExeDir, "/opt/movarix/bin/");
  EXPECT_EQ(f.GraphDir, "/opt/movarix/bin/Graphics/");
  EXPECT_EQ(f.SoundsDir, "/opt/movarix/bin/Sounds/");
  EXPECT_EQ(f.DataDir, "/opt/movarix/bin/Data/");
  EXPECT_EQ(f.UserProfileDir, "/p/");
  EXPECT_EQ(f.ProjectAppDataDir, "/home/u/.config/Acme/Tool/");
  EXPECT_EQ(f.CompanyAppDataDir, "/home/u/.config/Acme/");
  // Without a module path the program folder is the working folder.
  EXPECT_EQ(MakeStartupFolders(Environment({}), "", "/work", "A", "B").ExeDir, "/work/");
}

// Checks the live process. The executable name must match the /proc/self/exe link, and ExeDir plus
// the bare file name must rebuild it.
TEST(StartupFolders, ThisProcess) {
  // The program's folder comes from the module, whatever the command line said.
  EXPECT_EQ(ExeFileName(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(ExeDir() + ExtractFileName(ExeFileName()), ExeFileName());
  EXPECT_EQ(WorkDir(), std::filesystem::current_path().string() + "/");
  EXPECT_EQ(ProjectAppDataDir(), AppDataDir() + "Movarix/Movarix/");
  EXPECT_FALSE(CommandLineProgram().empty());
  // rfind with start 0 can only match at position 0, so this checks that the command line begins
  // with the quoted program name.
  EXPECT_EQ(TStartState::CommandLine().rfind(QuoteCommandLineArgument(CommandLineProgram()), 0), 0u);
}

// The lookup ignores case, and RemoveVariables replaces a known %name% with its value. An unknown
// %name% is left as written. The variable is unset and the environment reloaded at the end so that
// later tests do not see it.
TEST(StartupEnvironment, NamesWithoutCaseAndUnknownNamesKept) {
  setenv("MovarixStartupTest", "/srv/x", 1);
  StartupEnvironment().ReloadVariables();
  EXPECT_EQ(StartupEnvironment().FindValue("MOVARIXSTARTUPTEST"), "/srv/x");
  EXPECT_EQ(StartupEnvironment().RemoveVariables("%movarixstartuptest%/a %UNKNOWN_NAME_X%"),
            "/srv/x/a %UNKNOWN_NAME_X%");
  unsetenv("MovarixStartupTest");
  StartupEnvironment().ReloadVariables();
  EXPECT_FALSE(StartupEnvironment().VariableExists("MovarixStartupTest"));
}

// A path that does not exist falls back to its nearest existing parent, such as tmp or
// /proc/self/. An empty path or a missing relative one yields ExeDir.
TEST(StartupFolders, NearestExistingDir) {
  const std::string tmp = std::filesystem::temp_directory_path().string() + "/";
  const struct {
    std::string Path;
    std::string Result;
  } cases[] = {
      {tmp, tmp},
      {tmp + "no-such-folder-movarix/a/b.yml", tmp},
      {"/", "/"},
      {"", ExeDir()},
      {"no-such-relative-folder/x", ExeDir()},
      {"/proc/self/exe-no-such", "/proc/self/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestExistingDir(c.Path), c.Result) << c.Path;
}

// An argument with no space or quote is left as is, while an empty one or one with a space is
// wrapped in quotes. Inner quotes get a backslash. Backslashes inside stay single, but a final
// backslash is doubled so that it does not escape the closing quote.
TEST(CommandLine, QuotingOfArguments) {
  const struct {
    const char* Argument;
    const char* Quoted;
  } cases[] = {{"plain", "plain"},
               {"two words", "\"two words\""},
               {"", "\"\""},
               {"say \"hi\"", "\"say \\\"hi\\\"\""},
               {"end\\ with space\\", "\"end\\ with space\\\\\""}};
  for (const auto& c : cases)
    EXPECT_EQ(QuoteCommandLineArgument(c.Argument), c.Quoted) << c.Argument;
}

// PreRelease alone gives α, SpecialBuild alone gives β, and both together give "pre-α". Patched,
// private and debug each add a space and a word, in that order. That is why the suffix starts with
// a space when neither letter is present.
TEST(ProjectInfo, SuffixAndVersionShortening) {
  const struct {
    bool PreRelease, SpecialBuild, Patched, PrivateBuild, Debug;
    const char* Suffix;
  } suffixes[] = {
      {false, false, false, false, false, ""},
      {true, true, false, false, false, "pre-α"},
      {true, false, false, false, false, "α"},
      {false, true, false, false, false, "β"},
      {false, false, true, false, true, " patched debug"},
      {true, false, true, true, true, "α patched private debug"},
  };
  for (const auto& c : suffixes) {
    TProjectInfo info;
    info.PreRelease = c.PreRelease;
    info.SpecialBuild = c.SpecialBuild;
    info.Patched = c.Patched;
    info.PrivateBuild = c.PrivateBuild;
    info.Debug = c.Debug;
    EXPECT_EQ(info.GetSuffix(), c.Suffix);
  }
  const struct {
    const char* Version;
    const char* Short;
  } versions[] = {{"1.0.0.0", "1"}, {"1.2.0.0", "1.2"}, {"1.0.0.10", "1.0.0.10"}, {"0.1.0", "0.1"},
                  {"10", "10"},     {"2,1,0,0", "2.1"}, {"0.0.0.0", "0"},         {"", ""}};
  for (const auto& c : versions)
    EXPECT_EQ(ShortenVersion(c.Version), c.Short) << c.Version;
}

TEST(ProjectInfo, CompletedValues) {
  TProjectInfo info;
  info.SetProjectInfo(piProductVersion, "1.2.0.0");
  info.PreRelease = true;
  info.Complete();
  EXPECT_EQ(info.GetProjectInfo(piProductVersion), "1.2α");
  EXPECT_EQ(info.GetProjectInfo(piInternalName), "Unknown");
  EXPECT_EQ(info.GetProjectInfo(piCompanyName), "Unknown");

  // With a file path given, an empty internal name is filled from the file name without its
  // extension: "/opt/x/movarix.bin" gives "movarix".
  TProjectInfo named("/opt/x/movarix.bin");
  named.SetProjectInfo(piInternalName, "");
  named.Complete();
  EXPECT_EQ(named.GetProjectInfo(piInternalName), "movarix");

  // The process-wide info comes from the generated table. Only the product version is shortened;
  // the file version is kept as generated.
  const TProjectInfo& global = ProjectInfo();
  EXPECT_EQ(global.GetProjectInfo(piInternalName), generated::InternalName);
  EXPECT_EQ(global.GetProjectInfo(piCompanyName), generated::CompanyName);
  EXPECT_EQ(global.GetProjectInfo(piProductName), generated::ProductName);
  EXPECT_EQ(global.GetProjectInfo(piProductVersion), ShortenVersion(generated::ProductVersion));
  EXPECT_EQ(global.GetProjectInfo(piFileVersion), generated::FileVersion);
  EXPECT_STREQ(ProjectInfoKeyName(piEMail), "EMail");
  EXPECT_STREQ(ProjectInfoKeyName(piFileVersion), "FileVersion");
}

}  // namespace
}  // namespace movarix

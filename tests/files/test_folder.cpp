// Folders and paths: the folder reader's order, filters and its behaviour on link loops and vanishing
// folders; masks, unique and backup names, path routines, variables, file operations, filters, thinning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "files/test_file_support.h"
#include "files/uFiles.h"
#include "files/uFolder.h"
#include "files/uStartupEnvironment.h"
#include "files/uTextMacro.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TOutputScope;
using testing::TTempFolder;
using testing::WriteBytes;

// root: b.txt a.TXT c.yml 10.yml 9.yml .hidden.yml sub1/{x.yml deep/y.yml} sub2/z.YML .git/h.yml
void MakeTree(const TTempFolder& dir) {
  // create_directories makes sub1 and sub1/deep in one call.
  for (const char* folder : {"sub1/deep", "sub2", ".git"})
    fs::create_directories(dir / folder);
  // Extensions in mixed case and a leading dot exercise case-insensitive extensions and hidden
  // entries. Each file holds its own name.
  for (const char* file : {"b.txt", "a.TXT", "c.yml", "10.yml", "9.yml", ".hidden.yml", "sub1/x.yml",
                           "sub1/deep/y.yml", "sub2/z.YML", ".git/h.yml"})
    WriteBytes(dir / file, file);
}

// Read fills Files; the names are relative to Path, and folders carry a trailing "/".
std::vector<std::string> ReadNames(TFolder& folder) {
  folder.Read();
  std::vector<std::string> names;
  for (const auto& item : folder.Files)
    names.push_back(item->Name);
  return names;
}

// Each case starts from a fresh TFolder sorted by name and changes only its filters. A folder's
// own files and subfolders come first, sorted together; then each subfolder is read in the same
// way, depth first, so sub1/deep/ is listed before sub1/x.yml. Entries whose names begin with a
// dot are left out unless faHidden is in AttributeMask.
TEST(Folder, OwnEntriesBeforeSubfoldersWithFilters) {
  TTempFolder dir;
  MakeTree(dir);
  using Names = std::vector<std::string>;
  const struct {
    const char* Label;
    std::function<void(TFolder&)> Setup;
    Names Expected;
  } cases[] = {
      {"everything",
       [](TFolder&) {},
       {"9.yml", "10.yml", "a.TXT", "b.txt", "c.yml", "sub1/", "sub2/", "sub1/deep/", "sub1/x.yml",
        "sub1/deep/y.yml", "sub2/z.YML"}},
      {"yml files anywhere, any case",
       [](TFolder& f) {
         f.AcceptDirs = false;
         // Extensions match without regard to case, so sub2/z.YML counts.
         f.Extensions = {"yml"};
       },
       {"9.yml", "10.yml", "c.yml", "sub1/x.yml", "sub1/deep/y.yml", "sub2/z.YML"}},
      {"no subfolders, descending",
       [](TFolder& f) {
         f.SubDirs = false;
         f.AcceptDirs = false;
         // Descending reverses the natural order, so 10.yml now comes before 9.yml.
         f.SortOrder = soDescending;
       },
       {"c.yml", "b.txt", "a.TXT", "10.yml", "9.yml"}},
      {"file mask", [](TFolder& f) { f.FileMask = "*.txt"; }, {"b.txt", "sub1/", "sub2/", "sub1/deep/"}},
      {"folder mask limits the descent",
       [](TFolder& f) {
         // Only sub2 is entered and listed, and the other folders are skipped.
         f.DirMask = "sub2";
         f.Extensions = {"YML"};
       },
       {"9.yml", "10.yml", "c.yml", "sub2/", "sub2/z.YML"}},
      {"folders only", [](TFolder& f) { f.AcceptFiles = false; }, {"sub1/", "sub2/", "sub1/deep/"}},
      {"hidden entries when asked",
       [](TFolder& f) {
         // Adding faHidden brings in .hidden.yml. .git is not listed here because SubDirs and
         // AcceptDirs are off.
         f.AttributeMask |= faHidden;
         f.SubDirs = false;
         f.Extensions = {"yml"};
         f.AcceptDirs = false;
       },
       {".hidden.yml", "9.yml", "10.yml", "c.yml"}},
  };
  for (const auto& c : cases) {
    TFolder folder;
    folder.Path = dir.Path();
    // fsFileName is set before Setup, so a case could still change it.
    folder.SortBy = fsFileName;
    c.Setup(folder);
    EXPECT_EQ(ReadNames(folder), c.Expected) << c.Label;
  }
}

// Names sort without regard to case and by the value of digit runs: bot2 before bot10, Zeta after
// gamma. The root's files come before the entries of Another and sub.
TEST(Folder, ListsEachFolderInTheNaturalOrderOfItsNames) {
  TTempFolder dir;
  // Created out of order, so that neither the creation order nor a hash order can pass for the result.
  for (const char* folder : {"sub", "Another"})
    fs::create_directory(dir / folder);
  for (const char* file : {"gamma.yml", "sub/b10.yml", "Zeta.yml", "bot10.yml", "abc.yml", "bot2.yml",
                           "Another/x.yml", "beta.yml", "ABC.yml", "sub/b9.yml", "bot1.yml", "alpha.yml"})
    WriteBytes(dir / file, file);
  TFolder folder;
  folder.Path = dir.Path();
  folder.AcceptDirs = false;
  folder.Extensions = {"yml"};
  EXPECT_EQ(ReadNames(folder),
            (std::vector<std::string>{"ABC.yml", "abc.yml", "alpha.yml", "beta.yml", "bot1.yml", "bot2.yml",
                                      "bot10.yml", "gamma.yml", "Zeta.yml", "Another/x.yml", "sub/b9.yml",
                                      "sub/b10.yml"}));
}

TEST(Folder, ItemsCarrySizeDateAndAttributesAndSortBySize) {
  TTempFolder dir;
  WriteBytes(dir / "big", std::string(300, 'x'));
  WriteBytes(dir / "small", "x");
  chmod((dir / "small").c_str(), 0444);
  TFolder folder;
  folder.Path = dir.Path();
  folder.SortBy = fsFileSize;
  // Descending by size puts the 300-byte file first.
  folder.SortOrder = soDescending;
  folder.Read();
  ASSERT_EQ(folder.Count(), 2);
  EXPECT_EQ(folder.Files[0]->Name, "big");
  EXPECT_EQ(folder.Files[0]->Size, 300u);
  EXPECT_EQ(folder.Files[0]->Attr & faReadOnly, 0);
  EXPECT_NE(folder.Files[1]->Attr & faReadOnly, 0);
  // DateTime must fall within 1/24 of Now().
  EXPECT_NEAR(folder.Files[0]->DateTime, Now(), 1.0 / 24);
  EXPECT_EQ(folder.FirstFileName(), dir / "big");
  // A second Read adds to Files instead of replacing them, so the count doubles to 4.
  folder.Read();  // appends
  EXPECT_EQ(folder.Count(), 4);
}

// Links back to the root and to sub1 would loop. Each folder is read once, so sub1/loop and
// sub1/deep/back add nothing. The link to a folder outside the tree is followed, giving
// sub2/out/ext.yml, and the broken link broken.yml is left out.
TEST(Folder, LinkLoopsAreReadOnce) {
  TTempFolder dir;
  TTempFolder outside;
  MakeTree(dir);
  WriteBytes(outside / "ext.yml", "e");
  fs::create_directory_symlink(dir.Path(), dir / "sub1/loop");
  fs::create_directory_symlink(dir / "sub1", dir / "sub1/deep/back");
  fs::create_directory_symlink(outside.Path(), dir / "sub2/out");
  fs::create_symlink(dir / "nowhere", dir / "broken.yml");
  TFolder folder;
  folder.Path = dir.Path();
  folder.SortBy = fsFileName;
  folder.AcceptDirs = false;
  folder.Extensions = {"yml"};
  EXPECT_EQ(ReadNames(folder),
            (std::vector<std::string>{"9.yml", "10.yml", "c.yml", "sub1/x.yml", "sub1/deep/y.yml",
                                      "sub2/z.YML", "sub2/out/ext.yml"}));
}

// The root's own entries are reported before any subfolder is read, so sub2/ is reported before
// sub1's contents are read. The vanished sub1 then yields an error and no names, and reading
// continues with sub2.
TEST(Folder, SubfolderThatCannotBeListedIsReportedAndSkipped) {
  TTempFolder dir;
  MakeTree(dir);
  TOutputScope scope;
  TFolder folder;
  folder.Path = dir.Path();
  folder.SortBy = fsFileName;
  std::vector<std::string> names;
  // sub1 vanishes after it was listed and before it is read.
  folder.OnAddFile = [&](const std::string& name) {
    names.push_back(name);
    if (name == "sub1/") fs::remove_all(dir / "sub1");
  };
  folder.Read();
  EXPECT_EQ(names, (std::vector<std::string>{"9.yml", "10.yml", "a.TXT", "b.txt", "c.yml", "sub1/", "sub2/",
                                             "sub2/z.YML"}));
  // The error message carries the full path of sub1 with its trailing slash.
  EXPECT_TRUE(scope.Output().Has(mlError, dir / "sub1/"));
  EXPECT_EQ(folder.Count(), 0);  // a handler takes the names instead of the list
}

TEST(Folder, SubfolderWithoutPermissionIsSkipped) {
  TTempFolder dir;
  MakeTree(dir);
  fs::create_directory(dir / "locked");
  WriteBytes(dir / "locked/secret.yml", "");
  // Modes are reset so the unprivileged child can read everything except locked.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  chmod(dir.Path().c_str(), 0755);
  // Mode 0 leaves locked unreadable to anyone but root.
  chmod((dir / "locked").c_str(), 0);
  // Read in a child without root's right to list any folder.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Under root the child switches to another gid and uid, gid first, because after setuid it
    // could no longer change its gid. Exit code 2 marks that failure.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    TFolder folder;
    folder.Path = dir.Path();
    folder.SortBy = fsFileName;
    folder.AcceptDirs = false;
    folder.Extensions = {"yml"};
    std::vector<std::string> names;
    // An exception out of Read becomes exit code 3, so the parent can tell a throw from a wrong
    // list.
    try {
      names = ReadNames(folder);
    } catch (...) {
      _exit(3);
    }
    const std::vector<std::string> expected{"9.yml",      "10.yml",          "c.yml",
                                            "sub1/x.yml", "sub1/deep/y.yml", "sub2/z.YML"};
    // locked/secret.yml is not in the expected list: the locked folder is skipped without an
    // exception.
    _exit(names == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A missing Path makes Read throw EDirectoryNotFoundException, with the path in quotes in the
// message.
TEST(Folder, MissingPathRaises) {
  TTempFolder dir;
  TFolder folder;
  folder.Path = dir / "missing/";
  try {
    folder.Read();
    FAIL() << "no exception";
  } catch (const EDirectoryNotFoundException& e) {
    EXPECT_EQ(e.Message(), "Path \"" + dir / "missing/" + "\" not found.");
  }
}

// "*" matches any run, including none and dots, so "*.*" also matches README. The match is
// case-sensitive and covers the whole name, so "sub2" does not match "sub21". An empty mask
// matches nothing.
TEST(Masks, SimpleMaskRule) {
  const struct {
    const char* Name;
    const char* Mask;
    bool Matches;
  } cases[] = {
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"bot.yml", "*.yml", true},
      {"bot.YML", "*.yml", false},
      {"Movarix 2026.ini", "Movarix*.ini", true},
      {"x.ini", "Movarix*.ini", false},
      {"abcdef", "*cd*", true},
      {"abdef", "*cd*", false},
      {"sub2", "sub2", true},
      {"sub21", "sub2", false},
      {"a.txt", "*.", false},
      {"a", "", false},
      {"name", "*", true},
      {"a.txt", "a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesSimpleMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
}

// Digit runs compare by value (9 before 10, x010 after x9), letters compare without regard to
// case, and a prefix sorts first.
TEST(Masks, LogicalOrder) {
  const struct {
    const char* A;
    const char* B;
    int Sign;
  } cases[] = {{"9", "10", -1}, {"a2", "A10", -1}, {"abc", "ABC", 0}, {"a", "ab", -1}, {"x010", "x9", 1}};
  for (const auto& c : cases) {
    const int r = CompareLogical(c.A, c.B);
    // (r > 0) - (r < 0) turns any result into -1, 0 or 1, so only the sign is checked.
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
  }
}

TEST(Names, MakeUniqueName) {
  TTempFolder dir;
  WriteBytes(dir / "a.txt", "");
  WriteBytes(dir / "a_1.txt", "");
  WriteBytes(dir / "README", "");
  fs::create_directory(dir / "d");
  const struct {
    std::string Name;
    std::string Result;
    bool Ok;
  } cases[] = {
      {dir / "a.txt", dir / "a_2.txt", true},
      {dir / "free.txt", dir / "free.txt", true},
      {dir / "README", dir / "README_1", true},
      {dir / "d/", dir / "d_1/", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string name = c.Name;
    EXPECT_EQ(MakeUniqueName(name), c.Ok) << c.Name;
    EXPECT_EQ(name, c.Result) << c.Name;
  }
}

// The backup name puts a space and a date-time stamp before the extension, with hyphens in the
// date and underscores in the time.
TEST(Names, MakeBackupNameIsDatedAndUnique) {
  TTempFolder dir;
  std::string first = dir / "Movarix.ini";
  ASSERT_TRUE(MakeBackupName(first));
  EXPECT_TRUE(
      std::regex_match(first, std::regex(".*/Movarix \\d{4}-\\d\\d-\\d\\d \\d\\d_\\d\\d_\\d\\d\\.ini")))
      << first;
  // Creating the first name makes it taken, so a second call in the same second must return a
  // different name.
  WriteBytes(first, "");
  std::string second = dir / "Movarix.ini";
  ASSERT_TRUE(MakeBackupName(second));
  EXPECT_NE(second, first);
}

// ExpandPath resolves ".", ".." and doubled slashes against the base, adds a missing slash to the
// base, and stops at the root. %NAME% is looked up without regard to case, and an unknown variable
// is kept as text. ShortenPath makes paths under ExeDir() relative and puts %NAME% back for a
// variable's value.
TEST(Paths, ExpandShortenAndCut) {
  // ReloadVariables makes the startup environment see the new variable. Both steps are undone at
  // the end, so later tests see the usual variables.
  setenv("MOVARIX_TEST_ROOT", "/srv/bots", 1);
  StartupEnvironment().ReloadVariables();
  const struct {
    const char* Path;
    const char* Base;
    const char* Expanded;
  } expand[] = {
      {"", "/base/", "/base/"},
      {"a/../b.txt", "/base/", "/base/b.txt"},
      {"./x/", "/base", "/base/x/"},
      {"/x/./y//z/", "/base/", "/x/y/z/"},
      {"/a/../../b", "/base/", "/b"},
      {"%movarix_test_root%/one.yml", "/base/", "/srv/bots/one.yml"},
      {"%NO_SUCH_VARIABLE%/x", "/base/", "/base/%NO_SUCH_VARIABLE%/x"},
  };
  for (const auto& c : expand)
    EXPECT_EQ(ExpandPath(c.Path, c.Base), c.Expanded) << c.Path;
  // Without a base, a relative path resolves against ExeDir().
  EXPECT_EQ(ExpandPath("Graphics/a.png"), ExeDir() + "Graphics/a.png");
  EXPECT_EQ(ShortenPath(ExeDir() + "Sounds/x.wav"), "Sounds/x.wav");
  EXPECT_EQ(ShortenPath("/srv/bots/one.yml"), "%MOVARIX_TEST_ROOT%/one.yml");
  EXPECT_EQ(ExpandPath(ShortenPath("/srv/bots/one.yml")), "/srv/bots/one.yml");

  // ParentFolder removes Levels trailing components and leaves a trailing "/". When there are not
  // that many levels, it returns false and leaves the path unchanged, as "/a/b" with 3 levels
  // shows.
  const struct {
    const char* Path;
    int Levels;
    const char* Result;
    bool Ok;
  } parents[] = {
      {"/a/b/c", 1, "/a/b/", true}, {"/a/b/c/", 1, "/a/b/", true}, {"/a/b/c", 2, "/a/", true},
      {"/a", 1, "/", true},         {"/", 1, "/", false},          {"/a/b", 3, "/a/b", false},
      {"a/b", 1, "a/", true},       {"a", 1, "a", false},
  };
  for (const auto& c : parents) {
    std::string path = c.Path;
    EXPECT_EQ(ParentFolder(path, c.Levels), c.Ok) << c.Path;
    EXPECT_EQ(path, c.Result) << c.Path;
  }

  // The extension is taken only from the last path component, so "a.b/c" has none. ".ini" counts
  // as an extension with an empty base.
  const struct {
    const char* Name;
    const char* Without;
    const char* Inserted;
  } names[] = {{"a/b.c.txt", "a/b.c", "a/b.c_1.txt"}, {"a.b/c", "a.b/c", "a.b/c_1"}, {".ini", "", "_1.ini"}};
  for (const auto& c : names) {
    EXPECT_EQ(RemoveExtension(c.Name), c.Without) << c.Name;
    EXPECT_EQ(InsertBeforeExtension(c.Name, "_1"), c.Inserted) << c.Name;
  }
  unsetenv("MOVARIX_TEST_ROOT");
  StartupEnvironment().ReloadVariables();
}

// ExistingFolderOf climbs to the nearest existing folder and returns it with a trailing "/". A
// file gives the folder that holds it. RequireDirectory throws for a path that is a file.
TEST(Paths, ExistingFolderAndRequireDirectory) {
  TTempFolder dir;
  fs::create_directories(dir / "a/b");
  WriteBytes(dir / "a/file.txt", "");
  EXPECT_EQ(ExistingFolderOf(dir / "a/b"), dir / "a/b/");
  EXPECT_EQ(ExistingFolderOf(dir / "a/b/missing/deeper/x.yml"), dir / "a/b/");
  EXPECT_EQ(ExistingFolderOf(dir / "a/file.txt"), dir / "a/");
  EXPECT_NO_THROW(RequireDirectory(dir / "a"));
  EXPECT_THROW(RequireDirectory(dir / "a/file.txt"), EDirectoryNotFoundException);
}

TEST(TextMacro, ExpandsAndPutsBackVariables) {
  TTextMacro macro;
  macro.Add("A", "alpha");
  // Add also takes a single "NAME=value" string.
  macro.Add("LONG=alpha/beta");
  // Adding A again keeps the first value, so %A% still expands to alpha.
  macro.Add("A", "shadowed");
  const struct {
    const char* Text;
    const char* Result;
  } remove[] = {
      {"%A%/x", "alpha/x"},
      {"%A%%B", "alpha%B"},  // a name without its closing separator stays
      {"x%A%y%LONG%", "xalphayalpha/beta"},
      {"100%", "100%"},
  };
  for (const auto& c : remove)
    EXPECT_EQ(macro.RemoveVariables(c.Text), c.Result) << c.Text;
  EXPECT_THROW(macro.RemoveVariables("%a%"), EArgumentException);  // case counts by default
  // The message names the missing variable in quotes.
  try {
    macro.RemoveVariables("%NOPE%");
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Variable 'NOPE' not found.");
  }

  // From here on, names match in any case, and unknown names stay in the text instead of throwing.
  macro.SetCaseSensitive(false);
  macro.SetRaiseErrorIfVariableNotFound(false);
  EXPECT_EQ(macro.RemoveVariables("%a%"), "alpha");
  EXPECT_EQ(macro.RemoveVariables("%X%A%"), "%Xalpha");  // an unknown name's closing separator opens the next
  EXPECT_EQ(macro.FindValue("long"), "alpha/beta");
  EXPECT_EQ(macro.FindValue("none"), "");
  EXPECT_TRUE(macro.VariableExists("a"));

  // A value is replaced only at the very start of the text, and the longer LONG wins over A. No
  // separator is needed after the value, so "alphabet" gives "%A%bet".
  EXPECT_EQ(macro.InsertVariablesFromStart("alpha/beta/c"), "%LONG%/c");
  EXPECT_EQ(macro.InsertVariablesFromStart("alphabet"), "%A%bet");
  EXPECT_EQ(macro.InsertVariablesFromStart("x/alpha"), "x/alpha");
  // InsertVariables replaces only the first occurrence of a value.
  EXPECT_EQ(macro.InsertVariables("x alpha y alpha"), "x %A% y alpha");
}

// CopyFileLogged copies a file. With a third argument of true, it refuses an existing target with
// an EInOutError that names source and target.
TEST(FileOperations, CopyMoveDeleteAndTrees) {
  TTempFolder dir;
  TTempFolder outside;
  WriteBytes(dir / "src", "data");
  CopyFileLogged(dir / "src", dir / "copy");
  EXPECT_EQ(ReadBytes(dir / "copy"), "data");
  try {
    CopyFileLogged(dir / "src", dir / "copy", true);
    FAIL() << "copied over an existing file";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find("\nDuring copying file \n" + dir / "src" + "\nto\n" + dir / "copy"),
              std::string::npos)
        << e.Message();
  }
  WriteBytes(dir / "other", "new");
  // A 0444 target must still be replaced by MoveFileReplacing, and the source must be gone
  // afterwards.
  chmod((dir / "copy").c_str(), 0444);
  MoveFileReplacing(dir / "other", dir / "copy");
  EXPECT_EQ(ReadBytes(dir / "copy"), "new");
  EXPECT_FALSE(fs::exists(dir / "other"));
  // Moving a source that no longer exists throws EInOutError.
  EXPECT_THROW(MoveFileReplacing(dir / "other", dir / "copy"), EInOutError);
  EXPECT_TRUE(DeleteFileLogged(dir / "copy"));
  try {
    // Deleting a missing file throws EIOException, carrying the path and ENOENT.
    DeleteFileLogged(dir / "copy");
    FAIL() << "deleted a missing file";
  } catch (const EIOException& e) {
    EXPECT_EQ(e.Path(), dir / "copy");
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }

  // CreateDirectoryChain creates every missing level of the chain.
  ASSERT_TRUE(CreateDirectoryChain(dir / "t/a/b/"));
  WriteBytes(dir / "t/a/b/f", "");
  WriteBytes(dir / "t/g", "");
  WriteBytes(outside / "keep", "");
  // A link inside the tree to a folder outside it, whose content must survive the deletion.
  fs::create_directory_symlink(outside.Path(), dir / "t/a/link");
  // With false, DeleteDirectoryTree empties the folder and keeps it. With true, it removes the
  // folder too. A second call on the missing tree returns false.
  EXPECT_TRUE(DeleteDirectoryTree(dir / "t", false));
  EXPECT_TRUE(fs::is_directory(dir / "t"));
  EXPECT_TRUE(fs::is_empty(dir / "t"));
  EXPECT_TRUE(fs::exists(outside / "keep"));  // a link is removed, never followed
  EXPECT_TRUE(DeleteDirectoryTree(dir / "t", true));
  EXPECT_FALSE(fs::exists(dir / "t"));
  EXPECT_FALSE(DeleteDirectoryTree(dir / "t", true));

  TOutputScope scope;
  WriteBytes(dir / "plain", "");
  // A plain file in the middle of the chain makes creation fail, with an error naming it.
  EXPECT_FALSE(CreateDirectoryChain(dir / "plain/sub/"));
  EXPECT_TRUE(scope.Output().Has(mlError, "plain"));
}

// FileSizeOf throws for a missing file, while LastWriteTimeOf returns 0. Access and write times
// read back exactly as they were set.
TEST(FileOperations, FileTimesAndSizes) {
  TTempFolder dir;
  WriteBytes(dir / "f", "12345");
  EXPECT_EQ(FileSizeOf(dir / "f"), 5u);
  EXPECT_THROW(FileSizeOf(dir / "none"), EIOException);
  const TFileTime someTime = 130000000000000000ULL;  // 2012-12-14
  ASSERT_TRUE(SetFileTimesOf(dir / "f", 0, someTime, someTime));
  TFileTime creation = 0, access = 0, write = 0;
  ASSERT_TRUE(FileTimesOf(dir / "f", creation, access, write));
  EXPECT_EQ(write, someTime);
  EXPECT_EQ(access, someTime);
  EXPECT_EQ(LastWriteTimeOf(dir / "f"), someTime);
  EXPECT_EQ(LastWriteTimeOf(dir / "none"), 0u);
  const TDateTime local = FileTimeToLocalDateTime(someTime);
  // The tolerance of 0.6 day covers time-zone offsets of up to 14 hours.
  EXPECT_NEAR(local, 25569 + 1355526400 / 86400.0, 0.6);  // UTC 2012-12-14 23:06:40, in local time
}

// FileFilter pairs each extension with its description. With more than one extension, a leading
// "Any" entry joins them all, and "All Files (*.*)|*.*" ends both texts.
TEST(FileFilters, DialogFilterTexts) {
  EXPECT_EQ(FileFilter({"wav", "mp3"}, {"Wave", "MP3"}),
            "Any (wav, mp3)|*.wav;*.mp3|Wave (*.wav)|*.wav|MP3 (*.mp3)|*.mp3|All Files (*.*)|*.*");
  EXPECT_EQ(FileFilter({"yml"}, {"Configuration"}), "Configuration (*.yml)|*.yml|All Files (*.*)|*.*");
  EXPECT_EQ(AllFilesFilter(), "All Files (*.*)|*.*");
  EXPECT_EQ(FileFilterEntry("Sound Wave", {"wav"}), "Sound Wave (*.wav)|*.wav");
}

TEST(ThinFolder, KeepsTheNewestAndDropsTheClosestInTime) {
  TTempFolder dir;
  // Ages in hours: b and c lie one hour apart, the others a day or more.
  const struct {
    const char* Name;
    int Hours;
  } files[] = {{"log a.txt", 0},  {"log b.txt", 24},  {"log c.txt", 25}, {"log d.txt", 72},
               {"log e.txt", 73}, {"log f.txt", 200}, {"other.txt", 26}};
  // Times are set relative to the current time, so the ages hold when ThinFolder compares them
  // with its own clock.
  const time_t now = time(nullptr);
  for (const auto& f : files) {
    WriteBytes(dir / f.Name, f.Name);
    const timespec times[2] = {{0, UTIME_OMIT}, {now - f.Hours * 3600, 0}};
    utimensat(AT_FDCWD, (dir / f.Name).c_str(), times, 0);
  }
  WriteBytes(dir / "log e.txt_delete.ini", "");  // protects e
  TDeleteOptions options;
  // other.txt does not match "log*.txt", so it is never a candidate.
  options.Mask = "log*.txt";
  options.MaxDirs = 3;
  options.DisableLog = true;
  ThinFolder(dir.Path(), options);
  // Five candidates (e is protected) for three places: c (1 h from b) and b (24 h from a) go before
  // d (47 h) and f (128 h); the newest, a, always stays.
  EXPECT_EQ(testing::FolderNames(dir.Path()),
            (std::vector<std::string>{"log a.txt", "log d.txt", "log e.txt", "log e.txt_delete.ini",
                                      "log f.txt", "other.txt"}));
}

}  // namespace
}  // namespace movarix

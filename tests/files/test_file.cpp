// The buffered file: charsets and byte-order marks, line reading across buffer windows, protected
// rewrites, exclusive opening, whole-file routines and the temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "files/test_file_support.h"
#include "files/uFile.h"
#include "files/uFiles.h"

namespace movarix {
namespace {

using testing::FolderNames;
using testing::ReadBytes;
using testing::TOutputScope;
using testing::TTempFolder;
using testing::WriteBytes;

// The three-byte UTF-8 mark. Rewrites and new appends in these tests expect it before the text,
// and the reader leaves it out of FileSize.
const std::string Utf8Bom = "\xEF\xBB\xBF";

// Builds a byte string from integer codes so a table can hold NUL bytes and values above 127.
// Bytes({0xFF, 0}) gives two bytes, the second a NUL that a string literal would stop at.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values)
    s += static_cast<char>(v);
  return s;
}

// A space goes before each capital that starts a new word. A run of capitals stays together except
// for its last one when a lowercase letter follows, so "HTMLFile" splits before "F" and "UTF8"
// stays whole. An underscore becomes a space, and an empty name gives an empty result.
TEST(SplitWords, FollowsTheCapitalRules) {
  const struct {
    const char* Identifier;
    const char* Words;
  } cases[] = {
      {"ReadOnly", "Read Only"},     {"ReadAndWrite", "Read And Write"},
      {"FatalError", "Fatal Error"}, {"UTF8", "UTF8"},
      {"HTMLFile", "HTML File"},     {"my_name", "my name"},
      {"Rewrite", "Rewrite"},        {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitWords(c.Identifier), c.Words) << c.Identifier;
  EXPECT_EQ(FileModeDisplayName(fmReadAndWrite), "Read And Write");
}

// WriteStringToFile must encode the UTF-8 text in each charset, and ReadFileToString must give the
// same text back. The two UTF-16 rows differ only in the order of the bytes within each two-byte
// unit, the mark included.
TEST(FileCharset, TextRoundTripsThroughEachWritableCharset) {
  TTempFolder dir;
  const struct {
    TFileCharset Charset;
    std::string Text;
    std::string Raw;  // empty: depends on the locale
  } cases[] = {
      {fcUTF8, "A\xC3\xA9\xE2\x82\xAC\r\nz", Utf8Bom + "A\xC3\xA9\xE2\x82\xAC\r\nz"},
      {fcUTF16LE, "A\xC3\xA9\xF0\x9D\x84\x9E", Bytes({0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x34, 0xD8, 0x1E, 0xDD})},
      {fcUTF16BE, "A\xC3\xA9\xF0\x9D\x84\x9E", Bytes({0xFE, 0xFF, 0, 'A', 0, 0xE9, 0xD8, 0x34, 0xDD, 0x1E})},
      {fcAnsi, "caf\xC3\xA9 \xE2\x82\xAC", ""},
  };
  for (const auto& c : cases) {
    // The charset's numeric value goes into the name, so each case writes a file of its own.
    const std::string path = dir / ("f" + std::to_string(c.Charset) + ".txt");
    ASSERT_TRUE(WriteStringToFile(path, c.Text, false, bfNone, true, OpenSequentialScan, c.Charset));
    // fcAnsi output follows the locale, so for it only the round trip is checked.
    if (!c.Raw.empty()) {
      EXPECT_EQ(ReadBytes(path), c.Raw) << int(c.Charset);
    }
    std::string back;
    ASSERT_TRUE(ReadFileToString(path, back));
    EXPECT_EQ(back, c.Text) << int(c.Charset);
  }
}

// A byte-order mark, when present, decides the charset and is left out of FileSize. Without one,
// .xml and .DPROJ (any case) open as fcUTF8 and other names as fcAnsi. i.txt holds only two of the
// three UTF-8 mark bytes, so no mark is found and both bytes count. The empty j.txt opens as
// fcAnsi of size 0.
TEST(FileCharset, MarkDecidesTheCharsetElseTheExtension) {
  TTempFolder dir;
  TOutputScope scope;
  const struct {
    const char* Name;
    std::string Raw;
    TFileCharset Charset;
    uint64_t Size;  // after the mark
  } cases[] = {
      {"a.txt", Bytes({0xFF, 0xFE, 0, 0, 'x', 0}), fcUTF16LE, 4},
      {"b.txt", Bytes({0xFE, 0xFF, 0, 'h'}), fcUTF16BE, 2},
      {"c.txt", Utf8Bom + "hi", fcUTF8, 2},
      {"d.xml", "<x/>", fcUTF8, 4},
      {"e.DPROJ", "<x/>", fcUTF8, 4},
      {"f.txt", "<x/>", fcAnsi, 4},
      {"g.txt", "+/v8abc", fcUTF7a, 3},
      {"h.txt", Bytes({0x84, 0x31, 0x95, 0x33}), fcGB18030, 0},
      {"i.txt", Bytes({0xEF, 0xBB}), fcAnsi, 2},
      {"j.txt", "", fcAnsi, 0},
  };
  // Each case writes its own name in the same folder, so no file is opened twice.
  for (const auto& c : cases) {
    WriteBytes(dir / c.Name, c.Raw);
    TFile file;
    ASSERT_TRUE(file.Open(dir / c.Name, fmReadOnly));
    EXPECT_EQ(file.Charset(), c.Charset) << c.Name;
    EXPECT_EQ(file.FileSize(), c.Size) << c.Name;
    EXPECT_TRUE(file.Close());
  }
  // A charset that cannot be converted gives an empty line and a warning.
  TFile file;
  // g.txt opens as fcUTF7a, which cannot be converted. Readln still returns true, and the warning
  // goes to the recording report of scope.
  ASSERT_TRUE(file.Open(dir / "g.txt", fmReadOnly));
  // The line starts non-empty, so the check proves that Readln clears it.
  std::string line = "x";
  EXPECT_TRUE(file.Readln(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(scope.Output().Has(mlWarning, "Unsupported charset in file"));
}

// With no mark, bytes that form valid UTF-8 pass through unchanged even under the C locale. Other
// bytes are read as Windows-1252, so a file cut inside a multibyte sequence gets its lone lead
// byte converted on its own into two bytes.
TEST(FileCharset, TextWithoutMarkIsUtf8WhereValidWhateverTheLocale) {
  TTempFolder dir;
  // The C locale is forced for the test, so the result cannot depend on the machine's locale.
  testing::TCLocaleScope locale;
  const struct {
    const char* Name;
    std::string Raw;
    std::string Text;
  } cases[] = {
      {"utf8.txt", "caf\xC3\xA9 \xE2\x99\x9E\r\nz", "caf\xC3\xA9 \xE2\x99\x9E\r\nz"},
      {"cp1252.txt", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"cut.txt", "caf\xC3", "caf\xC3\x83"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.Name, c.Raw);
    std::string text;
    ASSERT_TRUE(ReadFileToString(dir / c.Name, text));
    EXPECT_EQ(text, c.Text) << c.Name;
  }
}

// Under UTF-8 and both UTF-16 orders, CR LF, a lone CR and a lone LF each end one line. A final
// line end adds no empty line, an empty line between two LFs is kept, and a file holding only the
// mark yields no lines. In the LE row, lines are split on whole two-byte units, so the unit made
// of bytes 0A 01 is a character and not a line end.
TEST(FileLines, LineEndsOfEachCharset) {
  TTempFolder dir;
  const struct {
    std::string Raw;
    std::vector<std::string> Lines;
  } cases[] = {
      {Utf8Bom + "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {Utf8Bom + "a\n\nb\r\n", {"a", "", "b"}},
      {Utf8Bom + "\r\n", {""}},
      {Utf8Bom, {}},
      {"caf\xE9\r\n\x80", {"caf\xC3\xA9", "\xE2\x82\xAC"}},  // undecodable bytes as Windows-1252
      {Bytes({0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0, 0x0A, 0x01, 0x0D, 0}), {"a", "\xC4\x8A"}},
      {Bytes({0xFE, 0xFF, 0, 'a', 0, 0x0D, 0, 'b', 0, 0x0A}), {"a", "b"}},
  };
  // Index-based names give each case its own file and tag a failure with its case number.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = dir / ("l" + std::to_string(i) + ".txt");
    WriteBytes(path, cases[i].Raw);
    TFile file;
    ASSERT_TRUE(file.Open(path, fmReadOnly));
    std::vector<std::string> lines;
    std::string line;
    // Readln returns false once no line is left, which ends the loop.
    while (file.Readln(line))
      lines.push_back(line);
    EXPECT_EQ(lines, cases[i].Lines) << "case " << i;
    EXPECT_TRUE(file.Close());
  }
  // Any other charset ends lines only at LF.
  WriteBytes(dir / "u7.txt", "+/v8a\rb\nc");
  TFile file;
  ASSERT_TRUE(file.Open(dir / "u7.txt", fmReadOnly));
  std::string raw;
  // ReadlnNoConversion hands back the bytes after the mark unconverted. So this charset can still
  // be read line by line, while Readln gave an empty line.
  ASSERT_TRUE(file.ReadlnNoConversion(raw));
  EXPECT_EQ(raw, "a\rb");
  ASSERT_TRUE(file.ReadlnNoConversion(raw));
  EXPECT_EQ(raw, "c");
  // After the last line, ReadlnNoConversion returns false.
  EXPECT_FALSE(file.ReadlnNoConversion(raw));
}

// Lines are written until the file passes three buffer windows, so both writing and reading must
// carry lines across window boundaries at shifting offsets.
TEST(FileLines, ManyLinesAcrossBufferWindows) {
  TTempFolder dir;
  const std::string path = dir / "big.txt";
  std::vector<std::string> written;
  std::string expected = Utf8Bom;
  {
    TFile file;
    ASSERT_TRUE(file.Open(path, fmRewrite));
    // The loop stops once expected, mark included, reaches 3 * FileBufferSize bytes. Each line is
    // its index, i % 251 copies of 'x' and a two-byte character, so line lengths cycle through 251
    // values against the window size.
    for (int i = 0; expected.size() < 3 * FileBufferSize; ++i) {
      std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 251), 'x') + "\xC3\xA9";
      ASSERT_TRUE(file.Writeln(line));
      written.push_back(line);
      expected += line + "\r\n";
    }
    // FileSize leaves out the three mark bytes, so it is three less than expected. It is checked
    // before Close.
    EXPECT_EQ(file.FileSize() + 3, expected.size());
    ASSERT_TRUE(file.Close());
  }
  ASSERT_EQ(ReadBytes(path), expected);
  TFile file;
  ASSERT_TRUE(file.Open(path, fmReadOnly));
  std::vector<std::string> read;
  std::string line;
  while (file.Readln(line))
    read.push_back(line);
  EXPECT_EQ(read, written);
  // After Readln has returned false, Eof reports true.
  EXPECT_TRUE(file.Eof());
}

// fmReadAndWrite opens the existing file in place. The mark is detected, and Seek positions count
// from after it, so Seek(6) lands on the "w" of "world".
TEST(FileWrite, ReadAndWriteEditsInPlaceAfterTheMark) {
  TTempFolder dir;
  const std::string path = dir / "edit.txt";
  WriteBytes(path, Utf8Bom + "hello world");
  TFile file;
  ASSERT_TRUE(file.Open(path, fmReadAndWrite));
  EXPECT_EQ(file.Charset(), fcUTF8);
  ASSERT_TRUE(file.Seek(6));
  ASSERT_TRUE(file.Write("WORLD"));
  ASSERT_TRUE(file.SeekEnd());
  // After SeekEnd, FillWrite(2) appends two NUL bytes, which show at the end of the expected
  // content.
  ASSERT_TRUE(file.FillWrite(2));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(path), Utf8Bom + "hello WORLD" + std::string(2, '\0'));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"edit.txt"});
}

// Reading a missing file fails after asking once whether to retry, and the recording report
// answers no. Each writing mode creates the file: fmRewrite and fmAppend put a UTF-8 mark before
// new content, and fmReadAndWrite writes the bytes as given.
TEST(FileOpen, MissingFileFailsForReadingAndIsCreatedForWriting) {
  TTempFolder dir;
  TOutputScope scope;
  TFile file;
  EXPECT_FALSE(file.Open(dir / "missing.txt", fmReadOnly));
  EXPECT_FALSE(file.Opened());
  // Questions counts AskRetryIOError calls, so 1 shows the open asked exactly once and gave up on
  // the refusal.
  EXPECT_EQ(scope.Output().Questions, 1);
  EXPECT_TRUE(scope.Output().Has(mlError, "missing.txt"));
  // The same TFile is reopened for each mode after Close.
  for (TFileMode mode : {fmRewrite, fmAppend, fmReadAndWrite}) {
    const std::string path = dir / ("new" + std::to_string(mode) + ".txt");
    ASSERT_TRUE(file.Open(path, mode)) << int(mode);
    ASSERT_TRUE(file.Write("x"));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), mode == fmReadAndWrite ? "x" : Utf8Bom + "x") << int(mode);
  }
  EXPECT_FALSE(file.Close());  // closing twice is refused
}

// Sets the file's last-write time to a fixed old time and answers its inode.
ino_t AgeFile(const std::string& path) {
  // UTIME_OMIT leaves the access time alone. The second entry sets the modification time to the
  // fixed value that the tests compare against.
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat st {};
  // The inode tells a later check whether the file was replaced by a new one or left in place.
  stat(path.c_str(), &st);
  return st.st_ino;
}

// The inode and the whole seconds of the modification time, enough to see whether a write replaced
// or touched the file.
struct TFileState {
  ino_t Inode;
  time_t Modified;
};
TFileState StateOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return {st.st_ino, st.st_mtim.tv_sec};
}

// Each writer compares the new bytes with the file. Equal content keeps the inode and the aged
// time. Different content is written with a mark and a new time, and no temporary file remains
// beside it.
TEST(FileProtection, UnchangedBytesLeaveTheFileAndItsDateAlone) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  auto viaWholeFile = [&](const std::string& text) { return WriteStringToFile(path, text); };
  auto viaFile = [&](const std::string& text) {
    TFile file;
    return file.Open(path, fmRewrite) && file.Write(text) && file.Close();
  };
  // Wrapping both writers in std::function lets one loop body run the same checks against each.
  const std::function<bool(const std::string&)> writers[] = {viaWholeFile, viaFile};
  for (const auto& write : writers) {
    ASSERT_TRUE(write("[A]\r\nx=1\r\n"));
    const ino_t inode = AgeFile(path);
    // The same text a second time must leave the file untouched.
    ASSERT_TRUE(write("[A]\r\nx=1\r\n"));
    EXPECT_EQ(StateOf(path).Inode, inode);
    EXPECT_EQ(StateOf(path).Modified, 1000000000);

    // Different text must be written, so the time moves away from the aged value.
    ASSERT_TRUE(write("[A]\r\nx=2\r\n"));
    EXPECT_EQ(ReadBytes(path), Utf8Bom + "[A]\r\nx=2\r\n");
    EXPECT_NE(StateOf(path).Modified, 1000000000);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"settings.ini"});  // no temporary left
  }
}

// A rewrite of settings.ini removes the leftover ".~settings.ini.Ab3dEf". It keeps a leftover that
// another descriptor holds under an exclusive flock, one whose suffix is "short", and one
// belonging to other.ini.
TEST(FileProtection, NextRewriteRemovesTheTemporaryOfAnInterruptedOne) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  WriteBytes(path, "old");
  WriteBytes(dir / ".~settings.ini.Ab3dEf", "left by a crash");
  WriteBytes(dir / ".~settings.ini.busy01", "another rewrite is writing this one");
  WriteBytes(dir / ".~settings.ini.short", "not one of ours");
  WriteBytes(dir / ".~other.ini.Ab3dEf", "another file's");
  // An exclusive flock is held on busy01 through the rewrite, so the rewrite finds it locked and
  // must keep it.
  const int busy = open((dir / ".~settings.ini.busy01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(WriteStringToFile(path, "new"));
  // The descriptor is closed only after WriteStringToFile returns, so the lock covers the whole
  // rewrite.
  close(busy);
  EXPECT_EQ(ReadBytes(path), Utf8Bom + "new");
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".~other.ini.Ab3dEf", ".~settings.ini.busy01",
                                                               ".~settings.ini.short", "settings.ini"}));
}

// Writing through a symbolic link replaces the target's content and keeps the link a link. The
// target keeps its 0640 permissions.
TEST(FileProtection, KeepsPermissionsAndSymbolicLinks) {
  TTempFolder dir;
  std::filesystem::create_directory(dir / "real");
  const std::string real = dir / "real/target.ini";
  WriteBytes(real, "old");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, dir / "link.ini");
  ASSERT_TRUE(WriteStringToFile(dir / "link.ini", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ReadBytes(real), Utf8Bom + "new");
  struct stat st {};
  stat(real.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// After a forced close, and after a write the system cuts short, the old bytes must remain and the
// folder must hold only data.csv.
TEST(FileProtection, FailedOrForcedWriteLeavesTheOldTarget) {
  TTempFolder dir;
  const std::string path = dir / "data.csv";
  const std::string old = Utf8Bom + "old content\r\n";
  WriteBytes(path, old);

  // Forced close drops the new content.
  {
    TFile file;
    ASSERT_TRUE(file.Open(path, fmRewrite));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Close(true, true));
  }
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"data.csv"});

  // A write that the system refuses half-way (file size limit) leaves the target as it was.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The limits are set only in the child, so the parent and later tests are unaffected. SIGXFSZ is
  // ignored, so going past RLIMIT_FSIZE makes the write fail with an error instead of killing the
  // process.
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte limit, far under the 100000 bytes written, so the write must stop part way.
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = WriteStringToFile(path, std::string(100000, 'n'));
    // _exit skips the test framework's teardown in the child. Exit code 0 means WriteStringToFile
    // reported the failure.
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here rather than in the exit-code check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as done";
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"data.csv"});
}

// A path whose folder is missing fails with an error naming the path, and no folder along it is
// created.
TEST(FileProtection, MissingFolderIsReportedAndNothingIsWritten) {
  TTempFolder dir;
  TOutputScope scope;
  EXPECT_FALSE(WriteStringToFile(dir / "no/such/file.ini", "x"));
  EXPECT_TRUE(scope.Output().Has(mlError, "no/such/file.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(FileProtection, BackupCopyOfTheReplacedFile) {
  TTempFolder dir;
  const std::string path = dir / "bots.ini";
  WriteBytes(path, "old");
  for (const char* text : {"new", "newer"}) {
    TFile file;
    // With bfSub, each rewrite first keeps a copy of the replaced file in a ~backup subfolder.
    file.SetBackupFolder(bfSub);
    ASSERT_TRUE(file.Open(path, fmRewrite));
    ASSERT_TRUE(file.Write(text));
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(ReadBytes(path), Utf8Bom + "newer");
  std::vector<std::string> backups = FolderNames(dir / "~backup");
  // A file named _QoDelete.log may also be in the backup folder, so it is dropped before the
  // copies are counted.
  backups.erase(std::remove(backups.begin(), backups.end(), "_QoDelete.log"), backups.end());
  ASSERT_EQ(backups.size(), 2u);
  // A backup name starts with the base name, a space and "2", and keeps the extension.
  EXPECT_TRUE(backups[0].starts_with("bots 2") && backups[0].ends_with(".ini")) << backups[0];
  std::vector<std::string> contents{ReadBytes(dir / ("~backup/" + backups[0])),
                                    ReadBytes(dir / ("~backup/" + backups[1]))};
  // Sorting the contents makes the check independent of the order of the two backup names. The
  // copies are the original unmarked "old" and the first rewrite's marked content.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"old", Utf8Bom + "new"}));
}

// The first call creates the file with a mark. The second adds after the existing content and
// writes no second mark.
TEST(FileAppend, AppendsAfterExistingContentWithoutSecondMark) {
  TTempFolder dir;
  const std::string path = dir / "log.csv";
  ASSERT_TRUE(WriteStringToFile(path, "a\r\n", true));
  ASSERT_TRUE(WriteStringToFile(path, "b\r\n", true));
  EXPECT_EQ(ReadBytes(path), Utf8Bom + "a\r\nb\r\n");
}

// FileCanBeOpened creates a missing file and returns true. While a TFile holds it in fmAppend,
// both FileCanBeOpened and a second fmAppend open fail, and after Close the file can be opened
// again.
TEST(FileCanBeOpened, RefusedWhileAWriterHoldsTheFile) {
  TTempFolder dir;
  TOutputScope scope;
  const std::string path = dir / "Movarix.log";
  EXPECT_TRUE(FileCanBeOpened(path));  // created when missing
  EXPECT_TRUE(std::filesystem::exists(path));
  {
    TFile writer;
    ASSERT_TRUE(writer.Open(path, fmAppend));
    EXPECT_FALSE(FileCanBeOpened(path));
    TFile second;
    EXPECT_FALSE(second.Open(path, fmAppend));
    EXPECT_TRUE(scope.Output().Has(mlError, "Movarix.log"));
    // The refusal is checked again from another thread of the same process.
    std::thread other([&] { EXPECT_FALSE(FileCanBeOpened(path)); });
    other.join();
    ASSERT_TRUE(writer.Close());
  }
  EXPECT_TRUE(FileCanBeOpened(path));
}

// SameFileContent compares a file's text after its mark with a string, so a and d both match
// "abc". SameFileData compares the two files' bytes, so the marked a differs from the unmarked d.
TEST(WholeFile, ContentAndDataComparisons) {
  TTempFolder dir;
  WriteBytes(dir / "a", Utf8Bom + "abc");
  WriteBytes(dir / "b", Utf8Bom + "abc");
  WriteBytes(dir / "c", Utf8Bom + "abd");
  WriteBytes(dir / "d", "abc");
  // Over two buffer windows long, and big2 differs from big1 only in its last byte, so both
  // comparisons must read past the first windows.
  const std::string big(FileBufferSize * 2 + 5, 'q');
  WriteBytes(dir / "big1", big);
  WriteBytes(dir / "big2", big.substr(0, big.size() - 1) + "r");
  const struct {
    const char* Name;
    std::string Bytes;
    bool Same;
  } content[] = {{"a", "abc", true},     {"d", "abc", true},  {"c", "abc", false}, {"a", "ab", false},
                 {"missing", "", false}, {"big1", big, true}, {"big2", big, false}};
  for (const auto& c : content)
    EXPECT_EQ(SameFileContent(dir / c.Name, c.Bytes), c.Same) << c.Name;
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } data[] = {{"a", "b", true},
              {"a", "c", false},
              {"a", "d", false},
              {"big1", "big2", false},
              {"a", "missing", false}};
  for (const auto& c : data)
    EXPECT_EQ(SameFileData(dir / c.A, dir / c.B), c.Same) << c.A << " " << c.B;

  // ReadFileToBuffer gives the bytes after the mark, so a reads back as "abc".
  std::string buffer;
  ASSERT_TRUE(ReadFileToBuffer(dir / "a", buffer));
  EXPECT_EQ(buffer, "abc");
  // WriteBufferToFile writes the given bytes as they are, with no mark.
  ASSERT_TRUE(WriteBufferToFile(dir / "raw", "\x01\x02", 2));
  EXPECT_EQ(ReadBytes(dir / "raw"), "\x01\x02");
  // FileStatistics counters are shared by all tests, so only their growth across one read of big1
  // is checked. The byte growth must cover the whole file.
  const uint64_t reads = FileStatistics.ReadCount.load();
  const uint64_t readBytes = FileStatistics.ReadBytes.load();
  ASSERT_TRUE(ReadFileToBuffer(dir / "big1", buffer));
  EXPECT_GT(FileStatistics.ReadCount.load(), reads);
  EXPECT_GE(FileStatistics.ReadBytes.load() - readBytes, big.size());
}

// TEMP decides the user temp folder. The application folder adds "_Movarix-" and the uid, the
// process folder adds the pid, and each thread gets a folder of its own below the process folder.
// DeleteAll removes the process folder and keeps the application folder.
TEST(TemporaryDirectory, FoldersPerApplicationProcessAndThread) {
  TTempFolder dir;
  // TEMP belongs to the whole process, so it is saved here and restored or unset at the end.
  const char* savedTemp = getenv("TEMP");
  const std::string saved = savedTemp ? savedTemp : "";
  setenv("TEMP", dir.Path().c_str(), 1);
  {
    TTemporaryDirectory temp;
    EXPECT_EQ(temp.UserTempDir(), dir.Path());
    EXPECT_EQ(temp.ApplicationTempDir(), dir.Path() + "_Movarix-" + std::to_string(getuid()) + "/");
    EXPECT_EQ(temp.ProcessTempDir(),
              dir.Path() + "_Movarix-" + std::to_string(getuid()) + "/" + std::to_string(getpid()) + "/");
    const std::string mine = temp.ThreadTempDir();
    std::string theirs;
    std::thread other([&] { theirs = temp.ThreadTempDir(); });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(std::filesystem::is_directory(mine));
    EXPECT_TRUE(std::filesystem::is_directory(theirs));
    // rfind with position 0 equals 0 only when the thread folder starts with the process folder.
    EXPECT_EQ(mine.rfind(temp.ProcessTempDir(), 0), 0u);
    // A file inside makes DeleteAll remove a non-empty tree.
    WriteBytes(mine + "scratch", "x");
    const std::string processDir = temp.ProcessTempDir();
    temp.DeleteAll();
    EXPECT_FALSE(std::filesystem::exists(processDir));
    EXPECT_TRUE(std::filesystem::is_directory(temp.ApplicationTempDir()));
  }
  if (savedTemp)
    setenv("TEMP", saved.c_str(), 1);
  else
    unsetenv("TEMP");
}

// Another user may make the folder of our name in the shared temporary folder first, or a link of that
// name to a folder of theirs: the program must not put its files (nor its bots' files) there.
TEST(TemporaryDirectory, AFolderOfOurNameThatIsNotOursIsLeftAlone) {
  // Only root can hand a folder to a different owner.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by another user";
  // First a foreign folder with our folder's name, then a link of our folder's name pointing to a
  // foreign folder.
  for (const bool link : {false, true}) {
    TTempFolder dir;
    TOutputScope scope;
    const std::string ours = dir.Path() + "_Movarix-" + std::to_string(getuid());
    const std::string theirs = link ? dir.Path() + "theirs" : ours;
    ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
    // The folder is given to a different uid and gid, so it is not owned by the test's user.
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    if (link) {
      ASSERT_EQ(symlink(theirs.c_str(), ours.c_str()), 0);
    }
    const char* savedTemp = getenv("TEMP");
    const std::string saved = savedTemp ? savedTemp : "";
    setenv("TEMP", dir.Path().c_str(), 1);
    {
      TTemporaryDirectory temp;
      const std::string application = temp.ApplicationTempDir();
      // The application folder moves to a name that starts with ours plus "-".
      EXPECT_EQ(application.rfind(ours + "-", 0), 0u) << application;
      struct stat st {};
      // lstat does not follow links, so a link at that name would fail the directory, owner and
      // 0700 checks below.
      ASSERT_EQ(lstat(application.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(temp.ProcessTempDir(), application + std::to_string(getpid()) + "/");
      // The refused name is reported as an error, and nothing is written into the foreign folder.
      EXPECT_TRUE(scope.Output().Has(mlError, ours)) << "link " << link;
      EXPECT_TRUE(FolderNames(theirs).empty());
    }
    if (savedTemp)
      setenv("TEMP", saved.c_str(), 1);
    else
      unsetenv("TEMP");
  }
}

}  // namespace
}  // namespace movarix

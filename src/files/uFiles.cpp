/*
 * Provides whole-file reads, writes and comparisons built on TFile, and file and folder operations
 * that log to the main log and report or throw on failure. It also converts between timespec and
 * TFileTime ticks and builds path and dialog-filter text. The whole-file routines open a TFile,
 * move the bytes in pieces through ReadRest or WriteNoConversion, and close it once opened, forced
 * when a write fails. Folder creation reports errors through FileReport and returns false, while
 * the logged copy, move and delete routines throw. Paths use "/" only, and folder names end with
 * "/" where names are built from them.
 */
#include "files/uFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "files/uFileReport.h"
#include "files/uFolder.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// A lone "/" is kept so the root stays a path; "a/b/" becomes "a/b".
std::string WithoutTrailingDelimiter(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// Reads count bytes at the file's current position into data (appended).
bool ReadRest(TFile& file, uint64_t count, std::string& data) {
  // The string is grown first so BlockRead fills it in place. On a failed piece it is cut back to
  // the bytes read, so it never ends in unread zeros.
  const size_t start = data.size();
  data.resize(start + static_cast<size_t>(count));
  uint64_t done = 0;
  while (done < count) {
    // BlockRead takes a 32-bit count, so reading goes in pieces of at most FileBufferSize: 600000
    // bytes are read as 262144, 262144 and 75712.
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, FileBufferSize));
    if (!file.BlockRead(data.data() + start + done, piece)) {
      data.resize(start + static_cast<size_t>(done));
      return false;
    }
    done += piece;
  }
  return true;
}

// TFileTime counts 100-nanosecond ticks (10000000 per second); this is the tick count at the Unix
// epoch.
constexpr TFileTime UnixEpochAsFileTime = 116444736000000000ULL;

// Nanoseconds are truncated to whole ticks: 1 s and 550 ns after the epoch gives
// UnixEpochAsFileTime + 10000000 + 5.
TFileTime TimespecToFileTime(const timespec& ts) {
  return UnixEpochAsFileTime + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// The whole ticks give the seconds, and the remaining ticks times 100 give the nanoseconds.
timespec FileTimeToTimespec(TFileTime time) {
  const uint64_t since = time - UnixEpochAsFileTime;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(since / 10000000ULL);
  ts.tv_nsec = static_cast<long>((since % 10000000ULL) * 100);
  return ts;
}

// Makes a read-only file writable for its owner before it is replaced.
void ClearReadOnly(const std::string& path) {
  // Only a regular file missing the owner's write bit is changed; a failing stat or chmod is
  // ignored.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    chmod(path.c_str(), st.st_mode | S_IWUSR);
}

// Copies the bytes, the permissions and the last-write time; the error code, or 0.
int CopyFileData(const std::string& source, const std::string& destination, bool failIfExists) {
  // Returns the errno of the first failing step; the source is always closed before returning.
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    // st starts zeroed, so when fstat fails S_ISDIR is false and errno is returned.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(in);
    return error;
  }
  // With failIfExists, O_EXCL makes an existing destination fail with EEXIST; otherwise it is
  // truncated and overwritten.
  const int out =
      open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC),
           st.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    close(in);
    return error;
  }
  int error = 0;
  std::vector<char> buffer(FileBufferSize);
  while (true) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    // An interrupted read is retried, not counted as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    // Only successful transfers are counted in the process-wide statistics.
    FileStatistics.AddRead(static_cast<uint64_t>(n));
    ssize_t done = 0;
    // Loops until the whole piece is written, since write may take fewer bytes than asked.
    while (done < n) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = errno;
        break;
      }
      FileStatistics.AddWrite(static_cast<uint64_t>(w));
      done += w;
    }
    if (error != 0) break;
  }
  // Permissions and times are copied only after a complete copy. fchmod sets the exact mode even
  // when the umask narrowed it at creation; failures of these two calls are ignored.
  if (error == 0) {
    fchmod(out, st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  close(in);
  // A failing close of the output counts only when nothing failed before, so the first error is
  // the one returned.
  if (close(out) != 0 && error == 0) error = errno;
  return error;
}

bool StatOf(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

// --- Whole files ---

bool ReadFileToString(const std::string& fileName, std::string& text) {
  // text is cleared first, so a failed read leaves it empty.
  text.clear();
  TFile file;
  if (!file.Open(fileName, fmReadOnly, OpenSequentialScan)) return false;
  std::string bytes;
  const bool ok = ReadRest(file, file.FileSize(), bytes);
  file.Close(false, false);
  if (!ok) return false;
  // Open detected the charset from the byte-order mark. UTF-8 and UTF-16 are converted by charset;
  // every other charset, fcAnsi and fcUnknown included, goes through AnsiToText.
  switch (file.Charset()) {
    case fcUTF8:
    case fcUTF16BE:
    case fcUTF16LE:
      CharsetToText(bytes, file.Charset(), text);
      break;
    default:
      text = AnsiToText(bytes);
  }
  return true;
}

bool WriteStringToFile(const std::string& fileName, std::string_view text, bool append,
                       TBackupFolder backupFolder, bool protection, uint32_t flags, TFileCharset charset) {
  // An unsupported charset only shows a warning; the call goes on with whatever bytes holds.
  std::string bytes;
  if (!TextToCharset(text, charset, bytes)) FileReport().Show(mlWarning, "Unsupported charset.");
  // When a rewrite would produce the bytes the file already has, nothing is opened, so the
  // last-write time stays.
  if (!append && SameFileContent(fileName, bytes)) return true;
  TFile file;
  file.SetCharset(charset);
  file.SetProtection(protection);
  file.SetBackupFolder(backupFolder);
  file.SetSkipSameData(false);
  if (!file.Open(fileName, append ? fmAppend : fmRewrite, flags)) return false;
  // A forced close drops a protected rewrite, so a failed write leaves the target as it was.
  if (!file.WriteNoConversion(bytes)) {
    file.Close(false, true);
    return false;
  }
  return file.Close(true, false);
}

// Open detects the byte-order mark and FileSize counts from its end, so data holds the bytes after
// any mark.
bool ReadFileToBuffer(const std::string& fileName, std::string& data) {
  data.clear();
  TFile file;
  if (!file.Open(fileName, fmReadOnly, OpenSequentialScan)) return false;
  const bool ok = ReadRest(file, file.FileSize(), data);
  file.Close(false, false);
  return ok;
}

bool WriteBufferToFile(const std::string& fileName, const void* data, size_t size) {
  TFile file;
  // OpenNoByteOrderMark writes no mark, so the file holds exactly the given bytes.
  if (!file.Open(fileName, fmRewrite, OpenSequentialScan | OpenNoByteOrderMark)) return false;
  // Both the write and the truncation must succeed; otherwise the forced close keeps the old file
  // under protection.
  if (!file.WriteNoConversion(data, size) || !file.Truncate()) {
    file.Close(false, true);
    return false;
  }
  return file.Close(true, false);
}

// False when the file is missing or cannot be opened. An empty string matches an empty file; the
// comparison covers the bytes after any byte-order mark.
bool SameFileContent(const std::string& fileName, std::string_view bytes) {
  if (!FileExists(ExpandPath(fileName))) return false;
  TFile file;
  // No logger, so a comparison writes no debug or warning lines.
  file.SetLogger(nullptr);
  if (!file.Open(fileName, fmReadOnly, OpenSequentialScan)) return false;
  bool same = file.FileSize() == bytes.size();
  std::string piece;
  // Stops at the first piece that differs or fails to read, so unequal files are not read to the
  // end.
  for (uint64_t done = 0; same && done < bytes.size();) {
    const uint64_t count = std::min<uint64_t>(bytes.size() - done, FileBufferSize);
    piece.clear();
    same = ReadRest(file, count, piece) && piece == bytes.substr(static_cast<size_t>(done), count);
    done += count;
  }
  file.Close(false, false);
  return same;
}

bool SameFileData(const std::string& fileName1, const std::string& fileName2) {
  struct stat st1 {
  }, st2{};
  // The sizes from stat reject files of different length before either is opened.
  if (!StatOf(fileName1, st1) || !StatOf(fileName2, st2) || st1.st_size != st2.st_size) return false;
  // Files on one device are compared in 2 MiB pieces, others in FileBufferSize pieces.
  const uint64_t pieceSize = st1.st_dev == st2.st_dev ? 2097152 : FileBufferSize;
  TFile file1, file2;
  file1.SetLogger(nullptr);
  file2.SetLogger(nullptr);
  // No byte-order mark is detected, so every byte from offset 0 is compared.
  if (!file1.Open(fileName1, fmReadOnly, OpenSequentialScan | OpenNoByteOrderMark)) return false;
  if (!file2.Open(fileName2, fmReadOnly, OpenSequentialScan | OpenNoByteOrderMark)) {
    file1.Close(false, false);
    return false;
  }
  // The sizes are checked again on the opened files, which may differ from the earlier stat.
  bool same = file1.FileSize() == file2.FileSize();
  std::string a, b;
  for (uint64_t done = 0; same && done < file1.FileSize();) {
    const uint64_t count = std::min(file1.FileSize() - done, pieceSize);
    a.clear();
    b.clear();
    same = ReadRest(file1, count, a) && ReadRest(file2, count, b) && a == b;
    done += count;
  }
  file1.Close(false, false);
  file2.Close(false, false);
  return same;
}

// O_CREAT creates a missing file as a side effect. The result is true only when a non-blocking
// exclusive flock succeeds, and closing the descriptor releases that lock.
bool FileCanBeOpened(const std::string& fileName) {
  const std::string path = ExpandPath(fileName);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// For "/d/a.txt", bfSame builds "/d/~a.txt", bfSub "/d/~backup/a.txt" and bfSubEx
// "/d/~backup/a.txt/a.txt", before MakeBackupName stamps the name.
void BackupFile(const std::string& fileName, TBackupFolder backupFolder, int maxCount) {
  if (backupFolder == bfNone) return;
  const std::string folder = ExtractFilePath(fileName);
  const std::string name = ExtractFileName(fileName);
  std::string backupDir = folder;
  if (backupFolder == bfSub)
    backupDir += "~backup/";
  else if (backupFolder == bfSubEx)
    backupDir += "~backup/" + name + "/";
  // CreateDirectoryOne has already reported the failure; the backup is then skipped without an
  // exception.
  if (!CreateDirectoryChain(backupDir)) return;
  std::string backupName = backupDir + (backupFolder == bfSame ? "~" : "") + name;
  MakeBackupName(backupName);
  // failIfExists is true, so an existing name makes CopyFileLogged throw instead of overwriting.
  CopyFileLogged(fileName, backupName, true);
  TDeleteOptions options;
  // The mask for "a.txt" is "a*.txt", and every file for bfSubEx, whose folder holds one file's
  // copies; ThinFolder keeps at most maxCount of them.
  options.Mask = backupFolder == bfSubEx ? "*.*" : RemoveExtension(name) + "*" + ExtractFileExt(name);
  options.MaxDirs = maxCount;
  options.AcceptFiles = true;
  ThinFolder(backupDir, options);
}

// --- Logged file operations ---

void CopyFileLogged(const std::string& source, const std::string& destination, bool failIfExists) {
  // The line is built only when the main log takes debug lines.
  if (ILineLog* log = MainLogFor(mlDebug))
    log->Add("Copy file " + Quoted(source) + " to " + Quoted(destination), mlDebug);
  // A read-only destination is made writable so it can be overwritten.
  ClearReadOnly(destination);
  const int error = CopyFileData(source, destination, failIfExists);
  if (error == 0) return;
  // Failure throws EInOutError with the system's error text and both paths on separate lines.
  throw EInOutError(IOErrorText(error) + "\n" + "During copying file " + "\n" + source + "\n" + "to" + "\n" +
                    destination);
}

void MoveFileReplacing(const std::string& source, const std::string& destination) {
  ClearReadOnly(destination);
  // rename replaces an existing destination in one step when both are on one file system.
  if (rename(source.c_str(), destination.c_str()) == 0) return;
  int error = errno;
  // Across file systems (EXDEV), the file is copied and then the source is unlinked. If only the
  // unlink fails, the copy stays and the error is thrown.
  if (error == EXDEV) {
    error = CopyFileData(source, destination, false);
    if (error == 0 && unlink(source.c_str()) != 0) error = errno;
    if (error == 0) return;
  }
  throw EInOutError(IOErrorText(error) + "\n" + source + "\n" + destination);
}

bool DeleteFileLogged(const std::string& path) {
  if (ILineLog* log = MainLogFor(mlDebug)) log->Add("Delete file " + Quoted(path), mlDebug);
  // Failure throws, so the return value is always true.
  if (unlink(path.c_str()) != 0) throw EIOException(path, errno);
  return true;
}

bool RemoveDirectoryLogged(const std::string& path) {
  if (ILineLog* log = MainLogFor(mlDebug)) log->Add("Remove directory " + Quoted(path), mlDebug);
  if (rmdir(path.c_str()) != 0) throw EIOException(path, errno);
  return true;
}

bool DeleteDirectoryTree(const std::string& folder, bool deleteSelf) {
  // Files and links are deleted during the listing, and subfolders are gathered and handled after
  // it closes, so one directory stream is open at any time.
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  if (!DirectoryExists(dir)) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) {
    FileReport().ReportIOError(dir, errno);
    return false;
  }
  bool result = true;
  std::vector<std::string> subfolders;
  while (true) {
    // errno is reset so that a null entry can tell the end of the listing from a read error.
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (!entry) {
      if (errno != 0) {
        FileReport().ReportIOError(dir, errno);
        result = false;
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // A link is removed itself, never followed.
    if (lstat((dir + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      subfolders.push_back(name);
    else
      result = DeleteFileLogged(dir + name) && result;
  }
  listing.reset();
  for (const std::string& name : subfolders)
    result = DeleteDirectoryTree(dir + name, true) && result;
  // rmdir gets the name without its final "/".
  if (deleteSelf) result = RemoveDirectoryLogged(WithoutTrailingDelimiter(dir)) && result;
  return result;
}

bool CreateDirectoryOne(const std::string& folder) {
  const std::string dir = WithoutTrailingDelimiter(folder);
  // An empty name or an existing folder needs nothing and succeeds.
  if (dir.empty() || DirectoryExists(dir)) return true;
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  const int error = errno;
  // EEXIST counts as success only when a folder is there, as when it appeared between the check
  // and mkdir; a file of that name fails.
  if (error == EEXIST && DirectoryExists(dir)) return true;
  FileReport().ReportIOError(folder, error);
  return false;
}

bool CreateDirectoryChain(const std::string& path) {
  // Each prefix before a "/" is created in turn; the search starts at 1 so the root is not one.
  // For "/a/b/c/": "/a", "/a/b", "/a/b/c", then the whole path, which now exists.
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    if (!CreateDirectoryOne(path.substr(0, pos))) return false;
  return CreateDirectoryOne(path);
}

// Creates the folder chain first. The caller owns the returned descriptor; -1 on failure, which is
// already reported.
int OpenDirectoryHandle(const std::string& folder) {
  if (!CreateDirectoryChain(folder)) return -1;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FileReport().ReportIOError(folder, errno);
  return fd;
}

uint64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  // Unlike the existence checks, a stat failure throws here.
  if (!StatOf(path, st)) throw EIOException(path, errno);
  return static_cast<uint64_t>(st.st_size);
}

bool FileTimesOf(const std::string& path, TFileTime& creation, TFileTime& lastAccess, TFileTime& lastWrite) {
  struct statx sx {};
  // statx is used for the birth time, which stat does not give.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    FileReport().ReportIOError(path, errno);
    return false;
  }
  auto toFileTime = [](const statx_timestamp& t) {
    return TimespecToFileTime(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
  };
  lastAccess = toFileTime(sx.stx_atime);
  lastWrite = toFileTime(sx.stx_mtime);
  // When the file system gives no birth time, the creation time is taken as the last-write time.
  creation = (sx.stx_mask & STATX_BTIME) ? toFileTime(sx.stx_btime) : lastWrite;
  return true;
}

bool SetFileTimesOf(const std::string& path, TFileTime /*creation*/, TFileTime lastAccess,
                    TFileTime lastWrite) {
  // The creation time is ignored, and a zero time is left unchanged through UTIME_OMIT; links are
  // followed.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (lastAccess != 0) times[0] = FileTimeToTimespec(lastAccess);
  if (lastWrite != 0) times[1] = FileTimeToTimespec(lastWrite);
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
  FileReport().ReportIOError(path, errno);
  return false;
}

TDateTime FileTimeToLocalDateTime(TFileTime fileTime) {
  return TimespecToLocalDateTime(FileTimeToTimespec(fileTime));
}

TFileTime LastWriteTimeOf(const std::string& path) {
  struct stat st {};
  // A file that cannot be stat'ed gives 0.
  if (!StatOf(path, st)) return 0;
  return TimespecToFileTime(st.st_mtim);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // True for any non-folder entry, devices and sockets included; links are followed.
  return StatOf(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && StatOf(path, st) && S_ISDIR(st.st_mode);
}

// --- Paths ---

namespace {

// Resolves "." and ".." and doubled delimiters; keeps a final "/".
std::string NormalizePath(const std::string& path) {
  // For "/a/./b//../c/": parts a, b, then ".." drops b, giving "/a/c/".
  const bool absolute = !path.empty() && path[0] == '/';
  const bool trailing = !path.empty() && path.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Leading ".." stays in a relative path ("../x" stays) and is dropped in an absolute one
    // ("/../a" gives "/a").
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    result += parts[i];
  }
  if (trailing && !parts.empty()) result += '/';
  // An empty result becomes "/" for an absolute path and "./" for a relative one.
  if (result.empty()) result = absolute ? "/" : "./";
  return result;
}

}  // namespace

std::string ExpandPath(const std::string& path, const std::string& base) {
  // Without a base, relative paths are taken from ExeDir.
  const std::string baseDir = IncludeTrailingPathDelimiter(base.empty() ? ExeDir() : base);
  // An empty path returns the base folder unnormalized.
  if (path.empty()) return baseDir;
  const std::string expanded = StartupEnvironment().RemoveVariables(path);
  if (!expanded.empty() && expanded[0] == '/') return NormalizePath(expanded);
  // A relative path is joined to the base before "." and ".." are resolved.
  return NormalizePath(baseDir + expanded);
}

namespace {

// The variables of the framework's own folders, which may stand for a folder of one part ("/tmp").
bool IsFrameworkFolderVariable(const std::string& name) {
  static const char* const names[] = {"APPDATA", "LOCALAPPDATA", "USERPROFILE",     "PROGRAMFILES", "TEMP",
                                      "TMPDIR",  "HOME",         "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  // The name is uppercased before comparing, so "tmpdir" matches "TMPDIR".
  return std::any_of(std::begin(names), std::end(names), [&](const char* known) {
    return name.size() == std::strlen(known) &&
           std::equal(name.begin(), name.end(), known,
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
  });
}

// The folder a variable may stand for in a shortened path, without a final "/"; empty when it may stand
// for none: its value must be an absolute path of at least two parts, or of one for the framework's own
// folders. Variables that change from one start to the next would make the short form point elsewhere.
std::string FolderOfVariable(const TStringPair& variable) {
  // These variables change while a shell runs, so they never stand for a folder.
  if (variable.Name == "PWD" || variable.Name == "OLDPWD" || variable.Name == "_") return {};
  const std::string folder = WithoutTrailingDelimiter(variable.Value);
  // "/home/u/" gives "/home/u". A value shorter than two characters, relative, or holding "//"
  // gives nothing.
  if (folder.size() < 2 || folder[0] != '/' || folder.find("//") != std::string::npos) return {};
  const bool twoParts = folder.find('/', 1) != std::string::npos;
  // HOME="/home/u" has two parts and qualifies; TEMP="/tmp" qualifies as a framework folder;
  // FOO="/opt" does not.
  return twoParts || IsFrameworkFolderVariable(variable.Name) ? folder : std::string();
}

}  // namespace

std::string ShortenPath(const std::string& path) {
  const std::string& exeDir = ExeDir();
  std::string result = path;
  // The program folder is matched case-insensitively and stripped; the variables are then matched
  // against what remains.
  const bool startsWithExeDir =
      !exeDir.empty() && path.size() >= exeDir.size() &&
      std::equal(exeDir.begin(), exeDir.end(), path.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      });
  if (startsWithExeDir) result = path.substr(exeDir.size());
  // The longest folder that begins the path up to one of its "/", the first variable among equals.
  const TStringPair* best = nullptr;
  size_t bestLength = 0;
  for (const TStringPair& variable : StartupEnvironment().Variables()) {
    const std::string folder = FolderOfVariable(variable);
    // The folder must be followed by "/" in the path, so "/home/u" does not match "/home/user". A
    // strictly greater length is needed, so the first of equal-length folders wins.
    if (folder.empty() || folder.size() <= bestLength || !result.starts_with(folder + "/")) continue;
    best = &variable;
    bestLength = folder.size();
  }
  if (!best) return result;
  const char separator = StartupEnvironment().VariableSeparator();
  // The path after the folder keeps its "/": with HOME="/home/u", "/home/u/x.txt" becomes
  // separator, "HOME", separator, "/x.txt".
  return separator + best->Name + separator + result.substr(bestLength);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  // A dot before the last "/" belongs to a folder, so "a.b/c" has no extension; the result
  // includes the dot.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return fileName.substr(dot);
}

std::string RemoveExtension(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size());
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

std::string InsertBeforeExtension(const std::string& fileName, const std::string& text) {
  return RemoveExtension(fileName) + text + ExtractFileExt(fileName);
}

bool ParentFolder(std::string& path, int levels) {
  size_t end = path.size();
  // A final "/" is ignored; "" and "/" have no parent.
  if (end > 1 && path[end - 1] == '/') --end;
  if (end <= 1) return false;
  for (int level = 0; level < levels; ++level) {
    if (end == 0) return false;
    // "/a/b/c/" with one level gives "/a/b/", with two "/a/". "/a" gives "/"; a name with no "/"
    // before it fails and stays unchanged.
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return false;
    end = slash;
  }
  path.resize(end + 1);
  return true;
}

bool MakeUniqueName(std::string& name) {
  if (name.empty()) return false;
  // A folder name keeps its final "/" in every candidate; a file keeps its extension.
  const bool folder = name.back() == '/';
  const std::string base = folder ? name.substr(0, name.size() - 1) : RemoveExtension(name);
  const std::string suffix = folder ? "/" : ExtractFileExt(name);
  auto exists = [](const std::string& candidate) {
    struct stat st {};
    // lstat counts a dangling link as taken.
    return lstat(WithoutTrailingDelimiter(candidate).c_str(), &st) == 0;
  };
  if (!exists(name)) return true;
  // "/d/a.txt" becomes "/d/a_1.txt", then "_2" and so on. After "_9999" the call fails and leaves
  // name unchanged.
  for (int n = 1; n <= 9999; ++n) {
    const std::string candidate = base + "_" + std::to_string(n) + suffix;
    if (!exists(candidate)) {
      name = candidate;
      return true;
    }
  }
  return false;
}

bool MakeBackupName(std::string& name) {
  const std::string stem = RemoveExtension(ExtractFileName(name));
  std::string stamp = DateTimeText(0, osPlain, Now());
  // Colons of the time are replaced, since backup names use the stamp as part of a file name.
  std::replace(stamp.begin(), stamp.end(), ':', '_');
  // A name with an empty stem, such as ".txt", becomes just the stamp plus its extension.
  name = ExtractFilePath(name) + (stem.empty() ? "" : stem + " ") + stamp + ExtractFileExt(name);
  return MakeUniqueName(name);
}

void RequireDirectory(const std::string& folder) {
  if (!DirectoryExists(folder)) throw EDirectoryNotFoundException("Path " + Quoted(folder) + " not found.");
}

std::string LongPathName(const std::string& path) {
  // Paths are returned unchanged.
  return path;
}

std::string ExistingFolderOf(const std::string& path) {
  std::string folder = LongPathName(ExpandPath(path));
  // Climbs until a folder exists: for "/x/y/z.txt" with only "/x" present, the result is "/x/".
  // When nothing exists, it stops where ParentFolder fails.
  while (!DirectoryExists(folder))
    if (!ParentFolder(folder, 1)) break;
  return IncludeTrailingPathDelimiter(folder);
}

// --- File-dialog filters ---

std::string FileFilterEntry(const std::string& name, const std::vector<std::string>& extensions) {
  std::string patterns;
  for (const std::string& extension : extensions) {
    if (!patterns.empty()) patterns += ';';
    // A name without a dot becomes a pattern: {"txt", "*.log"} gives "Name
    // (*.txt;*.log)|*.txt;*.log".
    patterns += extension.find('.') == std::string::npos ? "*." + extension : extension;
  }
  return name + " (" + patterns + ")|" + patterns;
}

std::string AllFilesFilter(const std::string& name) {
  // "*" has no dot and becomes "*.*".
  return FileFilterEntry(name, {"*"});
}

std::string FileFilter(const std::vector<std::string>& extensions,
                       const std::vector<std::string>& descriptions) {
  std::string result;
  // Two or more extensions add a leading combined entry: {"txt", "log"} gives "Any (txt,
  // log)|*.txt;*.log|".
  if (extensions.size() >= 2) {
    std::string names, patterns;
    for (const std::string& extension : extensions) {
      names += (names.empty() ? "" : ", ") + extension;
      patterns += (patterns.empty() ? "" : ";") + ("*." + extension);
    }
    result += "Any (" + names + ")|" + patterns + "|";
  }
  for (size_t i = 0; i < extensions.size(); ++i) {
    // An extension without a description is shown as its own name.
    const std::string description = i < descriptions.size() ? descriptions[i] : extensions[i];
    result += description + " (*." + extensions[i] + ")|*." + extensions[i] + "|";
  }
  // Every entry ends in "|", and the all-files entry, which has none, closes the list.
  return result + AllFilesFilter();
}

}  // namespace movarix

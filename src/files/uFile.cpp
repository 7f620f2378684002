/*
 * Provides buffered file access with charset conversion, protected rewrites and per-user temporary
 * folders. Charset helpers convert between UTF-8 text and file bytes (ANSI through the locale
 * codeset and iconv, UTF-8, and UTF-16 in either byte order), reading invalid bytes as
 * Windows-1252. TFile keeps a position counted from FFileBegin, which lies past any byte-order
 * mark, plus one buffer window: reads fill the window at aligned offsets, writes collect in it,
 * and SaveBuffer writes it out before a seek, a window load, a truncate or a close. In protected
 * mode all writing goes to a locked hidden copy that Close renames over the target only after
 * every write succeeded. TTemporaryDirectory derives folders for the application user, the process
 * and each thread, and opens each one under FLock when it is first requested.
 */
#include "files/uFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/uFileReport.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uUtf8.h"

namespace movarix {

// Counters only: relaxed atomics give no ordering with other data.
TFileStatistics FileStatistics;

void TFileStatistics::AddRead(uint64_t bytes) {
  ReadCount.fetch_add(1, std::memory_order_relaxed);
  ReadBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void TFileStatistics::AddWrite(uint64_t bytes) {
  WriteCount.fetch_add(1, std::memory_order_relaxed);
  WriteBytes.fetch_add(bytes, std::memory_order_relaxed);
}

// --- Names ---

std::string SplitWords(std::string_view identifier) {
  // Inserts a space before an uppercase letter that follows a lowercase one, or that starts a word
  // after an acronym; underscores become spaces. For example, ReadAndWrite gives "Read And Write"
  // and XMLFile gives "XML File".
  std::string result;
  auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  for (size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (c == '_') {
      result += ' ';
      continue;
    }
    if (i > 0 && isUpper(c)) {
      const char before = identifier[i - 1];
      const bool nextLower = i + 1 < identifier.size() && isLower(identifier[i + 1]);
      if (isLower(before) || (isUpper(before) && nextLower)) result += ' ';
    }
    result += c;
  }
  return result;
}

std::string FileModeDisplayName(TFileMode mode) {
  // Indexed by the mode value, so the order must follow TFileMode's values.
  static constexpr std::array<const char*, 4> names = {"ReadOnly", "Rewrite", "Append", "ReadAndWrite"};
  return SplitWords(names[mode]);
}

// --- Charsets ---

namespace {

struct TCharsetInfo {
  std::string_view Mark;
  uint32_t Width;
};

// Indexed by TFileCharset, so the entries follow that enum's order. Marks containing zero bytes
// need an explicit length, because a plain literal would end at the first zero.
constexpr std::array<TCharsetInfo, fcGB18030 + 1> CharsetInfos = {{
    {"", 0},
    {"", 1},
    {"\xEF\xBB\xBF", 1},
    {"\xFE\xFF", 2},
    {"\xFF\xFE", 2},
    {std::string_view("\x00\x00\xFE\xFF", 4), 4},
    {std::string_view("\xFF\xFE\x00\x00", 4), 4},
    {"+/v8", 1},
    {"+/v9", 1},
    {"+/v+", 1},
    {"+/v/", 1},
    {"\xF7\x64\x4C", 1},
    {"\xDD\x73\x66\x73", 1},
    {"\x0E\xFE\xFF", 1},
    {"\xFB\xEE\x28", 1},
    {"\xFB\xEE\x28\xFF", 1},
    {"\x84\x31\x95\x33", 1},
}};

// Windows-1252 code points of the bytes 0x80 .. 0x9F (the five unassigned bytes keep their own value).
constexpr std::array<uint16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t Cp1252ToCodePoint(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return Cp1252High[byte - 0x80];
  return byte;
}

// The Windows-1252 byte of a code point, or -1.
int CodePointToCp1252(uint32_t code) {
  // Code points below 0x80 and from 0xA0 to 0xFF map to the same byte. Others are searched among
  // the 32 table entries.
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (size_t i = 0; i < Cp1252High.size(); ++i)
    if (Cp1252High[i] == code) return static_cast<int>(0x80 + i);
  return -1;
}

// The code points of a text; invalid bytes count as Windows-1252.
template <class F>
void ForEachCodePoint(std::string_view text, F&& f) {
  // DecodeUtf8 returns 0 for an invalid sequence. Such a byte is consumed alone, so the walk
  // always advances.
  for (size_t pos = 0; pos < text.size();) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(text, pos, code);
    if (length == 0) {
      f(Cp1252ToCodePoint(static_cast<uint8_t>(text[pos])));
      ++pos;
      continue;
    }
    f(code);
    pos += length;
  }
}

std::string TextToUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](uint32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  ForEachCodePoint(text, [&](uint32_t code) {
    // Example: U+1F600 minus 0x10000 is 0xF600. This gives a high unit of 0xD800 | 0x3D = 0xD83D
    // and a low unit of 0xDC00 | 0x200 = 0xDE00.
    if (code < 0x10000) {
      put(code);
      return;
    }
    code -= 0x10000;
    put(0xD800 | (code >> 10));
    put(0xDC00 | (code & 0x3FF));
  });
  return out;
}

std::string Utf16ToText(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unitAt = [&](size_t i) -> uint32_t {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // An odd trailing byte is ignored.
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    const uint32_t unit = unitAt(i * 2);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const uint32_t low = unitAt((i + 1) * 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  return out;
}

// The codeset of the current locale: the user's, once the regional settings have taken it at start.
std::string AnsiCodeset() {
  return nl_langinfo(CODESET);
}

bool IsUtf8Codeset(const std::string& codeset) {
  // Case, "-" and "_" are ignored, so "utf-8", "UTF8" and "utf_8" all match.
  std::string name;
  for (char c : codeset)
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "UTF8";
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// Converts with iconv; at a sequence it cannot convert, onInvalid appends a replacement for the input
// at that place and answers how many input bytes it took.
template <class F>
std::string IconvConvert(const char* to, const char* from, std::string_view input, F&& onInvalid) {
  // When iconv cannot open the conversion, every position goes through onInvalid. onInvalid must
  // consume at least one byte, or the loop would not advance.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string out;
    for (size_t pos = 0; pos < input.size();)
      pos += onInvalid(out, input.substr(pos));
    return out;
  }
  std::string out;
  std::array<char, 4096> chunk{};
  size_t pos = 0;
  while (pos < input.size()) {
    char* in = const_cast<char*>(input.data() + pos);
    size_t inLeft = input.size() - pos;
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // errno is saved at once, because appending the chunk may change it.
    const int error = errno;
    out.append(chunk.data(), chunk.size() - outLeft);
    pos = input.size() - inLeft;
    if (rc != static_cast<size_t>(-1)) continue;
    // E2BIG only means the 4096-byte chunk is full; it has been appended, and converting goes on
    // from the new pos.
    if (error == E2BIG) continue;
    // Resets the shift state before the bad sequence is handed to onInvalid.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    pos += onInvalid(out, input.substr(pos));
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string_view ByteOrderMark(TFileCharset charset) {
  return CharsetInfos[charset].Mark;
}

uint32_t CharsetUnitWidth(TFileCharset charset) {
  return CharsetInfos[charset].Width;
}

TFileCharset DetectByteOrderMark(std::string_view head) {
  for (int c = fcUTF8; c <= fcGB18030; ++c) {
    const std::string_view mark = CharsetInfos[c].Mark;
    // The first mark, in enum order, that starts the head wins. A head shorter than a mark cannot
    // match it.
    if (head.substr(0, mark.size()) == mark) return static_cast<TFileCharset>(c);
  }
  return fcUnknown;
}

std::string Utf8ToText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(bytes, pos, code);
    if (length == 0) {
      AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(bytes[pos])));
      ++pos;
      continue;
    }
    // Valid sequences are copied unchanged; each invalid byte becomes the UTF-8 form of its
    // Windows-1252 character.
    out.append(bytes.substr(pos, length));
    pos += length;
  }
  return out;
}

std::string AnsiToText(std::string_view bytes) {
  // Bytes that are already valid UTF-8 are taken as UTF-8 whatever the locale codeset is.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  const std::string codeset = AnsiCodeset();
  if (IsUtf8Codeset(codeset)) return Utf8ToText(bytes);
  return IconvConvert("UTF-8", codeset.c_str(), bytes, [](std::string& out, std::string_view rest) {
    AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(rest[0])));
    return size_t{1};
  });
}

// ASCII passes through unchanged. Otherwise invalid bytes are repaired first; then a character the
// codeset lacks becomes its Windows-1252 byte, or "?".
std::string TextToAnsi(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  const std::string codeset = AnsiCodeset();
  if (IsUtf8Codeset(codeset)) return Utf8ToText(text);
  const std::string valid = Utf8ToText(text);
  return IconvConvert(codeset.c_str(), "UTF-8", valid, [](std::string& out, std::string_view rest) {
    uint32_t code = 0;
    size_t length = DecodeUtf8(rest, 0, code);
    if (length == 0) {
      length = 1;
      code = '?';
    }
    const int byte = CodePointToCp1252(code);
    out += byte < 0 ? '?' : static_cast<char>(byte);
    return length;
  });
}

// Only ANSI, UTF-8 and the two UTF-16 orders are supported. Any other charset clears the output
// and returns false, and callers report it as unsupported.
bool TextToCharset(std::string_view text, TFileCharset charset, std::string& bytes) {
  switch (charset) {
    case fcAnsi:
      bytes = TextToAnsi(text);
      return true;
    case fcUTF8:
      bytes = Utf8ToText(text);
      return true;
    case fcUTF16BE:
    case fcUTF16LE:
      bytes = TextToUtf16(text, charset == fcUTF16BE);
      return true;
    default:
      bytes.clear();
      return false;
  }
}

bool CharsetToText(std::string_view bytes, TFileCharset charset, std::string& text) {
  switch (charset) {
    case fcAnsi:
      text = AnsiToText(bytes);
      return true;
    case fcUTF8:
      text = Utf8ToText(bytes);
      return true;
    case fcUTF16BE:
    case fcUTF16LE:
      text = Utf16ToText(bytes, charset == fcUTF16BE);
      return true;
    default:
      text.clear();
      return false;
  }
}

// --- TFile ---

namespace {

std::string SizeTextOf(uint64_t bytes) {
  return SizeText(osPlain, static_cast<int64_t>(bytes));
}

// A temporary name beside the target: hidden, so that folder readers skip it.
std::string TemporaryNameFor(const std::string& target) {
  // The six X characters are replaced by mkostemp, and RemoveStaleTemporaries matches exactly that
  // length after the prefix.
  return ExtractFilePath(target) + ".~" + ExtractFileName(target) + ".XXXXXX";
}

// A protected rewrite holds a lock on its temporary copy while it writes; a copy that nobody holds was left
// by a rewrite that was interrupted, and the next rewrite of the same file removes it.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = ExtractFilePath(target);
  const std::string prefix = ".~" + ExtractFileName(target) + ".";
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!listing) return;  // the rewrite itself reports a folder it cannot use
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string path = folder + std::string(name);
    // O_NOFOLLOW skips links that carry such a name, and O_NONBLOCK keeps the open from waiting on
    // a special file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Removed only under its lock, and only while the name still leads to the file that was locked.
    struct stat held {
    }, named{};
    // LOCK_NB makes a copy held by a running rewrite fail the lock, so that copy stays.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
        S_ISREG(held.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      unlink(path.c_str());  // one that cannot be removed now is tried again by the next rewrite
    close(fd);
  }
}

// Creates and locks the temporary copy of a protected rewrite; -1 with errno set when it cannot.
int CreateTemporary(const std::string& target, std::string& name) {
  // A failure of mkostemp ends at once with its errno. Only 100 copies that were removed before
  // being locked end with EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string pattern = TemporaryNameFor(target);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A rewrite cleaning up at the same moment may have removed it before it was locked.
    struct stat st {};
    // The lock is held on this descriptor until Close, which marks the copy as in use. A link
    // count of 0 means a cleanup removed the name, so another name is tried.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
      name = pattern;
      return fd;
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// The file a protected rewrite replaces: a symbolic link's final target, so that the link stays.
std::string ReplacedFileOf(const std::string& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  // realpath resolves the whole chain of links; on failure the given name is used.
  char* resolved = realpath(target.c_str(), nullptr);
  if (!resolved) return target;
  std::string result = resolved;
  free(resolved);
  return result;
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so the old mask is put back at once.
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// After a rename, syncing the folder makes the new directory entry durable.
bool SyncFolderOf(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (folder.empty()) folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

TFile::TFile() = default;

TFile::~TFile() {
  if (!Opened()) return;
  // Closing with forced set discards the copy of a protected rewrite that was left open.
  FileReport().Show(mlWarning, InsertParameters("Forcing close of file %1.", {FTempFileName}));
  Close(true, true);
}

void TFile::SetLogger(ILineLog* value) {
  FLogger = value;
  // An explicit logger replaces the main log; nullptr turns logging off.
  FLogToMainLog = false;
}

void TFile::SetMainLogAsLogger() {
  FLogger = nullptr;
  FLogToMainLog = true;
}

bool TFile::RetryAfter(const std::string& path, int error) {
  FLastError = error;
  // The error is always recorded; a quiet file never asks and never retries.
  return !FQuiet && FileReport().AskRetryIOError(path, error);
}

void TFile::ReportError(const std::string& path, int error) {
  FLastError = error;
  if (!FQuiet) FileReport().ReportIOError(path, error);
}

void TFile::LogLine(const std::string& text, int level) const {
  const auto messageLevel = static_cast<TMessageLevel>(level);
  ILineLog* log = FLogToMainLog ? FileReport().MainLog() : FLogger;
  if (IsLoggerFor(log, messageLevel)) log->Add(text, messageLevel);
}

namespace {
bool FileLogAccepts(bool toMainLog, const ILineLog* logger, TMessageLevel level) {
  // Checked before message strings are built, so debug text is only formatted when some log takes
  // it.
  return IsLoggerFor(toMainLog ? FileReport().MainLog() : logger, level);
}
}  // namespace

bool TFile::ProtectedMode() const {
  // Append and read-only modes always work on the target itself.
  return FProtection && (FMode == fmRewrite || FMode == fmReadAndWrite);
}

bool TFile::Open(const std::string& fileName, TFileMode mode, uint32_t flags) {
  if (Opened()) {
    FileReport().Show(mlWarning, InsertParameters("Forcing close file %1.", {fileName}));
    // Not forced, so a pending protected rewrite is put in place before the new file opens.
    Close(true, false);
  }
  FFileName = fileName;
  FFilePos = 0;
  FMode = mode;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  // UINT64_MAX marks that the window holds nothing.
  FBufStart = UINT64_MAX;
  FBufLength = 0;
  FBufWritten = 0;
  FBufferSize = FileBufferSize;
  FNeedSaveBuffer = false;
  FFileBegin = 0;
  FWriteFailed = false;
  FLastError = 0;
  FExpandedName = ExpandPath(fileName);
  FProtected = ProtectedMode();
  flags &= ~OpenOverlapped;

  // On failure FHandle stays -1, so Opened reports false.
  if (!OpenHandle(flags)) return false;

  struct stat st {};
  // In protected mode this is the size of the temporary: empty for a rewrite, and the copied data
  // for read-and-write.
  fstat(FHandle, &st);
  FFileSize = static_cast<uint64_t>(st.st_size);
  if (flags & OpenSequentialScan) posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);

  switch (mode) {
    case fmRewrite: {
      // Truncating at position 0 empties the file, since FFileBegin is still 0. The mark of
      // FCharset, which must be set before Open, is then written, and FFileBegin moves past it so
      // that positions and size leave it out.
      if (!Truncate()) {
        Close(false, true);
        return false;
      }
      if (!(flags & OpenNoByteOrderMark)) {
        const std::string_view mark = ByteOrderMark(FCharset);
        if (!mark.empty() && BlockWrite(mark.data(), static_cast<uint32_t>(mark.size()))) {
          FFileBegin = static_cast<int64_t>(mark.size());
          FFilePos = 0;
          FFileSize = 0;
        }
      }
      break;
    }
    case fmAppend: {
      // A non-empty file is appended to at its end without a mark, and its charset is not
      // detected.
      if (FFileSize > 0) {
        FFilePos = FFileSize;
        break;
      }
      if (!(flags & OpenNoByteOrderMark)) {
        const std::string_view mark = ByteOrderMark(FCharset);
        if (!mark.empty() && BlockWrite(mark.data(), static_cast<uint32_t>(mark.size()))) {
          FFileBegin = static_cast<int64_t>(mark.size());
          FFilePos = 0;
          FFileSize = 0;
        }
      }
      break;
    }
    case fmReadOnly:
    case fmReadAndWrite:
      // Either flag skips detection; FFileBegin stays 0 and any mark is read as data.
      if (!(flags & (OpenNoCharsetDetection | OpenNoByteOrderMark))) DetectCharset(flags, FFileSize);
      break;
  }
  return true;
}

bool TFile::OpenHandle(uint32_t /*flags*/) {
  // Repeats the whole attempt until the handle opens or RetryAfter declines.
  while (true) {
    int error = 0;
    if (FProtected) {
      const std::string replaced = ReplacedFileOf(FExpandedName);
      RemoveStaleTemporaries(replaced);
      FTempFileName = TemporaryNameFor(replaced);
      // On success CreateTemporary overwrites the pattern with the real name. errno is read right
      // after the call.
      FHandle = CreateTemporary(replaced, FTempFileName);
      error = errno;
      if (FHandle >= 0) {
        struct stat target {};
        const bool exists = stat(replaced.c_str(), &target) == 0;
        // The replacing file takes the target's permission bits, or for a new file 0666 minus the
        // umask.
        fchmod(FHandle, exists ? (target.st_mode & 07777) : (0666 & ~CurrentUmask()));
        if (FMode == fmReadAndWrite && exists) {
          try {
            // Read-and-write starts from the target's existing data. A failed copy removes the
            // temporary and ends without a retry.
            CopyFileLogged(replaced, FTempFileName, false);
          } catch (const Exception& e) {
            FileReport().Show(mlError, e.Message());
            close(FHandle);
            unlink(FTempFileName.c_str());
            FHandle = -1;
            return false;
          }
        }
      }
    } else {
      FTempFileName = FExpandedName;
      int openFlags = O_CLOEXEC;
      switch (FMode) {
        case fmReadOnly:
          openFlags |= O_RDONLY;
          break;
        case fmRewrite:
        case fmAppend:
          // No O_TRUNC: a rewrite cuts the file itself through Truncate.
          openFlags |= O_WRONLY | O_CREAT;
          break;
        case fmReadAndWrite:
          openFlags |= O_RDWR | O_CREAT;
          break;
      }
      FHandle = open(FTempFileName.c_str(), openFlags, 0666);
      error = errno;
      if (FHandle >= 0) {
        struct stat st {};
        // A folder opened read-only would succeed, so it is refused as EISDIR.
        if (fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
          error = EISDIR;
        } else if (FMode != fmReadOnly && flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
          // Another writer holds the file: the same refusal as a sharing violation.
          error = EBUSY;
        } else {
          error = 0;
        }
        if (error != 0) {
          close(FHandle);
          FHandle = -1;
        }
      }
    }
    if (FileLogAccepts(FLogToMainLog, FLogger, mlDebug))
      LogLine("Opening for " + FileModeDisplayName(FMode) + " " + FTempFileName, mlDebug);
    if (FHandle >= 0) return true;
    // The user is asked about the target's name, not about the hidden copy.
    if (!RetryAfter(FProtected ? FExpandedName : FTempFileName, error)) return false;
  }
}

void TFile::DetectCharset(uint32_t /*flags*/, uint64_t size) {
  // Filled with spaces, so a file shorter than four bytes is compared against spaces rather than
  // stale bytes.
  std::string head(4, ' ');
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(4, size));
  uint64_t savedSize = FFileSize;
  if (count > 0) BlockRead(head.data(), count);
  FFileSize = savedSize;
  const TFileCharset found = DetectByteOrderMark(head);
  if (found != fcUnknown) {
    FCharset = found;
    FFileBegin = static_cast<int64_t>(ByteOrderMark(found).size());
    // FFileSize then counts only the bytes after the mark.
    FFileSize = size - static_cast<uint64_t>(FFileBegin);
  } else {
    std::string ext = ExtractFileExt(FFileName);
    for (char& c : ext)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a mark, .XML and .DPROJ files are read as UTF-8 and all others use FDefaultCharset.
    FCharset = (ext == ".XML" || ext == ".DPROJ") ? fcUTF8 : FDefaultCharset;
  }
  // Rewinds after reading the head.
  Seek(0);
}

bool TFile::Seek(uint64_t pos) {
  if (!Opened()) return false;
  // Pending window bytes are written before the position moves. A failed write leaves the position
  // unchanged.
  if (!SaveBuffer()) return false;
  FFilePos = pos;
  return true;
}

bool TFile::BlockRead(void* buffer, uint32_t count) {
  if (!Opened()) return false;
  auto* out = static_cast<char*>(buffer);
  uint64_t got = 0;
  while (true) {
    // pread and pwrite take the offset explicitly, adding FFileBegin; the descriptor's own offset
    // is never used.
    const auto offset = static_cast<off_t>(FFilePos + static_cast<uint64_t>(FFileBegin));
    got = 0;
    int error = 0;
    while (got < count) {
      const ssize_t n = pread(FHandle, out + got, count - got, offset + static_cast<off_t>(got));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      // A zero return means end of file, which leaves got short of count.
      if (n == 0) break;
      FileStatistics.AddRead(static_cast<uint64_t>(n));
      got += static_cast<uint64_t>(n);
    }
    if (error == 0) break;
    // A retry reads the whole block again from the same offset.
    if (!RetryAfter(FTempFileName, error)) {
      FFilePos += got;
      return false;
    }
  }
  FFilePos += got;
  if (got == count) {
    if (FileLogAccepts(FLogToMainLog, FLogger, mlDebug))
      LogLine("Reading " + SizeTextOf(count) + " from " + FTempFileName, mlDebug);
    return true;
  }
  // A short read at the end of the file still advances the position by got before returning false.
  FileReport().Show(mlWarning,
                    "Reading only " + SizeTextOf(got) + "/" + SizeTextOf(count) + " from " + FTempFileName);
  return false;
}

bool TFile::BlockWrite(const void* buffer, uint32_t count) {
  if (!Opened()) return false;
  const auto* in = static_cast<const char*>(buffer);
  while (true) {
    const auto offset = static_cast<off_t>(FFilePos + static_cast<uint64_t>(FFileBegin));
    uint64_t written = 0;
    int error = 0;
    while (written < count) {
      const ssize_t n = pwrite(FHandle, in + written, count - written, offset + static_cast<off_t>(written));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      FileStatistics.AddWrite(static_cast<uint64_t>(n));
      written += static_cast<uint64_t>(n);
    }
    if (error == 0) break;
    if (written > 0 && FileLogAccepts(FLogToMainLog, FLogger, mlWarning))
      LogLine("Writing only " + SizeTextOf(written) + "/" + SizeTextOf(count) + " to " + FTempFileName,
              mlWarning);
    // Progress made so far is recorded, and FWriteFailed makes a protected Close discard the copy.
    if (!RetryAfter(FTempFileName, error)) {
      FFilePos += written;
      FFileSize = std::max(FFileSize, FFilePos);
      FWriteFailed = true;
      return false;
    }
  }
  FFilePos += count;
  FFileSize = std::max(FFileSize, FFilePos);
  if (FileLogAccepts(FLogToMainLog, FLogger, mlDebug))
    LogLine("Writing " + SizeTextOf(count) + " to " + FTempFileName, mlDebug);
  return true;
}

// Writes the window first, then the zeros directly. For example, a count of 2.5 times
// FileBufferSize is written as two full pieces and one half piece. A count of 0 only flushes.
bool TFile::FillWrite(uint64_t count) {
  if (!SaveBuffer()) return false;
  const std::vector<char> zeros(static_cast<size_t>(std::min<uint64_t>(count, FileBufferSize)), 0);
  while (count > 0) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(count, FileBufferSize));
    if (!BlockWrite(zeros.data(), piece)) return false;
    count -= piece;
  }
  return true;
}

bool TFile::SaveBuffer() {
  if (!FNeedSaveBuffer) return true;
  // Cleared before writing, so a failed write is not attempted again. BlockWrite then leaves
  // FWriteFailed set.
  FNeedSaveBuffer = false;
  const uint64_t pos = FFilePos;
  const uint64_t size = FFileSize;
  FFilePos = FBufStart;
  // Only bytes 0 to FBufWritten of the window are written, at FBufStart, and the caller's position
  // is restored afterwards.
  const bool ok = BlockWrite(FBuffer.data(), static_cast<uint32_t>(FBufWritten));
  FFilePos = pos;
  FFileSize = std::max(size, FFileSize);
  return ok;
}

// Loads the aligned window that holds FilePos; false at the end of the file or on a read error.
bool TFile::LoadWindow() {
  if (!SaveBuffer()) return false;
  if (FFilePos >= FFileSize) return false;
  FBuffer.resize(static_cast<size_t>(FBufferSize));
  // Example: with FBufferSize 4096 and FFilePos 5000, the window starts at 4096 and holds up to
  // 4096 bytes, fewer near the end of the file.
  const uint64_t start = FFilePos - FFilePos % FBufferSize;
  const uint64_t length = std::min(FBufferSize, FFileSize - start);
  const uint64_t pos = FFilePos;
  FFilePos = start;
  const bool ok = BlockRead(FBuffer.data(), static_cast<uint32_t>(length));
  FFilePos = pos;
  if (!ok) {
    FBufStart = UINT64_MAX;
    return false;
  }
  FBufStart = start;
  FBufLength = length;
  // A freshly loaded window has nothing pending.
  FBufWritten = 0;
  return true;
}

// Reads code units through the window and returns the line's bytes without its end and without
// conversion. LF ends a line, and so does CR for ANSI, UTF-8 and UTF-16. A last line without an
// end is still returned with true.
bool TFile::ReadlnNoConversion(std::string& bytes) {
  bytes.clear();
  if (!Opened() || Eof()) return false;
  const uint32_t width = (FCharset == fcUTF16BE || FCharset == fcUTF16LE) ? 2 : 1;
  const bool crLf = FCharset == fcAnsi || FCharset == fcUTF8 || width == 2;
  auto inWindow = [&] {
    return FBufStart != UINT64_MAX && FFilePos >= FBufStart && FFilePos - FBufStart < FBufLength;
  };
  // The next code unit, or false at the end of the file.
  auto nextUnit = [&](uint32_t& unit, std::string& raw) {
    raw.clear();
    for (uint32_t i = 0; i < width; ++i) {
      if (FFilePos >= FFileSize) break;
      if (!inWindow() && !LoadWindow()) {
        FFileSize = FFilePos;  // what cannot be read ends the file
        break;
      }
      raw += static_cast<char>(FBuffer[static_cast<size_t>(FFilePos - FBufStart)]);
      ++FFilePos;
    }
    if (raw.empty()) return false;
    // An incomplete final unit, such as an odd UTF-16 byte, becomes 0xFFFFFFFF. That value never
    // matches a line end, so its bytes stay in the line.
    if (raw.size() < width) {
      unit = 0xFFFFFFFF;
      return true;
    }
    const auto b0 = static_cast<uint8_t>(raw[0]);
    unit = width == 1 ? b0
                      : (FCharset == fcUTF16BE ? (b0 << 8 | static_cast<uint8_t>(raw[1]))
                                               : (static_cast<uint8_t>(raw[1]) << 8 | b0));
    return true;
  };
  std::string raw;
  uint32_t unit = 0;
  while (nextUnit(unit, raw)) {
    if (unit == '\n' || (crLf && unit == '\r')) {
      if (unit == '\r') {
        const uint64_t saved = FFilePos;
        std::string next;
        uint32_t following = 0;
        // LF after CR belongs to the same line end. Anything else is left for the next line, with
        // the position put back right after the CR.
        if (!nextUnit(following, next) || following != '\n') FFilePos = saved;
      }
      return true;
    }
    bytes += raw;
  }
  return true;
}

// Other charsets are converted to UTF-8 text and then to the locale codeset. An unsupported
// charset gives an empty line but still returns true, so reading goes on.
bool TFile::ReadlnAnsi(std::string& line) {
  if (!ReadlnNoConversion(line)) return false;
  if (FCharset == fcAnsi) return true;
  std::string text;
  if (!CharsetToText(line, FCharset, text)) {
    FileReport().Show(mlWarning, InsertParameters("Unsupported charset in file %1", {FFileName}));
    line.clear();
    return true;
  }
  line = TextToAnsi(text);
  return true;
}

bool TFile::Readln(std::string& line) {
  std::string bytes;
  if (!ReadlnNoConversion(bytes)) return false;
  if (!CharsetToText(bytes, FCharset, line)) {
    FileReport().Show(mlWarning, InsertParameters("Unsupported charset in file %1", {FFileName}));
    line.clear();
  }
  return true;
}

bool TFile::WriteNoConversion(const void* data, size_t count) {
  if (!Opened()) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  while (count > 0) {
    // The window takes the bytes at FilePos when FilePos lies within what it holds or right after it.
    const bool inside = FBufStart != UINT64_MAX && FFilePos >= FBufStart &&
                        FFilePos - FBufStart < FBufferSize && FFilePos - FBufStart <= FBufLength;
    if (!inside) {
      if (!SaveBuffer()) return false;
      FBuffer.resize(static_cast<size_t>(FBufferSize));
      FBufStart = FFilePos;
      FBufLength = 0;
      FBufWritten = 0;
    }
    const uint64_t offset = FFilePos - FBufStart;
    // A piece never passes the end of the buffer. For example, 5000 bytes written at offset 0 with
    // a buffer of 4096 go as 4096 bytes, then a new window at 4096 takes the remaining 904.
    const auto piece = static_cast<size_t>(std::min<uint64_t>(count, FBufferSize - offset));
    std::memcpy(FBuffer.data() + offset, in, piece);
    in += piece;
    count -= piece;
    FFilePos += piece;
    FFileSize = std::max(FFileSize, FFilePos);
    // FBufWritten covers everything from the window start, so SaveBuffer also rewrites the loaded
    // bytes before the offset.
    FBufWritten = std::max(FBufWritten, offset + piece);
    FBufLength = std::max(FBufLength, offset + piece);
    FNeedSaveBuffer = true;
  }
  return true;
}

bool TFile::WriteAnsi(std::string_view line) {
  if (line.empty()) return true;
  if (FCharset == fcAnsi) return WriteNoConversion(line);
  // Non-ANSI files get the text converted from the locale codeset to UTF-8 first, then to the
  // file's charset.
  return Write(AnsiToText(line));
}

bool TFile::Write(std::string_view text) {
  if (text.empty()) return true;
  std::string bytes;
  if (!TextToCharset(text, FCharset, bytes)) {
    FileReport().Show(mlWarning, InsertParameters("Unsupported charset in file %1", {FFileName}));
    return false;
  }
  return WriteNoConversion(bytes);
}

bool TFile::WritelnAnsi(std::string_view line) {
  // Line ends are CR LF in the file's charset.
  return WriteAnsi(line) && WriteAnsi("\r\n");
}

bool TFile::Writeln(std::string_view text) {
  return Write(text) && Write("\r\n");
}

bool TFile::RawSetEnd(uint64_t size) {
  // The raw size includes the mark, which therefore stays in place.
  while (ftruncate(FHandle, static_cast<off_t>(size)) != 0) {
    if (!RetryAfter(FTempFileName, errno)) {
      FWriteFailed = true;
      return false;
    }
  }
  return true;
}

bool TFile::Truncate() {
  if (!Opened() || !SaveBuffer()) return false;
  if (!RawSetEnd(FFilePos + static_cast<uint64_t>(FFileBegin))) return false;
  FFileSize = FFilePos;
  // A window that reaches past the new end is dropped, so bytes that were cut off are not served
  // from it.
  if (FBufStart != UINT64_MAX && FBufStart + FBufLength > FFileSize) {
    FBufStart = UINT64_MAX;
    FBufLength = 0;
    FBufWritten = 0;
  }
  return true;
}

bool TFile::FlushFileBuffers() {
  if (!Opened() || !SaveBuffer()) return false;
  while (fsync(FHandle) != 0) {
    const int error = errno;
    const bool mayAsk = FLogToMainLog || FLogger;  // a file without a logger is not asked about
    // Without any logger the error is only recorded.
    if (!mayAsk) FLastError = error;
    if (!mayAsk || !RetryAfter(FTempFileName, error)) {
      FWriteFailed = true;
      return false;
    }
  }
  return true;
}

bool TFile::Lock(uint64_t start, uint64_t length) {
  if (!Opened()) return false;
  struct flock lock {};
  // Open file description locks, shared for read-only files and exclusive otherwise. Offsets are
  // raw and not shifted by FFileBegin. The lock is not waited for, and a refusal asks for a retry.
  lock.l_type = FMode == fmReadOnly ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  while (fcntl(FHandle, F_OFD_SETLK, &lock) != 0)
    if (!RetryAfter(FTempFileName, errno)) return false;
  return true;
}

bool TFile::UnLock(uint64_t start, uint64_t length) {
  if (!Opened()) return false;
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  while (fcntl(FHandle, F_OFD_SETLK, &lock) != 0)
    if (!RetryAfter(FTempFileName, errno)) return false;
  return true;
}

void TFile::DiscardTemporary() {
  // A copy that is already gone is not reported.
  if (unlink(FTempFileName.c_str()) != 0 && errno != ENOENT) ReportError(FTempFileName, errno);
}

// Puts the completed temporary copy in place of the target; unchanged bytes leave the target alone.
bool TFile::PutInPlace() {
  const std::string target = ReplacedFileOf(FExpandedName);
  const bool exists = FileExists(target);
  // Identical data leaves the target untouched, including its modification time.
  if (FSkipSameData && exists && SameFileData(FTempFileName, target)) {
    DiscardTemporary();
    return true;
  }
  if (exists && FBackupFolder != bfNone) {
    try {
      BackupFile(target, FBackupFolder, 100);
    } catch (const Exception& e) {
      // A failed backup is shown, but the replacement still goes ahead.
      FileReport().Show(mlError, e.Message());
    }
  }
  // The copy lies beside the target, so rename replaces the target in one step within the same
  // folder.
  if (rename(FTempFileName.c_str(), target.c_str()) != 0) {
    ReportError(FFileName, errno);
    DiscardTemporary();
    return false;
  }
  SyncFolderOf(target);
  return true;
}

// The order matters. The window is written, the time set, the copy synced before the rename, and
// the handle closed. Only then is the copy put in place or discarded, and the target stays as it
// was whenever a write failed or the close is forced.
bool TFile::Close(bool changeDate, bool forced) {
  if (!Opened()) {
    FileReport().Show(mlWarning, InsertParameters("Cannot again close file %1.", {FTempFileName}));
    return false;
  }
  if (FileLogAccepts(FLogToMainLog, FLogger, mlDebug)) LogLine("Closing " + FTempFileName, mlDebug);
  if (!SaveBuffer()) FWriteFailed = true;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FBufStart = UINT64_MAX;
  FBufLength = 0;
  if (changeDate && FMode != fmReadOnly) {
    // The access time is left alone, and the modification time is set to now.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    futimens(FHandle, times);
  }
  bool result = true;
  // Not synced when the copy will be discarded anyway.
  if (FProtected && !forced && !FWriteFailed && !FDeleteAfterClose) {
    while (fsync(FHandle) != 0) {
      if (!RetryAfter(FTempFileName, errno)) {
        FWriteFailed = true;
        break;
      }
    }
  }
  if (close(FHandle) != 0) {
    ReportError(FTempFileName, errno);
    FWriteFailed = true;
    result = false;
  }
  FHandle = -1;
  if (!FProtected || forced) {
    if (FProtected) DiscardTemporary();
    if (FDeleteAfterClose) {
      try {
        // For an unprotected or forced close this deletes the target itself.
        DeleteFileLogged(FExpandedName);
      } catch (const Exception& e) {
        FileReport().Show(mlError, e.Message());
        result = false;
      }
    }
    return result;
  }
  if (FWriteFailed || FDeleteAfterClose) {
    // A protected file marked for deletion only loses its copy; the target stays as it was.
    DiscardTemporary();
    return !FWriteFailed && result;
  }
  return PutInPlace() && result;
}

// --- TTemporaryDirectory ---

namespace {
uint32_t CurrentThreadId() {
  // FItems recognise a thread by this kernel thread id.
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

void CloseHandle(int& fd) {
  if (fd >= 0) close(fd);
  // Sets -1, so calling it again does nothing.
  fd = -1;
}

// A folder of the shared temporary folder is ours when this user owns it (a symbolic link is followed to
// what it names, so a link to another user's folder is not ours either).
bool OwnedByUs(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_uid == geteuid();
}
}  // namespace

TTemporaryDirectory::TTemporaryDirectory() {
  // TEMP is checked before TMPDIR, and /tmp/ is used when neither is set. No folder is made here.
  // Example: TMPDIR=/var/tmp, uid 1000 and pid 42 give /var/tmp/_<internal name>-1000/42/.
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = getenv(name);
    if (value && *value) {
      FUserTempDir = IncludeTrailingPathDelimiter(value);
      break;
    }
  }
  if (FUserTempDir.empty()) FUserTempDir = "/tmp/";
  // the shared temporary folder holds one folder per user, so that users never share or race for it
  FApplicationTempDir = FUserTempDir + "_" + ProjectInfo().GetProjectInfo(piInternalName) + "-" +
                        std::to_string(getuid()) + "/";
  FProcessTempDir = FApplicationTempDir + std::to_string(getpid()) + "/";
}

TTemporaryDirectory::~TTemporaryDirectory() {
  DeleteAll();
  CloseHandle(FApplicationHandle);
}

std::string TTemporaryDirectory::UserTempDir() const {
  return FUserTempDir;
}

std::string TTemporaryDirectory::ApplicationTempDir() {
  std::lock_guard lock(FLock);
  // Checked only on the first call under FLock; later calls return the stored name even when
  // opening failed.
  if (!FApplicationTried) {
    FApplicationTried = true;
    FApplicationHandle = OpenDirectoryHandle(FApplicationTempDir);
    if (FApplicationHandle >= 0 && !OwnedByUs(FApplicationHandle)) {
      // someone else made the folder of this name in the shared temporary folder: use a private one
      FileReport().ReportIOError(FApplicationTempDir, EACCES);
      CloseHandle(FApplicationHandle);
      // The fallback adds a random suffix from mkdtemp, and the process folder moves under it.
      std::string own = FApplicationTempDir.substr(0, FApplicationTempDir.size() - 1) + "-XXXXXX";
      if (mkdtemp(own.data())) {
        FApplicationTempDir = own + "/";
        FApplicationHandle = OpenDirectoryHandle(FApplicationTempDir);
      } else {
        FileReport().ReportIOError(own, errno);
      }
      FProcessTempDir = FApplicationTempDir + std::to_string(getpid()) + "/";
    }
    // Restricts the application folder to its owner.
    if (FApplicationHandle >= 0) fchmod(FApplicationHandle, S_IRWXU);
  }
  return FApplicationTempDir;
}

std::string TTemporaryDirectory::ProcessTempDir() {
  // Called before FLock is taken, since it takes FLock itself. This also lets the process path
  // reflect any fallback folder.
  ApplicationTempDir();
  std::lock_guard lock(FLock);
  if (!FProcessTried) {
    FProcessTried = true;
    FProcessHandle = OpenDirectoryHandle(FProcessTempDir);
  }
  return FProcessTempDir;
}

std::string TTemporaryDirectory::ThreadTempDir() {
  const std::string processDir = ProcessTempDir();
  const uint32_t id = CurrentThreadId();
  const std::string folder = processDir + std::to_string(id) + "/";
  std::lock_guard lock(FLock);
  for (const TTemporaryDirectoryItem& item : FItems)
    if (item.ThreadId == id) return folder;
  const int handle = OpenDirectoryHandle(folder);
  // A folder that cannot be opened leaves no entry, so the next call tries again.
  if (handle >= 0) FItems.push_back({id, handle});
  return folder;
}

void TTemporaryDirectory::DeleteAll() {
  std::lock_guard lock(FLock);
  for (TTemporaryDirectoryItem& item : FItems)
    CloseHandle(item.Handle);
  FItems.clear();
  CloseHandle(FProcessHandle);
  // Only a process folder that was asked for is deleted. The flag is reset, so a later
  // ProcessTempDir opens it again; the application folder is left in place.
  if (!FProcessTried) return;
  FProcessTried = false;
  try {
    DeleteDirectoryTree(FProcessTempDir, true);
  } catch (const Exception& e) {
    FileReport().Show(mlError, e.Message());
  }
}

TTemporaryDirectory& TemporaryDirectory() {
  // Created on first use, with initialisation that is safe across threads. It is destroyed at
  // exit, and that deletes the process folder.
  static TTemporaryDirectory instance;
  return instance;
}

}  // namespace movarix

// The buffered file through which files are read and written: byte-order-mark charsets, line reading,
// protected rewrites that replace the target only when the bytes changed; the per-thread temporary
// folders and the process-wide file statistics.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace movarix {

class ILineLog;

enum TFileMode : uint8_t { fmReadOnly, fmRewrite, fmAppend, fmReadAndWrite };

enum TFileCharset : uint8_t {
  fcUnknown,
  fcAnsi,
  fcUTF8,
  fcUTF16BE,
  fcUTF16LE,
  fcUTF32BE,
  fcUTF32LE,
  fcUTF7a,
  fcUTF7b,
  fcUTF7c,
  fcUTF7d,
  fcUTF1,
  fcUTFEBCDIC,
  fcSCSU,
  fcBOCU1,
  fcBOCU1b,
  fcGB18030
};

enum TBackupFolder : uint8_t {
  bfNone,   // no backup copy
  bfSame,   // beside the file, name prefixed "~"
  bfSub,    // in the subfolder "~backup/" of the file's folder
  bfSubEx,  // in "~backup/" + file name + "/"
};

// An identifier as display words: "_" becomes a blank, and a blank goes before each capital that
// follows a small letter, or that follows a capital and is followed by a small letter.
std::string SplitWords(std::string_view identifier);
// "Read Only", "Rewrite", "Append", "Read And Write".
std::string FileModeDisplayName(TFileMode mode);

// The byte-order mark of a charset (empty for fcUnknown and fcAnsi) and its code-unit width in bytes.
std::string_view ByteOrderMark(TFileCharset charset);
uint32_t CharsetUnitWidth(TFileCharset charset);
// The charset whose mark starts the bytes (the marks compared in enumeration order, so FF FE 00 00
// is fcUTF16LE), or fcUnknown.
TFileCharset DetectByteOrderMark(std::string_view head);

// Text without a byte-order mark: the bytes as they are when they are valid UTF-8 (whatever the locale),
// else in the ANSI code page, the codeset of the current locale; bytes that do not decode are taken as
// Windows-1252.
std::string AnsiToText(std::string_view bytes);
// Characters the codeset cannot hold are written in Windows-1252 when it has them, else as "?".
std::string TextToAnsi(std::string_view text);
// UTF-8 bytes as valid UTF-8 text: bytes that are not part of a valid sequence are taken as Windows-1252.
std::string Utf8ToText(std::string_view bytes);
// Text to and from the bytes of fcAnsi, fcUTF8, fcUTF16BE or fcUTF16LE; false for any other charset.
bool TextToCharset(std::string_view text, TFileCharset charset, std::string& bytes);
bool CharsetToText(std::string_view bytes, TFileCharset charset, std::string& text);

// Open flags. The sequential-scan hint is passed by every caller; OpenNoByteOrderMark writes and
// detects no mark; OpenNoCharsetDetection detects no charset when opening for reading.
inline constexpr uint32_t OpenNoByteOrderMark = 0x00000008;
inline constexpr uint32_t OpenSequentialScan = 0x08000000;
inline constexpr uint32_t OpenNoCharsetDetection = 0x20000000;
inline constexpr uint32_t OpenOverlapped = 0x40000000;

inline constexpr uint64_t FileBufferSize = 262144;

// Process-wide counts of the operating-system reads and writes that succeeded.
struct TFileStatistics {
  std::atomic<uint64_t> ReadCount{0};
  std::atomic<uint64_t> WriteCount{0};
  std::atomic<uint64_t> ReadBytes{0};
  std::atomic<uint64_t> WriteBytes{0};

  void AddRead(uint64_t bytes);
  void AddWrite(uint64_t bytes);
};
extern TFileStatistics FileStatistics;

class TFile {
 public:
  TFile();
  // A file still open is closed forced, with the warning "Forcing close of file %1.".
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  TFileCharset Charset() const { return FCharset; }
  void SetCharset(TFileCharset value) { FCharset = value; }
  // The charset taken for a file without a byte-order mark (fcAnsi by default).
  TFileCharset DefaultCharset() const { return FDefaultCharset; }
  void SetDefaultCharset(TFileCharset value) { FDefaultCharset = value; }
  // On (the default), fmRewrite and fmReadAndWrite write a temporary copy beside the target, which
  // replaces the target on close (only when its bytes changed and no write failed).
  bool Protection() const { return FProtection; }
  void SetProtection(bool value) { FProtection = value; }
  bool DeleteAfterClose() const { return FDeleteAfterClose; }
  void SetDeleteAfterClose(bool value) { FDeleteAfterClose = value; }
  TBackupFolder BackupFolder() const { return FBackupFolder; }
  void SetBackupFolder(TBackupFolder value) { FBackupFolder = value; }
  bool SkipSameData() const { return FSkipSameData; }
  void SetSkipSameData(bool value) { FSkipSameData = value; }
  // A quiet file asks no question and reports no I/O error: a refused operation fails at once and
  // LastError tells why. Log files are quiet, so that a log write never waits for an answer.
  bool Quiet() const { return FQuiet; }
  void SetQuiet(bool value) { FQuiet = value; }
  // The system's error code of the last refused operation since Open; 0 when none was refused.
  int LastError() const { return FLastError; }

  // The file descriptor, -1 when not open.
  int Handle() const { return FHandle; }
  bool Opened() const { return FHandle >= 0; }
  // The name given to Open, and the name actually opened (the temporary copy or the expanded name).
  const std::string& FileName() const { return FFileName; }
  const std::string& TempFileName() const { return FTempFileName; }
  TFileMode Mode() const { return FMode; }
  // Positions and sizes count from the end of the byte-order mark.
  uint64_t FilePos() const { return FFilePos; }
  uint64_t FileSize() const { return FFileSize; }

  // The logger of this file's debug and warning lines: the main log unless set; nullptr for none.
  ILineLog* Logger() const { return FLogger; }
  bool LogsToMainLog() const { return FLogToMainLog; }
  void SetLogger(ILineLog* value);
  void SetMainLogAsLogger();

  bool Open(const std::string& fileName, TFileMode mode, uint32_t flags = OpenSequentialScan);
  bool Seek(uint64_t pos);
  bool SeekBegin() { return Seek(0); }
  bool SeekEnd() { return Seek(FFileSize); }
  // Unbuffered transfers at FilePos.
  bool BlockRead(void* buffer, uint32_t count);
  bool BlockWrite(const void* buffer, uint32_t count);
  // Writes count zero bytes.
  bool FillWrite(uint64_t count);

  // Buffered line reading; false at the end of the file. The line end is not part of the line.
  bool ReadlnNoConversion(std::string& bytes);
  // The line in the ANSI code page (fcAnsi bytes as they are; fcUTF8 converted).
  bool ReadlnAnsi(std::string& line);
  // The line as UTF-8 text.
  bool Readln(std::string& line);

  // Buffered writing at FilePos.
  bool WriteNoConversion(const void* data, size_t count);
  bool WriteNoConversion(std::string_view bytes) { return WriteNoConversion(bytes.data(), bytes.size()); }
  // ANSI bytes: written as they are for fcAnsi, converted for the other charsets.
  bool WriteAnsi(std::string_view line);
  // UTF-8 text converted to Charset.
  bool Write(std::string_view text);
  bool WritelnAnsi(std::string_view line);
  bool Writeln(std::string_view text);

  // ChangeDate sets the last-write time to now for a written file; Forced drops a protected rewrite.
  bool Close(bool changeDate = true, bool forced = false);
  bool Truncate();
  bool FlushFileBuffers();
  bool Eof() const { return FFilePos >= FFileSize; }
  bool Lock(uint64_t start, uint64_t length);
  bool UnLock(uint64_t start, uint64_t length);

 private:
  void LogLine(const std::string& text, int level) const;
  // Asks whether to try a refused operation again; a quiet file only remembers the error.
  bool RetryAfter(const std::string& path, int error);
  void ReportError(const std::string& path, int error);
  bool ProtectedMode() const;
  bool OpenHandle(uint32_t flags);
  void DetectCharset(uint32_t flags, uint64_t size);
  bool SaveBuffer();
  bool LoadWindow();
  bool RawSetEnd(uint64_t size);
  bool PutInPlace();
  void DiscardTemporary();

  TFileCharset FCharset = fcUTF8;
  TFileCharset FDefaultCharset = fcAnsi;
  bool FProtection = true;
  bool FDeleteAfterClose = false;
  int FHandle = -1;
  std::string FFileName;
  std::string FExpandedName;
  std::string FTempFileName;
  TFileMode FMode = fmReadOnly;
  TBackupFolder FBackupFolder = bfNone;
  bool FSkipSameData = true;
  bool FQuiet = false;
  int FLastError = 0;
  std::vector<uint8_t> FBuffer;
  uint64_t FBufStart = UINT64_MAX;
  uint64_t FBufLength = 0;  // the bytes of the window that hold file data
  uint64_t FBufferSize = FileBufferSize;
  uint64_t FBufWritten = 0;  // the bytes of the window up to the last one written
  bool FNeedSaveBuffer = false;
  int64_t FFileBegin = 0;
  uint64_t FFilePos = 0;
  uint64_t FFileSize = 0;
  bool FProtected = false;    // this session writes a temporary copy
  bool FWriteFailed = false;  // a write, truncation or flush failed in this session
  ILineLog* FLogger = nullptr;
  bool FLogToMainLog = true;
};

// The per-thread temporary folders: TEMP (else TMPDIR, else /tmp), an application folder in it, a
// process folder in that, a folder per thread in that. Folders are created and held open on first use.
class TTemporaryDirectory {
 public:
  TTemporaryDirectory();
  // Deletes the process folder (DeleteAll); the application folder stays.
  ~TTemporaryDirectory();
  TTemporaryDirectory(const TTemporaryDirectory&) = delete;
  TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

  std::string UserTempDir() const;
  std::string ApplicationTempDir();
  std::string ProcessTempDir();
  // The calling thread's folder.
  std::string ThreadTempDir();
  // Closes every held folder but the application's and deletes the process folder with its contents.
  void DeleteAll();

 private:
  struct TTemporaryDirectoryItem {
    uint32_t ThreadId;
    int Handle;
  };
  std::mutex FLock;
  std::string FUserTempDir;
  std::string FApplicationTempDir;
  std::string FProcessTempDir;
  int FApplicationHandle = -1;
  int FProcessHandle = -1;
  bool FApplicationTried = false;
  bool FProcessTried = false;
  std::vector<TTemporaryDirectoryItem> FItems;
};
// The one instance, alive from the program's start to its end.
TTemporaryDirectory& TemporaryDirectory();

}  // namespace movarix

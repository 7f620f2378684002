#include "log/uFileLogger.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "files/uFile.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uMessages.h"
#include "util/uExceptions.h"
#include "util/uMainTimer.h"

namespace movarix {

// --- Settings ---

namespace {

std::atomic<uint64_t> SizeLimitSetting{TLogFileSettings().SizeLimit};
std::atomic<uint32_t> BackupsSetting{TLogFileSettings().Backups};
std::atomic<int64_t> RetryIntervalSetting{TLogFileSettings().RetryInterval.count()};

uint64_t SizeLimit() {
  return std::max(SizeLimitSetting.load(std::memory_order_relaxed), MinimumLogFileSizeLimit);
}

}  // namespace

void SetLogFileSettings(const TLogFileSettings& settings) {
  SizeLimitSetting.store(settings.SizeLimit);
  BackupsSetting.store(settings.Backups);
  RetryIntervalSetting.store(settings.RetryInterval.count());
}

TLogFileSettings LogFileSettings() {
  return {SizeLimitSetting.load(), BackupsSetting.load(),
          std::chrono::milliseconds(RetryIntervalSetting.load())};
}

// --- The flusher ---

namespace {

// A line waits at most this long in its logger before the flusher begins to write it.
constexpr auto FlushDelay = std::chrono::milliseconds(50);
// A logger that holds this many bytes writes them at once.
constexpr size_t MaxPendingBytes = 64 * 1024;
// Entries are written out in blocks that end where the file's size is a multiple of this: the system
// then keeps the file's pages in large pieces, which costs it a third less per byte than blocks that end
// anywhere.
constexpr uint64_t WriteAlignment = MaxPendingBytes;
// A buffer that grew beyond this for a burst or a very long line gives its room back once it is used.
constexpr size_t LargeRoom = 256 * 1024;

}  // namespace

// One thread for the process that writes the loggers' pending lines shortly after they were added, so
// that a line costs no system call of its own and a crash of the program loses only the last moments.
class TLogFlusher {
 public:
  // Queues a logger whose lines wait (called under the logger's lock). False when there is no flusher
  // (it has stopped at exit, or no thread can be made): the logger then writes at once.
  bool Enqueue(TFileLogger* logger);
  // Takes a logger that goes away out of the queue; waits while a batch that holds it is written.
  void Remove(TFileLogger* logger);
  // Writes what is queued and joins the thread; later loggers write at once.
  void Stop();

 private:
  void Run();

  std::mutex FBatchLock;  // held while a batch is written: Remove waits for it
  std::mutex FLock;       // guards the fields below
  std::condition_variable FWake;
  std::vector<TFileLogger*> FQueue;
  std::thread FThread;
  bool FStopping = false;
  bool FStopped = false;
};

namespace {

// Never destroyed, so that a logger freed during the program's exit still finds it; the thread is joined
// by the object below, which is destroyed after the main log.
TLogFlusher& Flusher() {
  static TLogFlusher* const flusher = new TLogFlusher;
  return *flusher;
}

struct TFlusherShutdown {
  TFlusherShutdown() = default;
  TFlusherShutdown(const TFlusherShutdown&) = delete;
  TFlusherShutdown& operator=(const TFlusherShutdown&) = delete;
  ~TFlusherShutdown() { Flusher().Stop(); }
};
TFlusherShutdown FlusherShutdown;

}  // namespace

bool TLogFlusher::Enqueue(TFileLogger* logger) {
  std::lock_guard lock(FLock);
  if (FStopped || FStopping) return false;
  if (!FThread.joinable()) {
    try {
      FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;  // the logger writes each line at once instead
    }
  }
  FQueue.push_back(logger);
  if (FQueue.size() == 1) FWake.notify_one();
  return true;
}

void TLogFlusher::Remove(TFileLogger* logger) {
  std::lock_guard batch(FBatchLock);
  std::lock_guard lock(FLock);
  FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), logger), FQueue.end());
}

void TLogFlusher::Stop() {
  {
    std::lock_guard lock(FLock);
    if (FStopped) return;
    FStopping = true;
  }
  FWake.notify_one();
  if (FThread.joinable()) FThread.join();
  std::lock_guard lock(FLock);
  FStopped = true;
}

void TLogFlusher::Run() {
  pthread_setname_np(pthread_self(), "Log.Flush");
  std::vector<TFileLogger*> batch;
  std::vector<std::string> problems;
  while (true) {
    {
      std::unique_lock lock(FLock);
      FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      // Lets the lines of a burst gather; a stop writes at once.
      FWake.wait_for(lock, FlushDelay, [this] { return FStopping; });
    }
    {
      std::lock_guard hold(FBatchLock);
      {
        std::lock_guard lock(FLock);
        batch.swap(FQueue);
      }
      for (TFileLogger* logger : batch) {
        std::string problem;
        logger->WriteOutQueued(problem);
        if (!problem.empty()) problems.push_back(std::move(problem));
      }
      batch.clear();
    }
    // Shown outside the batch, so that a message that waits for another thread cannot block a logger's
    // destruction.
    for (const std::string& problem : problems)
      ShowWarning(problem);
    problems.clear();
    std::lock_guard lock(FLock);
    if (FStopping && FQueue.empty()) return;
  }
}

// --- Log file names ---

namespace {

// The names used by the file loggers of this process: two loggers never share a file.
class TLogNames {
 public:
  bool Claim(const std::string& name) {
    std::lock_guard lock(FLock);
    return FNames.insert(name).second;
  }
  void Release(const std::string& name) {
    std::lock_guard lock(FLock);
    FNames.erase(name);
  }

 private:
  std::mutex FLock;
  std::set<std::string> FNames;
};

TLogNames& LogNames() {
  static TLogNames* const names = new TLogNames;  // loggers may outlive static destruction
  return *names;
}

// The n-th name a log may take: the name itself, then name + "1" .. "9" before the extension.
std::string LogFileCandidate(const std::string& fileName, int n) {
  return n == 0 ? fileName : InsertBeforeExtension(fileName, std::to_string(n));
}
constexpr int LogFileCandidates = 10;

uint64_t SizeOfOpenFile(int handle) {
  struct stat info {};
  if (fstat(handle, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// A backup of the log "stem.ext": "stem yyyy-mm-dd hh_nn_ss.ext", or with "_" and a counter before the
// extension when that name was taken.
struct TBackup {
  timespec Modified;
  std::string Stamp;
  uint32_t Counter;
  std::string Name;
};

bool ParseBackupName(const std::string& name, const std::string& stem, const std::string& extension,
                     TBackup& backup) {
  static constexpr std::string_view Pattern = "0000-00-00 00_00_00";
  if (!name.starts_with(stem + " ") || !name.ends_with(extension)) return false;
  const size_t start = stem.size() + 1;
  if (name.size() < start + Pattern.size() + extension.size()) return false;
  const std::string_view rest = std::string_view(name).substr(start, name.size() - start - extension.size());
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const bool digit = rest[i] >= '0' && rest[i] <= '9';
    if (Pattern[i] == '0' ? !digit : rest[i] != Pattern[i]) return false;
  }
  backup.Stamp = std::string(rest.substr(0, Pattern.size()));
  backup.Counter = 0;
  const std::string_view counter = rest.substr(Pattern.size());
  if (counter.empty()) return true;
  if (counter.size() < 2 || counter.size() > 5 || counter[0] != '_') return false;
  for (char c : counter.substr(1)) {
    if (c < '0' || c > '9') return false;
    backup.Counter = backup.Counter * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

std::string CannotWriteText(const std::string& fileName, int error) {
  return InsertArguments("The log file %1 cannot be written: ", {fileName}) +
         (error != 0 ? IOErrorText(error) : std::string("no backup name is free")) +
         ". Its lines are dropped and counted until it can be written again.";
}

std::string DroppedLinesText(uint64_t count) {
  return std::to_string(count) + " lines were dropped while the log could not be written";
}

}  // namespace

// --- TFileLogger ---

char* TLogBuffer::Room(size_t count) {
  if (FBytes.size() - FSize < count) FBytes.resize(std::max(FSize + count, 2 * FBytes.size()));
  return FBytes.data() + FSize;
}

void TLogBuffer::Clear() {
  FSize = 0;
  if (FBytes.size() > LargeRoom) std::string().swap(FBytes);
}

void TLogBuffer::Consume(size_t count) {
  FSize -= count;
  std::memmove(FBytes.data(), FBytes.data() + count, FSize);
}

void TLogBuffer::Append(std::string_view bytes) {
  char* const room = Room(bytes.size());
  std::memcpy(room, bytes.data(), bytes.size());
  FSize += bytes.size();
}

TFileLogger::TFileLogger(const std::string& fileName) : FRequestedName(fileName) {
  for (int n = 0; n < LogFileCandidates && !FClaimed; ++n) {
    FFileName = LogFileCandidate(fileName, n);
    FClaimed = LogNames().Claim(FFileName);
  }
  if (FClaimed) return;
  FFileName = fileName;
  SetLoggingLevel(mlNone);
  ShowError("Can not create logger file \"" + fileName + "\"");
}

TFileLogger::~TFileLogger() {
  Flusher().Remove(this);
  CloseFile();
  if (FClaimed) LogNames().Release(FFileName);
}

std::string TFileLogger::FileName() const {
  std::lock_guard lock(FLock);
  return FFileName;
}

bool TFileLogger::FileOpened() const {
  std::lock_guard lock(FLock);
  return FFile && FFile->Opened();
}

uint64_t TFileLogger::DroppedLines() const {
  std::lock_guard lock(FLock);
  return FDropped;
}

void TFileLogger::AddLines(TDateTime logTime, std::span<const TLogLine> lines) {
  TProblem problem;
  {
    std::lock_guard lock(FLock);
    if (!FClaimed) return;
    // Lines read together share their time: its text is made once.
    char stampText[40];
    const std::string_view stamp(
        stampText, FStamp.Text(logTime, MainTimer.PrecisionDigits()).copy(stampText, sizeof stampText));
    while (!lines.empty()) {
      const size_t plain = AppendPlain(stamp, lines);
      if (plain > 0) ScheduleWrite(problem);
      lines = lines.subspan(plain);
      if (lines.empty()) break;
      // A line to escape, a file to open or to rotate first: the line on its own.
      const TLogLine& line = lines.front();
      if ((!FFailing && FFile && FFile->Opened()) || Writable(logTime, problem))
        Append(logTime, stamp, line.Text, line.Level, problem);
      else
        ++FDropped;
      lines = lines.subspan(1);
    }
  }
  if (!problem.empty()) ShowWarning(problem);
}

void TFileLogger::Flush() {
  TProblem problem;
  {
    std::lock_guard lock(FLock);
    if (FFile && FFile->Opened() && WriteOut(problem) && !FFile->FlushFileBuffers())
      Fail(FFile->LastError(), problem);
  }
  if (!problem.empty()) ShowWarning(problem);
}

void TFileLogger::CloseFile() {
  TProblem problem;
  {
    std::lock_guard lock(FLock);
    if (FFile && FFile->Opened() && WriteOut(problem)) CloseHandle(problem);
  }
  if (!problem.empty()) ShowWarning(problem);
}

void TFileLogger::WriteOutQueued(TProblem& problem) {
  std::lock_guard lock(FLock);
  FQueued = false;
  if (FFile && FFile->Opened()) WriteOut(problem);
}

bool TFileLogger::Writable(TDateTime logTime, TProblem& problem) {
  if (!FFailing) return (FFile && FFile->Opened()) || OpenFile(logTime, problem);
  const auto interval = std::chrono::milliseconds(RetryIntervalSetting.load(std::memory_order_relaxed));
  if (std::chrono::steady_clock::now() - FFailedAt < interval) return false;
  if (!FFile->Opened() && !OpenFile(logTime, problem)) return false;
  // Writing works again once the count of the dropped lines is written.
  AppendEntry(logTime, DroppedLinesText(FDropped), mlWarning);
  if (!WriteOut(problem)) return false;
  FFailing = false;
  FDropped = 0;
  return true;
}

bool TFileLogger::OpenFile(TDateTime logTime, TProblem& problem) {
  if (!FFile) {
    FFile = std::make_unique<TFile>();
    FFile->SetLogger(nullptr);  // writing a log never logs
    FFile->SetQuiet(true);
    FFile->SetCharset(fcUTF8);
  }
  if (!OpenAppending(problem)) return false;
  BeginFile(logTime, std::string());
  // A log that is full already (from an earlier run) becomes a backup before the first new line.
  if (FFileSize >= SizeLimit()) return Rotate(logTime, problem);
  return true;
}

bool TFileLogger::OpenAppending(TProblem& problem) {
  if (FFile->Open(FFileName, fmAppend, OpenSequentialScan)) return true;
  int error = FFile->LastError();
  // Another program writes the file: the next name that no logger uses.
  for (int n = 0; n < LogFileCandidates && error == EBUSY; ++n) {
    const std::string candidate = LogFileCandidate(FRequestedName, n);
    if (candidate == FFileName || !LogNames().Claim(candidate)) continue;
    if (FFile->Open(candidate, fmAppend, OpenSequentialScan)) {
      LogNames().Release(FFileName);
      FFileName = candidate;
      return true;
    }
    LogNames().Release(candidate);
    error = FFile->LastError();
  }
  Fail(error, problem);
  return false;
}

void TFileLogger::BeginFile(TDateTime logTime, const std::string& continuedFrom) {
  FFileSize = SizeOfOpenFile(FFile->Handle());
  const size_t markSize = ByteOrderMark(fcUTF8).size();
  FUnfinishedEntryAt = FFileSize;
  FNextBoundary = FFileSize - FFileSize % WriteAlignment + WriteAlignment;
  FBoundary = {};
  FPreambleSize = markSize + std::strlen(LogHeaderLine);
  if (FFileSize <= markSize) AppendPending(LogHeaderLine, 0);
  if (continuedFrom.empty()) return;
  AppendEntry(logTime, "Continued from " + continuedFrom, mlInformation);
  FPreambleSize = FFileSize + FPending.Size();
}

bool TFileLogger::Rotate(TDateTime logTime, TProblem& problem) {
  if (!WriteOut(problem) || !CloseHandle(problem)) return false;
  std::string backup = FFileName;
  if (!MakeBackupName(backup)) {
    Fail(0, problem);
    return false;
  }
  if (rename(FFileName.c_str(), backup.c_str()) != 0) {
    Fail(errno, problem);
    return false;
  }
  DeleteOldBackups(problem);
  if (!OpenAppending(problem)) return false;
  BeginFile(logTime, ExtractFileName(backup));
  return true;
}

void TFileLogger::DeleteOldBackups(TProblem& problem) {
  const std::string folder = ExtractFilePath(FFileName);
  const std::string name = ExtractFileName(FFileName);
  const std::string stem = RemoveExtension(name);
  const std::string extension = ExtractFileExt(name);
  std::vector<TBackup> backups;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!listing) return;
    while (const dirent* entry = readdir(listing.get())) {
      TBackup backup{};
      backup.Name = entry->d_name;
      struct stat info {};
      if (!ParseBackupName(backup.Name, stem, extension, backup)) continue;
      if (lstat((folder + backup.Name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      backup.Modified = info.st_mtim;
      backups.push_back(std::move(backup));
    }
  }
  const size_t keep = BackupsSetting.load(std::memory_order_relaxed);
  if (backups.size() <= keep) return;
  // Newest first: by the time of the last write (the names' local times can repeat an hour), then name.
  const auto key = [](const TBackup& b) {
    return std::tie(b.Modified.tv_sec, b.Modified.tv_nsec, b.Stamp, b.Counter);
  };
  std::sort(backups.begin(), backups.end(),
            [&](const TBackup& a, const TBackup& b) { return key(a) > key(b); });
  for (size_t i = keep; i < backups.size(); ++i) {
    const std::string path = folder + backups[i].Name;
    if (unlink(path.c_str()) == 0 || errno == ENOENT || FBackupProblemShown || !problem.empty()) continue;
    FBackupProblemShown = true;  // once per logger: a rotation may follow every few seconds
    problem = "An old backup of a log cannot be deleted: " + IOErrorText(errno) + ": " + path;
  }
}

void TFileLogger::AppendEntry(TDateTime logTime, std::string_view line, TMessageLevel level) {
  MakeEntry(FStamp.Text(logTime, MainTimer.PrecisionDigits()), level, line);
  AppendMadeEntry(0);
}

void TFileLogger::MakeEntry(std::string_view stamp, TMessageLevel level, std::string_view line) {
  FEntry.clear();
  AppendLogEntry(FEntry, stamp, level, line);
}

void TFileLogger::AppendMadeEntry(uint64_t lines) {
  AppendPending(FEntry, lines);
  if (FEntry.capacity() > LargeRoom) std::string().swap(FEntry);
}

void TFileLogger::AppendPending(std::string_view entry, uint64_t lines) {
  const uint64_t start = FFileSize + FPending.Size();
  FPending.Append(entry);
  if (start + entry.size() >= FNextBoundary) NoteBoundary(start, start + entry.size(), lines);
  FPendingLines += lines;
}

void TFileLogger::NoteBoundary(uint64_t start, uint64_t end, uint64_t lines) {
  const uint64_t boundary = end - end % WriteAlignment;
  if (boundary == end)
    FBoundary = {boundary, FPendingLines + lines, end};
  else
    FBoundary = {boundary, FPendingLines, start};
  FNextBoundary = boundary + WriteAlignment;
}

void TFileLogger::Append(TDateTime logTime, std::string_view stamp, std::string_view line,
                         TMessageLevel level, TProblem& problem) {
  MakeEntry(stamp, level, line);
  const uint64_t bytesBefore = FFileSize + FPending.Size();
  if (bytesBefore + FEntry.size() > SizeLimit() && bytesBefore > FPreambleSize) {
    // The entry is the first of the next file, which begins with an entry of its own.
    if (!Rotate(logTime, problem)) {
      ++FDropped;
      return;
    }
    MakeEntry(stamp, level, line);
  }
  AppendMadeEntry(1);
  ScheduleWrite(problem);
}

size_t TFileLogger::AppendPlain(std::string_view stamp, std::span<const TLogLine> lines) {
  if (FFailing || !FFile || !FFile->Opened()) return 0;
  size_t room = 0;
  for (const TLogLine& line : lines)
    room += PlainLogEntrySize(stamp, line.Text);
  const uint64_t limit = SizeLimit();
  char* const start = FPending.Room(room);
  char* end = start;
  const uint64_t before = FFileSize + FPending.Size();
  size_t taken = 0;
  for (const TLogLine& line : lines) {
    if (!line.Text.empty()) {
      char* const entryEnd = WritePlainLogEntry(end, stamp, line.Level, line.Text);
      if (!entryEnd) break;
      const uint64_t entryEndAt = before + static_cast<uint64_t>(entryEnd - start);
      if (entryEndAt > limit) break;
      if (entryEndAt >= FNextBoundary)
        NoteBoundary(before + static_cast<uint64_t>(end - start), entryEndAt, 1);
      end = entryEnd;
      ++FPendingLines;
    }
    ++taken;
  }
  FPending.Use(end);
  return taken;
}

void TFileLogger::ScheduleWrite(TProblem& problem) {
  if (!FQueued) FQueued = Flusher().Enqueue(this);
  if (!FQueued)
    WriteOut(problem);
  else if (FPending.Size() >= MaxPendingBytes)
    WriteOutToBoundary(problem);
}

bool TFileLogger::WriteOut(TProblem& problem) {
  if (FPending.Empty()) return true;
  if (!WritePending(FPending.Size(), problem)) return false;
  FPending.Clear();
  FPendingLines = 0;
  FUnfinishedEntryAt = FFileSize;
  return true;
}

bool TFileLogger::WriteOutToBoundary(TProblem& problem) {
  if (FBoundary.At <= FFileSize) return WriteOut(problem);
  const auto count = static_cast<size_t>(FBoundary.At - FFileSize);
  if (!WritePending(count, problem)) return false;
  FPending.Consume(count);
  FPendingLines -= FBoundary.Lines;
  FUnfinishedEntryAt = FBoundary.EntryAt;
  return true;
}

bool TFileLogger::WritePending(size_t count, TProblem& problem) {
  // No part of an entry stays in the file: the start of one that was written in part goes as well.
  const uint64_t entryAt = FFile->FilePos() - (FFileSize - FUnfinishedEntryAt);
  if (FFile->BlockWrite(FPending.Data(), static_cast<uint32_t>(count))) {
    FFileSize += count;
    return true;
  }
  const int error = FFile->LastError();
  if (FFile->Seek(entryAt)) FFile->Truncate();
  Fail(error, problem);
  return false;
}

bool TFileLogger::CloseHandle(TProblem& problem) {
  if (FFile->Close(true, false)) return true;
  Fail(FFile->LastError(), problem);
  return false;
}

void TFileLogger::Fail(int error, TProblem& problem) {
  if (FFile && FFile->Opened()) FFile->Close(false, false);
  FDropped += FPendingLines;
  FPending.Clear();
  FPendingLines = 0;
  FFailedAt = std::chrono::steady_clock::now();
  if (FFailing) return;
  FFailing = true;
  problem = CannotWriteText(FFileName, error);
}

// --- TLog ---

TLog::TLog(const std::string& fileName) : TFileLogger(fileName) {
  Add("Started Version " + ProjectInfo().GetProjectInfo(piProductVersion), mlInformation);
  if (Debug()) Add("Operating System Version: " + OperatingSystemVersionText(), mlDebug);
}

TLog::~TLog() {
  Add("Finished", mlInformation);
}

namespace {
std::atomic<std::string (*)()> OperatingSystemVersionSource{nullptr};
}  // namespace

std::string OperatingSystemVersionText() {
  const auto source = OperatingSystemVersionSource.load();
  return source ? source() : std::string();
}

void SetOperatingSystemVersionSource(std::string (*source)()) {
  OperatingSystemVersionSource.store(source);
}

// --- The main log ---

namespace {

std::unique_ptr<TLog> MainLogOwner;
std::atomic<TLog*> MainLogInstance{nullptr};
std::atomic<bool> MainLogCreatingFlag{false};

}  // namespace

TLog* MainLog() {
  return MainLogInstance.load();
}

bool MainLogCreating() {
  return MainLogCreatingFlag.load();
}

std::string MainLogFileName() {
  return ProjectLocalAppDataDir() + "Log/" + ProjectInfo().GetProjectInfo(piInternalName) + ".log";
}

namespace {

// Blocks MainLogAdd while the main log is being created.
struct TCreatingGuard {
  TCreatingGuard() { MainLogCreatingFlag.store(true); }
  ~TCreatingGuard() { MainLogCreatingFlag.store(false); }
  TCreatingGuard(const TCreatingGuard&) = delete;
  TCreatingGuard& operator=(const TCreatingGuard&) = delete;
};

}  // namespace

void CreateMainLog() {
  TCreatingGuard guard;
  const std::string fileName = MainLogFileName();
  CreateDirectoryChain(ExtractFilePath(fileName));
  CreateMainLog(fileName);
}

void CreateMainLog(const std::string& fileName) {
  FreeMainLog();
  TCreatingGuard guard;
  MainLogOwner = std::make_unique<TLog>(fileName);
  MainLogInstance.store(MainLogOwner.get());
}

void FreeMainLog() {
  MainLogInstance.store(nullptr);
  MainLogOwner.reset();
}

}  // namespace movarix

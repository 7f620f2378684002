#include "settings/uFileLogger.h"

#include <sys/stat.h>

#include <atomic>

#include "app/uProjectInfo.h"
#include "app/uStartupEnvironment.h"
#include "messages/uMessages.h"
#include "process/uSystemInfo.h"
#include "settings/uFile.h"
#include "settings/uFiles.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"
#include "util/uMainTimer.h"

namespace movarix {

namespace {

// The first name that can be opened: the name itself, then name + "1" .. "9" before the extension.
bool ChooseLogFile(const std::string& fileName, std::string& chosen) {
  for (int n = 0; n <= 9; ++n) {
    chosen = n == 0 ? fileName : InsertBeforeExtension(fileName, std::to_string(n));
    if (FileCanBeOpened(chosen)) return true;
  }
  return false;
}

uint64_t SizeOfOpenFile(int handle) {
  struct stat info {};
  if (fstat(handle, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// A log that is already large when a run starts is moved to name + "_" + date of its last write;
// when that name is taken the log stays and is appended to.
void MoveLargeLog(const std::string& fileName) {
  uint64_t size = 0;
  try {
    size = FileSizeOf(fileName);
  } catch (const Exception&) {
    return;  // a missing or unreadable file is left to the open that follows
  }
  if (size < LogMoveAtStartSize) return;
  const std::string date = DateText(osPlain, FileTimeToLocalDateTime(LastWriteTimeOf(fileName)));
  const std::string target = InsertBeforeExtension(fileName, "_" + date);
  if (FileExists(target)) return;
  try {
    MoveFileReplacing(fileName, target);
  } catch (const Exception& e) {
    ReportException(e);
  }
}

}  // namespace

// TFileLogger

TFileLogger::TFileLogger(const std::string& fileName) {
  if (!ChooseLogFile(fileName, FFileName)) {
    FFileName = fileName;
    SetLoggingLevel(mlNone);
    ShowError("Can not create logger file \"" + fileName + "\"");
    return;
  }
  MoveLargeLog(FFileName);
  FFile = std::make_unique<TFile>();
  FFile->SetLogger(nullptr);  // writing a log never logs
  FFile->SetCharset(fcUTF8);
  if (!FFile->Open(FFileName, fmAppend, OpenSequentialScan)) {
    FFile.reset();
    SetLoggingLevel(mlNone);
    return;
  }
  FFileSize = SizeOfOpenFile(FFile->Handle());
  if (FFileSize <= ByteOrderMark(fcUTF8).size()) {
    const std::string header = LogHeaderLine;
    if (FFile->BlockWrite(header.data(), static_cast<uint32_t>(header.size()))) FFileSize += header.size();
  }
}

TFileLogger::~TFileLogger() {
  Flush();
  std::lock_guard lock(FLock);
  if (FFile && FFile->Opened()) FFile->Close(true);
  FFile.reset();
}

void TFileLogger::Add(TDateTime logTime, const std::string& line, TMessageLevel level) {
  if (line.empty()) return;
  // A write failure may report through the main log; a line that comes back here on the same thread
  // while this logger writes is dropped instead of waiting for itself.
  if (FWriter.load() == std::this_thread::get_id()) return;
  const std::string text = LogDateTimeText(logTime, MainTimer.PrecisionDigits()) + '\t' + LevelLetter(level) +
                           '\t' + EscapeText(line) + "\r\n";
  std::lock_guard lock(FLock);
  if (FClosed && FFile && FFile->Open(FFileName, fmAppend, OpenSequentialScan)) {
    FClosed = false;
    FFileSize = SizeOfOpenFile(FFile->Handle());
  }
  if (!FFile || !FFile->Opened()) return;
  if (FFileSize + text.size() > LogSizeLimit) {
    SetLoggingLevel(mlNone);
    return;
  }
  FWriter.store(std::this_thread::get_id());
  if (FFile->BlockWrite(text.data(), static_cast<uint32_t>(text.size()))) FFileSize += text.size();
  FWriter.store(std::thread::id());
}

void TFileLogger::Flush() {
  std::lock_guard lock(FLock);
  if (!FFile || !FFile->Opened()) return;
  FWriter.store(std::this_thread::get_id());
  FFile->FlushFileBuffers();
  FWriter.store(std::thread::id());
}

void TFileLogger::CloseFile() {
  std::lock_guard lock(FLock);
  if (!FFile || !FFile->Opened()) return;
  FWriter.store(std::this_thread::get_id());
  FFile->Close(true);
  FWriter.store(std::thread::id());
  FClosed = true;
}

// TLog

TLog::TLog(const std::string& fileName) : TFileLogger(fileName) {
  Add("Started Version " + ProjectInfo().GetProjectInfo(piProductVersion), mlInformation);
  if (Debug()) Add("Operating System Version: " + OperatingSystemVersionText(), mlDebug);
}

TLog::~TLog() {
  Add("Finished", mlInformation);
}

std::string OperatingSystemVersionText() {
  return OperatingSystem().NameAndVersion();
}

// The main log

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

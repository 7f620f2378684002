#include "process/uPipedExternalApplication.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>

#include "files/uFile.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "util/uExceptions.h"
#include "util/uUtf8.h"
#include "util/uWideScans.h"

namespace movarix {

namespace {

// The time of the last read of the pipe read loop, on its thread; zero on other threads.
thread_local TDateTime LastReadTime = 0;

void MainLogDebug(const std::string& text) {
  if (MainLogAccepts(mlDebug)) MainLogAdd(text, mlDebug);
}

void CloseFd(int& fd) {
  if (fd < 0) return;
  close(fd);
  fd = -1;
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Writes all bytes; a reader that is gone gives EPIPE instead of the process-wide SIGPIPE.
int WriteAll(int fd, const std::string& bytes) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  int error = 0;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = write(fd, bytes.data() + written, bytes.size() - written);
    if (result >= 0) {
      written += static_cast<size_t>(result);
      continue;
    }
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  if (error == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

// The text of output bytes, each line decoded on its own as the line handler gets it.
std::string DecodeLines(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  for (size_t start = 0; start < bytes.size();) {
    const size_t lineFeed = bytes.find('\n', start);
    const size_t end = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    text += AnsiToText(bytes.substr(start, end - start));
    start = end;
  }
  return text;
}

// The first CR or LF in [from, end), or end; the top bits of the bytes before it are added to highBits.
const char* FindLineBreakNarrow(const char* from, const char* end, unsigned& highBits) {
#if defined(__SSE2__)
  const __m128i carriageReturn = _mm_set1_epi8('\r'), lineFeed = _mm_set1_epi8('\n');
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, lineFeed))));
    const auto highs = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (breaks != 0) {
      const int at = __builtin_ctz(breaks);
      highBits |= highs & ((1u << at) - 1);
      return from + at;
    }
    highBits |= highs;
  }
#endif
  for (; from < end && *from != '\r' && *from != '\n'; ++from)
    highBits |= static_cast<unsigned char>(*from) & 0x80u;
  return from;
}

#if MOVARIX_WIDE_SCANS
// FindLineBreakNarrow thirty-two bytes at a time.
[[gnu::target("avx2")]] const char* FindLineBreakWide(const char* from, const char* end, unsigned& highBits) {
  const __m256i carriageReturn = _mm256_set1_epi8('\r'), lineFeed = _mm256_set1_epi8('\n');
  for (; end - from >= 32; from += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const auto breaks = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, carriageReturn), _mm256_cmpeq_epi8(bytes, lineFeed))));
    const auto highs = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    if (breaks != 0) {
      const int at = __builtin_ctz(breaks);
      highBits |= highs & ((1u << at) - 1);
      return from + at;
    }
    highBits |= highs;
  }
  return FindLineBreakNarrow(from, end, highBits);
}
#endif

// The first CR or LF in [from, end), or end; ascii tells whether the bytes before it are all below 128.
const char* FindLineBreak(const char* from, const char* end, bool& ascii) {
  unsigned highBits = 0;
#if MOVARIX_WIDE_SCANS
  const char* const lineBreak =
      WideScans() ? FindLineBreakWide(from, end, highBits) : FindLineBreakNarrow(from, end, highBits);
#else
  const char* const lineBreak = FindLineBreakNarrow(from, end, highBits);
#endif
  ascii = highBits == 0;
  return lineBreak;
}

}  // namespace

TDateTime OutputReceivedTime() {
  return LastReadTime != 0 ? LastReadTime : TDateTimeLogger::LogNow();
}

// TExternalApplicationReader

TExternalApplicationReader::TExternalApplicationReader(TPipedExternalApplication& externalApplication,
                                                       int stream, std::string name)
    : TPipeReader(stream), FExternalApplication(externalApplication), FName(std::move(name)) {}

void TExternalApplicationReader::OnBytes(std::string_view bytes) {
  LastReadTime = TDateTimeLogger::LogNow();
  if (MainLogAccepts(mlDebug))
    MainLogAdd("Reading " + std::to_string(bytes.size()) + " bytes from " + FExternalApplication.FileName(),
               mlDebug);
  const bool wantsText = FExternalApplication.OnRead() || FExternalApplication.RequireOutputText();
  if (wantsText) {
    // A character split by this read waits for the rest of its bytes.
    FChunk.append(bytes);
    const size_t complete = FChunk.size() - IncompleteUtf8Tail(FChunk);
    DeliverChunk(std::string_view(FChunk).substr(0, complete));
    FChunk.erase(0, complete);
  }
  if (FExternalApplication.WantsLines()) {
    SplitLines(bytes);
    FlushLines();
  }
}

void TExternalApplicationReader::DeliverChunk(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::string text = DecodeLines(bytes);
  if (const TOnReadText& onRead = FExternalApplication.OnRead()) onRead(text);
  if (FExternalApplication.RequireOutputText()) FExternalApplication.AppendOutputText(text);
}

void TExternalApplicationReader::OnEnd() {
  DeliverChunk(FChunk);
  FChunk.clear();
  if (!FExternalApplication.WantsLines()) return;
  if (!FIncompleteLine.empty()) EndLine();
  FlushLines();
}

void TExternalApplicationReader::SplitLines(std::string_view bytes) {
  const char* const end = bytes.data() + bytes.size();
  const char* start = bytes.data();
  while (start < end) {
    bool ascii = true;
    const char* lineBreak = FindLineBreak(start, end, ascii);
    const std::string_view part(start, static_cast<size_t>(lineBreak - start));
    if (lineBreak == end) {
      AddToLine(part, ascii);
      return;
    }
    if (FIncompleteLine.empty() && !part.empty() && part.size() < MaxIncompleteLineLength) {
      AddLine(part, ascii);  // the usual case: the whole line came in this read
      FLineWasCut = false;
    } else {
      AddToLine(part, ascii);
      EndLine();
    }
    // CR LF and LF LF are one break each.
    start = lineBreak + 1;
    if (start < end && *start == '\n') ++start;
  }
}

void TExternalApplicationReader::AddLine(std::string_view bytes, bool ascii) {
  if (FLines.size() == MaxLinesPerCall) FlushLines();
  if (ascii || IsValidUtf8(bytes)) {
    FLines.push_back(bytes);
    return;
  }
  std::string& line = HeldLine();
  line = AnsiToText(bytes);
  FLines.push_back(line);
}

std::string& TExternalApplicationReader::HeldLine() {
  if (FHeldLineCount == FHeldLines.size()) FHeldLines.emplace_back();
  return FHeldLines[FHeldLineCount++];
}

void TExternalApplicationReader::AddToLine(std::string_view bytes, bool ascii) {
  if (bytes.empty()) return;
  while (!bytes.empty()) {
    const size_t take = std::min(MaxIncompleteLineLength - FIncompleteLine.size(), bytes.size());
    FIncompleteLine.append(bytes.substr(0, take));
    FIncompleteLineAscii = FIncompleteLineAscii && ascii;
    bytes.remove_prefix(take);
    if (FIncompleteLine.size() == MaxIncompleteLineLength)
      DeliverLine(FIncompleteLine.size() - IncompleteUtf8Tail(FIncompleteLine));
  }
  // A line end that follows at once ends the line that was delivered in pieces.
  FLineWasCut = FIncompleteLine.empty();
}

void TExternalApplicationReader::EndLine() {
  if (FLineWasCut) {
    FLineWasCut = false;  // the line end of a line delivered in pieces
    return;
  }
  DeliverLine(FIncompleteLine.size());
}

// Delivers the first bytes of the incomplete line as a line and keeps the rest.
void TExternalApplicationReader::DeliverLine(size_t length) {
  if (FLines.size() == MaxLinesPerCall) FlushLines();
  std::string& line = HeldLine();
  if (length == FIncompleteLine.size() && (FIncompleteLineAscii || IsValidUtf8(FIncompleteLine))) {
    line.swap(FIncompleteLine);  // the usual case: no copy
    FIncompleteLine.clear();
  } else {
    line = AnsiToText(std::string_view(FIncompleteLine).substr(0, length));
    FIncompleteLine.erase(0, length);
  }
  FLines.push_back(line);
  // What is left of a cut line is the start of a character.
  FIncompleteLineAscii = FIncompleteLine.empty();
}

void TExternalApplicationReader::FlushLines() {
  if (FLines.empty()) return;
  if (const TOnReadLines& onReadLines = FExternalApplication.OnReadLines()) {
    onReadLines(FLines);
  } else {
    const TOnReadText& onReadLine = FExternalApplication.OnReadLine();
    for (const std::string_view line : FLines) {
      FLineText.assign(line);
      onReadLine(FLineText);
    }
  }
  FLines.clear();
  // The room very long lines took is given back.
  constexpr size_t LargeLine = 64 * 1024;
  const auto giveBack = [](std::string& text) {
    if (text.capacity() <= LargeLine) return;
    text.clear();
    text.shrink_to_fit();
  };
  for (size_t i = 0; i < FHeldLineCount; ++i)
    giveBack(FHeldLines[i]);
  FHeldLineCount = 0;
  giveBack(FLineText);
  if (FIncompleteLine.capacity() > LargeLine && FIncompleteLine.size() < 1024)
    FIncompleteLine.shrink_to_fit();
}

// TPipedExternalApplication

TPipedExternalApplication::TPipedExternalApplication() = default;

TPipedExternalApplication::~TPipedExternalApplication() {
  // The child ends first, so that the readers find the end of what it wrote.
  try {
    if (!KeepRunning()) Terminate(TerminateExitCode);
  } catch (...) {
    ReportCurrentException();
  }
  StopReaders();
  CloseStreams();
}

void TPipedExternalApplication::CloseStreams() {
  CloseFd(FStdIn);
  CloseFd(FStdOut);
  CloseFd(FStdError);
}

void TPipedExternalApplication::StopReaders() {
  if (!FOutputReader && !FErrorReader) return;
  static const std::string name = "ExternalApplication.Read.TerminateIfNoOutput";
  MainLogDebug(">" + name);
  TPipeReader* const readers[] = {FOutputReader.get(), FErrorReader.get()};
  TPipeReadLoop::Shared().Drain(readers);
  MainLogDebug("<" + name);
  FOutputReader.reset();
  FErrorReader.reset();
}

std::string TPipedExternalApplication::OutputText() const {
  std::lock_guard lock(FOutputTextMutex);
  return FOutputText;
}

void TPipedExternalApplication::SetOutputText(const std::string& value) {
  std::lock_guard lock(FOutputTextMutex);
  FOutputText = value;
}

void TPipedExternalApplication::AppendOutputText(const std::string& text) {
  std::lock_guard lock(FOutputTextMutex);
  FOutputText += text;
}

void TPipedExternalApplication::Execute() {
  // A previous child still writing would keep its readers from ever finding its pipes empty.
  if (AllowOnlyOneInstance() && Handle() != InvalidProcessHandle) Terminate(TerminateExitCode);
  StopReaders();
  CloseStreams();

  // [0] read end, [1] write end; close-on-exec, so that only this child receives its ends (as 0, 1, 2).
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const int32_t sizes[3] = {FInputBufferSize, FOutputBufferSize, FErrorBufferSize};
  const auto closeChildEnds = [&] {
    CloseFd(pipes[0][0]);
    CloseFd(pipes[1][1]);
    CloseFd(pipes[2][1]);
  };
  for (int i = 0; i < 3; ++i) {
    bool opened;
    if (i == 0 && !FKeepInputPipe) {
      // Without an input pipe the child reads nothing, and no descriptor is kept for it.
      pipes[0][0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
      opened = pipes[0][0] >= 0;
    } else {
      opened = pipe2(pipes[i], O_CLOEXEC) == 0;
    }
    if (!opened) {
      const int error = errno;
      for (auto& ends : pipes) {
        CloseFd(ends[0]);
        CloseFd(ends[1]);
      }
      throw EIOException(FileName(), error);
    }
    if (sizes[i] > 0 && pipes[i][1] >= 0) fcntl(pipes[i][0], F_SETPIPE_SZ, sizes[i]);
  }
  FStdIn = pipes[0][1];
  FStdOut = pipes[1][0];
  FStdError = pipes[2][0];
  fcntl(FStdOut, F_SETFL, O_NONBLOCK);
  fcntl(FStdError, F_SETFL, O_NONBLOCK);
  SetStandardHandles(pipes[0][0], pipes[1][1], pipes[2][1]);
  try {
    TExternalApplication::Execute();
  } catch (...) {
    SetStandardHandles(-1, -1, -1);
    closeChildEnds();
    throw;
  }
  SetStandardHandles(-1, -1, -1);
  closeChildEnds();

  if (Handle() == InvalidProcessHandle) return;
  if (!FOnRead && !WantsLines() && !FRequireOutputText) return;
  static const std::string prefix = "ExternalApplication.Read.";
  FOutputReader = std::make_unique<TExternalApplicationReader>(*this, FStdOut, prefix + "Output");
  FErrorReader = std::make_unique<TExternalApplicationReader>(*this, FStdError, prefix + "Error");
  TPipeReadLoop::Shared().Add(*FOutputReader);
  TPipeReadLoop::Shared().Add(*FErrorReader);
}

void TPipedExternalApplication::WaitFor() {
  static const std::string name = "PipedExternalApplication.WaitFor";
  MainLogDebug(">" + name);
  TExternalApplication::WaitFor();
  StopReaders();
  MainLogDebug("<" + name);
}

void TPipedExternalApplication::WriteString(const std::string& aText) {
  if (FStdIn < 0 || aText.empty()) return;
  MainLogDebug("Writing " + std::to_string(CharacterCount(aText)) + " characters to " + FileName());
  std::string bytes;
  if (!FUnicode || !TextToCharset(aText, fcUTF16LE, bytes)) bytes = TextToAnsi(aText);
  if (const int error = WriteAll(FStdIn, bytes); error != 0) throw EIOException(FileName(), error);
  MainLogDebug("Done Write " + std::to_string(bytes.size()) + " bytes to " + FileName());
}

}  // namespace movarix

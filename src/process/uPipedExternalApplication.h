// The child process whose standard input, output and error are pipes owned by the parent, and the reader
// threads that turn the output into text chunks, lines and the collected output text.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process/uExternalApplication.h"
#include "process/uQoThread.h"

namespace movarix {

using TDateTime = double;

// Called on a reader thread, never on the main thread; both readers call the same handler.
using TOnReadText = std::function<void(const std::string& text)>;
// The lines of one read, at most MaxLinesPerCall at a time; called like TOnReadText. The views are valid
// during the call only: most point into the bytes of the read. The limit bounds the room a reader keeps for
// the lines it decodes or joins after a flood.
using TOnReadLines = std::function<void(std::span<const std::string_view> lines)>;
inline constexpr size_t MaxLinesPerCall = 256;

// A line that reaches this length in bytes is delivered in pieces of this length (a character is not
// split: a piece may end up to three bytes earlier), so that output without line breaks cannot grow
// memory without bound. The line end of a cut line delivers no empty line.
inline constexpr size_t MaxIncompleteLineLength = 1024 * 1024;

class TPipedExternalApplication;

// In a handler called by a reader thread: the log time at which the read that completed the text returned,
// so that the lines of one read share one time and a flood costs one clock reading per read, not per line.
// Elsewhere: the log time now.
TDateTime OutputReceivedTime();

// Reads one output pipe of its owner: waits for bytes, reads exactly what is available and hands it to the
// owner's events as text: UTF-8 where the bytes are valid UTF-8, else the locale's codeset, and bytes that
// still do not decode as Windows-1252. Lines are split on the bytes and decoded one by one; when the pipe
// ends, a last line without a line end is delivered too.
class TExternalApplicationReadThread : public TQoThread {
 public:
  TExternalApplicationReadThread(TPipedExternalApplication& externalApplication, int stream,
                                 std::string name);
  ~TExternalApplicationReadThread() override;

  // Also wakes a thread that waits for bytes.
  void Terminate() override;
  // Lets the thread deliver what the pipe holds, end at the first look that finds nothing, and waits.
  void TerminateIfNoOutput();

  TPipedExternalApplication& ExternalApplication() const { return FExternalApplication; }
  int Stream() const { return FStream; }
  uint64_t H() const { return FH; }
  void SetH(uint64_t value) { FH = value; }

 protected:
  void Execute() override;

 private:
  // Reads the bytes the pipe holds now into the buffer (none when it holds none); false at the end of
  // the stream.
  bool ReadAvailable(std::string& buffer, std::string_view& bytes);
  void Deliver(std::string_view bytes);
  // Delivers what is left when the pipe has ended: a last line without a line end, a last partial character.
  void DeliverRest();
  void DeliverChunk(std::string_view bytes);
  void SplitLines(std::string_view bytes);
  // Adds a whole line of the read's bytes to the lines of this read: as it stands when it is valid UTF-8;
  // ascii tells whether its bytes are all below 128.
  void AddLine(std::string_view bytes, bool ascii);
  // Appends bytes to the incomplete line; ascii tells whether they are all below 128.
  void AddToLine(std::string_view bytes, bool ascii);
  void EndLine();
  void DeliverLine(size_t length);
  // A text for a line that does not stand as it is in the read's bytes; valid until the lines are handed
  // over.
  std::string& HeldLine();
  // Hands the lines delivered so far to the owner's line handlers.
  void FlushLines();
  void WakeUp();

  TPipedExternalApplication& FExternalApplication;
  std::string FIncompleteLine;       // the raw bytes of the line not yet ended
  bool FIncompleteLineAscii = true;  // they are all below 128, so they are valid UTF-8
  bool FLineWasCut = false;  // the last piece delivered was cut from a longer line, and nothing followed
  std::string FChunk;        // a chunk being decoded, with the start of a character split by the last read
  std::vector<std::string_view> FLines;  // the lines of this read not yet handed over
  std::deque<std::string> FHeldLines;    // a deque: the texts the lines point to never move
  size_t FHeldLineCount = 0;
  std::string FLineText;  // the line handed to OnReadLine
  std::atomic<bool> FTerminateIfNoOutput{false};
  int FStream;
  int FWakeUp;
  uint64_t FH = 0;
};

class TPipedExternalApplication : public TExternalApplication {
 public:
  TPipedExternalApplication();
  ~TPipedExternalApplication() override;

  void Execute() override;
  // Waits for the process, then lets the readers deliver what is left in the pipes and stops them.
  void WaitFor() override;
  // Writes the text to the child's standard input: UTF-16 code units when Unicode, else the locale's codeset.
  void WriteString(const std::string& aText);
  // The text and CR LF.
  void WriteLine(const std::string& aText) { WriteString(aText + "\r\n"); }

  bool Unicode() const { return FUnicode; }
  void SetUnicode(bool value) { FUnicode = value; }
  int32_t InputBufferSize() const { return FInputBufferSize; }
  void SetInputBufferSize(int32_t value) { FInputBufferSize = value; }
  int32_t OutputBufferSize() const { return FOutputBufferSize; }
  void SetOutputBufferSize(int32_t value) { FOutputBufferSize = value; }
  int32_t ErrorBufferSize() const { return FErrorBufferSize; }
  void SetErrorBufferSize(int32_t value) { FErrorBufferSize = value; }
  const TOnReadText& OnRead() const { return FOnRead; }
  void SetOnRead(TOnReadText value) { FOnRead = std::move(value); }
  const TOnReadText& OnReadLine() const { return FOnReadLine; }
  void SetOnReadLine(TOnReadText value) { FOnReadLine = std::move(value); }
  // Instead of OnReadLine: the lines of one read in one call, so that their handler can take a lock once.
  const TOnReadLines& OnReadLines() const { return FOnReadLines; }
  void SetOnReadLines(TOnReadLines value) { FOnReadLines = std::move(value); }
  bool WantsLines() const { return FOnReadLine || FOnReadLines; }
  bool RequireOutputText() const { return FRequireOutputText; }
  void SetRequireOutputText(bool value) { FRequireOutputText = value; }
  std::string OutputText() const;
  void SetOutputText(const std::string& value);
  void AppendOutputText(const std::string& text);
  // The parent's ends of the pipes, -1 before the first start.
  int StdIn() const { return FStdIn; }
  int StdOut() const { return FStdOut; }
  int StdError() const { return FStdError; }

 private:
  void StopReadThread(std::unique_ptr<TExternalApplicationReadThread>& thread);
  void CloseStreams();

  TOnReadText FOnRead;
  TOnReadText FOnReadLine;
  TOnReadLines FOnReadLines;
  int FStdOut = -1;
  int FStdIn = -1;
  int FStdError = -1;
  bool FRequireOutputText = false;
  mutable std::mutex FOutputTextMutex;
  std::string FOutputText;
  std::unique_ptr<TExternalApplicationReadThread> FExternalApplicationReadOutputThread;
  std::unique_ptr<TExternalApplicationReadThread> FExternalApplicationReadErrorThread;
  bool FUnicode = false;
  int32_t FOutputBufferSize = 0;
  int32_t FErrorBufferSize = 0;
  int32_t FInputBufferSize = 0;
};

}  // namespace movarix

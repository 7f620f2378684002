// The child process whose standard input, output and error are pipes owned by the parent, and the readers
// that turn the output into text chunks, lines and the collected output text.
#pragma once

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
#include "process/uPipeReadLoop.h"

namespace movarix {

using TDateTime = double;

// Called on the pipe read loop's thread, never on the main thread; both pipes call the same handler.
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

// In a handler called by the pipe read loop: the log time at which the read that completed the text
// returned, so that the lines of one read share one time and a flood costs one clock reading per read, not
// per line. Elsewhere: the log time now.
TDateTime OutputReceivedTime();

// Reads one output pipe of its owner on the pipe read loop and hands what it reads to the owner's events
// as text: UTF-8 where the bytes are valid UTF-8, else the locale's codeset, and bytes that still do not
// decode as Windows-1252. Lines are split on the bytes and decoded one by one; when the pipe ends, a last
// line without a line end is delivered too.
class TExternalApplicationReader : public TPipeReader {
 public:
  TExternalApplicationReader(TPipedExternalApplication& externalApplication, int stream, std::string name);

  const std::string& Name() const { return FName; }
  TPipedExternalApplication& ExternalApplication() const { return FExternalApplication; }
  uint64_t H() const { return FH; }
  void SetH(uint64_t value) { FH = value; }

 protected:
  void OnBytes(std::string_view bytes) override;
  // Delivers what is left when the pipe has ended: a last line without a line end, a last partial character.
  void OnEnd() override;

 private:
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

  TPipedExternalApplication& FExternalApplication;
  const std::string FName;
  std::string FIncompleteLine;       // the raw bytes of the line not yet ended
  bool FIncompleteLineAscii = true;  // they are all below 128, so they are valid UTF-8
  bool FLineWasCut = false;  // the last piece delivered was cut from a longer line, and nothing followed
  std::string FChunk;        // a chunk being decoded, with the start of a character split by the last read
  std::vector<std::string_view> FLines;  // the lines of this read not yet handed over
  std::deque<std::string> FHeldLines;    // a deque: the texts the lines point to never move
  size_t FHeldLineCount = 0;
  std::string FLineText;  // the line handed to OnReadLine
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

  // Whether the child's standard input is a pipe that WriteString writes to (the default); without one
  // the child reads nothing and this object holds no descriptor for it. Applies from the next start.
  bool KeepInputPipe() const { return FKeepInputPipe; }
  void SetKeepInputPipe(bool value) { FKeepInputPipe = value; }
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
  // The parent's ends of the pipes, -1 before the first start (and StdIn without an input pipe).
  int StdIn() const { return FStdIn; }
  int StdOut() const { return FStdOut; }
  int StdError() const { return FStdError; }

 private:
  // Lets the readers deliver what the pipes hold and what is left of them, and forgets them.
  void StopReaders();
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
  std::unique_ptr<TExternalApplicationReader> FOutputReader;
  std::unique_ptr<TExternalApplicationReader> FErrorReader;
  bool FUnicode = false;
  bool FKeepInputPipe = true;
  int32_t FOutputBufferSize = 0;
  int32_t FErrorBufferSize = 0;
  int32_t FInputBufferSize = 0;
};

}  // namespace movarix

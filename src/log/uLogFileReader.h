// TLogFileReader: reads a log file while its logger writes it, without holding it whole: the file is read
// in blocks into an index of where each entry starts, later lines, a rotation (the name comes to hold a new
// file) and a truncation are taken in by Update, and entries are read back through a small block cache.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/uMessageLevel.h"

namespace movarix {

// One line of a log file taken apart: the date-time column as written, the type letter and the message
// with its escapes undone. A line that is not in that form is all message, without time or type.
struct TLogEntry {
  std::string Time;
  char Type = 0;
  std::string Message;
};

// The level whose display name begins with the type letter; none for another letter.
std::optional<TMessageLevel> LevelOfLetter(char letter);
// Takes one line of a log file (without its line end) apart.
TLogEntry ParseLogLine(std::string_view line);

struct TLogReaderLimits {
  // The most bytes of lines kept in the index, the newest ones: the tail of a larger file, and of the files
  // before a rotation only what still fits.
  uint64_t MaxBytes = 64 * 1024 * 1024;
  // The files kept after rotations, the current one included.
  uint32_t MaxFiles = 4;
  // The unit in which the file is read, and the blocks kept for reading lines back.
  uint32_t BlockSize = 256 * 1024;
  uint32_t CachedBlocks = 8;
};

// What an Update changed: lines added at the end and lines dropped from the front (the oldest ones, of a
// file that was truncated or of files that no longer fit).
struct TLogUpdate {
  size_t Added = 0;
  size_t Removed = 0;
  // The name now holds another file, which is read from its start after the rest of the one before.
  bool Rotated = false;
  // The file became shorter than what was read of it and is read again from its start.
  bool Truncated = false;
  bool Changed() const { return Added != 0 || Removed != 0; }
};

class TLogFileReader {
 public:
  // Opens nothing yet: the first Update reads the file.
  explicit TLogFileReader(std::string fileName, TLogReaderLimits limits = {});
  ~TLogFileReader();
  TLogFileReader(const TLogFileReader&) = delete;
  TLogFileReader& operator=(const TLogFileReader&) = delete;

  const std::string& FileName() const { return FFileName; }
  // Reads the complete lines written since the last call; a line still being written waits for its end.
  TLogUpdate Update();
  // The lines kept, oldest first.
  size_t LineCount() const { return FLineCount; }
  // Line i without its line end; empty when it cannot be read.
  std::string Line(size_t index);
  TLogEntry Entry(size_t index) { return ParseLogLine(Line(index)); }
  // The system's error code of the last failed open or read, 0 when the file reads; ENOENT while the name
  // holds no file.
  int Error() const { return FError; }
  // The bytes of the lines kept.
  uint64_t KeptBytes() const;

 private:
  struct TSegment {
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    uint64_t Id = 0;       // names the segment's blocks in the cache
    uint64_t Scanned = 0;  // where the first line not yet complete begins
    std::vector<uint64_t> Starts;
    size_t Front = 0;  // Starts[Front ...] are kept
    size_t Count() const { return Starts.size() - Front; }
    uint64_t FirstByte() const { return Front < Starts.size() ? Starts[Front] : Scanned; }
  };
  struct TBlock {
    uint64_t Segment = 0;
    uint64_t Index = 0;
    std::string Data;
  };

  bool OpenSegment(TLogUpdate& update);
  // Indexes the complete lines from where the segment was read to size; the first may be a part to skip.
  size_t Scan(TSegment& segment, uint64_t size, bool skipFirstLine);
  void ScanGrowth(TSegment& segment, TLogUpdate& update);
  void DropFront(TLogUpdate& update);
  void DropSegment(TLogUpdate& update);
  const std::string* Block(const TSegment& segment, uint64_t index, uint64_t needed);
  void Forget(uint64_t segmentId);

  const std::string FFileName;
  const TLogReaderLimits FLimits;
  std::deque<TSegment> FSegments;
  size_t FLineCount = 0;
  uint64_t FNextId = 1;
  int FError = 0;
  std::list<TBlock> FBlocks;  // most recently used first
  std::vector<char> FBuffer;  // a block being scanned
};

}  // namespace movarix

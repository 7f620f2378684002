/*
 * Follows a log file that its logger keeps writing, as a deque of segments, one per file the name
 * has held. Update opens the first segment, or scans the newest one's growth and opens another
 * segment when the name comes to hold a different file, then trims with DropFront. Scan records in
 * each segment's Starts the offset where every complete entry line begins, and FLineCount tracks
 * the sum of the segments' Counts. Line maps a reader-wide index through the segments to a byte
 * range and reads it through a most-recently-used block list.
 */
#include "log/uLogFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/uLogger.h"

namespace movarix {

namespace {

// A UTF-8 byte order mark at the start of a file is skipped, so the first line starts after it.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Reads size bytes at offset into text; false (with errno set) when fewer could be read.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string& text) {
  text.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, text.data() + done, size - done, static_cast<off_t>(offset + done));
    // An interrupted read is retried; zero bytes means end of file, reported as EIO so callers
    // still find an errno.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      // The text keeps what was read, which Block still uses when it covers the bytes needed.
      text.resize(done);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<TMessageLevel> LevelOfLetter(char letter) {
  // Tries the levels in enum order from mlConfirmation through mlNone; the first with a matching
  // letter wins.
  for (int level = mlConfirmation; level <= mlNone; ++level)
    if (LevelLetter(static_cast<TMessageLevel>(level)) == letter) return static_cast<TMessageLevel>(level);
  return std::nullopt;
}

TLogEntry ParseLogLine(std::string_view line) {
  TLogEntry entry;
  const size_t tab = line.find('\t');
  // Accepts "time<TAB>letter<TAB>message": a non-empty time, one non-tab type byte, then a tab.
  // For "12:00\tI\thi", tab is 5, Type is 'I' and Message is "hi".
  if (tab != std::string_view::npos && tab > 0 && tab + 2 < line.size() && line[tab + 1] != '\t' &&
      line[tab + 2] == '\t') {
    entry.Time = line.substr(0, tab);
    entry.Type = line[tab + 1];
    const std::string_view message = line.substr(tab + 3);
    // Unescaping runs only when a backslash is present.
    entry.Message = message.find('\\') == std::string_view::npos ? std::string(message)
                                                                 : UnescapeText(std::string(message));
    return entry;
  }
  entry.Message = line;
  return entry;
}

TLogFileReader::TLogFileReader(std::string fileName, TLogReaderLimits limits)
    : FFileName(std::move(fileName)), FLimits(limits) {}

TLogFileReader::~TLogFileReader() {
  for (TSegment& segment : FSegments)
    close(segment.Fd);
}

uint64_t TLogFileReader::KeptBytes() const {
  uint64_t bytes = 0;
  for (const TSegment& segment : FSegments)
    bytes += segment.Scanned - segment.FirstByte();
  return bytes;
}

TLogUpdate TLogFileReader::Update() {
  TLogUpdate update;
  if (FSegments.empty()) {
    OpenSegment(update);
  } else {
    struct stat info {};
    const bool named = stat(FFileName.c_str(), &info) == 0;
    // Renamed and not yet made again, or gone: what was read stays.
    FError = named ? 0 : errno;
    ScanGrowth(FSegments.back(), update);
    // Another file under the name: the rest of the one before is read above, and the new one follows it.
    if (named && (info.st_dev != FSegments.back().Device || info.st_ino != FSegments.back().Inode))
      update.Rotated = OpenSegment(update);
  }
  DropFront(update);
  return update;
}

bool TLogFileReader::OpenSegment(TLogUpdate& update) {
  const int fd = open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FError = errno;
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    FError = errno;
    close(fd);
    return false;
  }
  FError = 0;
  TSegment& segment = FSegments.emplace_back();
  segment.Fd = fd;
  segment.Device = info.st_dev;
  segment.Inode = info.st_ino;
  segment.Id = FNextId++;
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // Of a file larger than what is kept, only its tail: from the first line that begins in it.
  const bool tail = size > FLimits.MaxBytes;
  // Starts one byte early and skips the partial first line. With size 100 and MaxBytes 60, Scanned
  // is 39; if byte 39 is a line feed, the line beginning at 40 is kept whole.
  if (tail) segment.Scanned = size - FLimits.MaxBytes - 1;
  const size_t added = Scan(segment, size, tail);
  update.Added += added;
  FLineCount += added;
  return true;
}

void TLogFileReader::ScanGrowth(TSegment& segment, TLogUpdate& update) {
  struct stat info {};
  if (fstat(segment.Fd, &info) != 0) {
    FError = errno;
    return;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // Shorter than what was scanned: all lines are reported removed, older segments are closed, and
  // the newest descriptor is rescanned from 0.
  if (size < segment.Scanned) {
    // Written anew in place: everything shown before goes, and the file is read from its start.
    update.Removed += FLineCount;
    update.Truncated = true;
    while (FSegments.size() > 1) {
      close(FSegments.front().Fd);
      Forget(FSegments.front().Id);
      FSegments.pop_front();
    }
    Forget(segment.Id);
    // A fresh Id keeps blocks of the old content from being found again.
    segment.Id = FNextId++;
    segment.Starts.clear();
    segment.Front = 0;
    segment.Scanned = 0;
    FLineCount = 0;
  }
  if (size <= segment.Scanned) return;
  const size_t added = Scan(segment, size, false);
  update.Added += added;
  FLineCount += added;
}

size_t TLogFileReader::Scan(TSegment& segment, uint64_t size, bool skipFirstLine) {
  uint64_t position = segment.Scanned;
  uint64_t lineStart = position;
  // When skipping, first starts as ';', so the partial line is passed over like a header.
  int first = skipFirstLine ? ';' : -1;  // the first byte of the line being read; -1 before it is seen
  size_t added = 0;
  FBuffer.resize(FLimits.BlockSize);
  while (position < size) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(FLimits.BlockSize, size - position));
    const ssize_t got = pread(segment.Fd, FBuffer.data(), wanted, static_cast<off_t>(position));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FError = errno;
    if (got <= 0) break;
    const char* data = FBuffer.data();
    const char* end = data + got;
    const char* p = data;
    // The mark can only be at offset 0 of the first block.
    if (position == 0 && std::string_view(data, static_cast<size_t>(got)).starts_with(Utf8Mark)) {
      p += Utf8Mark.size();
      lineStart = Utf8Mark.size();
    }
    while (p < end) {
      if (first < 0) first = static_cast<unsigned char>(*p);
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      // No line end in the rest of the block: the line continues into the next block, and first
      // keeps its first byte.
      if (!lf) break;
      // The header line (";Local Date Time ...") and empty lines are no entries.
      if (first != ';' && first != '\r' && first != '\n') {
        segment.Starts.push_back(lineStart);
        ++added;
      }
      lineStart = position + static_cast<uint64_t>(lf - data) + 1;
      first = -1;
      p = lf + 1;
    }
    position += static_cast<uint64_t>(got);
  }
  // Scanned stops at the start of the incomplete line, so the next Scan reads it again whole; a
  // failed read leaves it after the last complete line.
  segment.Scanned = lineStart;
  return added;
}

void TLogFileReader::DropSegment(TLogUpdate& update) {
  TSegment& segment = FSegments.front();
  update.Removed += segment.Count();
  FLineCount -= segment.Count();
  close(segment.Fd);
  Forget(segment.Id);
  FSegments.pop_front();
}

void TLogFileReader::DropFront(TLogUpdate& update) {
  // A MaxFiles of 0 is taken as 1.
  while (FSegments.size() > std::max<uint32_t>(1, FLimits.MaxFiles))
    DropSegment(update);
  uint64_t kept = KeptBytes();
  while (kept > FLimits.MaxBytes && !FSegments.empty()) {
    TSegment& segment = FSegments.front();
    // An emptied front segment goes, unless it is the newest.
    if (segment.Count() == 0) {
      if (FSegments.size() == 1) break;
      DropSegment(update);
      continue;
    }
    const uint64_t next =
        segment.Front + 1 < segment.Starts.size() ? segment.Starts[segment.Front + 1] : segment.Scanned;
    kept -= next - segment.Starts[segment.Front];
    ++segment.Front;
    --FLineCount;
    ++update.Removed;
  }
  // Older segments left with no lines are closed; the newest stays even when empty.
  while (FSegments.size() > 1 && FSegments.front().Count() == 0)
    DropSegment(update);
  for (TSegment& segment : FSegments) {
    // Dropped starts are erased only once there are at least 4096 and they make up half or more of
    // Starts: with Front 5000 and 9000 starts, they are erased.
    if (segment.Front < 4096 || segment.Front * 2 < segment.Starts.size()) continue;
    segment.Starts.erase(segment.Starts.begin(),
                         segment.Starts.begin() + static_cast<ptrdiff_t>(segment.Front));
    segment.Front = 0;
  }
}

void TLogFileReader::Forget(uint64_t segmentId) {
  FBlocks.remove_if([segmentId](const TBlock& block) { return block.Segment == segmentId; });
}

const std::string* TLogFileReader::Block(const TSegment& segment, uint64_t index, uint64_t needed) {
  for (auto it = FBlocks.begin(); it != FBlocks.end(); ++it) {
    if (it->Segment != segment.Id || it->Index != index) continue;
    // A block cached while the file was shorter is read again.
    if (it->Data.size() < needed) {
      // Read while the file was shorter.
      FBlocks.erase(it);
      break;
    }
    // A hit moves the block to the front.
    FBlocks.splice(FBlocks.begin(), FBlocks, it);
    return &FBlocks.front().Data;
  }
  TBlock block{segment.Id, index, {}};
  // The last block of a file reads short; that is not a failure as long as the bytes needed
  // arrived.
  if (!ReadAt(segment.Fd, index * FLimits.BlockSize, FLimits.BlockSize, block.Data) &&
      block.Data.size() < needed) {
    FError = errno;
    return nullptr;
  }
  FBlocks.push_front(std::move(block));
  // The least recently used block goes once CachedBlocks, at least 1, is exceeded.
  if (FBlocks.size() > std::max<uint32_t>(1, FLimits.CachedBlocks)) FBlocks.pop_back();
  return &FBlocks.front().Data;
}

std::string TLogFileReader::Line(size_t index) {
  const TSegment* segment = nullptr;
  for (const TSegment& s : FSegments) {
    // Subtracts each segment's count until the index falls inside one; an index past the end gives
    // an empty line.
    if (index < s.Count()) {
      segment = &s;
      break;
    }
    index -= s.Count();
  }
  if (!segment) return {};
  const size_t at = segment->Front + index;
  const uint64_t from = segment->Starts[at];
  // The range may run over skipped lines after the entry.
  const uint64_t to = at + 1 < segment->Starts.size() ? segment->Starts[at + 1] : segment->Scanned;
  std::string text;
  const uint64_t blockSize = FLimits.BlockSize;
  if (to - from > blockSize) {
    // Longer than a block: read on its own, past the cache.
    if (!ReadAt(segment->Fd, from, static_cast<size_t>(to - from), text)) FError = errno;
  } else {
    text.reserve(static_cast<size_t>(to - from));
    // With BlockSize 262144, from 262000 and to 262300: block 0 gives 144 bytes, and block 1,
    // needing 156, gives the rest.
    for (uint64_t block = from / blockSize; block * blockSize < to; ++block) {
      const uint64_t base = block * blockSize;
      const uint64_t end = std::min(to, base + blockSize) - base;
      const std::string* data = Block(*segment, block, end);
      if (!data) return {};
      const uint64_t begin = std::max(from, base) - base;
      text.append(*data, static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    }
  }
  // The range may hold a skipped line after the entry's own.
  if (const size_t lf = text.find('\n'); lf != std::string::npos) text.resize(lf);
  // Drops the carriage return of a CRLF line end.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace movarix

// The bots' figures for monitoring, in the Prometheus text format, and the file that holds them for a
// text-file collector: replaced whole (a temporary file renamed over it), so no reader sees it half-written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movarix {

class TLichessBot;

// The value of a label between its double quotes: backslash, double quote and line feed escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
std::string MetricLabelValue(std::string_view text);
// Per bot (label "bot"): its state (one sample, label "state" among BotActivityNames), memory, errors,
// fails, starts, games; per program: the bots by state and the restarts (starts of bots that had run
// before). Each family with its HELP and TYPE lines.
std::string BotMetricsText(const std::vector<TLichessBot*>& bots);

class TBotMetricsFile {
 public:
  explicit TBotMetricsFile(std::string fileName);
  const std::string& FileName() const { return FFileName; }
  // Writes the text unless the file already holds exactly it. Empty when the file holds it, else what
  // failed.
  std::string Write(const std::string& text);
  // Writes the bots' figures unless changeCount (a count that rises with each change of a figure, read
  // before the bots are) is that of the last write and the file is still there: an idle tick then costs
  // no text. Empty when the file holds the figures, else what failed.
  std::string Update(const std::vector<TLichessBot*>& bots, uint64_t changeCount);

 private:
  // The file holds what was written last (as far as its size tells).
  bool HoldsWritten() const;

  std::string FFileName;
  std::string FWritten;
  std::optional<uint64_t> FWrittenChanges;
};

}  // namespace movarix

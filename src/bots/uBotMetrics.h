// The bots' figures for monitoring, in the Prometheus text format, and the file that holds them for a
// text-file collector: replaced whole (a temporary file renamed over it), so no reader sees it half-written.
#pragma once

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

 private:
  std::string FFileName;
  std::string FWritten;
};

}  // namespace movarix

// The results of a bot's games (won, lost, drawn, and the score they make), and the all-time results of
// every bot, kept in one small file of the local data folder that is rewritten safely after each game.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace movarix {

struct TGameResults {
  uint32_t Won = 0;
  uint32_t Lost = 0;
  uint32_t Drawn = 0;

  uint64_t Games() const { return uint64_t{Won} + Lost + Drawn; }
  // Points per game in percent, a draw counting half, to one decimal place; -1 without games.
  double ScorePercent() const;
  bool operator==(const TGameResults&) const = default;
};

// A bot's all-time entry: its account (the last one it welcomed) and its results.
struct TResultEntry {
  std::string Account;
  TGameResults Results;
  bool operator==(const TResultEntry&) const = default;
};

// The entries by configuration file.
using TResultEntries = std::map<std::string, TResultEntry>;

// The text of the file: a heading line, then one line per bot: won, lost, drawn, account and the
// configuration file, separated by tabs; the file name with "\", tab, line feed and carriage return
// escaped.
std::string ResultEntriesText(const TResultEntries& entries);
// Reads the text of the file; false when it is damaged (a wrong heading, a line that is not an entry, a
// count that is not a number, an account that is no account name, a file named twice).
bool ParseResultEntries(const std::string& text, TResultEntries& entries);

// The file "GameResults.tsv" in the local data folder.
std::string ResultTotalsFileName();

// The all-time results of every bot. Safe from several threads.
class TResultTotals {
 public:
  explicit TResultTotals(std::string fileName);
  TResultTotals(const TResultTotals&) = delete;
  TResultTotals& operator=(const TResultTotals&) = delete;

  // Reads the file (a missing one holds no results). A damaged file is renamed aside (its name with
  // ".damaged-" and the time) and the totals start again; the warning that says so is returned, empty when
  // there is none.
  std::string Load();
  // The entry of the bot with this configuration file; empty when it has none.
  TResultEntry Find(const std::string& key) const;
  // Stores the bot's entry and rewrites the file through a temporary copy that replaces it when complete.
  // False when it could not be written (the file routines report why).
  bool Store(const std::string& key, const TResultEntry& entry);
  const std::string& FileName() const { return FFileName; }

 private:
  const std::string FFileName;
  mutable std::mutex FLock;
  TResultEntries FEntries;
};

}  // namespace movarix

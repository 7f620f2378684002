/*
 * Keeps the all-time game results per configuration file, in memory and in one text file. The text
 * is a heading line followed by one tab-separated line per key, with the key escaped. The parser
 * treats any departure from that shape as damage. Load reads the file, or renames a damaged one
 * aside, and each Store rewrites the whole file under the lock.
 */
#include "bots/uGameResults.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "bots/uBotLine.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// A file whose first line differs from this is taken as damaged.
constexpr std::string_view Heading = "Movarix game results 1";

// Escaping keeps tabs and line feeds in a key from breaking the field and line structure; for
// example, a tab becomes backslash-t and a backslash is doubled.
std::string Escaped(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      default:
        result += c;
    }
  }
  return result;
}

// Reverses Escaped. A backslash at the very end, or an unknown escape such as backslash-x, makes
// the line damaged.
bool Unescaped(std::string_view text, std::string& result) {
  result.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        result += '\\';
        break;
      case 't':
        result += '\t';
        break;
      case 'n':
        result += '\n';
        break;
      case 'r':
        result += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ParseCount(std::string_view text, uint32_t& value) {
  // More than 10 digits cannot fit a uint32_t. from_chars rejects signs and values over the range
  // such as 4294967296, and the end check rejects text such as "12a".
  if (text.empty() || text.size() > 10) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at every tab and keeps empty fields; "1\t\t2" gives three fields, the middle one empty.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// "20261216-103000": a name part for the file kept aside.
std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

double TGameResults::ScorePercent() const {
  // -1 marks "no games", because 0 is a real score.
  if (Games() == 0) return -1;
  const double points = Won + Drawn / 2.0;
  // For example, 3 won, 1 drawn and 2 lost give 3.5 points in 6 games; 3500/6 rounds to 583, which
  // gives 58.3.
  return std::round(points * 1000.0 / static_cast<double>(Games())) / 10.0;
}

std::string ResultEntriesText(const TResultEntries& entries) {
  std::string text(Heading);
  text += '\n';
  // The map runs in key order, so the same entries always give the same text.
  for (const auto& [key, entry] : entries) {
    const TGameResults& r = entry.Results;
    text += std::to_string(r.Won) + '\t' + std::to_string(r.Lost) + '\t' + std::to_string(r.Drawn) + '\t' +
            entry.Account + '\t' + Escaped(key) + '\n';
  }
  return text;
}

bool ParseResultEntries(const std::string& text, TResultEntries& entries) {
  entries.clear();
  std::string_view rest = text;
  bool heading = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // A last line without a line feed counts as damaged, so a file that was cut short is detected.
    if (end == std::string_view::npos) return false;  // every line ends with a line feed
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (heading) {
      if (line != Heading) return false;
      heading = false;
      continue;
    }
    const std::vector<std::string_view> fields = Fields(line);
    TResultEntry entry;
    std::string key;
    if (fields.size() != 5 || !ParseCount(fields[0], entry.Results.Won) ||
        !ParseCount(fields[1], entry.Results.Lost) || !ParseCount(fields[2], entry.Results.Drawn) ||
        (!fields[3].empty() && !IsAccountName(fields[3])) || !Unescaped(fields[4], key) || key.empty())
      return false;
    entry.Account = fields[3];
    // A key named twice makes the file damaged.
    if (!entries.emplace(std::move(key), std::move(entry)).second) return false;
  }
  // Empty text has no heading and is damaged; a heading alone means no entries.
  return !heading;
}

std::string ResultTotalsFileName() {
  return ProjectLocalAppDataDir() + "GameResults.tsv";
}

TResultTotals::TResultTotals(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TResultTotals::Load() {
  std::lock_guard lock(FLock);
  FEntries.clear();
  if (!FileExists(FFileName)) return {};
  std::string text;
  // Cleared again, since parsing may have added entries before it failed.
  if (ReadFileToString(FFileName, text) && ParseResultEntries(text, FEntries)) return {};
  FEntries.clear();
  const std::string aside = FFileName + ".damaged-" + TimeStamp();
  try {
    // Moved aside so that the damaged text is not lost to the next Store, which rewrites
    // FFileName.
    MoveFileReplacing(FFileName, aside);
  } catch (const Exception& e) {
    return "The game results file " + FFileName +
           " is damaged and could not be kept aside; the totals start again. " + e.Message();
  }
  return "The game results file " + FFileName + " was damaged; it is kept as " + aside +
         " and the totals start again.";
}

TResultEntry TResultTotals::Find(const std::string& key) const {
  std::lock_guard lock(FLock);
  const auto found = FEntries.find(key);
  // An unknown key gives an empty account and zero counts.
  return found == FEntries.end() ? TResultEntry{} : found->second;
}

bool TResultTotals::Store(const std::string& key, const TResultEntry& entry) {
  std::lock_guard lock(FLock);
  // The entry stays in memory even if writing fails, so the next successful Store writes it as
  // well.
  FEntries[key] = entry;
  const std::string folder = ExtractFilePath(FFileName);
  if (!folder.empty() && !DirectoryExists(folder)) CreateDirectoryChain(folder);
  return WriteStringToFile(FFileName, ResultEntriesText(FEntries));
}

}  // namespace movarix

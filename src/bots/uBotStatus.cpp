/*
 * Presents the bots' status to a terminal and to other programs. It also buckets bots into six
 * activities. BotStatusTable and BotStatusJson both take their values from BotCell in uBotRow, so
 * the grid, the console table and the JSON agree. The table renders cells as regional text, while
 * the JSON turns them into typed JSON values. BotActivity decides each bot's bucket by a fixed
 * precedence, and CountBotActivities and BotActivityText build on it. ValidUtf8Text replaces bytes
 * that are not valid UTF-8 so that every text output stays valid.
 */
#include "bots/uBotStatus.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "process/uPipedExternalApplication.h"
#include "util/uFormat.h"
#include "util/uTable.h"
#include "util/uUtf8.h"

namespace movarix {

namespace {

// The columns of the console's status table.
constexpr TBotColumn StatusColumns[] = {
    bcNumber, bcName,        bcStatus,    bcExitCode,    bcValueErrors,       bcErrors,
    bcFails,  bcQueuedGames, bcUsedGames, bcPlayedGames, bcAccount,           bcWon,
    bcLost,   bcDrawn,       bcScore,     bcMemory,      bcInitializationTime};

// The JSON keys of the grid columns, in column order.
constexpr std::array<const char*, BotColumnCount> BotColumnKeys = {"number",
                                                                   "name",
                                                                   "configuration_path",
                                                                   "modified",
                                                                   "size",
                                                                   "memory",
                                                                   "initialization_time_ms",
                                                                   "status",
                                                                   "exit_code",
                                                                   "value_errors",
                                                                   "errors",
                                                                   "fails",
                                                                   "queued_games",
                                                                   "used_games",
                                                                   "played_games",
                                                                   "account",
                                                                   "won",
                                                                   "lost",
                                                                   "drawn",
                                                                   "score_percent"};

// A std::array initialized with fewer keys than columns leaves the rest null, so this check fails
// to compile if a column is added without a key.
static_assert(std::none_of(BotColumnKeys.begin(), BotColumnKeys.end(), [](const char* key) { return !key; }),
              "every grid column has its JSON key");

// Indexed by the TBotState value; BotStateName covers values past its end.
constexpr const char* StateNames[] = {"None",         "TryingStart", "StartFailed",
                                      "LetterFailed", "Started",     "Stopped"};

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // Text is made valid UTF-8 before escaping, so the string is always valid JSON text.
  for (const char c : ValidUtf8Text(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
  char digits[32];
  // to_chars without a format gives the shortest text that reads back as the same double,
  // independent of locale.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendJsonValue(std::string& out, const TLichessBot& bot, int32_t row, TBotColumn column) {
  // Handled before BotCell because the grid cell is formatted text (a number followed by " h");
  // here the code becomes a plain decimal number, or null with no process or while still active.
  if (column == bcExitCode) {
    TPipedExternalApplication& application = bot.ExternalApplication();
    const uint32_t code = application.ExitCode();
    if (application.Handle() == InvalidProcessHandle || code == StillActive) {
      out += "null";
      return;
    }
    out += std::to_string(code);
    return;
  }
  const TBotCell cell = BotCell(bot, row, column);
  switch (cell.Kind) {
    case bvInteger:
      out += std::to_string(cell.Integer);
      return;
    case bvFloat:
      AppendJsonNumber(out, cell.Float);
      return;
    case bvDateTime:
      // A zero date-time is written as null rather than as a date.
      if (cell.Float == 0) break;
      AppendJsonString(out, DateTimeText(0, osPlain, cell.Float));
      return;
    case bvText:
      // The grid's "N/A" marker becomes null, so consumers do not need to parse it.
      if (cell.Text == "N/A") break;
      AppendJsonString(out, cell.Text);
      return;
    case bvEmpty:
      break;
  }
  out += "null";
}

}  // namespace

// Order of checks decides the bucket: a bot stopping is never counted as running, and a failed bot
// with a start pending counts as scheduled, not failed.
TBotActivity BotActivity(const TLichessBot& bot) {
  if (bot.Stopping()) return baStopping;
  const TBotState state = bot.State();
  if (state == bsStarted) return baRunning;
  if (state == bsTryingStart) return baStarting;
  if (bot.RequiredStart()) return baScheduled;
  if (state == bsStartFailed || state == bsLetterFailed) return baFailed;
  return baIdle;
}

TBotActivityCounts CountBotActivities(const std::vector<TLichessBot*>& bots) {
  TBotActivityCounts counts{};
  for (const TLichessBot* bot : bots)
    ++counts[BotActivity(*bot)];
  return counts;
}

std::string BotActivityText(const TBotActivityCounts& counts) {
  std::string text;
  for (int32_t activity = 0; activity < BotActivityCount; ++activity) {
    const uint32_t count = counts[static_cast<size_t>(activity)];
    // Running, scheduled and failed are always listed; e.g. counts {2,0,0,0,0,1} give "2 running,
    // 0 scheduled, 0 failed, 1 idle".
    if (count == 0 && activity != baRunning && activity != baScheduled && activity != baFailed) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + BotActivityNames[static_cast<size_t>(activity)];
  }
  return text;
}

std::string BotStateName(uint8_t state) {
  // An unknown value prints as its number, e.g. 9 gives "9".
  return state < std::size(StateNames) ? StateNames[state] : std::to_string(state);
}

std::unique_ptr<TTable> BotStatusTable(const std::vector<TLichessBot*>& bots) {
  constexpr int32_t columnCount = static_cast<int32_t>(std::size(StatusColumns));
  // One row more than there are bots: row 0 holds the captions.
  auto table = std::make_unique<TTable>(static_cast<int32_t>(bots.size()) + 1);
  table->Data[0] = std::make_unique<TRow>(columnCount);
  for (int32_t c = 0; c < columnCount; ++c) {
    TCell& cell = table->Data[0]->Columns[static_cast<size_t>(c)];
    cell.SetText(BotColumnCaptions[static_cast<size_t>(StatusColumns[c])]);
    cell.TextAlignment.Horizontal = haCenter;
  }
  for (size_t row = 0; row < bots.size(); ++row) {
    auto& target = table->Data[row + 1];
    target = std::make_unique<TRow>(columnCount);
    for (int32_t c = 0; c < columnCount; ++c) {
      const TBotCell value = BotCell(*bots[row], static_cast<int32_t>(row), StatusColumns[c]);
      TCell& cell = target->Columns[static_cast<size_t>(c)];
      // Cell text goes through PrintableText, so a name or path with a line break cannot break the
      // table's row layout.
      cell.SetText(PrintableText(BotCellText(value)));
      // Only numeric cells are right-aligned; text like "N/A" in a numeric column stays
      // left-aligned.
      if (value.Kind == bvInteger || value.Kind == bvFloat) cell.TextAlignment.Horizontal = haRight;
    }
  }
  return table;
}

std::string BotStatusJson(const std::vector<TLichessBot*>& bots) {
  std::string json = "{\"bots\": [";
  for (size_t row = 0; row < bots.size(); ++row) {
    json += row == 0 ? "\n  {" : ",\n  {";
    for (int32_t column = 0; column < BotColumnCount; ++column) {
      AppendJsonString(json, BotColumnKeys[static_cast<size_t>(column)]);
      json += ": ";
      AppendJsonValue(json, *bots[row], static_cast<int32_t>(row), static_cast<TBotColumn>(column));
      // Each column is followed by ", ", and the "state" key always comes last, so the object
      // never ends with a trailing comma.
      json += ", ";
    }
    json += "\"state\": ";
    AppendJsonString(json, BotStateName(bots[row]->State()));
    json += '}';
  }
  // No bots gives {"bots": []} on one line.
  json += bots.empty() ? "]}\n" : "\n]}\n";
  return json;
}

std::string ValidUtf8Text(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(text, i, code);
    // A length of 0 means no valid sequence starts at i; one byte is replaced and decoding resumes
    // at the next byte.
    if (length == 0) {
      result += "\uFFFD";
      ++i;
      continue;
    }
    result.append(text, i, length);
    i += length;
  }
  return result;
}

}  // namespace movarix

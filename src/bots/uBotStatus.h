// The bots' status for other programs and for people at a terminal: the console's status table, one JSON
// document with every column of every bot, and the bots counted by what they do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace movarix {

class TLichessBot;
class TTable;

// What a bot does, as monitoring counts it; each bot is in exactly one.
enum TBotActivity : uint8_t { baRunning, baStarting, baStopping, baScheduled, baFailed, baIdle };
inline constexpr int32_t BotActivityCount = 6;
inline constexpr std::array<const char*, BotActivityCount> BotActivityNames = {
    "running", "starting", "stopping", "scheduled", "failed", "idle"};
// A stop under way first, then a connected bot, one logging on, a start that is due or waits, a failure.
TBotActivity BotActivity(const TLichessBot& bot);
using TBotActivityCounts = std::array<uint32_t, BotActivityCount>;
TBotActivityCounts CountBotActivities(const std::vector<TLichessBot*>& bots);
// "3 running, 1 scheduled, 0 failed": running, scheduled and failed always, the others when not 0, in
// the order of TBotActivity.
std::string BotActivityText(const TBotActivityCounts& counts);

// The name of a bot's state ("TryingStart").
std::string BotStateName(uint8_t state);
// The console's status table: number, name, status, exit code, the error and game counters, memory and
// initialization time; a header row and one row per bot in list order.
std::unique_ptr<TTable> BotStatusTable(const std::vector<TLichessBot*>& bots);
// {"bots": [{...}, ...]}: per bot in list order every grid column under its key (numbers as numbers, texts
// as strings, a value that does not apply as null, the modification time as "2024-05-01 12:00:00") and
// "state" with the state's name.
std::string BotStatusJson(const std::vector<TLichessBot*>& bots);

// The text with each byte that is not part of a UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8Text(std::string_view text);

}  // namespace movarix

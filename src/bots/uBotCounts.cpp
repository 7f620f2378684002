/*
 * Counts the bots per activity, then joins the non-zero counts with their translated activity
 * names in the enum's order.
 */
#include "bots/uBotCounts.h"

#include <array>
#include <cstdint>

#include "bots/uLichessBot.h"
#include "settings/uDictionary.h"

namespace movarix {

namespace {

// The enum's order is the output order; baCount sizes both arrays.
enum TBotActivity : uint8_t { baRunning, baLoggingOn, baStopping, baFailed, baStopped, baCount };
constexpr std::array<const char*, baCount> ActivityNames = {"running", "logging on", "stopping", "failed",
                                                            "stopped"};

TBotActivity Activity(const TLichessBot& bot) {
  // A stopping bot counts as stopping whatever its state.
  if (bot.Stopping()) return baStopping;
  switch (bot.State()) {
    case bsStarted:
      return baRunning;
    case bsTryingStart:
      return baLoggingOn;
    case bsStartFailed:
    case bsLetterFailed:
      return baFailed;
    // Every other state counts as stopped.
    default:
      return baStopped;
  }
}

}  // namespace

std::string BotCountsText(const std::vector<TLichessBot*>& bots) {
  if (bots.empty()) return TranslateText("no bots");
  // Value-initialised, so every count starts at zero.
  std::array<size_t, baCount> counts{};
  for (const TLichessBot* bot : bots)
    ++counts[Activity(*bot)];
  std::string text;
  for (size_t activity = 0; activity < baCount; ++activity)
    if (counts[activity] != 0)
      text += (text.empty() ? "" : ", ") + std::to_string(counts[activity]) + " " +
              TranslateText(ActivityNames[activity]);
  return text;
}

}  // namespace movarix

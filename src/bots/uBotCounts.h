// The bots counted by what they are doing, as a short summary for a glance ("3 running, 1 failed").
#pragma once

#include <string>
#include <vector>

namespace movarix {

class TLichessBot;

// The non-zero counts in the order running, logging on, stopping, failed, stopped (a bot that does not
// run and has not failed), joined by ", "; "no bots" for none. The words are in the dictionary's language:
// for the user, on the main thread.
std::string BotCountsText(const std::vector<TLichessBot*>& bots);

}  // namespace movarix

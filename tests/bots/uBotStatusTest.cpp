// The bots' status and figures for other programs: activity counts, the JSON document and the Prometheus
// text with its escaping.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "BotTestSupport.h"
#include "bots/uBotMetrics.h"
#include "bots/uBotStatus.h"
#include "bots/uLichessBot.h"
#include "files/uFiles.h"

namespace movarix {
namespace {

// Tests the summaries of all bots that other programs read. BotActivity and CountBotActivities
// sort each bot into exactly one activity, BotStatusJson writes every bot as JSON, and
// BotMetricsText writes Prometheus text. TBotMetricsFile writes that text to a file when a change
// count tells it to. Bots come from NamedBot with a given state and display name, and game results
// come from log lines fed to them as a running bot would print them. Escaping is checked on names
// holding quotes, backslashes, control characters and bytes that are not UTF-8.
std::unique_ptr<TLichessBot> NamedBot(const std::string& name, TBotState state, bool requiredStart = false) {
  auto bot = std::make_unique<TLichessBot>();
  // The path is made from the object's address, so bots alive at once in one test never share a
  // path. The second argument is the name that is shown.
  bot->SetFileName(
      test::RunFolder() + "status/" + std::to_string(reinterpret_cast<uintptr_t>(bot.get())) + ".yml", name);
  bot->SetState(state);
  bot->SetRequiredStart(requiredStart);
  return bot;
}

TEST(BotStatus, ActivitiesCountEachBotOnce) {
  struct TCase {
    TBotState State;
    bool RequiredStart;
    TBotActivity Activity;
  };
  // A start request turns bsNone and bsLetterFailed into scheduled but leaves a started bot
  // running. Without a request, bsLetterFailed counts as failed.
  const TCase cases[] = {
      {bsStarted, false, baRunning},       {bsStarted, true, baRunning},
      {bsTryingStart, false, baStarting},  {bsNone, true, baScheduled},
      {bsLetterFailed, true, baScheduled}, {bsStartFailed, false, baFailed},
      {bsLetterFailed, false, baFailed},   {bsNone, false, baIdle},
      {bsStopped, false, baIdle},
  };
  std::vector<std::unique_ptr<TLichessBot>> owned;
  std::vector<TLichessBot*> bots;
  for (const TCase& c : cases) {
    owned.push_back(NamedBot("b", c.State, c.RequiredStart));
    bots.push_back(owned.back().get());
    EXPECT_EQ(BotActivity(*bots.back()), c.Activity) << static_cast<int>(c.State) << c.RequiredStart;
  }
  // The nine bots give 2, 1, 2, 2 and 2. The empty count shows that starting and idle are left out
  // at zero, while running, scheduled and failed always appear.
  EXPECT_EQ(BotActivityText(CountBotActivities(bots)),
            "2 running, 1 starting, 2 scheduled, 2 failed, 2 idle");
  EXPECT_EQ(BotActivityText(TBotActivityCounts{}), "0 running, 0 scheduled, 0 failed");
}

TEST(BotStatus, JsonHoldsEveryColumnWithTextsEscaped) {
  const auto bot = NamedBot("we\"ird\\bot\x01\xff", bsStartFailed);
  const std::string json = BotStatusJson({bot.get()});
  EXPECT_NE(json.find("\"name\": \"we\\\"ird\\\\bot\\u0001\uFFFD\""), std::string::npos) << json;
  // A never-started bot is numbered from 1 and has null memory and exit code, and the state key
  // closes its object.
  for (const char* part : {"\"number\": 1,", "\"memory\": null,", "\"exit_code\": null,", "\"fails\": 0,",
                           "\"status\": \"Failed to start\",", "\"state\": \"StartFailed\"}"})
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  // Without an account there are no results, and the score is null rather than a percentage of
  // zero games.
  EXPECT_NE(json.find("\"account\": \"\", \"won\": 0, \"lost\": 0, \"drawn\": 0, \"score_percent\": null,"),
            std::string::npos)
      << json;
  // The results of a bot that has named its account: a win and a draw.
  const auto player = NamedBot("player", bsStarted);
  for (const char* line : {"INFO     Welcome Sim!", "INFO     Sim won!", "INFO     Game ended in a draw."})
    player->ProcessOutputLine(line);
  // One win and one draw in two games: (1 + 0.5) / 2 gives 75 percent.
  EXPECT_NE(BotStatusJson({player.get()})
                .find("\"account\": \"Sim\", \"won\": 1, \"lost\": 0, \"drawn\": 1, \"score_percent\": 75,"),
            std::string::npos)
      << BotStatusJson({player.get()});
  EXPECT_EQ(BotStatusJson({}), "{\"bots\": []}\n");
}

TEST(BotMetrics, LabelValuesAreEscapedAndEveryFamilyIsDeclaredOnce) {
  // Label values follow the Prometheus text format: the quote, the backslash and the line feed are
  // escaped, and bytes that are not UTF-8 become U+FFFD.
  const std::pair<std::string, std::string> labels[] = {
      {"plain", "plain"}, {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"}, {"a\nb", "a\\nb"}, {"a\xff", "a\uFFFD"}};
  for (const auto& [text, value] : labels)
    EXPECT_EQ(MetricLabelValue(text), value);

  const auto weird = NamedBot("we\"ird\\bot", bsStarted);
  const auto plain = NamedBot("plain", bsNone, true);
  // Results are figures of the bots that have named their account only.
  for (const char* line : {"INFO     Welcome Plain!", "INFO     Opp won!", "INFO     Game ended in draw."})
    plain->ProcessOutputLine(line);
  // In Plain's lines the win goes to another name, so it counts as a loss. "Game ended in draw."
  // counts as a draw, like the wording used in the JSON test.
  const std::string text = BotMetricsText({weird.get(), plain.get()});
  // HELP and TYPE lines declare a family. Every other line must be a sample with an optional label
  // set and an integer value.
  const std::regex help(R"(# HELP (\w+) \S.*)"), type(R"(# TYPE (\w+) (gauge|counter))");
  const std::regex sample(R"re((\w+)(\{(\w+="([^"\\]|\\.)*",?)+\})? (\d+))re");
  std::map<std::string, int> declared;
  std::string family;
  std::istringstream lines(text);
  std::string line;
  std::smatch match;
  // Walks the text in order. A HELP line must be followed at once by the TYPE line of the same
  // family, and every sample up to the next HELP must belong to that family.
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, help)) {
      family = match[1];
      ++declared[family];
      ASSERT_TRUE(std::getline(lines, line) && std::regex_match(line, match, type) && match[1] == family)
          << line;
      continue;
    }
    ASSERT_TRUE(std::regex_match(line, match, sample)) << line;
    EXPECT_EQ(match[1], family) << "samples follow their own family: " << line;
  }
  // Each family name may be declared only once in the whole text.
  for (const auto& [name, count] : declared)
    EXPECT_EQ(count, 1) << name;
  // Equal first and last positions mean the idle label occurs at most once. Neither bot is idle,
  // so a per-bot sample for a state the bot is not in would break this.
  EXPECT_EQ(text.find("state=\"idle\""), text.rfind("state=\"idle\""))
      << "one state per bot, once more by count";
  for (const char* part :
       {"movarix_bot_state{bot=\"we\\\"ird\\\\bot\",state=\"running\"} 1\n",
        "movarix_bot_state{bot=\"plain\",state=\"scheduled\"} 1\n", "movarix_bots{state=\"running\"} 1\n",
        "movarix_restarts_total 0\n", "# TYPE movarix_bot_played_games_total counter\n",
        "movarix_bot_games_lost_total{bot=\"plain\"} 1\n", "movarix_bot_games_drawn_total{bot=\"plain\"} 1\n",
        "movarix_bot_games_won_total{bot=\"plain\"} 0\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("movarix_bot_games_won_total{bot=\"we"), std::string::npos) << "no account, no results";
}

TEST(BotMetrics, TheFileIsWrittenAgainWhenTheCountTellsOfAChangeOrTheFileIsGone) {
  const auto bot = NamedBot("a", bsStarted);
  // The process id keeps test runs that happen at the same time out of each other's folders.
  const std::string folder = test::RunFolder() + "metrics-" + std::to_string(getpid()) + "/";
  const std::string name = folder + "movarix.prom";
  const auto content = [&] {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  TBotMetricsFile file(name);
  // A folder that is not there yet: the error, and the same count tried again once it is.
  EXPECT_NE(file.Update({bot.get()}, 1).find(folder), std::string::npos);
  // The first Update returned an error naming the missing folder. Once the folder exists, the same
  // count is written, so a failed write is not taken as done.
  ASSERT_TRUE(CreateDirectoryChain(folder));
  EXPECT_EQ(file.Update({bot.get()}, 1), "");
  EXPECT_EQ(content(), BotMetricsText({bot.get()}));

  bot->SetValueErrorCount(7);
  const std::string changed = BotMetricsText({bot.get()});
  // The count is the same as at the last success, so the file stays as it was even though the
  // figures have changed.
  EXPECT_EQ(file.Update({bot.get()}, 1), "");
  EXPECT_NE(content(), changed) << "the same count: the figures are not made again";
  EXPECT_EQ(file.Update({bot.get()}, 2), "");
  // A new count makes the text again and writes it.
  EXPECT_EQ(content(), changed);
  ASSERT_EQ(std::remove(name.c_str()), 0);
  // Update checks that the file exists even when the count is unchanged.
  EXPECT_EQ(file.Update({bot.get()}, 2), "");
  EXPECT_EQ(content(), changed) << "a removed file is written again without a change";
  DeleteDirectoryTree(folder, true);
}

}  // namespace
}  // namespace movarix

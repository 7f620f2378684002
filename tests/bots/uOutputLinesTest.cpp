// Many bots writing at once, each line with its own write() and both streams mixed: every line reaches its
// bot's log once and in its stream's order, and the counters count each.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BotTestSupport.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;

constexpr int Bots = 50;
constexpr int LinesPerStream = 200;  // as the fixture writes

// The numbers of the log's messages that begin with prefix, in the log's order.
std::vector<int> Numbers(const std::vector<std::pair<char, std::string>>& entries,
                         const std::string& prefix) {
  std::vector<int> numbers;
  for (const auto& [type, message] : entries)
    if (message.rfind(prefix, 0) == 0) numbers.push_back(std::stoi(message.substr(prefix.size())));
  return numbers;
}

TEST(OutputLines, FiftyBotsWritingLineByLineOnBothStreamsLoseNoLineAndKeepEachStreamsOrder) {
  test::TBotFolder folder;
  for (int i = 0; i < Bots; ++i)
    folder.Write("lines-" + std::to_string(i) + ".yml", "");
  test::PrepareBotsSettings({{"SupervisionInterval", "3600000"},
                             {"Python", std::string(MOVARIX_FIXTURES_DIR) + "/bots/numbered-lines.py"}});
  auto manager = std::make_unique<TMovarix>();
  manager->SetRootDirectory(folder.Path());
  manager->AddLichesBotsFromRootFolder();
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  ASSERT_EQ(bots.size(), static_cast<size_t>(Bots));
  for (TLichessBot* bot : bots)
    bot->ForceStart();
  for (TLichessBot* bot : bots)
    ASSERT_TRUE(test::WaitUntil([bot] { return !bot->Running(); }, 60s)) << bot->Name();

  std::vector<int> expected;
  for (int i = 1; i <= LinesPerStream; ++i)
    expected.push_back(i);
  const uint32_t valueErrors = LinesPerStream / 3;
  for (TLichessBot* bot : bots) {
    SCOPED_TRACE(bot->Name());
    bot->ExternalApplication().WaitFor();  // what is left in the pipes is delivered
    bot->Logger()->Flush();
    const auto entries = test::LogEntries(bot->Logger()->FileName());
    EXPECT_EQ(Numbers(entries, "out "), expected);
    EXPECT_EQ(Numbers(entries, "err "), expected);
    EXPECT_EQ(bot->ValueErrorCount(), valueErrors);
    EXPECT_EQ(bot->ErrorCount(), LinesPerStream - valueErrors);
  }
  manager.reset();
}

}  // namespace
}  // namespace movarix

// lichess-bot's screen layout reduced to level and message, and the letter-case-blind search of the
// line handler.
#include "bots/uBotLine.h"

#include <gtest/gtest.h>

#include <string>

namespace movarix {
namespace {

TEST(ScreenLine, ALineInTheLayoutKeepsLevelAndMessageOthersLoseTrailingBlanks) {
  const std::string pad(150, ' ');
  const std::string blankTime(20, ' ');
  struct TCase {
    std::string Received, Logged;
  };
  const TCase cases[] = {
      {blankTime + "INFO     You're now connected to https://lichess.org/ and awaiting challenges." + pad +
           "lichess_bot.py:258",
       "INFO     You're now connected to https://lichess.org/ and awaiting challenges."},
      {"[12/15/26 10:31:30] INFO     +++ Process Freed. Total Queued: 0. Total Used: 0" + pad +
           "lichess-bot.py:169",
       "INFO     +++ Process Freed. Total Queued: 0. Total Used: 0"},
      {"[12/15/26 10:31:30] ERROR    Abandoning game  lichess_bot.py:697   ", "ERROR    Abandoning game"},
      {"Traceback (most recent call last):", "Traceback (most recent call last):"},
      // ends in a file-like word without two blanks before it
      {blankTime + "INFO     see lichess_bot.py:258   ", blankTime + "INFO     see lichess_bot.py:258"},
      // the continuation of a message that did not fit the width
      {blankTime + "         aiting challenges." + pad, blankTime + "         aiting challenges."},
      // no time column
      {"INFO     message" + pad + "lichess_bot.py:1", "INFO     message" + pad + "lichess_bot.py:1"},
      {"[12/15/26 10:31] INFO x" + pad + "a.py:1", "[12/15/26 10:31] INFO x" + pad + "a.py:1"},
      // not a source position: no line number, no dot, a blank inside
      {blankTime + "INFO     waiting" + pad + "lichess_bot.py:",
       blankTime + "INFO     waiting" + pad + "lichess_bot.py:"},
      {blankTime + "INFO     waiting" + pad + "line:12", blankTime + "INFO     waiting" + pad + "line:12"},
      {blankTime + "INFO     a  b c.py:12", blankTime + "INFO     a  b c.py:12"},
      {"   ", ""},
      {"", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ReduceScreenLine(c.Received), c.Logged) << '"' << c.Received << '"';
}

TEST(ScreenLine, FoldedLettersAreFoundWithoutRegardToCase) {
  struct TCase {
    const char* Text;
    const char* Needle;
    bool Expected;
  };
  const TCase cases[] = {
      {"Some ERROR occurred", "error", true},
      {"ConnectionError", "error", true},
      {"erro", "error", false},
      {"e r r o r", "error", false},
      {"YOU'RE NOW CONNECTED.", "you're now connected", true},
      {"you\u2019re now connected", "you're now connected", false},
      {"a ValueError", "valueerror", true},
      {"", "error", false},
      {"eerror", "error", true},
      {"ÉRROR error", "error", true},
  };
  std::string buffer = "a longer text the buffer held before";
  for (const TCase& c : cases)
    EXPECT_EQ(FoldAsciiInto(c.Text, buffer).find(c.Needle) != std::string_view::npos, c.Expected)
        << c.Text << " / " << c.Needle;
  // Every byte value, at every position of a block of sixteen or eight and in the rest after the blocks.
  for (size_t offset = 0; offset < 17; ++offset) {
    std::string all(offset, 'Q');
    for (int c = 0; c < 256; ++c)
      all += static_cast<char>(c);
    std::string expected = all;
    for (char& c : expected)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(FoldAsciiInto(all, buffer), expected) << "offset " << offset;
  }
}

TEST(ScreenLine, FindInLineFindsWhatFindFinds) {
  // The text at every position of lines around the block size, among frequent first and last letters,
  // with near misses that share either end.
  const std::string_view texts[] = {"error", "you're now connected", "e", "ee"};
  for (std::string_view text : texts) {
    for (size_t length = 0; length < 40; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        std::string line(length, 'e');
        for (size_t i = 0; i < length; i += 3)
          line[i] = 'r';
        EXPECT_EQ(FindInLine(line, text), std::string_view(line).find(text)) << line << " / " << text;
        line.replace(at, std::min(text.size(), length - at), text.substr(0, length - at));
        EXPECT_EQ(FindInLine(line, text), std::string_view(line).find(text)) << line << " / " << text;
      }
    }
  }
  EXPECT_EQ(FindInLine("abc", ""), 0u);
  EXPECT_EQ(FindInLine("", "error"), std::string_view::npos);
}

}  // namespace
}  // namespace movarix

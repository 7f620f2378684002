// lichess-bot's screen layout reduced to level and message, and the letter-case-blind search of the
// line handler.
#include "bots/uBotLine.h"

#include <gtest/gtest.h>

#include <cstdint>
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
      {blankTime + "INFO     waiting  .py:12", blankTime + "INFO     waiting  .py:12"},    // no name
      {blankTime + "INFO     waiting  a.:12", blankTime + "INFO     waiting  a.:12"},      // no extension
      {blankTime + "INFO     waiting  a.py:1x", blankTime + "INFO     waiting  a.py:1x"},  // no number
      {blankTime + "INFO     waiting  a.py::1", "INFO     waiting"},                       // ends ":1"
      {blankTime + "INFO     waiting  a.b.py:7 ", "INFO     waiting"},
      {blankTime + "  a.py:1", ""},
      // a time column with a letter, a blank or another mark where it has digits or marks
      {"[12/15/2x 10:31:29] INFO x  a.py:1", "[12/15/2x 10:31:29] INFO x  a.py:1"},
      {"[12/15/26 10:31:2 ] INFO x  a.py:1", "[12/15/26 10:31:2 ] INFO x  a.py:1"},
      {"[12/15/26 10:31:29]xINFO x  a.py:1", "[12/15/26 10:31:29]xINFO x  a.py:1"},
      {" [2/15/26 10:31:29] INFO x  a.py:1", " [2/15/26 10:31:29] INFO x  a.py:1"},
      {"[99/99/99 99:99:99] INFO x  a.py:1", "INFO x"},
      {"   ", ""},
      {"", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ReduceScreenLine(c.Received), c.Logged) << '"' << c.Received << '"';
}

TEST(ScreenLine, ATimeColumnWithAnyOtherByteAnywhereIsNoTimeColumn) {
  // Every byte value at every place of both forms of the column: the line is reduced exactly when the
  // column keeps its shape (a digit for a digit, the same mark for a mark, all blanks).
  constexpr std::string_view shape = "[00/00/00 00:00:00] ";
  const auto fits = [&](const std::string& column) {
    if (column.find_first_not_of(' ') == std::string::npos) return true;
    for (size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == '0' ? !(column[i] >= '0' && column[i] <= '9') : column[i] != shape[i]) return false;
    return true;
  };
  for (const std::string& column : {std::string("[12/15/26 10:31:29] "), std::string(20, ' ')})
    for (size_t place = 0; place < column.size(); ++place)
      for (int byte = 0; byte < 256; ++byte) {
        std::string line = column + "INFO x  a.py:1";
        line[place] = static_cast<char>(byte);
        const std::string expected = fits(line.substr(0, 20)) ? "INFO x" : line;
        ASSERT_EQ(ReduceScreenLine(line), expected) << place << " " << byte;
      }
}

TEST(ScreenLine, TrailingBlanksOfEveryLengthAreDropped) {
  for (size_t text = 0; text < 20; ++text)
    for (size_t blanks = 0; blanks < 40; ++blanks)
      EXPECT_EQ(ReduceScreenLine(std::string(text, 'w') + std::string(blanks, ' ')), std::string(text, 'w'));
}

// The reference: the line with A-Z in small letters, searched as it is.
size_t FindFoldedByCopy(std::string line, std::string_view text) {
  for (char& c : line)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return line.find(text);
}

TEST(ScreenLine, LettersAreFoundWithoutRegardToCase) {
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
      {"a block of sixteen or more: r@", "r`", false},  // '@' | 0x20 is '`', but '@' is no letter
      {"you\x07re now connected", "you're now connected", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FindFolded(c.Text, c.Needle) != std::string_view::npos, c.Expected)
        << c.Text << " / " << c.Needle;
  // Lines of every length around the block size from letters in both cases, look-alikes and bytes above
  // 127, at the same places as the search of a folded copy.
  const char alphabet[] = {'e', 'E', 'r', 'R', 'o', 'O', ' ', '@', '`', '\x05', '%', '\xC5'};
  const std::string_view texts[] = {"error", "e", "re", "@e", "r`", "you're now connected"};
  uint32_t random = 12345;
  for (int round = 0; round < 4000; ++round) {
    std::string line(static_cast<size_t>(round % 41), ' ');
    for (char& c : line) {
      random = random * 1103515245u + 12345u;
      c = alphabet[(random >> 16) % sizeof alphabet];
    }
    for (std::string_view text : texts)
      ASSERT_EQ(FindFolded(line, text), FindFoldedByCopy(line, text)) << '"' << line << "\" / " << text;
  }
  EXPECT_EQ(FindFolded("abc", ""), 0u);
}

TEST(ScreenLine, ErrorsAndGameTotalsAreFoundWhereverTheyStand) {
  // Lines of every length around the block size made of the markers, their pieces and look-alikes; the
  // line handler's one pass finds what a search for each marker finds.
  const std::string_view pieces[] = {"error", "ERROR", "Total ", "Process ", "Totals", "Process:", "erro",
                                     "T",     "P",     "e",      "r",        " ",      "x",        "\xC5"};
  uint32_t random = 4242;
  for (int round = 0; round < 12000; ++round) {
    std::string line;
    const size_t length = static_cast<size_t>(round % 80);
    while (line.size() < length) {
      random = random * 1103515245u + 12345u;
      line += pieces[(random >> 16) % std::size(pieces)];
    }
    line += 'x';  // not a blank: the line stays as it is
    const TBotLine facts = ClassifyLine(line, true, false);
    ASSERT_EQ(facts.Line, line);
    const bool error = FindFoldedByCopy(line, "error") != std::string::npos;
    ASSERT_EQ(facts.Error, error) << line;
    if (error) continue;
    ASSERT_EQ(facts.TotalAt, line.find("Total ")) << line;
    ASSERT_EQ(facts.ProcessAt, line.find("Process ")) << line;
  }
}

}  // namespace
}  // namespace movarix

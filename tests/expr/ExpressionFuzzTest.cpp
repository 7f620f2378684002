// Random texts over the reader's alphabet: every one is read without a crash, quickly, and only the
// arithmetic errors leave the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "ExprTestSupport.h"
#include "expr/uReadNum.h"

namespace movarix::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Fewer texts when built with address or thread sanitizers, which slow every read. GCC announces
// them through the __SANITIZE_* macros and Clang through __has_feature, which has to be tested for
// in an #if of its own before it can be called; every other build runs 100000 texts.
constexpr int FuzzCount = 20'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int FuzzCount = 20'000;
#else
constexpr int FuzzCount = 100'000;
#endif
#else
constexpr int FuzzCount = 100'000;
#endif

// Single characters and whole words of the reader, so that numbers, names and operators all occur.
const std::vector<std::string>& Alphabet() {
  // Built once on first use. "0", "1" and "9" appear twice, so those digits are drawn twice as
  // often as the others. Multi-character pieces such as "0x", "%16r", "1e999999", "9^9" and the
  // function names reach base prefixes, huge exponents and calls, which single characters would
  // seldom spell out at random.
  static const std::vector<std::string> pieces = {"0",
                                                  "1",
                                                  "2",
                                                  "3",
                                                  "5",
                                                  "7",
                                                  "9",
                                                  "0",
                                                  "1",
                                                  "9",
                                                  "+",
                                                  "-",
                                                  "*",
                                                  "/",
                                                  "^",
                                                  "!",
                                                  "<",
                                                  ">",
                                                  "=",
                                                  "(",
                                                  ")",
                                                  "[",
                                                  "]",
                                                  "{",
                                                  "}",
                                                  ",",
                                                  ";",
                                                  ".",
                                                  "%",
                                                  "$",
                                                  "#",
                                                  "E",
                                                  "e",
                                                  "P",
                                                  "x",
                                                  "b",
                                                  "r",
                                                  "R",
                                                  "a",
                                                  "F",
                                                  "z",
                                                  " ",
                                                  "\u00A0",
                                                  "\t",
                                                  "\n",
                                                  "\u00D7",
                                                  "\u00F7",
                                                  "\u2212",
                                                  "\u00AC",
                                                  "\u2030",
                                                  "\u03C0",
                                                  "\u0393",
                                                  "?",
                                                  "_",
                                                  "**",
                                                  "0x",
                                                  "0b",
                                                  "%16r",
                                                  "1e30",
                                                  "1e999999",
                                                  "9^9",
                                                  "fact",
                                                  "Gamma",
                                                  "shl",
                                                  "shr",
                                                  "mod",
                                                  "and",
                                                  "xnor",
                                                  "Sum",
                                                  "Avg",
                                                  "Count",
                                                  "Random",
                                                  "sqrt",
                                                  "ln",
                                                  "log",
                                                  "Pi",
                                                  "Sin",
                                                  "ArcCos",
                                                  "ArTanh",
                                                  "Skew",
                                                  "AvgG",
                                                  "AvgH",
                                                  "VarianceCoef",
                                                  "GCD",
                                                  "LCM",
                                                  "EloPerfo",
                                                  "EloC",
                                                  "Elo",
                                                  "EarthGravity",
                                                  "IfElse",
                                                  "power",
                                                  "inv"};
  return pieces;
}

TEST(ExpressionFuzz, RandomTextsFinishQuickly) {
  // A fixed seed makes every run produce the same texts, so a text that fails or is slow fails
  // again on the next run.
  std::mt19937 random(20261215);
  // The bounds of uniform_int_distribution are inclusive, hence size() - 1 as the last index.
  std::uniform_int_distribution<size_t> piece(0, Alphabet().size() - 1);
  // From 0 to 24 pieces, so the empty text is among the inputs.
  std::uniform_int_distribution<int> length(0, 24);
  using Clock = std::chrono::steady_clock;
  Clock::duration slowest{};
  std::string slowestText;
  int arithmeticErrors = 0;
  for (int i = 0; i < FuzzCount; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n)
      text += Alphabet()[piece(random)];
    // Timing starts before the message list and the parser are built, so setup cost counts toward
    // the one-second limit.
    const auto start = Clock::now();
    TParserMessages messages;
    try {
      // Every third text goes to the parser's own ReadNum with no limits, the rest to
      // ReadNumberText with its boolean argument alternating between true (i % 3 == 1) and false
      // (i % 3 == 2).
      if (i % 3 == 0) {
        // The bare reader: errors of the arithmetic come through.
        TQoStringParser source(text);
        TMathExpressionParser parser;
        parser.SetQoParser(&source);
        parser.SetMessages(&messages);
        parser.ReadNum(TBigDecimal(0));
      } else {
        ReadNumberText(text, i % 3 == 1, TBigDecimal(-1000), &messages, TBigDecimal(1000), TBigDecimal(0));
      }
    } catch (const EMathError&) {
      ++arithmeticErrors;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "\"" << text << "\" raised " << e.what();
    }
    // The slowest text is kept so the limit check below can print it when it fails.
    if (const auto elapsed = Clock::now() - start; elapsed > slowest) {
      slowest = elapsed;
      slowestText = text;
    }
  }
  // The limit applies to each single read, not to the whole run.
  EXPECT_LT(slowest, std::chrono::seconds(1)) << slowestText;
  // At least one text in the run must raise an arithmetic error, so the counting catch is really
  // reached and the generator does produce texts such as a division by zero.
  EXPECT_GT(arithmeticErrors, 0);
}

}  // namespace
}  // namespace movarix::test

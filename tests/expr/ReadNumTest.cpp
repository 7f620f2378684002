// The dialog readers: separators, limits, scaling, messages or exceptions; and showing parser messages.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "expr/uReadNum.h"
#include "log/uMessages.h"
#include "util/uRegionalSettings.h"

namespace movarix::test {
namespace {

// Regional separators for one test; the previous settings come back afterwards.
class TRegionalSeparators {
 public:
  // Copies the whole global RegionalSettings before changing the two separators, so the destructor
  // restores every field, also when an assertion ends the test early.
  TRegionalSeparators(const char* decimalSep, const char* thousandSep) : FSaved(RegionalSettings) {
    RegionalSettings.DecimalSeparator = decimalSep;
    RegionalSettings.ThousandSeparator = thousandSep;
  }
  ~TRegionalSeparators() { RegionalSettings = FSaved; }

 private:
  TRegionalSettings FSaved;
};

TEST(ReadNum, NumberTextWithSeparatorsAndLimits) {
  const TRegionalSeparators separators(",", "\u202F");  // narrow no-break space, as some locales group
  struct TCase {
    const char* Text;
    bool Regional;
    const char* Value;
    const char* Messages;
  };
  // The arguments are text, regional flag, minimum, message list, maximum and default. With the
  // flag on, a plain space and the narrow no-break space both group digits and ',' is the decimal
  // point, yet "1.5" still reads. With it off, ',' groups, so "1,5" is 15. Empty text gives the
  // default 5. 20000 is clamped to 10000 with a message. A failed evaluation gives the default
  // plus its message.
  for (const TCase& c :
       {TCase{"1 234,5", true, "1234.5", ""}, TCase{"1\u202F234,5", true, "1234.5", ""},
        TCase{"1.5", true, "1.5", ""}, TCase{"1,5", false, "15", ""}, TCase{"1,234.5", false, "1234.5", ""},
        TCase{"", false, "5", ""}, TCase{"20000", false, "10000", "Value 20000 out of range -10000..10000"},
        TCase{"1/0", false, "5", "Division by zero."},
        TCase{"sqrt(-1)", false, "5", "Invalid argument of sqrt."},
        TCase{"x", false, "5", "Undeclared identifier 'x'"}}) {
    TParserMessages messages;
    const TBigDecimal value = ReadNumberText(c.Text, c.Regional, TBigDecimal(-10000), &messages,
                                             TBigDecimal(10000), TBigDecimal(5));
    EXPECT_EQ(BigDecimalText(value), c.Value) << c.Text;
    EXPECT_EQ(MessageTexts(messages), c.Messages) << c.Text;
  }
}

// Each text is first read with a list to get the expected messages. The overload without a list
// must then throw EConvertError whose message equals that list's ToString. The first call shows
// that valid text returns normally.
TEST(ReadNum, WithoutAListMessagesRaise) {
  EXPECT_EQ(BigDecimalText(ReadNumberText("2*3", false, TBigDecimal(0), TBigDecimal(10), TBigDecimal(1))),
            "6");
  for (const char* text : {"20", "1/0", "2 ? 3"}) {
    TParserMessages expected;
    ReadNumberText(text, false, TBigDecimal(1), &expected, TBigDecimal(10), TBigDecimal(5));
    ASSERT_GT(expected.Count(), 0u);
    try {
      ReadNumberText(text, false, TBigDecimal(1), TBigDecimal(10), TBigDecimal(5));
      ADD_FAILURE() << "no exception for " << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), expected.ToString());
    }
  }
}

TEST(ReadNum, ScaledReaders) {
  TParserMessages messages;
  // The scale multiplies the value: 1.5 by 100 is 150, and -1.239 gives -123.9, cut toward zero to
  // -123.
  EXPECT_EQ(ReadScaledInteger("1.5", false, 0, &messages, 100, 1000, 0), 150);
  EXPECT_EQ(ReadScaledInteger("-1.239", false, -1000, &messages, 100, 1000, 0), -123);
  EXPECT_EQ(ReadScaledInteger("", false, 0, &messages, 3, 10, 1), 1);  // 1/3 * 3 stays 1
  // "0" is below the minimum 1, which is 1/3 unscaled, so the result is clamped to 1. The message
  // states the range as 1/3..10/3 in decimal digits.
  EXPECT_EQ(ReadScaledInteger("0", false, 1, &messages, 3, 10, 5), 1);
  EXPECT_EQ(ReadScaledCardinal("4294967295", false, 0, &messages, 1, 4294967295u, 0), 4294967295u);
  // 92233720368547758.07 times 100 is exactly INT64_MAX. -1e30 is clamped to INT64_MIN and adds
  // the second message; MessageTexts joins the messages with '|'.
  EXPECT_EQ(ReadScaledInt64("92233720368547758.07", false, 0, &messages, 100, INT64_MAX, 0), INT64_MAX);
  EXPECT_EQ(ReadScaledInt64("-1e30", false, INT64_MIN, &messages, 1, INT64_MAX, 0), INT64_MIN);
  EXPECT_EQ(MessageTexts(messages), "Value 0 out of range 0." + std::string(50, '3') + "..3." +
                                        std::string(49, '3') + "|Value -1" + std::string(30, '0') +
                                        " out of range -9223372036854775808..9223372036854775807");
  messages.Clear();
  // '$' marks hexadecimal. 300 is clamped to 255 with a message, empty text returns the default 9,
  // and without a list 256 throws.
  EXPECT_EQ(ReadByteText("$7F", false, 0, &messages), 127);
  EXPECT_EQ(ReadByteText("300", false, 0, &messages), 255);
  EXPECT_EQ(ReadByteText("", false, 9, &messages), 9);
  EXPECT_EQ(MessageTexts(messages), "Value 300 out of range 0..255");
  EXPECT_THROW(ReadByteText("256", false, 0), EConvertError);
}

// Output sink that records each message and its level in order. It ignores captions and tables and
// answers every confirmation with mbCancel.
class TCapturingOutput : public IOutputInfo {
 public:
  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override {
    Messages.push_back(message);
    Levels.push_back(level);
  }
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string&, TDlgButtons) override { return mbCancel; }
  std::vector<std::string> Messages;
  std::vector<TMessageLevel> Levels;
};

TEST(ParserMessages, ToStringAndShowAndClear) {
  TParserMessages messages;
  // The displayed line is the stored index plus one: 0 shows as 1 and 3 as 4.
  messages.Add(nullptr, 0, mlError, "first", 4, 2);
  messages.Add(nullptr, 3, mlFatalError, "second", 0, 0);
  EXPECT_EQ(messages.ToString(), "[Error] (1, 3..5): first\r\n[Fatal Error] (4, 1..1): second");

  const auto output = std::make_shared<TCapturingOutput>();
  SetCommonOutput(output);
  const std::string text = messages.ToString();
  // ShowAndClear sends the whole list as one message at level mlError, even for a warning, and
  // empties the list. An empty list sends nothing, so three calls produce two messages. With a
  // file name, the heading becomes "Parsing file " followed by that name.
  messages.ShowAndClear("");
  EXPECT_EQ(messages.Count(), 0u);
  messages.ShowAndClear("");  // nothing to show
  messages.Add(nullptr, 0, mlWarning, "third", 0, 0);
  messages.ShowAndClear("input.txt");
  // Resetting the common output before the checks keeps this sink from staying installed for later
  // tests.
  SetCommonOutput(nullptr);

  ASSERT_EQ(output->Messages.size(), 2u);
  EXPECT_EQ(output->Levels, (std::vector<TMessageLevel>{mlError, mlError}));
  EXPECT_EQ(output->Messages[0].rfind("Parsing\n", 0), 0u);
  EXPECT_NE(output->Messages[0].find(text), std::string::npos);
  EXPECT_EQ(output->Messages[1].rfind("Parsing file ", 0), 0u);
  EXPECT_NE(output->Messages[1].find("input.txt\n[Warning] (1, 1..1): third"), std::string::npos);
}

}  // namespace
}  // namespace movarix::test

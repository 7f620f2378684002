// Reading expressions: numbers in every notation, operators and their levels, brackets, names and the
// messages for what cannot be read.
#include <gtest/gtest.h>

#include <set>

#include "ExprTestSupport.h"
#include "expr/uFunctionLibrary.h"

namespace movarix::test {
namespace {

// An empty Value means the expression produced no value, and an empty Messages string means no
// message. The separator defaults are the ones ReadExpression uses; cases in other notations
// override both.
struct TReadCase {
  const char* Text;
  const char* Value;     // the elements of the value, "" for no value
  const char* Messages;  // the message texts joined by "|"
  const char* DecimalSep = ".";
  const char* ThousandSep = ",";
};

// Lets gtest print a failing parameter as its quoted text instead of as raw struct bytes.
void PrintTo(const TReadCase& c, std::ostream* os) {
  *os << '"' << c.Text << '"';
}

class ReadCases : public testing::TestWithParam<TReadCase> {};

// Both the value and the joined messages are compared, so a case fails when an unexpected message
// appears, not only when the value is wrong.
TEST_P(ReadCases, ValueAndMessages) {
  const TReadCase& c = GetParam();
  const TReadResult result = ReadExpression(c.Text, c.DecimalSep, c.ThousandSep);
  EXPECT_EQ(ValueText(result.Value), c.Value);
  EXPECT_EQ(MessageTexts(result.Messages), c.Messages);
}

// "2^3^2" is 512 because power groups to the right: 3^2 = 9, then 2^9 = 512. Count counts
// arguments, so the two-element ArcElo(0;0) counts 1, while Sum and Avg combine it with 1 element
// by element. EarthGravity at double the distance of 6378000 gives a quarter, 9.80665 / 4 =
// 2.4516625, at half that distance it gives half, and a negative distance gives no value.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ReadCases,
    testing::Values(
        TReadCase{"2+3*4", "14", ""}, TReadCase{"2*3^2", "18", ""}, TReadCase{"2^3^2", "512", ""},
        TReadCase{"-5", "-5", ""}, TReadCase{"(1+2)*[3]", "9", ""}, TReadCase{"5!", "120", ""},
        TReadCase{"7 mod 3", "1", ""}, TReadCase{"1<2+3", "4", ""}, TReadCase{"$FF", "255", ""},
        TReadCase{"0xff", "255", ""}, TReadCase{"#11111111", "255", ""}, TReadCase{"%16rFF", "255", ""},
        TReadCase{"1E3", "1000", ""}, TReadCase{"1P4", "16", ""}, TReadCase{"12.5%", "0.125", ""},
        TReadCase{"1 234,5", "1234.5", "", ",", " "}, TReadCase{"1 234.5", "1234.5", "", ",", " "},
        TReadCase{"1\u00A0234,5", "1234.5", "", ",", " "}, TReadCase{"1 234,5", "1234.5", "", ",", "\u00A0"},
        TReadCase{"Variance0", "", "Undeclared identifier 'Variance'"},
        TReadCase{"2 ? 3", "2", "Illegal character in input file: '?' ($003F)"},
        TReadCase{"sqrt(4;9)", "", "Illegal number of parameters (2)"}, TReadCase{"Sum(1;2;3)", "6", ""},
        TReadCase{"Sum(ArcElo(0;0);1)", "1.5;0.5", ""}, TReadCase{"Sum", "", ""},
        TReadCase{"Avg(2;4;9)", "5", ""}, TReadCase{"Avg(ArcElo(0;0);1)", "0.75;0.25", ""},
        TReadCase{"Count(1;2;3)", "3", ""}, TReadCase{"Count(ArcElo(0;0))", "1", ""},
        TReadCase{"Count", "0", ""}, TReadCase{"EarthGravity(12756000)", "2.4516625", ""},
        TReadCase{"EarthGravity(3189000)", "4.903325", ""}, TReadCase{"EarthGravity(6378000)", "9.80665", ""},
        TReadCase{"EarthGravity(-1)", "", ""}));

// "$1E" is 30 because E is a hexadecimal digit there, while after '#' it starts an exponent, 1 *
// 10^3. "%36rZz" reads both letters as digit 35, so 35 * 36 + 35 = 1295; "$1.8" is 1 + 8/16 = 1.5.
// A base above 36 or no base at all gives 0 with a message.
INSTANTIATE_TEST_SUITE_P(
    Notations, ReadCases,
    testing::Values(TReadCase{"0b101", "5", ""}, TReadCase{"0B11", "3", ""}, TReadCase{"0d12", "12", ""},
                    TReadCase{"0o17", "15", ""}, TReadCase{"0K17", "15", ""}, TReadCase{"0X1f", "31", ""},
                    TReadCase{"%36rZz", "1295", ""}, TReadCase{"%2r101", "5", ""},
                    TReadCase{"$1.8", "1.5", ""}, TReadCase{"$1P-1", "0.5", ""}, TReadCase{"$1E", "30", ""},
                    TReadCase{"#1E3", "1000", ""}, TReadCase{"1.5E-3", "0.0015", ""},
                    TReadCase{"2e+2", "200", ""}, TReadCase{"5\u2030", "0.005", ""},
                    TReadCase{"1,234.5", "1234.5", ""}, TReadCase{"1.234,5", "1234.5", "", ",", "."},
                    TReadCase{"$-FF", "-255", ""}, TReadCase{"0-5^2", "-25", ""}, TReadCase{"007", "7", ""},
                    TReadCase{"1E999999999999", "INF", ""}, TReadCase{"1E-999999999999", "0", ""},
                    TReadCase{"0.1+0.2", "0.3", ""},
                    TReadCase{"123456789012345678901234567890", "123456789012345678901234567890", ""},
                    // A separator only joins digits: a blank thousands separator leaves "7 mod 3" alone.
                    TReadCase{"7 mod 3", "1", "", ",", " "}, TReadCase{"Max(1, 5)", "5", ""},
                    TReadCase{"%40r1", "0", "Invalid base value."},
                    TReadCase{"%", "0", "Invalid base value."},
                    TReadCase{"#102", "2", "Invalid number character '2'."},
                    TReadCase{"2x", "2", "Invalid number character 'x'."}));

// "-2^2" is -4 because power binds tighter than the leading minus. Closing brackets need not match
// their opening kind, as "(1+2]" shows. Pi is found in any letter case and under both Greek
// letters, and empty arguments in "Max(;;1;;2;)" are skipped.
INSTANTIATE_TEST_SUITE_P(
    Operators, ReadCases,
    testing::Values(TReadCase{"2\u00D73", "6", ""}, TReadCase{"8\u00F72", "4", ""},
                    TReadCase{"5\u22122", "3", ""}, TReadCase{"\u00AC0", "1", ""},
                    TReadCase{"\u00AC\u00AC7", "1", ""}, TReadCase{"2**3", "8", ""},
                    TReadCase{"8/2/2", "2", ""}, TReadCase{"10-2-3", "5", ""}, TReadCase{"-2^2", "-4", ""},
                    TReadCase{"1<=1", "1", ""}, TReadCase{"2>=3", "0", ""}, TReadCase{"2>1", "1", ""},
                    TReadCase{"2=2", "1", ""}, TReadCase{"1<2=1", "1", ""}, TReadCase{"(1+2]", "3", ""},
                    TReadCase{"{2}[3]", "2", ""}, TReadCase{"3!*2", "12", ""}, TReadCase{"6 shl 2", "24", ""},
                    TReadCase{"1 and 3", "1", ""}, TReadCase{"3 Max 7", "7", ""}, TReadCase{"2 Pi", "2", ""},
                    TReadCase{"Pi", "3.1415926535897932384626433832795028841971693993751", ""},
                    TReadCase{"\u03C0", "3.1415926535897932384626433832795028841971693993751", ""},
                    TReadCase{"pI", "3.1415926535897932384626433832795028841971693993751", ""},
                    TReadCase{"\u03A0", "3.1415926535897932384626433832795028841971693993751", ""},
                    TReadCase{"IFELSE(0;2;3)", "3", ""}, TReadCase{"Max(;;1;;2;)", "2", ""},
                    TReadCase{"\t1\r\n+\u00A01", "2", ""}, TReadCase{"", "", ""}));

// After a mistake the reader still returns what it could read, so "(1+2" is 3 with the message.
// "2^-1" is 0 because no expression may start with a minus after '^', unlike "0-5^2". The invalid
// byte 0xFF is reported as the replacement character U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ReadCases,
    testing::Values(TReadCase{"(1+2", "3", "')' expected but '' found"},
                    TReadCase{"(1+2 x", "3", "')' expected but 'x' found"},
                    TReadCase{"1+", "1", "Expression expected but '' found"},
                    TReadCase{"()", "", "Expression expected but '' found"},
                    TReadCase{"foo+1", "1", "Undeclared identifier 'foo'"},
                    TReadCase{"sqrt(4", "2", "'')', ',' or expression' expected but '' found"},
                    TReadCase{"Max(1;*;3)", "3", "Expression expected but '' found"},
                    TReadCase{"sqrt", "", "Illegal number of parameters (0)"},
                    TReadCase{"2^-1", "0", "Expression expected but '' found"},
                    TReadCase{"\u00E4\u03B1\u4E2D", "", "Undeclared identifier '\u00E4\u03B1\u4E2D'"},
                    TReadCase{"1_2", "1", "Illegal character in input file: '_' ($005F)"},
                    TReadCase{"1\xFF", "1", "Illegal character in input file: '\uFFFD' ($FFFD)"}));

TEST(ExpressionReader, MessagesCarryLevelAndColumns) {
  const TReadResult illegal = ReadExpression("2 ? 3");
  EXPECT_EQ(illegal.Messages.ToString(), "[Error] (1, 3..3): Illegal character in input file: '?' ($003F)");
  const TReadResult undeclared = ReadExpression("Variance0");
  EXPECT_EQ(undeclared.Messages.ToString(), "[Error] (1, 1..9): Undeclared identifier 'Variance'");
  const TReadResult parameters = ReadExpression("1+\nsqrt(4;9)");
  EXPECT_EQ(parameters.Messages.ToString(), "[Warning] (2, 10..10): Illegal number of parameters (2)");
}

TEST(ExpressionReader, StopsAfterOneHundredMessages) {
  // 300 illegal characters produce more errors than allowed: the list holds MaxParserMessages
  // errors and then one fatal message, after which reading stops adding messages.
  const TReadResult result = ReadExpression("Max(" + std::string(300, '?') + ")");
  const auto& items = result.Messages.Items();
  ASSERT_EQ(items.size(), MaxParserMessages + 1);
  EXPECT_EQ(items.back().Text, "Compilation terminated; too many errors");
  EXPECT_EQ(items.back().Level, mlFatalError);
  EXPECT_EQ(items[MaxParserMessages - 1].Level, mlError);
}

TEST(ExpressionReader, DeepNestingStopsWithAMessage) {
  const std::string nestingMessage = "Expression nested too deeply (more than 256 levels)";
  struct TNestCase {
    std::string Text;
    std::string Messages;
  };
  // 200 levels stay within the limit and give no message. Each 100000-level case nests in another
  // way, through parentheses, unclosed square brackets, a chain of powers, repeated negation or
  // calls, so every path that deepens the reading has to stop with the same message.
  const std::vector<TNestCase> cases = {
      {std::string(200, '(') + "1" + std::string(200, ')'), ""},
      {std::string(100000, '(') + "1" + std::string(100000, ')'), nestingMessage},
      {std::string(100000, '[') + "1", nestingMessage},
      {[] {
         std::string s;
         for (int i = 0; i < 100000; ++i)
           s += "2^";
         return s + "1";
       }(),
       nestingMessage},
      {[] {
         std::string s;
         for (int i = 0; i < 100000; ++i)
           s += "\u00AC";
         return s + "1";
       }(),
       nestingMessage},
      {[] {
         std::string s;
         for (int i = 0; i < 100000; ++i)
           s += "sqrt(";
         return s + "1";
       }(),
       nestingMessage},
  };
  for (const TNestCase& c : cases) {
    const TReadResult result = ReadExpression(c.Text);
    EXPECT_EQ(MessageTexts(result.Messages), c.Messages) << c.Text.substr(0, 20);
  }
}

TEST(ExpressionReader, LongChainsEvaluateWithoutDeepRecursion) {
  // Even i adds "1+", odd i adds "1.5*2+" worth 3, so 50000 * 1 + 50000 * 3 + 0 = 200000 with no
  // messages.
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += i % 2 ? "1.5*2+" : "1+";
  text += "0";
  const TReadResult result = ReadExpression(text);
  EXPECT_EQ(ValueText(result.Value), "200000");
  EXPECT_EQ(result.Messages.Count(), 0u);
}

TEST(ExpressionReader, ArithmeticErrorsReachTheCaller) {
  // No message list is set, so nothing turns these errors into messages. Divisions by zero,
  // including a zero harmonic mean term and equal values in Skew, raise EZeroDivide; values
  // outside a function's domain raise EInvalidOp.
  for (const char* text : {"1/0", "mod(1;0)", "inv(0)", "0^(-1)", "Csc(0)", "AvgH(1;0)", "Skew(2;2)"}) {
    TQoStringParser source(text);
    TMathExpressionParser parser;
    parser.SetQoParser(&source);
    EXPECT_THROW(parser.ReadNum(TBigDecimal(0)), EZeroDivide) << text;
  }
  for (const char* text :
       {"sqrt(-1)", "ln(-1)", "ArcSin(2)", "(-8)^0.5", "Elo(2)", "Gamma(-1)", "AvgG(-1;2)"}) {
    TQoStringParser source(text);
    TMathExpressionParser parser;
    parser.SetQoParser(&source);
    EXPECT_THROW(parser.ReadNum(TBigDecimal(0)), EInvalidOp) << text;
  }
}

TEST(ExpressionReader, ReadNumHoldsTheLimits) {
  struct TLimitCase {
    const char* Text;
    const char* Value;
    const char* Messages;
  };
  // ReadNum's three arguments act as low, default and high: an empty text gives 5, and any value
  // outside 1..10, fractions and INF included, is pulled to the nearer bound with a message.
  for (const TLimitCase& c :
       {TLimitCase{"20", "10", "Value 20 out of range 1..10"}, TLimitCase{"", "5", ""},
        TLimitCase{"-0.5", "1", "Value -0.5 out of range 1..10"}, TLimitCase{"7", "7", ""},
        TLimitCase{"1/3", "1",
                   "Value 0.33333333333333333333333333333333333333333333333333 "
                   "out of range 1..10"},
        TLimitCase{"fact(1e30)", "10", "Value INF out of range 1..10"}}) {
    TQoStringParser source(c.Text);
    TParserMessages messages;
    TMathExpressionParser parser;
    parser.SetQoParser(&source);
    parser.SetMessages(&messages);
    EXPECT_EQ(BigDecimalText(parser.ReadNum(TBigDecimal(1), TBigDecimal(5), TBigDecimal(10))), c.Value)
        << c.Text;
    EXPECT_EQ(MessageTexts(messages), c.Messages) << c.Text;
  }
  TQoStringParser source("12.9");
  TParserMessages messages;
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  parser.SetMessages(&messages);
  // "12.9" loses its fraction before the range check, so 12 lies inside 1..12 and no message
  // appears; rounding to 13 would have been out of range.
  EXPECT_EQ(parser.ReadInt(1, 5, 12), 12);
  EXPECT_EQ(messages.Count(), 0u);
}

TEST(ExpressionReader, TokensAndNumberValues) {
  // The first number is larger than any 32-bit value, so ValueAsS8 holds it and ValueAsS4 reports
  // 0. "-12" is read as a separate minus token followed by the number 12.
  TQoStringParser source(
      "4294967296 -12 ** \u00D7 \u00F7 \u2212 \u00AC ! < > = , ; { } [ ] ( ) ^ \u00E9t\u00E9 ~");
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  parser.ReadInput();
  EXPECT_EQ(parser.InputType(), itNumber);
  EXPECT_EQ(parser.ValueAsS8(), 4294967296);
  EXPECT_EQ(parser.ValueAsS4(), 0);
  parser.ReadInput();
  EXPECT_EQ(parser.InputType(), itMinus);
  parser.ReadInput();
  EXPECT_EQ(parser.ValueAsS4(), 12);
  // "**" and "^" both give itPower, an accented word is one identifier, "~" is unknown, and
  // reading past the end keeps returning itEOI.
  const std::vector<TInput> expected = {itPower,
                                        itMul,
                                        itDiv,
                                        itMinus,
                                        itNotSign,
                                        itExclamation,
                                        itLess,
                                        itGreater,
                                        itEqual,
                                        itComma,
                                        itSemicolon,
                                        itLeftCurlyBracket,
                                        itRightCurlyBracket,
                                        itLeftSquareBracket,
                                        itRightSquareBracket,
                                        itLeftParenthesis,
                                        itRightParenthesis,
                                        itPower,
                                        itIdent,
                                        itUnknown,
                                        itEOI,
                                        itEOI};
  for (const TInput type : expected) {
    parser.ReadInput();
    EXPECT_EQ(parser.InputType(), type);
    if (type == itIdent) {
      EXPECT_EQ(parser.Id(), "\u00E9t\u00E9");
    }
  }
}

TEST(ExpressionReader, TreeShape) {
  TQoStringParser source("2+3*4");
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  const auto evaluator = parser.CreateExpressionTreeEvaluator();
  const TExpressionTree& tree = evaluator->Tree();
  // "2+3*4" has five nodes: the plus, the multiplication and three numbers. The left argument of
  // the root carries the fixed hash of a number node; any subtree can be evaluated alone, and
  // nullptr gives no value.
  EXPECT_EQ(tree.NodeCount(), 5);
  EXPECT_GE(tree.Size(), 5 * sizeof(TNode));
  const TNode* root = tree.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->OperationHash, OperationHashOf("PLUS"));
  ASSERT_EQ(root->ArgCount(), 2);
  EXPECT_EQ(root->Args[0]->OperationHash, 0xF0FEABCDu);
  EXPECT_EQ(root->Args[1]->OperationHash, OperationHashOf("mul"));
  EXPECT_EQ(ValueText(evaluator->Evaluate(root->Args[1])), "12");
  EXPECT_EQ(ValueText(evaluator->Evaluate(nullptr)), "");
}

TEST(ExpressionReader, ResultsAreReusedOnlyForEqualArguments) {
  // Within one evaluator the same operation on the same values is computed once...
  EXPECT_EQ(ValueText(ReadExpression("Random(10^30)=Random(10^30)").Value), "1");
  EXPECT_EQ(ValueText(ReadExpression("Random(10^30)=Random(10^30+1-1)").Value), "1");
  // ...but other values, or another evaluator, compute anew.
  EXPECT_EQ(ValueText(ReadExpression("Random(10^30)=Random(10^30+1)").Value), "0");
  EXPECT_NE(ValueText(ReadExpression("Random(10^30)").Value),
            ValueText(ReadExpression("Random(10^30)").Value));
  // An evaluator evaluating again keeps its results.
  TQoStringParser source("Random(10^30) + 1");
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  const auto evaluator = parser.CreateExpressionTreeEvaluator();
  // Evaluating the same root again through the same evaluator returns the stored result, so both
  // texts are equal.
  EXPECT_EQ(ValueText(evaluator->EvaluateRoot()), ValueText(evaluator->EvaluateRoot()));
}

TEST(ExpressionReader, HugeWorkEndsQuickly) {
  struct THugeCase {
    const char* Text;
    const char* Value;
  };
  // Each case ends with INF, -INF, 0, 1 or no value instead of computing the full number;
  // "(-1)^1e30" is 1 because the exponent is even, and "(-1) shr 1e30" stays -1.
  for (const THugeCase& c :
       {THugeCase{"fact(1e30)", "INF"}, THugeCase{"1e30!", "INF"}, THugeCase{"Gamma(1e9)", "INF"},
        THugeCase{"2^1e30", "INF"}, THugeCase{"(-1)^1e30", "1"}, THugeCase{"(-2)^3", "-8"},
        THugeCase{"0.5^1e30", "0"}, THugeCase{"1 shl 1e30", "INF"}, THugeCase{"-1 shl 1e30", "-INF"},
        THugeCase{"1 shr 1e30", "0"}, THugeCase{"(-1) shr 1e30", "-1"}, THugeCase{"9^9^9^9", "INF"},
        THugeCase{"and(1e200;1)", ""}, THugeCase{"exp(1e20)", "INF"}, THugeCase{"ln(0)", "-INF"}}) {
    const TReadResult result = ReadExpression(c.Text);
    EXPECT_EQ(ValueText(result.Value), c.Value) << c.Text;
  }
  // The multiple of 22 numbers of 50 digits passes 10^1000.
  std::string multiple = "LCM(1e49+1";
  // The loop adds 1e49+3 to 1e49+43, 21 odd offsets, which with 1e49+1 makes the 22 numbers.
  for (int i = 3; i < 44; i += 2)
    multiple += ";1e49+" + std::to_string(i);
  EXPECT_EQ(ValueText(ReadExpression(multiple + ")").Value), "INF");
}

TEST(ExpressionReader, RandomRanges) {
  struct TRandomCase {
    const char* Text;
    int Low;
    int High;
  };
  // Whole-number bounds are inclusive in either order, one argument means from 0 to it, and
  // fractional bounds keep only the whole numbers between them, 3 and 4 for 2.5..4.5. 400 draws
  // are expected to hit every value, so the size check fails if any value is missing.
  for (const TRandomCase& c :
       {TRandomCase{"Random(6)", 0, 6}, TRandomCase{"Random(3;5)", 3, 5}, TRandomCase{"Random(5;3)", 3, 5},
        TRandomCase{"Random(-2)", -2, 0}, TRandomCase{"Random(2.5;4.5)", 3, 4}}) {
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
      const TVector value = ReadExpression(c.Text).Value;
      ASSERT_EQ(value.size(), 1u) << c.Text;
      ASSERT_TRUE(IsWhole(value[0])) << c.Text;
      seen.insert(value[0].convert_to<int>());
    }
    EXPECT_EQ(*seen.begin(), c.Low) << c.Text;
    EXPECT_EQ(*seen.rbegin(), c.High) << c.Text;
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.High - c.Low + 1)) << c.Text;
  }
  // Without arguments a draw lies in [0, 1) with more than 40 digits; 400 draws should sum near
  // 200, so 150..250 catches a skewed source.
  TBigDecimal sum = 0;
  for (int i = 0; i < 400; ++i) {
    const TVector value = ReadExpression("Random").Value;
    ASSERT_EQ(value.size(), 1u);
    ASSERT_GE(value[0], 0);
    ASSERT_LT(value[0], 1);
    ASSERT_FALSE(IsWhole(value[0] * TBigDecimal("1e40")));  // more than 40 digits
    sum += value[0];
  }
  EXPECT_GT(sum, 150);
  EXPECT_LT(sum, 250);
  // No whole number lies between 0.2 and 0.8, so there is no value.
  EXPECT_EQ(ValueText(ReadExpression("Random(0.2;0.8)").Value), "");
}

}  // namespace
}  // namespace movarix::test

// The function library: its table in order and the value of every entry.
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "expr/uFunctionLibrary.h"

namespace movarix::test {
namespace {

constexpr const char* PiDigits = "3.14159265358979323846264338327950288419716939937510582";
constexpr const char* EDigits = "2.71828182845904523536028747135266249775724709369995957";
constexpr const char* Ln2Digits = "0.693147180559945309417232121458176568075500134360255254";
constexpr const char* Sqrt2Digits = "1.41421356237309504880168872420969807856967187537694807";

// Each case reads one expression with ReadExpression and compares the result with the expected
// value. Table entries are checked by position, so adding or moving an entry means editing this
// list at the same place.
TEST(FunctionLibrary, EntriesInTableOrder) {
  // Name and argument count of each table entry, in the order Items() returns them. A count of -1
  // marks an entry that takes any number of arguments, as the lookup of Sum with 7 arguments at
  // the end shows.
  const std::vector<std::pair<std::string, int32_t>> expected = {{"IfElse", 3},
                                                                 {"Equal", 2},
                                                                 {"Greater", 2},
                                                                 {"Less", 2},
                                                                 {"GreaterOrEqual", 2},
                                                                 {"LessOrEqual", 2},
                                                                 {"E", 0},
                                                                 {"C", 0},
                                                                 {"neg", 1},
                                                                 {"inv", 1},
                                                                 {"plus", 2},
                                                                 {"minus", 2},
                                                                 {"mul", 2},
                                                                 {"div", 2},
                                                                 {"mod", 2},
                                                                 {"power", 2},
                                                                 {"log", 2},
                                                                 {"ln", 1},
                                                                 {"sqr", 1},
                                                                 {"sqrt", 1},
                                                                 {"floor", 1},
                                                                 {"ceil", 1},
                                                                 {"trunc", 1},
                                                                 {"RoundTowardsZero", 1},
                                                                 {"RoundAwayFromZero", 1},
                                                                 {"RoundHalfCeil", 1},
                                                                 {"RoundHalfFloor", 1},
                                                                 {"RoundHalfTowardsZero", 1},
                                                                 {"RoundHalfAwayFromZero", 1},
                                                                 {"RoundHalfToEven", 1},
                                                                 {"round", 1},
                                                                 {"frac", 1},
                                                                 {"abs", 1},
                                                                 {"not", 1},
                                                                 {"inc", 1},
                                                                 {"dec", 1},
                                                                 {"exp", 1},
                                                                 {"fact", 1},
                                                                 {"Gamma", 1},
                                                                 {"\u0393", 1},
                                                                 {"GCD", -1},
                                                                 {"LCM", -1},
                                                                 {"false", 0},
                                                                 {"true", 0},
                                                                 {"shl", -1},
                                                                 {"shr", -1},
                                                                 {"and", -1},
                                                                 {"or", -1},
                                                                 {"nor", -1},
                                                                 {"xor", -1},
                                                                 {"xnor", -1},
                                                                 {"Pi", 0},
                                                                 {"\u03C0", 0},
                                                                 {"Sin", 1},
                                                                 {"Cos", 1},
                                                                 {"Tan", 1},
                                                                 {"Csc", 1},
                                                                 {"Sec", 1},
                                                                 {"Cot", 1},
                                                                 {"ArcSin", 1},
                                                                 {"ArcCos", 1},
                                                                 {"ArcTan", 1},
                                                                 {"ArcCsc", 1},
                                                                 {"ArcSec", 1},
                                                                 {"ArcCot", 1},
                                                                 {"Sinh", 1},
                                                                 {"Cosh", 1},
                                                                 {"Tanh", 1},
                                                                 {"Csch", 1},
                                                                 {"Sech", 1},
                                                                 {"Coth", 1},
                                                                 {"ArSinh", 1},
                                                                 {"ArCosh", 1},
                                                                 {"ArTanh", 1},
                                                                 {"ArCsch", 1},
                                                                 {"ArSech", 1},
                                                                 {"ArCoth", 1},
                                                                 {"Avg", -1},
                                                                 {"AvgG", -1},
                                                                 {"AvgH", -1},
                                                                 {"Count", -1},
                                                                 {"Min", -1},
                                                                 {"Max", -1},
                                                                 {"Skew", -1},
                                                                 {"Sum", -1},
                                                                 {"dx", -1},
                                                                 {"Variance0", -1},
                                                                 {"ex", -1},
                                                                 {"VarianceCoef", -1},
                                                                 {"Random", -1},
                                                                 {"EarthRadius", 0},
                                                                 {"EarthGravityOnSurface", 0},
                                                                 {"EarthGravity", 1},
                                                                 {"Elo", -1},
                                                                 {"ArcElo", -1},
                                                                 {"EloC", -1},
                                                                 {"EloDif", -1},
                                                                 {"EloPerfo", -1}};
  const auto& items = Functions().Items();
  // Checking the size first keeps the indexed loop inside both vectors.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Name, expected[i].first);
    // Streaming the name identifies the failing entry, since the failure output shows only the
    // index otherwise.
    EXPECT_EQ(items[i].ArgCount, expected[i].second) << items[i].Name;
    EXPECT_FALSE(items[i].Description.empty()) << items[i].Name;
  }
  // rfind(prefix, 0) == 0 is a starts-with test. The lookup by the hash of "DIV" finds the entry
  // named "div", so the hash ignores letter case.
  EXPECT_EQ(Functions().Find(OperationHashOf("DIV"), 2)->Description.rfind("(Dividend;Divisor)", 0), 0u);
  EXPECT_EQ(Functions().Find(OperationHashOf("power"), 2)->Description.rfind("(Base;Exponent)", 0), 0u);
  EXPECT_EQ(Functions().Find(OperationHashOf("log"), 2)->Description.rfind("(Base;Value)", 0), 0u);
  EXPECT_EQ(Functions().Find(OperationHashOf("EarthGravityOnSurface"), 0)->Description,
            "Gravitation [m/s] on surface on the Earth.");
  // Find matches the argument count as well as the name: sqrt takes 1 argument, so asking for 2
  // gives nullptr, while Sum with count -1 accepts 7.
  EXPECT_EQ(Functions().Find(OperationHashOf("sqrt"), 2), nullptr);
  EXPECT_EQ(Functions().Find(OperationHashOf("Sum"), 7)->Name, "Sum");
}

// One parameterised case: expression text for ReadExpression and its expected value as text.
struct TFunctionCase {
  const char* Text;
  const char* Expected;  // compared to 45 significant digits; "" for no value
};

// gtest calls this to print the parameter, so a failing case shows its expression rather than raw
// struct bytes.
void PrintTo(const TFunctionCase& c, std::ostream* os) {
  *os << '"' << c.Text << '"';
}

class FunctionValues : public testing::TestWithParam<TFunctionCase> {};

// Every case must read without any parser message. Expected text that contains ';' (several
// values), 'I' or 'N' (as in INF), or that is empty (no value) is compared exactly with ValueText.
// Any other expected text must be exactly one number, compared within a tolerance.
TEST_P(FunctionValues, Value) {
  const TFunctionCase& c = GetParam();
  const TReadResult result = ReadExpression(c.Text);
  ASSERT_EQ(result.Messages.Count(), 0u) << result.Messages.ToString();
  const std::string expectedText = c.Expected;
  // find_first_of looks for any one of the three characters, not for the substring.
  if (expectedText.find_first_of(";IN") != std::string::npos || expectedText.empty()) {
    EXPECT_EQ(ValueText(result.Value), c.Expected);
    return;
  }
  ASSERT_EQ(result.Value.size(), 1u);
  const TBigDecimal expected(c.Expected);
  // The tolerance is 1e-45 absolute while |expected| is at most 1, and relative above that. For
  // fact(20), the expected 2432902008176640000 allows an error of about 2.4e-27.
  const TBigDecimal tolerance =
      TBigDecimal("1e-45") * std::max(TBigDecimal(1), boost::multiprecision::abs(expected));
  EXPECT_LE(boost::multiprecision::abs(result.Value[0] - expected), tolerance)
      << BigDecimalText(result.Value[0]) << " expected " << c.Expected;
}

// IfElse treats 0 as false and -1 as true, and passes a two-value result through unchanged.
// mod(-7;3) gives -1, taking the sign of the dividend. fact(0.5)^2*4 equal to pi shows fact
// accepting non-integers, matching Gamma(1.5). The Γ entry behaves like Gamma, since Γ(0.5)^2 is
// pi. GCD(7.9;0) gives 7, so the fraction is dropped, and GCD without arguments gives no value.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, FunctionValues,
    testing::Values(
        TFunctionCase{"IfElse(0;2;3)", "3"}, TFunctionCase{"IfElse(-1;2;3)", "2"},
        TFunctionCase{"IfElse(1;ArcElo(0;0);3)", "0.5;0.5"}, TFunctionCase{"Equal(2;2)", "1"},
        TFunctionCase{"Greater(2;3)", "0"}, TFunctionCase{"Less(2;3)", "1"},
        TFunctionCase{"GreaterOrEqual(3;3)", "1"}, TFunctionCase{"LessOrEqual(4;3)", "0"},
        TFunctionCase{"E", EDigits}, TFunctionCase{"C", "299792458"}, TFunctionCase{"neg(3)", "-3"},
        TFunctionCase{"inv(4)", "0.25"}, TFunctionCase{"plus(2;3)", "5"}, TFunctionCase{"minus(2;3)", "-1"},
        TFunctionCase{"mul(2;3)", "6"}, TFunctionCase{"div(7;2)", "3.5"}, TFunctionCase{"mod(-7;3)", "-1"},
        TFunctionCase{"mod(7.5;2)", "1.5"}, TFunctionCase{"power(2;10)", "1024"},
        TFunctionCase{"power(2;0.5)", Sqrt2Digits}, TFunctionCase{"log(2;1024)", "10"},
        TFunctionCase{"ln(E)", "1"}, TFunctionCase{"ln(2)", Ln2Digits}, TFunctionCase{"sqr(-3)", "9"},
        TFunctionCase{"sqrt(2)", Sqrt2Digits}, TFunctionCase{"floor(-2.5)", "-3"},
        TFunctionCase{"ceil(-2.5)", "-2"}, TFunctionCase{"trunc(-2.7)", "-2"},
        TFunctionCase{"RoundTowardsZero(-2.7)", "-2"}, TFunctionCase{"RoundAwayFromZero(-2.2)", "-3"},
        TFunctionCase{"RoundAwayFromZero(2.2)", "3"}, TFunctionCase{"RoundHalfCeil(-2.5)", "-2"},
        TFunctionCase{"RoundHalfCeil(2.5)", "3"}, TFunctionCase{"RoundHalfFloor(2.5)", "2"},
        TFunctionCase{"RoundHalfFloor(-2.5)", "-3"}, TFunctionCase{"RoundHalfTowardsZero(-2.5)", "-2"},
        TFunctionCase{"RoundHalfTowardsZero(2.6)", "3"}, TFunctionCase{"RoundHalfAwayFromZero(-2.5)", "-3"},
        TFunctionCase{"RoundHalfToEven(2.5)", "2"}, TFunctionCase{"RoundHalfToEven(3.5)", "4"},
        TFunctionCase{"RoundHalfToEven(-2.5)", "-2"}, TFunctionCase{"round(2.5)", "3"},
        TFunctionCase{"round(-2.4)", "-2"}, TFunctionCase{"frac(-2.75)", "-0.75"},
        TFunctionCase{"abs(-3)", "3"}, TFunctionCase{"not(0)", "1"}, TFunctionCase{"not(5)", "0"},
        TFunctionCase{"inc(1)", "2"}, TFunctionCase{"dec(1)", "0"}, TFunctionCase{"exp(1)", EDigits},
        TFunctionCase{"fact(0)", "1"}, TFunctionCase{"fact(20)", "2432902008176640000"},
        TFunctionCase{"fact(0.5)^2*4", PiDigits}, TFunctionCase{"Gamma(5)", "24"},
        TFunctionCase{"\u0393(0.5)^2", PiDigits}, TFunctionCase{"GCD(12;18;-8)", "2"},
        TFunctionCase{"GCD(7.9;0)", "7"}, TFunctionCase{"LCM(4;6;10)", "60"}, TFunctionCase{"LCM(4;0)", "0"},
        TFunctionCase{"GCD", ""}));

// shl(1;2;3) shifts 1 by 2 and 3 in all, giving 32. Fractions are cut first, so 5.9 acts as 5. A
// negative amount shifts the other way: 8 by -2 gives 2. shr(-5;1) gives -3, rounding down as a
// two's-complement shift does. nor and xnor are complements: ~(12|10) = -15 and ~(12^10) = -7.
// and(2^100+1;3) gives 1, so operands wider than 64 bits keep their low bits.
INSTANTIATE_TEST_SUITE_P(Logic, FunctionValues,
                         testing::Values(TFunctionCase{"false", "0"}, TFunctionCase{"true", "1"},
                                         TFunctionCase{"shl(1;10)", "1024"},
                                         TFunctionCase{"shl(1;2;3)", "32"}, TFunctionCase{"shl(5.9;1)", "10"},
                                         TFunctionCase{"shr(1024;3)", "128"},
                                         TFunctionCase{"shr(-5;1)", "-3"}, TFunctionCase{"shl(8;-2)", "2"},
                                         TFunctionCase{"and(12;10)", "8"}, TFunctionCase{"or(12;10)", "14"},
                                         TFunctionCase{"nor(12;10)", "-15"}, TFunctionCase{"xor(12;10)", "6"},
                                         TFunctionCase{"xnor(12;10)", "-7"}, TFunctionCase{"and(-6;3)", "2"},
                                         TFunctionCase{"or(5)", "5"}, TFunctionCase{"and(2^100+1;3)", "1"}));

// ArcCot(0)*2 and ArcCot(-1)*4/3 both give pi. That puts ArcCot(0) at pi/2 and ArcCot(-1) at
// 3pi/4, so ArcCot returns values between 0 and pi, not values symmetric about zero.
INSTANTIATE_TEST_SUITE_P(
    Trigonometric, FunctionValues,
    testing::Values(TFunctionCase{"Pi", PiDigits}, TFunctionCase{"Sin(Pi/6)", "0.5"},
                    TFunctionCase{"Cos(Pi/3)", "0.5"}, TFunctionCase{"Tan(Pi/4)", "1"},
                    TFunctionCase{"Csc(Pi/6)", "2"}, TFunctionCase{"Sec(Pi/3)", "2"},
                    TFunctionCase{"Cot(Pi/4)", "1"}, TFunctionCase{"ArcSin(1)*2", PiDigits},
                    TFunctionCase{"ArcCos(0)*2", PiDigits}, TFunctionCase{"ArcTan(1)*4", PiDigits},
                    TFunctionCase{"ArcCsc(2)*6", PiDigits}, TFunctionCase{"ArcSec(2)*3", PiDigits},
                    TFunctionCase{"ArcCot(1)*4", PiDigits}, TFunctionCase{"ArcCot(0)*2", PiDigits},
                    TFunctionCase{"ArcCot(-1)*4/3", PiDigits}));

INSTANTIATE_TEST_SUITE_P(
    Hyperbolic, FunctionValues,
    testing::Values(TFunctionCase{"Sinh(ln(2))", "0.75"}, TFunctionCase{"Cosh(ln(2))", "1.25"},
                    TFunctionCase{"Tanh(ln(2))", "0.6"}, TFunctionCase{"Csch(ln(2))*3", "4"},
                    TFunctionCase{"Sech(ln(2))", "0.8"}, TFunctionCase{"Coth(ln(2))*3", "5"},
                    TFunctionCase{"ArSinh(0.75)", Ln2Digits}, TFunctionCase{"ArCosh(1.25)", Ln2Digits},
                    TFunctionCase{"ArTanh(0.6)", Ln2Digits}, TFunctionCase{"ArCsch(4/3)", Ln2Digits},
                    TFunctionCase{"ArSech(0.8)", Ln2Digits}, TFunctionCase{"ArCoth(5/3)", Ln2Digits},
                    TFunctionCase{"ArSinh(1e-40)*1e40", "1"}));

// AvgH(1;4;4) = 3/(1+0.25+0.25) = 2. Skew(1;1;4) has mean 2, central moments m2 = 2 and m3 = 2, so
// 2/2^1.5 times sqrt(2) gives 1. dx(1;2;3;6) has mean 3 and absolute deviations 2,1,0,3, which
// average 1.5. For ex, the values 2,4,4,4,5,5,7,9 have mean 5 and squared deviations summing to
// 32; 32/8 = 4, whose root is 2, and VarianceCoef is 2/5 = 0.4. Min(ArcElo(0;400);0.6) = 0.5 shows
// each value of a multi-value argument taking part.
INSTANTIATE_TEST_SUITE_P(
    Statistics, FunctionValues,
    testing::Values(TFunctionCase{"AvgG(2;8)", "4"}, TFunctionCase{"AvgG(2;0;8)", "0"},
                    TFunctionCase{"AvgH(1;4;4)", "2"}, TFunctionCase{"Min(3;1;2)", "1"},
                    TFunctionCase{"Max(3;1;2)", "3"}, TFunctionCase{"Min(ArcElo(0;400);0.6)", "0.5"},
                    TFunctionCase{"Skew(1;2;3)", "0"}, TFunctionCase{"Skew(1;1;4)*sqrt(2)", "1"},
                    TFunctionCase{"dx(1;2;3;6)", "1.5"}, TFunctionCase{"ex(2;4;4;4;5;5;7;9)", "2"},
                    TFunctionCase{"VarianceCoef(2;4;4;4;5;5;7;9)", "0.4"}, TFunctionCase{"Max", ""},
                    TFunctionCase{"ex", ""}));

// A name with a digit cannot be typed ("Variance0" reads as Variance and 0); the entry is called directly.
TEST(FunctionLibrary, VarianceEntry) {
  // The hash of the uppercase name still finds the entry; 3 is the number of argument vectors
  // passed below.
  const TFunction* variance = Functions().Find(OperationHashOf("VARIANCE0"), 3);
  ASSERT_NE(variance, nullptr);
  const std::vector<TVector> arguments = {{2, 4, 4, 4}, {5, 5}, {7, 9}};
  // The three vectors are pooled into 2,4,4,4,5,5,7,9: mean 5, squared deviations summing to 32,
  // and 32/8 = 4. That is the value whose root ex returned above.
  EXPECT_EQ(ValueText(CallFunction(*variance, arguments)), "4");
  // With no arguments the result holds no value, which ValueText shows as empty text.
  EXPECT_EQ(ValueText(CallFunction(*variance, {})), "");
}

// ArcElo(0) is 0.5 and ArcElo(400) is 10/11. EloDif(20;1500;1500;1) = 10 equals 20*(1-0.5).
// EloC(1500;1500;0) = 1490 equals 1500+20*(0-0.5), and without a third value the rating stays
// 1500. Elo of 0 and 1 gives -INF and INF. The last EloPerfo result is checked through ArcElo: at
// that rating the values against 1400 and 1600 add up to 1.5, the sum of 1 and 0.5, and the rating
// lies above 1600.
INSTANTIATE_TEST_SUITE_P(
    PhysicsAndChess, FunctionValues,
    testing::Values(
        TFunctionCase{"EarthRadius", "6378000"}, TFunctionCase{"EarthGravityOnSurface", "9.80665"},
        TFunctionCase{"Elo(0.5)", "0"}, TFunctionCase{"Elo(ArcElo(123))", "123"},
        TFunctionCase{"ArcElo(0)", "0.5"}, TFunctionCase{"ArcElo(400)*11", "10"},
        TFunctionCase{"Elo(0;1)", "-INF;INF"}, TFunctionCase{"EloDif(20;1500;1500;1)", "10"},
        TFunctionCase{"EloDif(10;1500;1900;0;1100;1)", "0"}, TFunctionCase{"EloC(20;1500;1500;1)", "1510"},
        TFunctionCase{"EloC(1500;1500;0)", "1490"}, TFunctionCase{"EloC(1500;1500)", "1500"},
        TFunctionCase{"EloPerfo(1500;1600;0.5)", "1600"}, TFunctionCase{"EloPerfo(1500)", "1500"},
        TFunctionCase{"EloPerfo(1500;1400;1)", "INF"}, TFunctionCase{"EloPerfo(1500;1400;0;1600;0)", "-INF"},
        TFunctionCase{"ArcElo(EloPerfo(1500;1400;1;1600;0.5)-1400)+"
                      "ArcElo(EloPerfo(1500;1400;1;1600;0.5)-1600)",
                      "1.5"},
        TFunctionCase{"EloPerfo(1500;1400;1;1600;0.5)>1600", "1"}));

}  // namespace
}  // namespace movarix::test

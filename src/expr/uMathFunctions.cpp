/*
 * Arithmetic, rounding, trigonometric, special and integer routines on TBigDecimal. Special
 * functions run under TQuietPolicy, while Modulo and Power raise EZeroDivide on division by zero.
 * The bit and divisor routines truncate their operands to cpp_int through ToInteger, return a
 * one-element vector, and give an empty vector when any operand is not finite or too large.
 */
#include "expr/uMathFunctions.h"

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/acosh.hpp>
#include <boost/math/special_functions/asinh.hpp>
#include <boost/math/special_functions/atanh.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/multiprecision/cpp_int.hpp>

namespace movarix {

namespace {

namespace mp = boost::multiprecision;
using mp::cpp_int;

// Errors of the special functions come back as NaN or infinity instead of exceptions.
using TQuietPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>>;

// Shifts beyond this count leave the range of the type anyway.
constexpr int64_t ShiftLimit = 1'000'000'000;
// Whole arguments up to this are multiplied out in Factorial; larger or fractional ones go through
// Gamma.
constexpr size_t FactorialProductLimit = 1000;

// Integers converted for the bit and divisor routines must stay below 10^100 in magnitude.
const TBigDecimal& IntegerLimit() {
  static const TBigDecimal limit("1e100");
  return limit;
}

// LeastCommonMultiple gives infinity once its running result reaches 10^1000.
const cpp_int& MultipleLimit() {
  static const cpp_int limit = mp::pow(cpp_int(10), 1000);
  return limit;
}

TBigDecimal NaN() {
  return std::numeric_limits<TBigDecimal>::quiet_NaN();
}

bool ToInteger(const TBigDecimal& x, cpp_int& result) {
  if (!mp::isfinite(x)) return false;
  const TBigDecimal whole = mp::trunc(x);
  if (mp::abs(whole) >= IntegerLimit()) return false;
  // The conversion cannot take a zero (it takes the zero's exponent as the lowest int).
  result = whole.is_zero() ? cpp_int(0) : whole.convert_to<cpp_int>();
  return true;
}

TBigDecimal FromInteger(const cpp_int& x) {
  return TBigDecimal(x.str());
}

// Meant for whole values: -3 leaves fmod -1 and counts as odd, 4 leaves 0.
bool IsOdd(const TBigDecimal& whole) {
  return !mp::fmod(whole, TBigDecimal(2)).is_zero();
}

// value * 2^count for a whole count, the result truncated (count >= 0) or floored (count < 0).
TBigDecimal Shift(const TBigDecimal& value, const TBigDecimal& count) {
  // Both operands are truncated, e.g. Shift(3.7, 2.9) is 3*2^2 = 12.
  if (mp::isnan(value) || mp::isnan(count)) return NaN();
  const TBigDecimal whole = mp::trunc(value);
  const TBigDecimal places = mp::trunc(count);
  if (whole.is_zero() || places.is_zero()) return whole;
  if (places > 0) {
    // Beyond ShiftLimit the power is not computed and an infinity is returned directly.
    if (places > ShiftLimit) return Infinity(whole < 0);
    return whole * mp::pow(TBigDecimal(2), places.convert_to<long long>());
  }
  // Past the limit the result is what flooring a tiny fraction gives: -1 for negatives, else 0.
  // Below it right shifts floor, so 5 >> 1 gives 2 and -5 >> 1 gives -3.
  if (places < -ShiftLimit) return whole < 0 ? TBigDecimal(-1) : TBigDecimal(0);
  return mp::floor(whole * mp::pow(TBigDecimal(2), places.convert_to<long long>()));
}

}  // namespace

// The result takes the sign of a: Modulo(-7, 3) is -1 and Modulo(7, -3) is 1.
TBigDecimal Modulo(const TBigDecimal& a, const TBigDecimal& b) {
  if (b.is_zero()) throw EZeroDivide("Division by zero.");
  return mp::fmod(a, b);
}

TBigDecimal Power(const TBigDecimal& base, const TBigDecimal& exponent) {
  if (base.is_zero() && exponent < 0) throw EZeroDivide("Division by zero.");
  // Negative bases with whole exponents are raised as magnitudes and signed by parity, so (-2)^3 =
  // -8 and (-2)^2 = 4; other cases go to mp::pow as they are.
  if (base < 0 && IsWhole(exponent)) {
    const TBigDecimal magnitude = mp::pow(-base, exponent);
    return IsOdd(exponent) ? -magnitude : magnitude;
  }
  return mp::pow(base, exponent);
}

// log(value)/log(base) through Divide, e.g. Logarithm(2, 8) = 3.
TBigDecimal Logarithm(const TBigDecimal& base, const TBigDecimal& value) {
  return Divide(mp::log(value), mp::log(base));
}

TBigDecimal RoundAwayFromZero(const TBigDecimal& x) {
  return x < 0 ? mp::floor(x) : mp::ceil(x);
}

// Ties go up: 2.5 gives 3, -2.5 gives -2.
TBigDecimal RoundHalfCeil(const TBigDecimal& x) {
  return mp::floor(x + TBigDecimal("0.5"));
}

// Ties go down: 2.5 gives 2, -2.5 gives -3.
TBigDecimal RoundHalfFloor(const TBigDecimal& x) {
  return mp::ceil(x - TBigDecimal("0.5"));
}

// Mirrors negatives onto RoundHalfFloor, so -2.5 gives -2.
TBigDecimal RoundHalfTowardsZero(const TBigDecimal& x) {
  return x < 0 ? -RoundHalfFloor(-x) : RoundHalfFloor(x);
}

// Mirrors negatives onto RoundHalfCeil, so -2.5 gives -3.
TBigDecimal RoundHalfAwayFromZero(const TBigDecimal& x) {
  return x < 0 ? -RoundHalfCeil(-x) : RoundHalfCeil(x);
}

// Ties go to the even one of floor and floor+1: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, rest
// 0.5) gives -2.
TBigDecimal RoundHalfToEven(const TBigDecimal& x) {
  const TBigDecimal floor = mp::floor(x);
  const TBigDecimal rest = x - floor;
  const TBigDecimal half("0.5");
  if (rest < half) return floor;
  if (rest > half) return floor + 1;
  return IsOdd(floor) ? floor + 1 : floor;
}

// Keeps the sign of x: -2.75 gives -0.75.
TBigDecimal Frac(const TBigDecimal& x) {
  return x - mp::trunc(x);
}

// 0! is 1 because the loop makes no pass; 2.5! becomes Gamma(3.5).
TBigDecimal Factorial(const TBigDecimal& x) {
  if (IsWhole(x) && x >= 0 && x <= FactorialProductLimit) {
    TBigDecimal product = 1;
    for (size_t i = 2; i <= x.convert_to<size_t>(); ++i)
      product *= i;
    return product;
  }
  return Gamma(x + 1);
}

TBigDecimal Gamma(const TBigDecimal& x) {
  if (mp::isnan(x)) return x;
  // Positive infinity stays, negative infinity gives NaN.
  if (mp::isinf(x)) return x > 0 ? x : NaN();
  return boost::math::tgamma(x, TQuietPolicy());
}

TBigDecimal Pi() {
  return boost::math::constants::pi<TBigDecimal>();
}

TBigDecimal EulerNumber() {
  return boost::math::constants::e<TBigDecimal>();
}

TBigDecimal Cosecant(const TBigDecimal& x) {
  return Divide(1, mp::sin(x));
}

TBigDecimal Secant(const TBigDecimal& x) {
  return Divide(1, mp::cos(x));
}

TBigDecimal Cotangent(const TBigDecimal& x) {
  return Divide(mp::cos(x), mp::sin(x));
}

TBigDecimal ArcCosecant(const TBigDecimal& x) {
  return mp::asin(Divide(1, x));
}

TBigDecimal ArcSecant(const TBigDecimal& x) {
  return mp::acos(Divide(1, x));
}

// Gives values between 0 and pi, e.g. ArcCotangent(-1) = 3*pi/4.
TBigDecimal ArcCotangent(const TBigDecimal& x) {
  return Pi() / 2 - mp::atan(x);
}

TBigDecimal ArSinh(const TBigDecimal& x) {
  return boost::math::asinh(x, TQuietPolicy());
}

TBigDecimal ArCosh(const TBigDecimal& x) {
  return boost::math::acosh(x, TQuietPolicy());
}

TBigDecimal ArTanh(const TBigDecimal& x) {
  return boost::math::atanh(x, TQuietPolicy());
}

TBigDecimal ShiftLeft(const TBigDecimal& value, const TBigDecimal& count) {
  return Shift(value, count);
}

TBigDecimal ShiftRight(const TBigDecimal& value, const TBigDecimal& count) {
  return Shift(value, -count);
}

// Fractions are truncated, so And over 6.9 and 3 is 6 & 3 = 2. NOR and XNOR are OR and XOR with
// one complement of the final result, so a single operand comes back unchanged from the other
// operations and complemented from these.
TVector BitOperation(TBitOperation operation, const TVector& numbers) {
  if (numbers.empty()) return {};
  cpp_int result;
  if (!ToInteger(numbers.front(), result)) return {};
  for (size_t i = 1; i < numbers.size(); ++i) {
    cpp_int operand;
    if (!ToInteger(numbers[i], operand)) return {};
    switch (operation) {
      case boAnd:
        result &= operand;
        break;
      case boOr:
      case boNor:
        result |= operand;
        break;
      case boXor:
      case boXnor:
        result ^= operand;
        break;
    }
  }
  if (operation == boNor || operation == boXnor) result = ~result;
  return {FromInteger(result)};
}

TVector GreatestCommonDivisor(const TVector& numbers) {
  if (numbers.empty()) return {};
  // Starts at 0, since gcd(0, n) is |n|; 12 and -18 give 6, and all zeros give 0.
  cpp_int result = 0;
  for (const TBigDecimal& number : numbers) {
    cpp_int operand;
    if (!ToInteger(number, operand)) return {};
    result = mp::gcd(result, operand);
  }
  return {FromInteger(mp::abs(result))};
}

TVector LeastCommonMultiple(const TVector& numbers) {
  if (numbers.empty()) return {};
  cpp_int result = 1;
  for (const TBigDecimal& number : numbers) {
    cpp_int operand;
    if (!ToInteger(number, operand)) return {};
    // Any zero makes the multiple 0 at once; otherwise magnitudes are used, so 4 and -6 give 12.
    if (operand == 0) return {TBigDecimal(0)};
    result = mp::lcm(result, mp::abs(operand));
    if (result >= MultipleLimit()) return {Infinity()};
  }
  return {FromInteger(result)};
}

}  // namespace movarix

/*
 * Shared helpers over the 50-digit decimal type: the first or all numbers of vector values,
 * division that raises on a zero divisor, signed infinities, a whole-number test, truncation to
 * int64_t, a hash and the plain text form.
 */
#include "expr/uBigDecimal.h"

#include <limits>

namespace movarix {

TBigDecimal FirstNumber(const TVector& value) {
  if (value.empty()) return 0;
  return value.front();
}

TVector AllNumbers(std::span<const TVector> values) {
  TVector result;
  for (const TVector& value : values)
    result.insert(result.end(), value.begin(), value.end());
  return result;
}

TBigDecimal Divide(const TBigDecimal& dividend, const TBigDecimal& divisor) {
  if (divisor.is_zero()) throw EZeroDivide("Division by zero.");
  return dividend / divisor;
}

TBigDecimal Infinity(bool negative) {
  const TBigDecimal infinity = std::numeric_limits<TBigDecimal>::infinity();
  return negative ? -infinity : infinity;
}

bool IsWhole(const TBigDecimal& value) {
  // Infinities and NaN never count as whole.
  return boost::multiprecision::isfinite(value) && boost::multiprecision::trunc(value) == value;
}

int64_t TruncToInt64(const TBigDecimal& value) {
  if (boost::multiprecision::isnan(value)) return 0;
  // The conversion saturates at the ends of the range and truncates towards zero.
  return value.convert_to<int64_t>();
}

size_t BigDecimalHash(const TBigDecimal& value) {
  // Zero is tested first, so 0 and -0 get one fixed hash. Infinities get fixed values by sign, and
  // only finite non-zero values reach the backend hash.
  if (value.is_zero()) return 0x9E3779B97F4A7C15u;
  if (boost::multiprecision::isinf(value)) return value < 0 ? 0x2545F4914F6CDD1Du : 0x27D4EB2F165667C5u;
  return value.backend().hash();
}

std::string BigDecimalText(const TBigDecimal& value) {
  if (boost::multiprecision::isnan(value)) return "NAN";
  if (boost::multiprecision::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value.is_zero()) return "0";
  // d.ddd…e±x with all significant digits, then trailing zeros dropped.
  const std::string scientific =
      value.str(std::numeric_limits<TBigDecimal>::digits10 - 1, std::ios_base::scientific);
  const bool negative = scientific.front() == '-';
  const size_t ePos = scientific.find('e');
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < ePos; ++i)
    if (scientific[i] != '.') digits += scientific[i];
  const int64_t exponent = std::stoll(scientific.substr(ePos + 1));
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  // Example: a value whose shown digits round to zero must not print "0E-30" or "0.000…0".
  if (digits == "0") return "0";  // rounding to the shown digits can leave nothing

  std::string text = negative ? "-" : "";
  // Example: 1.5e100 gives "1.5E+100" and 2e-25 gives "2E-25".
  if (exponent < -20 || exponent > 60) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    return text + "E" + (exponent < 0 ? "-" : "+") + std::to_string(exponent < 0 ? -exponent : exponent);
  }
  // Example: digits "125" with exponent -3 give "0." plus two zeros plus "125", that is "0.00125".
  if (exponent < 0) return text + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t integerDigits = static_cast<size_t>(exponent) + 1;
  // Example: digits "2" with exponent 1 need 2 integer digits and give "20". Digits "12345" with
  // exponent 3 give "1234.5".
  if (digits.size() <= integerDigits) return text + digits + std::string(integerDigits - digits.size(), '0');
  return text + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

}  // namespace movarix

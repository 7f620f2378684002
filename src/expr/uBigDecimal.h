// The big decimal number of the expression reader (50 significant digits and more), its list form TVector,
// the arithmetic errors and the helpers that every unit of the reader shares.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/multiprecision/cpp_dec_float.hpp>

#include "util/uExceptions.h"

namespace movarix {

using TBigDecimal =
    boost::multiprecision::number<boost::multiprecision::cpp_dec_float<50>, boost::multiprecision::et_off>;

// A value of the expression reader: one number, several, or none ("no value"). One number needs no heap.
using TVector = boost::container::small_vector<TBigDecimal, 1>;

// Errors of the arithmetic itself; they reach the caller of the reader.
MOVARIX_DECLARE_EXCEPTION(EMathError, Exception);
MOVARIX_DECLARE_EXCEPTION(EZeroDivide, EMathError);
MOVARIX_DECLARE_EXCEPTION(EInvalidOp, EMathError);

// The first element of a value, 0 for no value.
TBigDecimal FirstNumber(const TVector& value);
// Every element of every value, in order.
TVector AllNumbers(std::span<const TVector> values);

// dividend / divisor; raises EZeroDivide "Division by zero." for a zero divisor.
TBigDecimal Divide(const TBigDecimal& dividend, const TBigDecimal& divisor);

TBigDecimal Infinity(bool negative = false);
bool IsWhole(const TBigDecimal& value);
// The value truncated towards zero and held within the range of int64_t.
int64_t TruncToInt64(const TBigDecimal& value);

// A hash that agrees with ==: equal numbers (also 0 and -0) give equal hashes.
size_t BigDecimalHash(const TBigDecimal& value);

// The plain text form: digits with "." and no exponent ("20", "0.125", "-1234.5") while the decimal exponent
// stays within -20..60, else the significant digits with an exponent ("1.5E+100"); "INF", "-INF", "NAN".
std::string BigDecimalText(const TBigDecimal& value);

}  // namespace movarix

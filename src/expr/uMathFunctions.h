// The numeric routines of the function library on single big decimal numbers: arithmetic, rounding,
// factorial and Gamma, trigonometric and hyperbolic functions, and whole-number logic.
#pragma once

#include <span>

#include "expr/uBigDecimal.h"

namespace movarix {

// a mod b with the sign of a (truncating division); raises EZeroDivide for b = 0.
TBigDecimal Modulo(const TBigDecimal& a, const TBigDecimal& b);
// base^exponent; raises EZeroDivide for 0 to a negative power; NaN where the result is not real.
TBigDecimal Power(const TBigDecimal& base, const TBigDecimal& exponent);
// The logarithm of value to base.
TBigDecimal Logarithm(const TBigDecimal& base, const TBigDecimal& value);

TBigDecimal RoundAwayFromZero(const TBigDecimal& x);
TBigDecimal RoundHalfCeil(const TBigDecimal& x);
TBigDecimal RoundHalfFloor(const TBigDecimal& x);
TBigDecimal RoundHalfTowardsZero(const TBigDecimal& x);
TBigDecimal RoundHalfAwayFromZero(const TBigDecimal& x);
TBigDecimal RoundHalfToEven(const TBigDecimal& x);
// x minus its whole part, with the sign of x.
TBigDecimal Frac(const TBigDecimal& x);

// n! for whole n (exact product up to 1000), Gamma(x + 1) otherwise; infinity when too large.
TBigDecimal Factorial(const TBigDecimal& x);
// Gamma(x); infinity when too large, NaN at the poles.
TBigDecimal Gamma(const TBigDecimal& x);

TBigDecimal Pi();
TBigDecimal EulerNumber();
TBigDecimal Cosecant(const TBigDecimal& x);
TBigDecimal Secant(const TBigDecimal& x);
TBigDecimal Cotangent(const TBigDecimal& x);
TBigDecimal ArcCosecant(const TBigDecimal& x);
TBigDecimal ArcSecant(const TBigDecimal& x);
TBigDecimal ArcCotangent(const TBigDecimal& x);
TBigDecimal ArSinh(const TBigDecimal& x);
TBigDecimal ArCosh(const TBigDecimal& x);
TBigDecimal ArTanh(const TBigDecimal& x);

// Whole-number logic on the truncated values. Shifts move by whole counts (a negative count shifts the
// other way, shr rounds towards minus infinity); the bit operations work on two's complement numbers
// below 10^100 in magnitude and give no value beyond.
TBigDecimal ShiftLeft(const TBigDecimal& value, const TBigDecimal& count);
TBigDecimal ShiftRight(const TBigDecimal& value, const TBigDecimal& count);
enum TBitOperation : uint8_t { boAnd, boOr, boXor, boNor, boXnor };
TVector BitOperation(TBitOperation operation, const TVector& numbers);
// Greatest common divisor and least common multiple of the truncated numbers; no value for no numbers or
// numbers of 10^100 and more; infinity when the multiple passes 10^1000.
TVector GreatestCommonDivisor(const TVector& numbers);
TVector LeastCommonMultiple(const TVector& numbers);

}  // namespace movarix

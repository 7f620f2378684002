// The statistics of the function library over the numbers of several values, and the random numbers.
#pragma once

#include <span>

#include "expr/uBigDecimal.h"

namespace movarix {

// The values added element by element; as long as the longest value, missing elements count as 0.
TVector SumOfValues(std::span<const TVector> values);
// That sum divided element by element by the number of values; no value for none.
TVector AverageOfValues(std::span<const TVector> values);

// The functions below take all numbers of all values and give no value for no numbers.
TVector Minimum(const TVector& numbers);
TVector Maximum(const TVector& numbers);
// The n-th root of the product (0 when a number is 0, NaN for a negative number).
TVector GeometricMean(const TVector& numbers);
// n divided by the sum of the reciprocals; EZeroDivide for a zero number.
TVector HarmonicMean(const TVector& numbers);
// The population variance: the mean of the squared deviations from the mean.
TVector Variance(const TVector& numbers);
// The square root of the variance.
TVector StandardDeviation(const TVector& numbers);
// The mean absolute deviation from the mean.
TVector MeanAbsoluteDeviation(const TVector& numbers);
// The standard deviation divided by the mean.
TVector VariationCoefficient(const TVector& numbers);
// The Fisher-Pearson skewness: the third central moment divided by the variance to the power 1.5.
TVector Skewness(const TVector& numbers);

// A random fraction in [0, 1) with the full precision of the type.
TBigDecimal RandomFraction();
// A random whole number between the two limits, both included (their order does not matter); no value
// when no whole number lies between them or a limit is infinite.
TVector RandomWholeNumber(const TBigDecimal& first, const TBigDecimal& second);

}  // namespace movarix

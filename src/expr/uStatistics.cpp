/*
 * Computes the function library's statistics and random numbers on big decimals. The public
 * functions return a vector holding one number, or an empty vector where there is no value. The
 * helpers Mean and CentralMoment compute the mean and central moments and rely on their callers
 * having rejected empty input. Random values come from one Mersenne Twister per thread.
 */
#include "expr/uStatistics.h"

#include <algorithm>
#include <random>

namespace movarix {

namespace {

namespace mp = boost::multiprecision;

TBigDecimal Mean(const TVector& numbers) {
  TBigDecimal sum = 0;
  for (const TBigDecimal& x : numbers)
    sum += x;
  return sum / numbers.size();
}

// The mean of (x - mean)^power over the numbers.
TBigDecimal CentralMoment(const TVector& numbers, const TBigDecimal& mean, unsigned power) {
  TBigDecimal sum = 0;
  for (const TBigDecimal& x : numbers) {
    const TBigDecimal deviation = x - mean;
    TBigDecimal term = deviation;
    // power must be at least 1; the deviation is multiplied in power - 1 more times, so power 2
    // squares it.
    for (unsigned i = 1; i < power; ++i)
      term *= deviation;
    sum += term;
  }
  return sum / numbers.size();
}

std::mt19937_64& RandomGenerator() {
  // Seeded once per thread from random_device; thread_local keeps threads from sharing generator
  // state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

}  // namespace

TVector SumOfValues(std::span<const TVector> values) {
  TVector sum;
  for (const TVector& value : values) {
    // Shorter values leave the later elements alone: {1, 2} and {10} sum to {11, 2}.
    if (value.size() > sum.size()) sum.resize(value.size(), TBigDecimal(0));
    for (size_t i = 0; i < value.size(); ++i)
      sum[i] += value[i];
  }
  return sum;
}

TVector AverageOfValues(std::span<const TVector> values) {
  if (values.empty()) return {};
  TVector average = SumOfValues(values);
  // Each element is divided by the number of values, so {1, 2} and {10} average to {5.5, 1}.
  for (TBigDecimal& x : average)
    x /= values.size();
  return average;
}

TVector Minimum(const TVector& numbers) {
  if (numbers.empty()) return {};
  return {*std::min_element(numbers.begin(), numbers.end())};
}

TVector Maximum(const TVector& numbers) {
  if (numbers.empty()) return {};
  return {*std::max_element(numbers.begin(), numbers.end())};
}

TVector GeometricMean(const TVector& numbers) {
  if (numbers.empty()) return {};
  TBigDecimal logSum = 0;
  bool zero = false;
  for (const TBigDecimal& x : numbers) {
    if (x < 0) return {std::numeric_limits<TBigDecimal>::quiet_NaN()};
    if (x.is_zero()) zero = true;
    // Logs are summed instead of multiplying the numbers. After a zero no more logs are taken, but
    // the scan goes on, so a later negative number still gives NaN. {2, 8}: (ln 2 + ln 8) / 2 = ln
    // 4, giving 4.
    if (!zero) logSum += mp::log(x);
  }
  if (zero) return {TBigDecimal(0)};
  return {mp::exp(logSum / numbers.size())};
}

TVector HarmonicMean(const TVector& numbers) {
  if (numbers.empty()) return {};
  TBigDecimal reciprocalSum = 0;
  for (const TBigDecimal& x : numbers)
    reciprocalSum += Divide(1, x);
  // {1, 2}: the reciprocals sum to 1.5, and 2 / 1.5 = 4/3.
  return {Divide(numbers.size(), reciprocalSum)};
}

TVector Variance(const TVector& numbers) {
  if (numbers.empty()) return {};
  return {CentralMoment(numbers, Mean(numbers), 2)};
}

TVector StandardDeviation(const TVector& numbers) {
  if (numbers.empty()) return {};
  return {mp::sqrt(CentralMoment(numbers, Mean(numbers), 2))};
}

TVector MeanAbsoluteDeviation(const TVector& numbers) {
  if (numbers.empty()) return {};
  const TBigDecimal mean = Mean(numbers);
  TBigDecimal sum = 0;
  for (const TBigDecimal& x : numbers)
    sum += mp::abs(x - mean);
  return {sum / numbers.size()};
}

TVector VariationCoefficient(const TVector& numbers) {
  if (numbers.empty()) return {};
  const TBigDecimal mean = Mean(numbers);
  return {Divide(mp::sqrt(CentralMoment(numbers, mean, 2)), mean)};
}

TVector Skewness(const TVector& numbers) {
  if (numbers.empty()) return {};
  const TBigDecimal mean = Mean(numbers);
  const TBigDecimal variance = CentralMoment(numbers, mean, 2);
  return {Divide(CentralMoment(numbers, mean, 3), variance * mp::sqrt(variance))};
}

TBigDecimal RandomFraction() {
  // Three blocks of 17 random decimal digits: 51 digits after the point.
  std::uniform_int_distribution<uint64_t> block(0, 99'999'999'999'999'999);
  static const TBigDecimal scale("1e-17");
  TBigDecimal fraction = 0;
  // Each pass shifts the earlier blocks 17 places further down: b2·10^-17 + b1·10^-34 + b0·10^-51,
  // which stays below 1 since each block is below 10^17.
  for (int i = 0; i < 3; ++i)
    fraction = (fraction + TBigDecimal(block(RandomGenerator()))) * scale;
  return fraction;
}

TVector RandomWholeNumber(const TBigDecimal& first, const TBigDecimal& second) {
  if (!mp::isfinite(first) || !mp::isfinite(second)) return {};
  const TBigDecimal low = mp::ceil(std::min(first, second));
  const TBigDecimal high = mp::floor(std::max(first, second));
  if (low > high) return {};
  const TBigDecimal span = high - low;
  // Small spans draw an exact uniform offset. For example, limits 3.5 and 1.2 give low 2, high 3,
  // span 1 and offsets 0 or 1.
  if (span < TBigDecimal(std::numeric_limits<int64_t>::max())) {
    std::uniform_int_distribution<uint64_t> offset(0, span.convert_to<uint64_t>());
    return {low + TBigDecimal(offset(RandomGenerator()))};
  }
  // Wider spans scale a random fraction by span + 1 and floor it; min keeps the result at high
  // should the product reach span + 1.
  return {std::min(high, low + mp::floor(RandomFraction() * (span + 1)))};
}

}  // namespace movarix

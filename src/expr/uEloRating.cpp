/*
 * Computes the Elo rating quantities: the logistic expected score for a rating difference, its
 * inverse, the rating change summed over a list of games, and the performance rating.
 * EloPerformance finds the rating whose expected scores add up to the score achieved. It starts
 * from a bracket built with EloDifferenceForScore and refines it with Newton steps that use
 * EloExpectedScore for each game. The bracket shrinks every round, and a step that would leave it
 * is replaced by the bracket's midpoint.
 */
#include "expr/uEloRating.h"

#include <algorithm>

namespace movarix {

namespace {

namespace mp = boost::multiprecision;

// Upper limit on the refinement rounds in EloPerformance, so the loop still ends if the bracket
// stops narrowing before it reaches the tolerance.
constexpr int NewtonSteps = 200;

// ln 10 is computed once, on first use. The derivative of the expected score with respect to the
// difference carries the factor ln 10 / 400.
const TBigDecimal& Ln10() {
  static const TBigDecimal value = mp::log(TBigDecimal(10));
  return value;
}

}  // namespace

TBigDecimal EloExpectedScore(const TBigDecimal& difference) {
  // Example: a difference of 0 gives 1 / (1 + 1) = 0.5, and a difference of 400 gives 1 / (1 +
  // 0.1), about 0.909.
  return 1 / (1 + mp::pow(TBigDecimal(10), -difference / 400));
}

TBigDecimal EloDifferenceForScore(const TBigDecimal& score) {
  // Any comparison with NaN is false, so only the explicit isnan test turns a NaN score into a NaN
  // result.
  if (score < 0 || score > 1 || mp::isnan(score)) return std::numeric_limits<TBigDecimal>::quiet_NaN();
  if (score.is_zero()) return Infinity(true);
  if (score == 1) return Infinity();
  // Example: a score of 0.75 gives 400 * log10(3), about 190.8.
  return 400 * mp::log10(score / (1 - score));
}

bool ReadEloGames(std::span<const TBigDecimal> numbers, std::vector<TEloGame>& games) {
  // An odd count leaves the last opponent without a result. In that case games is not cleared or
  // changed.
  if (numbers.size() % 2 != 0) return false;
  games.clear();
  for (size_t i = 0; i < numbers.size(); i += 2)
    games.push_back({numbers[i], numbers[i + 1]});
  return true;
}

TBigDecimal EloRatingChange(const TBigDecimal& coefficient, const TBigDecimal& rating,
                            const std::vector<TEloGame>& games) {
  TBigDecimal sum = 0;
  for (const TEloGame& game : games)
    sum += game.Score - EloExpectedScore(rating - game.OpponentRating);
  return coefficient * sum;
}

TBigDecimal EloPerformance(const TBigDecimal& rating, const std::vector<TEloGame>& games) {
  if (games.empty()) return rating;
  TBigDecimal scoreSum = 0;
  TBigDecimal lowest = games.front().OpponentRating;
  TBigDecimal highest = lowest;
  for (const TEloGame& game : games) {
    if (game.Score < 0 || game.Score > 1) return std::numeric_limits<TBigDecimal>::quiet_NaN();
    scoreSum += game.Score;
    lowest = std::min(lowest, game.OpponentRating);
    highest = std::max(highest, game.OpponentRating);
  }
  // The mean score sets the offset. Example: 1.5 from 2 games gives a mean of 0.75 and an offset
  // of about 190.8. All games won or all lost give an infinite offset, which is returned as is on
  // the next line.
  const TBigDecimal offset = EloDifferenceForScore(scoreSum / games.size());
  if (!mp::isfinite(offset) || !mp::isfinite(lowest) || !mp::isfinite(highest)) return offset;
  // The total expected score grows with the rating; the solution lies between the offsets from the weakest
  // and the strongest opponent. Newton steps, with halving where a step leaves the bracket.
  TBigDecimal low = lowest + offset;
  TBigDecimal high = highest + offset;
  TBigDecimal x = (low + high) / 2;
  const TBigDecimal tolerance("1e-40");
  // The loop runs until the bracket is narrower than the tolerance or the step limit is reached.
  for (int step = 0; step < NewtonSteps && high - low > tolerance; ++step) {
    TBigDecimal excess = -scoreSum;
    TBigDecimal slope = 0;
    for (const TEloGame& game : games) {
      const TBigDecimal expected = EloExpectedScore(x - game.OpponentRating);
      excess += expected;
      slope += expected * (1 - expected);
    }
    // excess is the total expected score minus the score achieved, so an exact zero means x
    // already solves the equation.
    if (excess.is_zero()) return x;
    // The total expected score grows with x, so a positive excess means the solution lies below x.
    if (excess > 0)
      high = x;
    else
      low = x;
    // Each expected score e changes with x at the rate e(1 - e) times ln 10 / 400.
    slope *= Ln10() / 400;
    // x has just become one bound of the bracket. A zero slope leaves next equal to x, so the
    // strict test below fails and the code falls back to bisection.
    const TBigDecimal next = slope.is_zero() ? x : x - excess / slope;
    if (next > low && next < high) {
      if (mp::abs(next - x) < tolerance) return next;
      x = next;
    } else {
      x = (low + high) / 2;
    }
  }
  // The step limit ran out or the bracket became narrower than the tolerance, so the last estimate
  // is returned.
  return x;
}

}  // namespace movarix

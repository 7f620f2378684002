// The chess rating routines of the function library, after the Elo rating system: the expected score for a
// rating difference and back, the rating change after games, and the performance rating.
#pragma once

#include <span>

#include "expr/uBigDecimal.h"

namespace movarix {

// The coefficient used when none is given.
inline constexpr int32_t DefaultEloCoefficient = 20;

// 1 / (1 + 10^(-difference / 400)).
TBigDecimal EloExpectedScore(const TBigDecimal& difference);
// The rating difference whose expected score is score: 400 * log10(score / (1 - score)); infinite at 0 and
// 1, NaN outside 0..1.
TBigDecimal EloDifferenceForScore(const TBigDecimal& score);

// One game: the opponent's rating and the result (0, 0.5 or 1 as a rule).
struct TEloGame {
  TBigDecimal OpponentRating;
  TBigDecimal Score;
};

// Reads opponent, result pairs; false when a result is missing.
bool ReadEloGames(std::span<const TBigDecimal> numbers, std::vector<TEloGame>& games);
// coefficient * the sum of (score - expected score).
TBigDecimal EloRatingChange(const TBigDecimal& coefficient, const TBigDecimal& rating,
                            const std::vector<TEloGame>& games);
// The rating at which the expected scores against the opponents add up to the scores achieved; infinite for
// all games won or lost, rating itself without games, NaN when the scores lie outside 0..1.
TBigDecimal EloPerformance(const TBigDecimal& rating, const std::vector<TEloGame>& games);

}  // namespace movarix

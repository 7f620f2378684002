/*
 * Holds the function table: each entry is keyed by a hash of its capitalised name, looked up by
 * hash and argument count, and called through a variant of routine signatures. Functions() builds
 * one shared table on first use by running RegisterFunctionLibrary, which fills it group by group.
 * Every routine takes argument values as TVector and returns a TVector. Fixed-count routines read
 * single numbers through Num, while the routines taking any count mostly flatten all arguments
 * into one list through Numbers and work on that.
 */
#include "expr/uFunctionLibrary.h"

#include <stdexcept>

#include "expr/uEloRating.h"
#include "expr/uExpressionTree.h"
#include "expr/uMathFunctions.h"
#include "expr/uQoParser.h"
#include "expr/uStatistics.h"

namespace movarix {

// The name is capitalised before hashing, so lookup ignores case. "plus" registered here and
// "Plus" used by Operators() get the same key.
uint32_t OperationHashOf(std::string_view name) {
  // FNV-1a over the UTF-8 bytes of the capitalised name.
  uint32_t hash = 2166136261u;
  for (const char c : UpperCaseText(name)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

void TFunctions::Add(const std::string& group, const std::string& name, int32_t argCount,
                     TFunctionAddress address, const std::string& description) {
  const uint32_t hash = OperationHashOf(name);
  // A function with the number key would make IsNumber true for its node, so registration refuses
  // it.
  if (hash == NumberOperationHash)
    throw std::logic_error("Function name " + name + " has the key of numbers.");
  // Entries that differ only in argument count may share a key. A different name with the same key
  // is a collision and is rejected.
  auto [first, last] = FByHash.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (UpperCaseText(FItems[it->second].Name) != UpperCaseText(name))
      throw std::logic_error("Function names " + name + " and " + FItems[it->second].Name + " share a key.");
  // FByHash stores the new entry's index into FItems rather than a pointer to it.
  FItems.push_back({name, group, argCount, address, description, hash});
  FByHash.emplace(hash, FItems.size() - 1);
}

void TFunctions::Register(const std::string& group, const std::string& name, TFunction0 routine,
                          const std::string& description) {
  Add(group, name, 0, routine, description);
}

void TFunctions::Register(const std::string& group, const std::string& name, TFunction1 routine,
                          const std::string& description) {
  Add(group, name, 1, routine, description);
}

void TFunctions::Register(const std::string& group, const std::string& name, TFunction2 routine,
                          const std::string& description) {
  Add(group, name, 2, routine, description);
}

void TFunctions::Register(const std::string& group, const std::string& name, TFunction3 routine,
                          const std::string& description) {
  Add(group, name, 3, routine, description);
}

void TFunctions::Register(const std::string& group, const std::string& name, TFunctionN routine,
                          const std::string& description) {
  // AnyArgCount marks routines that receive the whole span of argument values.
  Add(group, name, AnyArgCount, routine, description);
}

bool TFunctions::Contains(uint32_t nameHash) const {
  return FByHash.contains(nameHash);
}

// An operation counts as infix when at least one of its entries takes exactly two arguments or any
// number.
bool TFunctions::IsInfix(uint32_t nameHash) const {
  auto [first, last] = FByHash.equal_range(nameHash);
  for (auto it = first; it != last; ++it) {
    const int32_t count = FItems[it->second].ArgCount;
    if (count == 2 || count == AnyArgCount) return true;
  }
  return false;
}

// An exact count wins at once. Otherwise the first any-count entry met under this key is returned,
// or nullptr if there is none. Example: Random called with no arguments reaches its any-count
// entry.
const TFunction* TFunctions::Find(uint32_t nameHash, int32_t argCount) const {
  const TFunction* any = nullptr;
  auto [first, last] = FByHash.equal_range(nameHash);
  for (auto it = first; it != last; ++it) {
    const TFunction& function = FItems[it->second];
    if (function.ArgCount == argCount) return &function;
    if (function.ArgCount == AnyArgCount && !any) any = &function;
  }
  return any;
}

const TFunctions& Functions() {
  // The lambda runs once. A function-local static is initialised only once, even when several
  // threads reach it.
  static const TFunctions functions = [] {
    TFunctions table;
    RegisterFunctionLibrary(table);
    return table;
  }();
  return functions;
}

TVector CallFunction(const TFunction& function, std::span<const TVector> arguments) {
  // Fewer arguments than the routine needs throw before any index is read. Extra arguments are
  // ignored by the fixed-count routines.
  if (function.ArgCount != AnyArgCount && arguments.size() < static_cast<size_t>(function.ArgCount))
    throw EArgumentException("Invalid number of function arguments.");
  // The visitor calls the routine type the variant holds, passing as many leading arguments as
  // that type takes.
  return std::visit(
      [&](auto routine) -> TVector {
        using T = decltype(routine);
        if constexpr (std::is_same_v<T, TFunction0>) return routine();
        if constexpr (std::is_same_v<T, TFunction1>) return routine(arguments[0]);
        if constexpr (std::is_same_v<T, TFunction2>) return routine(arguments[0], arguments[1]);
        if constexpr (std::is_same_v<T, TFunction3>) return routine(arguments[0], arguments[1], arguments[2]);
        if constexpr (std::is_same_v<T, TFunctionN>) return routine(arguments);
      },
      function.Address);
}

}  // namespace movarix

namespace movarix {

namespace {

namespace mp = boost::multiprecision;

// The constants are kept as text and parsed into TBigDecimal where they are used, so the decimal
// value never passes through a double.
constexpr const char* EarthRadiusText = "6378000";
constexpr const char* EarthGravityOnSurfaceText = "9.80665";

TVector One(TBigDecimal x) {
  return {std::move(x)};
}

TVector Truth(bool condition) {
  return {TBigDecimal(condition ? 1 : 0)};
}

TBigDecimal Num(const TVector& value) {
  return FirstNumber(value);
}

TVector Numbers(std::span<const TVector> values) {
  return AllNumbers(values);
}

// The numbers from position first on.
std::span<const TBigDecimal> Tail(const TVector& numbers, size_t first) {
  // Callers check that first does not exceed the count before taking the tail.
  return std::span<const TBigDecimal>(numbers.data(), numbers.size()).subspan(first);
}

// Folds a two-number routine over all numbers from the left.
TVector Fold(std::span<const TVector> values,
             TBigDecimal (*routine)(const TBigDecimal&, const TBigDecimal&)) {
  const TVector numbers = Numbers(values);
  if (numbers.empty()) return {};
  // Only the first number is truncated; the rest go to the routine as they are. Example: shl(5.7;
  // 2) passes 5 and 2 to ShiftLeft. With more than two numbers, the routine is applied to each in
  // turn, from the left.
  TBigDecimal result = mp::trunc(numbers.front());
  for (size_t i = 1; i < numbers.size(); ++i)
    result = routine(result, numbers[i]);
  return {result};
}

TVector EarthGravityAt(const TBigDecimal& radius) {
  const TBigDecimal earthRadius(EarthRadiusText);
  const TBigDecimal surface(EarthGravityOnSurfaceText);
  // A negative or NaN radius gives no value.
  if (radius < 0 || mp::isnan(radius)) return {};
  // Above the surface, gravity falls with the square of the distance. Below it, gravity grows
  // linearly with the radius. Example: twice the Earth's radius gives 9.80665 / 4, about 2.4517.
  if (radius > earthRadius) {
    const TBigDecimal ratio = earthRadius / radius;
    return {surface * ratio * ratio};
  }
  return {surface * radius / earthRadius};
}

void RegisterComparisons(TFunctions& f) {
  f.Register(
      "Conditional Tests", "IfElse",
      [](const TVector& condition, const TVector& then, const TVector& otherwise) {
        // The evaluator computes every argument before calling this, so both branches are
        // evaluated whatever the condition is. Only the first number of the condition is tested,
        // while the chosen branch is returned whole.
        return Num(condition).is_zero() ? otherwise : then;
      },
      "(Condition;Value;Else) The second argument when the first is not 0, else the third.");
  f.Register(
      "Arithmetic", "Equal", [](const TVector& a, const TVector& b) { return Truth(Num(a) == Num(b)); },
      "1 when both numbers are equal, else 0.");
  f.Register(
      "Arithmetic", "Greater", [](const TVector& a, const TVector& b) { return Truth(Num(a) > Num(b)); },
      "1 when the first number is greater, else 0.");
  f.Register(
      "Arithmetic", "Less", [](const TVector& a, const TVector& b) { return Truth(Num(a) < Num(b)); },
      "1 when the first number is less, else 0.");
  f.Register(
      "Arithmetic", "GreaterOrEqual",
      [](const TVector& a, const TVector& b) { return Truth(Num(a) >= Num(b)); },
      "1 when the first number is greater or equal, else 0.");
  f.Register(
      "Arithmetic", "LessOrEqual", [](const TVector& a, const TVector& b) { return Truth(Num(a) <= Num(b)); },
      "1 when the first number is less or equal, else 0.");
  f.Register(
      "Arithmetic", "E", [] { return One(EulerNumber()); }, "Euler's number.");
  f.Register(
      "Physics", "C", [] { return One(299792458); }, "The speed of light [m/s].");
}

void RegisterArithmetic(TFunctions& f) {
  const char* g = "Arithmetic";
  f.Register(
      g, "neg", [](const TVector& a) { return One(-Num(a)); }, "Negation.");
  f.Register(
      g, "inv", [](const TVector& a) { return One(Divide(1, Num(a))); }, "Reciprocal value.");
  f.Register(
      g, "plus", [](const TVector& a, const TVector& b) { return One(Num(a) + Num(b)); }, "Addition.");
  f.Register(
      g, "minus", [](const TVector& a, const TVector& b) { return One(Num(a) - Num(b)); }, "Subtraction.");
  f.Register(
      g, "mul", [](const TVector& a, const TVector& b) { return One(Num(a) * Num(b)); }, "Multiplication.");
  f.Register(
      g, "div", [](const TVector& a, const TVector& b) { return One(Divide(Num(a), Num(b))); },
      "(Dividend;Divisor) Division.");
  f.Register(
      g, "mod", [](const TVector& a, const TVector& b) { return One(Modulo(Num(a), Num(b))); },
      "(Dividend;Divisor) Remainder of the division, with the sign of the dividend.");
  f.Register(
      g, "power", [](const TVector& a, const TVector& b) { return One(Power(Num(a), Num(b))); },
      "(Base;Exponent) Power.");
  f.Register(
      g, "log", [](const TVector& a, const TVector& b) { return One(Logarithm(Num(a), Num(b))); },
      "(Base;Value) Logarithm.");
  f.Register(
      g, "ln", [](const TVector& a) { return One(mp::log(Num(a))); }, "Natural logarithm.");
  f.Register(
      g, "sqr", [](const TVector& a) { return One(Num(a) * Num(a)); }, "Square.");
  f.Register(
      g, "sqrt", [](const TVector& a) { return One(mp::sqrt(Num(a))); }, "Square root.");
  f.Register(
      g, "floor", [](const TVector& a) { return One(mp::floor(Num(a))); }, "Round towards minus infinity.");
  f.Register(
      g, "ceil", [](const TVector& a) { return One(mp::ceil(Num(a))); }, "Round towards plus infinity.");
  f.Register(
      g, "trunc", [](const TVector& a) { return One(mp::trunc(Num(a))); }, "Whole part.");
  // RoundTowardsZero returns the same value as trunc under a second name.
  f.Register(
      g, "RoundTowardsZero", [](const TVector& a) { return One(mp::trunc(Num(a))); }, "Round towards zero.");
  f.Register(
      g, "RoundAwayFromZero", [](const TVector& a) { return One(RoundAwayFromZero(Num(a))); },
      "Round away from zero.");
  f.Register(
      g, "RoundHalfCeil", [](const TVector& a) { return One(RoundHalfCeil(Num(a))); },
      "Round to nearest, halves towards plus infinity.");
  f.Register(
      g, "RoundHalfFloor", [](const TVector& a) { return One(RoundHalfFloor(Num(a))); },
      "Round to nearest, halves towards minus infinity.");
  f.Register(
      g, "RoundHalfTowardsZero", [](const TVector& a) { return One(RoundHalfTowardsZero(Num(a))); },
      "Round to nearest, halves towards zero.");
  f.Register(
      g, "RoundHalfAwayFromZero", [](const TVector& a) { return One(RoundHalfAwayFromZero(Num(a))); },
      "Round to nearest, halves away from zero.");
  f.Register(
      g, "RoundHalfToEven", [](const TVector& a) { return One(RoundHalfToEven(Num(a))); },
      "Round to nearest, halves to the even neighbour.");
  // round is a second name for RoundHalfAwayFromZero.
  f.Register(
      g, "round", [](const TVector& a) { return One(RoundHalfAwayFromZero(Num(a))); },
      "Round to nearest, halves away from zero.");
  f.Register(
      g, "frac", [](const TVector& a) { return One(Frac(Num(a))); }, "Fractional part.");
  f.Register(
      g, "abs", [](const TVector& a) { return One(mp::abs(Num(a))); }, "Absolute value.");
  f.Register(
      g, "not", [](const TVector& a) { return Truth(Num(a).is_zero()); }, "1 for 0, else 0.");
  f.Register(
      g, "inc", [](const TVector& a) { return One(Num(a) + 1); }, "Adds 1.");
  f.Register(
      g, "dec", [](const TVector& a) { return One(Num(a) - 1); }, "Subtracts 1.");
  f.Register(
      g, "exp", [](const TVector& a) { return One(mp::exp(Num(a))); }, "Euler's number to the power.");
  f.Register(
      g, "fact", [](const TVector& a) { return One(Factorial(Num(a))); }, "Factorial.");
  f.Register(
      g, "Gamma", [](const TVector& a) { return One(Gamma(Num(a))); }, "Gamma function.");
  // The Greek capital gamma is a second name for Gamma; its UTF-8 bytes are hashed like any other
  // name.
  f.Register(
      g, "\u0393", [](const TVector& a) { return One(Gamma(Num(a))); }, "Gamma function.");
  f.Register(
      g, "GCD", [](std::span<const TVector> a) { return GreatestCommonDivisor(Numbers(a)); },
      "Greatest common divisor of whole numbers.");
  f.Register(
      g, "LCM", [](std::span<const TVector> a) { return LeastCommonMultiple(Numbers(a)); },
      "Least common multiple of whole numbers.");
}

void RegisterLogic(TFunctions& f) {
  const char* g = "Logic";
  f.Register(
      g, "false", [] { return One(0); }, "0.");
  f.Register(
      g, "true", [] { return One(1); }, "1.");
  f.Register(
      g, "shl", [](std::span<const TVector> a) { return Fold(a, ShiftLeft); },
      "(Value;Count) Shifts the whole value left: multiplies by 2 to the power count.");
  f.Register(
      g, "shr", [](std::span<const TVector> a) { return Fold(a, ShiftRight); },
      "(Value;Count) Shifts the whole value right: divides by 2 to the power count, rounding down.");
  f.Register(
      g, "and", [](std::span<const TVector> a) { return BitOperation(boAnd, Numbers(a)); },
      "Bitwise and of whole numbers.");
  f.Register(
      g, "or", [](std::span<const TVector> a) { return BitOperation(boOr, Numbers(a)); },
      "Bitwise or of whole numbers.");
  f.Register(
      g, "nor", [](std::span<const TVector> a) { return BitOperation(boNor, Numbers(a)); },
      "Bitwise negated or of whole numbers.");
  f.Register(
      g, "xor", [](std::span<const TVector> a) { return BitOperation(boXor, Numbers(a)); },
      "Bitwise exclusive or of whole numbers.");
  f.Register(
      g, "xnor", [](std::span<const TVector> a) { return BitOperation(boXnor, Numbers(a)); },
      "Bitwise negated exclusive or of whole numbers.");
}

void RegisterTrigonometric(TFunctions& f) {
  const char* g = "Trigonometric";
  f.Register(
      g, "Pi", [] { return One(Pi()); }, "The ratio of a circle's circumference to its diameter.");
  f.Register(
      g, "\u03C0", [] { return One(Pi()); }, "The ratio of a circle's circumference to its diameter.");
  f.Register(
      g, "Sin", [](const TVector& a) { return One(mp::sin(Num(a))); }, "Sine (radians).");
  f.Register(
      g, "Cos", [](const TVector& a) { return One(mp::cos(Num(a))); }, "Cosine (radians).");
  f.Register(
      g, "Tan", [](const TVector& a) { return One(mp::tan(Num(a))); }, "Tangent (radians).");
  f.Register(
      g, "Csc", [](const TVector& a) { return One(Cosecant(Num(a))); }, "Cosecant (radians).");
  f.Register(
      g, "Sec", [](const TVector& a) { return One(Secant(Num(a))); }, "Secant (radians).");
  f.Register(
      g, "Cot", [](const TVector& a) { return One(Cotangent(Num(a))); }, "Cotangent (radians).");
  f.Register(
      g, "ArcSin", [](const TVector& a) { return One(mp::asin(Num(a))); }, "Inverse sine.");
  f.Register(
      g, "ArcCos", [](const TVector& a) { return One(mp::acos(Num(a))); }, "Inverse cosine.");
  f.Register(
      g, "ArcTan", [](const TVector& a) { return One(mp::atan(Num(a))); }, "Inverse tangent.");
  f.Register(
      g, "ArcCsc", [](const TVector& a) { return One(ArcCosecant(Num(a))); }, "Inverse cosecant.");
  f.Register(
      g, "ArcSec", [](const TVector& a) { return One(ArcSecant(Num(a))); }, "Inverse secant.");
  f.Register(
      g, "ArcCot", [](const TVector& a) { return One(ArcCotangent(Num(a))); }, "Inverse cotangent (0..Pi).");
}

void RegisterHyperbolic(TFunctions& f) {
  const char* g = "Hyperbolic";
  f.Register(
      g, "Sinh", [](const TVector& a) { return One(mp::sinh(Num(a))); }, "Hyperbolic sine.");
  f.Register(
      g, "Cosh", [](const TVector& a) { return One(mp::cosh(Num(a))); }, "Hyperbolic cosine.");
  f.Register(
      g, "Tanh", [](const TVector& a) { return One(mp::tanh(Num(a))); }, "Hyperbolic tangent.");
  f.Register(
      g, "Csch", [](const TVector& a) { return One(Divide(1, mp::sinh(Num(a)))); }, "Hyperbolic cosecant.");
  f.Register(
      g, "Sech", [](const TVector& a) { return One(Divide(1, mp::cosh(Num(a)))); }, "Hyperbolic secant.");
  f.Register(
      g, "Coth", [](const TVector& a) { return One(Divide(1, mp::tanh(Num(a)))); }, "Hyperbolic cotangent.");
  f.Register(
      g, "ArSinh", [](const TVector& a) { return One(ArSinh(Num(a))); }, "Inverse hyperbolic sine.");
  f.Register(
      g, "ArCosh", [](const TVector& a) { return One(ArCosh(Num(a))); }, "Inverse hyperbolic cosine.");
  f.Register(
      g, "ArTanh", [](const TVector& a) { return One(ArTanh(Num(a))); }, "Inverse hyperbolic tangent.");
  f.Register(
      g, "ArCsch", [](const TVector& a) { return One(ArSinh(Divide(1, Num(a)))); },
      "Inverse hyperbolic cosecant.");
  f.Register(
      g, "ArSech", [](const TVector& a) { return One(ArCosh(Divide(1, Num(a)))); },
      "Inverse hyperbolic secant.");
  f.Register(
      g, "ArCoth", [](const TVector& a) { return One(ArTanh(Divide(1, Num(a)))); },
      "Inverse hyperbolic cotangent.");
}

void RegisterStatistics(TFunctions& f) {
  const char* g = "Statistics";
  f.Register(
      g, "Avg", [](std::span<const TVector> a) { return AverageOfValues(a); },
      "Arithmetic mean, element by element.");
  f.Register(
      g, "AvgG", [](std::span<const TVector> a) { return GeometricMean(Numbers(a)); }, "Geometric mean.");
  f.Register(
      g, "AvgH", [](std::span<const TVector> a) { return HarmonicMean(Numbers(a)); }, "Harmonic mean.");
  f.Register(
      g, "Count", [](std::span<const TVector> a) { return One(a.size()); }, "Number of arguments.");
  f.Register(
      g, "Min", [](std::span<const TVector> a) { return Minimum(Numbers(a)); }, "Smallest number.");
  f.Register(
      g, "Max", [](std::span<const TVector> a) { return Maximum(Numbers(a)); }, "Largest number.");
  f.Register(
      g, "Skew", [](std::span<const TVector> a) { return Skewness(Numbers(a)); }, "Skewness.");
  f.Register(
      g, "Sum", [](std::span<const TVector> a) { return SumOfValues(a); }, "Sum, element by element.");
  f.Register(
      g, "dx", [](std::span<const TVector> a) { return MeanAbsoluteDeviation(Numbers(a)); },
      "Mean absolute deviation.");
  f.Register(
      g, "Variance0", [](std::span<const TVector> a) { return Variance(Numbers(a)); },
      "Variance of the population.");
  f.Register(
      g, "ex", [](std::span<const TVector> a) { return StandardDeviation(Numbers(a)); },
      "Standard deviation of the population.");
  f.Register(
      g, "VarianceCoef", [](std::span<const TVector> a) { return VariationCoefficient(Numbers(a)); },
      "Coefficient of variation: standard deviation divided by the mean.");
  f.Register(
      g, "Random",
      [](std::span<const TVector> a) {
        // With no arguments Random gives a fraction, and with one it uses 0 as the lower limit.
        // With two or more, only the first two limits are used and the rest are ignored.
        if (a.empty()) return One(RandomFraction());
        if (a.size() == 1) return RandomWholeNumber(0, Num(a[0]));
        return RandomWholeNumber(Num(a[0]), Num(a[1]));
      },
      "([Limit];[Limit]) A random fraction; a random whole number from 0 to the limit or between the "
      "limits.");
}

void RegisterPhysics(TFunctions& f) {
  const char* g = "Physics";
  f.Register(
      g, "EarthRadius", [] { return One(TBigDecimal(EarthRadiusText)); }, "Radius of the Earth [m].");
  f.Register(
      g, "EarthGravityOnSurface", [] { return One(TBigDecimal(EarthGravityOnSurfaceText)); },
      "Gravitation [m/s] on surface on the Earth.");
  f.Register(
      g, "EarthGravity", [](const TVector& a) { return EarthGravityAt(Num(a)); },
      "Gravitation [m/s] parameter is radius in [m].");
}

void RegisterChess(TFunctions& f) {
  const char* g = "Chess";
  f.Register(
      g, "Elo",
      [](std::span<const TVector> a) {
        TVector result = Numbers(a);
        // Elo and ArcElo map every number of every argument, so the result holds one value per
        // input number.
        for (TBigDecimal& score : result)
          score = EloDifferenceForScore(score);
        return result;
      },
      "Probably Elo difference for result <0..1>.");
  f.Register(
      g, "ArcElo",
      [](std::span<const TVector> a) {
        TVector result = Numbers(a);
        for (TBigDecimal& difference : result)
          difference = EloExpectedScore(difference);
        return result;
      },
      "Probably result <0..1> for Elo difference.");
  f.Register(
      g, "EloC",
      [](std::span<const TVector> a) -> TVector {
        const TVector numbers = Numbers(a);
        // An even count means a coefficient comes first. Example: [16, 1500, 1600, 1] gives
        // coefficient 16, rating 1500 and one game won against 1600. [1500, 1600, 1] uses the
        // default of 20. For that case, the expected score of about 0.360 gives 1500 + 20 * 0.640,
        // about 1512.8.
        const bool coefficientGiven = numbers.size() % 2 == 0;
        const size_t first = coefficientGiven ? 1 : 0;
        std::vector<TEloGame> games;
        // No numbers at all, or only a rating with no games, fail the first test or give a change
        // of 0. With the parity chosen above, the tail always holds an even count of numbers.
        if (numbers.size() <= first || !ReadEloGames(Tail(numbers, first + 1), games)) return {};
        const TBigDecimal coefficient = coefficientGiven ? numbers[0] : TBigDecimal(DefaultEloCoefficient);
        // The new rating is the old rating plus the change summed over the games.
        return One(numbers[first] + EloRatingChange(coefficient, numbers[first], games));
      },
      "([Coef.]; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; 2nd opponent "
      "result...) Return the new elo.");
  f.Register(
      g, "EloDif",
      [](std::span<const TVector> a) -> TVector {
        const TVector numbers = Numbers(a);
        std::vector<TEloGame> games;
        // EloDif needs the coefficient and the rating first. An odd count of remaining numbers
        // leaves a game without a result and gives no value.
        if (numbers.size() < 2 || !ReadEloGames(Tail(numbers, 2), games)) return {};
        return One(EloRatingChange(numbers[0], numbers[1], games));
      },
      "Return elo difference (Coef.; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; "
      "2nd opponent result...)");
  f.Register(
      g, "EloPerfo",
      [](std::span<const TVector> a) -> TVector {
        const TVector numbers = Numbers(a);
        std::vector<TEloGame> games;
        // EloPerfo reads the rating first and then opponent and result pairs. A result outside
        // 0..1 makes EloPerformance return NaN, which Compute raises as EInvalidOp.
        if (numbers.empty() || !ReadEloGames(Tail(numbers, 1), games)) return {};
        return One(EloPerformance(numbers[0], games));
      },
      "Return Elo performance (Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; 2nd "
      "opponent result...)");
}

}  // namespace

// Every group registers into the same table. Two groups using one name with the same argument
// count, or names that collide on a key, make Add throw while the table is built.
void RegisterFunctionLibrary(TFunctions& functions) {
  RegisterComparisons(functions);
  RegisterArithmetic(functions);
  RegisterLogic(functions);
  RegisterTrigonometric(functions);
  RegisterHyperbolic(functions);
  RegisterStatistics(functions);
  RegisterPhysics(functions);
  RegisterChess(functions);
}

}  // namespace movarix

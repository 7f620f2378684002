/*
 * Reads one number from a TQoCustomLineParser: an optional base prefix, a sign, digits with a
 * decimal point and thousand separators, an exponent and a percent or per-mille suffix. Digits
 * gather in a 64-bit chunk that is folded into the big mantissa when full. UpdateValue folds the
 * rest, scales by the fraction digits, applies the sign and stores FValue. Read resets all state
 * first, and on an error it still computes the value read so far before rethrowing.
 */
#include "expr/uBigDecimalParser.h"

#include <array>

namespace movarix {

namespace {

constexpr char32_t NoBreakSpace = 0x00A0;
constexpr char32_t NarrowNoBreakSpace = 0x202F;
constexpr char32_t PerMilleSign = 0x2030;
// Exponents beyond this give infinity or zero at once (the type's range ends near 10^67108864).
constexpr int64_t ExponentLimit = 100'000'000;
// Chunks of digits are gathered in 64 bits while one more digit of any base still fits.
constexpr uint64_t ChunkLimit = uint64_t{1} << 57;

bool IsBlank(char32_t c) {
  return c == ' ' || c == NoBreakSpace || c == NarrowNoBreakSpace;
}

char32_t FirstChar(std::string_view text, char32_t fallback) {
  const std::u32string chars = Utf8ToChars(text);
  return chars.empty() ? fallback : chars.front();
}

// 10^-n for the fraction digits of decimal numbers; exact in the decimal type.
const TBigDecimal& NegativePowerOfTen(int64_t n) {
  // Built once on first use for n from 0 to 63. ScaleByPower only reaches here for exponents
  // between -63 and -1.
  static const std::array<TBigDecimal, 64> powers = [] {
    std::array<TBigDecimal, 64> result;
    for (size_t i = 0; i < result.size(); ++i)
      result[i] = TBigDecimal("1e-" + std::to_string(i));
    return result;
  }();
  return powers[static_cast<size_t>(n)];
}

TBigDecimal ScaleByPower(const TBigDecimal& value, uint32_t base, int64_t exponent) {
  if (value.is_zero() || exponent == 0) return value;
  // An overflowing exponent keeps the sign of the value, and a vanishing one gives 0.
  if (exponent > ExponentLimit) return Infinity(value < 0);
  if (exponent < -ExponentLimit) return 0;
  // Base 10 with a small negative exponent uses the table of exact powers. Every other case uses
  // pow.
  if (base == 10 && exponent < 0 && exponent > -64) return value * NegativePowerOfTen(-exponent);
  return value * boost::multiprecision::pow(TBigDecimal(base), static_cast<long long>(exponent));
}

}  // namespace

int32_t DigitValue(char32_t c) {
  // Letters of either case give 10 to 35. The callers check the value against the base.
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<int32_t>(c - 'A') + 10;
  if (c >= 'a' && c <= 'z') return static_cast<int32_t>(c - 'a') + 10;
  return -1;
}

// Only the first character of each separator is used, with "." and "," when a separator is empty.
TBigDecimalParser::TBigDecimalParser(TQoCustomLineParser& source, std::string_view decimalSeparator,
                                     std::string_view thousandSeparator)
    : FSource(source),
      FDecimalSeparator(FirstChar(decimalSeparator, '.')),
      FThousandSeparator(FirstChar(thousandSeparator, ',')) {}

TBigDecimal TBigDecimalParser::Read() {
  FBase = 10;
  FNegative = false;
  FDigitRead = false;
  FMantissa = 0;
  FChunk = 0;
  FChunkScale = 1;
  FFractionDigits = 0;
  FValue = 0;
  try {
    ReadBase();
    // A sign is taken only while no digit has been read. "$-FF" reads -255, while the plain zero
    // of "0-5" counts as a digit, so no sign follows it.
    if (!FDigitRead && (FSource.GetActualChar() == '+' || FSource.GetActualChar() == '-')) {
      FNegative = FSource.GetActualChar() == '-';
      FSource.ReadNextChar();
    }
    ReadDigits();
  } catch (...) {
    UpdateValue();
    throw;
  }
  return FValue;
}

void TBigDecimalParser::ReadBase() {
  const char32_t c = FSource.GetActualChar();
  if (c == '#' || c == '$') {
    FBase = c == '#' ? 2 : 16;
    FSource.ReadNextChar();
    return;
  }
  if (c == '%') {
    FSource.ReadNextChar();
    uint32_t base = 0;
    while (FSource.GetActualChar() >= '0' && FSource.GetActualChar() <= '9') {
      // The base stops growing past 1000, so long digit runs cannot overflow and still end as
      // invalid.
      if (base < 1000) base = base * 10 + (FSource.GetActualChar() - '0');
      FSource.ReadNextChar();
    }
    const bool radixLetter = FSource.GetActualChar() == 'R' || FSource.GetActualChar() == 'r';
    if (radixLetter) FSource.ReadNextChar();
    // Example: "%16r" sets base 16. "%1r", "%40r" and "%16" without the letter raise the error.
    if (base < 2 || base > 36 || !radixLetter) throw EArgumentException("Invalid base value.");
    FBase = base;
    return;
  }
  // A "0" followed by b, d, o, k or x is a base prefix, so "0b1" is binary even though "b" would
  // be a hex digit.
  if (c != '0') return;
  FSource.ReadNextChar();
  switch (FSource.GetActualChar()) {
    case 'b':
    case 'B':
      FBase = 2;
      break;
    case 'd':
    case 'D':
      FBase = 10;
      break;
    case 'o':
    case 'O':
    case 'k':
    case 'K':
      FBase = 8;
      break;
    case 'x':
    case 'X':
      FBase = 16;
      break;
    default:
      // The zero is kept as a digit, so "0" alone reads 0 and blocks a sign after it.
      AddDigit(0);  // a plain leading zero
      return;
  }
  FSource.ReadNextChar();
}

void TBigDecimalParser::ReadDigits() {
  bool inFraction = false;
  while (true) {
    const char32_t c = FSource.GetActualChar();
    const int32_t digit = DigitValue(c);
    if (digit >= 0 && static_cast<uint32_t>(digit) < FBase) {
      AddDigit(static_cast<uint32_t>(digit));
      if (inFraction) ++FFractionDigits;
      FSource.ReadNextChar();
      continue;
    }
    // Digits are tested first, so "E" is a digit in bases 15 and up and "P" in bases 26 and up.
    // Otherwise they start an exponent, e.g. "0x1p4" reads 16.
    if (c == 'E' || c == 'e' || c == 'P' || c == 'p') {
      FSource.ReadNextChar();
      ReadExponent(c);
      break;
    }
    // A digit too large for the base ends reading with an error, e.g. "2" in "#102".
    if (digit >= 0) throw EParseError("Invalid number character '" + CharToUtf8(c) + "'.");
    // "." also serves as the point unless it is the thousand separator. Only one point is taken,
    // and none when floats are not accepted.
    const bool decimalPoint = c == FDecimalSeparator || (c == '.' && FThousandSeparator != '.');
    if (decimalPoint && !inFraction && FAcceptFloatNumber) {
      inFraction = true;
      FSource.ReadNextChar();
      continue;
    }
    // A separator is only part of the number when a digit follows, so "7 mod 3" and "f(1, 2)" stay apart.
    if (IsThousandSeparator(c) && IsDigitOfBase(FSource.PeekChar(1))) {
      FSource.ReadNextChar();
      continue;
    }
    break;
  }
  UpdateValue();
  const char32_t suffix = FSource.GetActualChar();
  if (suffix == '%' || suffix == PerMilleSign) {
    // Example: "50%" reads 0.5 and "5‰" reads 0.005.
    FValue = ScaleByPower(FValue, 10, suffix == '%' ? -2 : -3);
    FSource.ReadNextChar();
  }
}

void TBigDecimalParser::ReadExponent(char32_t letter) {
  bool negative = false;
  if (FSource.GetActualChar() == '+' || FSource.GetActualChar() == '-') {
    negative = FSource.GetActualChar() == '-';
    FSource.ReadNextChar();
  }
  int64_t exponent = 0;
  while (FSource.GetActualChar() >= '0' && FSource.GetActualChar() <= '9') {
    // The exponent stops growing once past the limit, which is enough for ScaleByPower to give
    // infinity or zero.
    if (exponent <= ExponentLimit) exponent = exponent * 10 + (FSource.GetActualChar() - '0');
    FSource.ReadNextChar();
  }
  UpdateValue();
  // The value read so far is scaled into FMantissa. Sign and fraction digits are cleared so the
  // final UpdateValue does not apply them twice. Example: "1.5e2" gives chunk 15 with one fraction
  // digit, so 1.5, then 150.
  FMantissa = ScaleByPower(FValue, letter == 'E' || letter == 'e' ? 10 : 2, negative ? -exponent : exponent);
  FNegative = false;
  FFractionDigits = 0;
}

bool TBigDecimalParser::IsThousandSeparator(char32_t c) const {
  if (c == FThousandSeparator) return true;
  // With a blank separator, any of the three blanks matches.
  return IsBlank(c) && IsBlank(FThousandSeparator);
}

bool TBigDecimalParser::IsDigitOfBase(char32_t c) const {
  const int32_t digit = DigitValue(c);
  return digit >= 0 && static_cast<uint32_t>(digit) < FBase;
}

void TBigDecimalParser::AddDigit(uint32_t digit) {
  FDigitRead = true;
  // The chunk is folded before the digit that could overflow it.
  if (FChunkScale >= ChunkLimit) FoldChunk();
  FChunk = FChunk * FBase + digit;
  FChunkScale *= FBase;
}

void TBigDecimalParser::FoldChunk() {
  // Most numbers fit in one chunk: then the mantissa is still zero and needs no multiplication.
  if (FMantissa.is_zero())
    FMantissa = FChunk;
  else
    FMantissa = FMantissa * TBigDecimal(FChunkScale) + TBigDecimal(FChunk);
  FChunk = 0;
  FChunkScale = 1;
}

void TBigDecimalParser::UpdateValue() {
  if (FChunkScale > 1) FoldChunk();
  // Fraction digits count in the number's base. Example: "0x1.8" gives chunk 24 with one fraction
  // digit, so 24 × 16^-1 = 1.5.
  FMantissa = ScaleByPower(FMantissa, FBase, -FFractionDigits);
  FFractionDigits = 0;
  if (FNegative) FMantissa = -FMantissa;
  FNegative = false;
  FValue = FMantissa;
}

}  // namespace movarix

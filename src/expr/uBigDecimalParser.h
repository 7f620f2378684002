// The number reader: a number in base 2 to 36 with base prefixes, sign, fraction, thousands separators,
// "E" and "P" exponents and the percent and per-mille suffixes, read from a character source.
#pragma once

#include "expr/uBigDecimal.h"
#include "expr/uQoParser.h"

namespace movarix {

class TBigDecimalParser {
 public:
  // The first characters of the separators are used; "." and "," when they are empty.
  TBigDecimalParser(TQoCustomLineParser& source, std::string_view decimalSeparator,
                    std::string_view thousandSeparator);

  // Without float numbers the reader stops at the decimal separator.
  bool AcceptFloatNumber() const { return FAcceptFloatNumber; }
  void SetAcceptFloatNumber(bool value) { FAcceptFloatNumber = value; }

  // Reads one number starting at the source's actual character. Raises EParseError for a digit that does
  // not belong to the base and EArgumentException for a base outside 2..36; Value() then holds the number
  // read so far.
  TBigDecimal Read();
  const TBigDecimal& Value() const { return FValue; }

 private:
  void ReadBase();
  void ReadDigits();
  void ReadExponent(char32_t letter);
  bool IsThousandSeparator(char32_t c) const;
  bool IsDigitOfBase(char32_t c) const;
  void AddDigit(uint32_t digit);
  // FValue from the digits read so far, scaled by the fraction, the exponent and the sign.
  // Adds the digits gathered in the chunk to the mantissa.
  void FoldChunk();
  void UpdateValue();

  TQoCustomLineParser& FSource;
  char32_t FDecimalSeparator;
  char32_t FThousandSeparator;
  bool FAcceptFloatNumber = true;

  uint32_t FBase = 10;
  bool FNegative = false;
  bool FDigitRead = false;
  TBigDecimal FMantissa;
  uint64_t FChunk = 0;  // digits not yet added to FMantissa
  uint64_t FChunkScale = 1;
  int64_t FFractionDigits = 0;
  TBigDecimal FValue;
};

// The value of a digit character: 0..9 and the letters A..Z in either case as 10..35; -1 for others.
int32_t DigitValue(char32_t c);

}  // namespace movarix

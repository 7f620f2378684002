/*
 * Reads numbers typed in dialogs by running the text through the expression parser's ReadNum with
 * limits and a default. Problems go either to the caller's list or to a local one that becomes an
 * EConvertError. The scaled readers divide the integer limits and default by a denominator and
 * read in those units. They then multiply the result back, so a fixed-point field is typed in its
 * natural unit.
 */
#include "expr/uReadNum.h"

#include <algorithm>
#include <stdexcept>

#include "expr/uMathExpressionParser.h"
#include "util/uRegionalSettings.h"

namespace movarix {

namespace {

namespace mp = boost::multiprecision;

// v * denominator as a whole number. Products that miss a whole number only by the rounding of the
// division (1/3 * 3) count as that number; others are truncated.
TBigDecimal ScaleBack(const TBigDecimal& value, const TBigDecimal& denominator) {
  const TBigDecimal product = value * denominator;
  // Example: 1/3 read back with denominator 3 gives 0.999…, which lies within 1e-40 of 1 and
  // returns 1; 2.5 is not near a whole number and truncates to 2, and -2.5 to -2.
  const TBigDecimal nearest = mp::round(product);
  static const TBigDecimal tolerance("1e-40");
  if (mp::abs(product - nearest) <= tolerance * std::max(TBigDecimal(1), TBigDecimal(mp::abs(product))))
    return nearest;
  return mp::trunc(product);
}

template <typename T>
T ReadScaled(const std::string& text, bool regional, T minimum, TParserMessages* messages, T denominator,
             T maximum, T defaultValue) {
  // A zero or negative denominator would divide by zero or turn the limits around, so it is
  // refused before any reading.
  if (denominator <= 0) throw EArgumentException("The denominator must be above 0.");
  const TBigDecimal scale(denominator);
  const TBigDecimal value = ReadNumberText(text, regional, TBigDecimal(minimum) / scale, messages,
                                           TBigDecimal(maximum) / scale, TBigDecimal(defaultValue) / scale);
  const TBigDecimal scaled = ScaleBack(value, scale);
  // Clamping in whole numbers keeps the conversion inside T. Example: denominator 100 with limits
  // 0 and 10000 reads within 0..100; "12.345" scales to 1234.5 and truncates to 1234.
  if (scaled <= TBigDecimal(minimum)) return minimum;
  if (scaled >= TBigDecimal(maximum)) return maximum;
  return scaled.convert_to<T>();
}

}  // namespace

TBigDecimal ReadNumberText(const std::string& text, bool regional, const TBigDecimal& minimum,
                           TParserMessages* messages, const TBigDecimal& maximum,
                           const TBigDecimal& defaultValue) {
  TParserMessages ownMessages;
  TParserMessages* list = messages ? messages : &ownMessages;
  const size_t countBefore = list->Count();
  TQoStringParser source(text);
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  parser.SetMessages(list);
  if (regional) {
    parser.SetDecimalSep(RegionalSettings.DecimalSeparator);
    parser.SetThousandSep(RegionalSettings.ThousandSeparator);
  }
  // On an exception the default stays as the result and the error text is added as a user-error
  // message.
  TBigDecimal result = defaultValue;
  try {
    result = parser.ReadNum(minimum, defaultValue, maximum);
  } catch (const Exception& e) {
    parser.AddMes(mtEUserError, {e.Message()});
  } catch (const std::domain_error& e) {
    parser.AddMes(mtEUserError, {e.what()});
  } catch (const std::overflow_error& e) {
    parser.AddMes(mtEUserError, {e.what()});
  } catch (const std::range_error& e) {
    parser.AddMes(mtEUserError, {e.what()});
  }
  // Only the local list raises; a caller's list keeps the messages, and the result is returned.
  if (!messages && list->Count() > countBefore) throw EConvertError(list->ToString());
  return result;
}

TBigDecimal ReadNumberText(const std::string& text, bool regional, const TBigDecimal& minimum,
                           const TBigDecimal& maximum, const TBigDecimal& defaultValue) {
  return ReadNumberText(text, regional, minimum, nullptr, maximum, defaultValue);
}

int32_t ReadScaledInteger(const std::string& text, bool regional, int32_t minimum, TParserMessages* messages,
                          int32_t denominator, int32_t maximum, int32_t defaultValue) {
  return ReadScaled(text, regional, minimum, messages, denominator, maximum, defaultValue);
}

uint32_t ReadScaledCardinal(const std::string& text, bool regional, uint32_t minimum,
                            TParserMessages* messages, uint32_t denominator, uint32_t maximum,
                            uint32_t defaultValue) {
  return ReadScaled(text, regional, minimum, messages, denominator, maximum, defaultValue);
}

int64_t ReadScaledInt64(const std::string& text, bool regional, int64_t minimum, TParserMessages* messages,
                        int64_t denominator, int64_t maximum, int64_t defaultValue) {
  return ReadScaled(text, regional, minimum, messages, denominator, maximum, defaultValue);
}

int32_t ReadByteText(const std::string& text, bool regional, int32_t defaultValue,
                     TParserMessages* messages) {
  // The default is pulled into the byte range first, so -5 becomes 0 and 300 becomes 255.
  const uint32_t byteDefault = static_cast<uint32_t>(std::clamp(defaultValue, 0, 255));
  return static_cast<int32_t>(ReadScaledCardinal(text, regional, 0, messages, 1, 255, byteDefault));
}

}  // namespace movarix

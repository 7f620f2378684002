// Helpers of the expression reader tests: reading a text with a message list and comparing numbers.
#pragma once

#include <string>
#include <vector>

#include "expr/uBigDecimal.h"
#include "expr/uMathExpressionParser.h"
#include "expr/uParserMessages.h"

namespace movarix::test {

struct TReadResult {
  TVector Value;
  TParserMessages Messages;
};

// Reads one expression and evaluates it with the given separators.
inline TReadResult ReadExpression(const std::string& text, const std::string& decimalSep = ".",
                                  const std::string& thousandSep = ",") {
  TReadResult result;
  TQoStringParser source(text);
  TMathExpressionParser parser;
  parser.SetQoParser(&source);
  parser.SetMessages(&result.Messages);
  parser.SetDecimalSep(decimalSep);
  parser.SetThousandSep(thousandSep);
  result.Value = parser.CreateExpressionTreeEvaluator()->EvaluateRoot();
  return result;
}

// The elements in the plain text form, joined by ";" ("" for no value).
inline std::string ValueText(const TVector& value) {
  std::string text;
  for (const TBigDecimal& x : value)
    text += (text.empty() ? "" : ";") + BigDecimalText(x);
  return text;
}

// The message texts joined by "|".
inline std::string MessageTexts(const TParserMessages& messages) {
  std::string text;
  for (const TParserMessage& m : messages.Items())
    text += (text.empty() ? "" : "|") + m.Text;
  return text;
}

}  // namespace movarix::test

/*
 * Turns message identifiers into pattern texts and levels, fills the patterns with parameters, and
 * keeps the readers' positioned messages in a list. MesText and MesIdLevel give the text and level
 * that Add stores together with a position. ToString and ShowAndClear then read the list in the
 * order of adding.
 */
#include "expr/uParserMessages.h"

#include "log/uMessages.h"

namespace movarix {

const char* MesIdText(TMesId id) {
  switch (id) {
    case mtWUserWarning:
    case mtEUserError:
      return "%1";
    case mtWIllegalNumberOfParameters:
      return "Illegal number of parameters (%1)";
    case mtEIllegalChar:
      return "Illegal character in input file: '%1' ($%2)";
    case mtEExpressionExpected:
      return "Expression expected but '%1' found";
    case mtEExpected:
      return "'%1' expected but '%2' found";
    case mtEUndeclaredIdentifier:
      return "Undeclared identifier '%1'";
    case mtENestingTooDeep:
      return "Expression nested too deeply (more than %1 levels)";
    case mtCCompilationTerminated:
      return "Compilation terminated; too many errors";
  }
  // Reached only for a value outside the enumeration; MesText then returns an empty text.
  return "";
}

TMessageLevel MesIdLevel(TMesId id) {
  switch (id) {
    case mtWUserWarning:
    case mtWIllegalNumberOfParameters:
      return mlWarning;
    case mtCCompilationTerminated:
      return mlFatalError;
    default:
      return mlError;
  }
}

std::string MesText(TMesId id, const std::vector<std::string>& parameters) {
  const std::string pattern = MesIdText(id);
  std::string text;
  // Scans the pattern once. %n with a digit 1..9 becomes parameter n-1 when that parameter exists,
  // and any other % is copied as it is, so "%3" with two parameters stays "%3".
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const size_t index = static_cast<size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < parameters.size()) {
      text += parameters[index];
      ++i;
      continue;
    }
    text += pattern[i];
  }
  return text;
}

void TParserMessages::Add(const std::string* fileName, int32_t line, TMessageLevel level, std::string text,
                          int32_t lastColumn, int32_t firstColumn) {
  // Stored in the field order of TParserMessage, so first and last column change places relative
  // to the parameter order.
  FItems.push_back({fileName, line, firstColumn, lastColumn, std::move(text), level});
}

std::string TParserMessages::ToString() const {
  std::string text;
  for (const TParserMessage& item : FItems) {
    if (!text.empty()) text += "\r\n";
    text += std::string("[") + LevelDisplayNames[item.Level] + "] (" + std::to_string(item.Line + 1) + ", " +
            std::to_string(item.FirstColumn + 1) + ".." + std::to_string(item.LastColumn + 1) +
            "): " + item.Text;
  }
  return text;
}

void TParserMessages::ShowAndClear(const std::string& fileName) {
  if (FItems.empty()) return;
  if (fileName.empty())
    ShowError("Parsing\n%1", {ToString()});
  else
    ShowError("Parsing file %1", {fileName + "\n" + ToString()});
  Clear();
}

}  // namespace movarix

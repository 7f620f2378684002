/*
 * Keeps an ordered list of name/value pairs and rewrites texts in both directions: RemoveVariables
 * replaces each %NAME% with its value, while InsertVariables and InsertVariablesFromStart put
 * names back where values appear. Lookups scan the list in order and stop at the first match, so a
 * duplicate name added later is never found. The separator character and the case rule are
 * settings used by all three rewrites.
 */
#include "files/uTextMacro.h"

#include <algorithm>
#include <cctype>

#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper receives unsigned char values, since a negative char argument is undefined;
           // the comparison works byte by byte.
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}
}  // namespace

void TTextMacro::Add(const std::string& name, const std::string& value) {
  FVariables.push_back({name, value});
}

void TTextMacro::Add(const std::string& nameAndValue) {
  const size_t equals = nameAndValue.find('=');
  if (equals == std::string::npos) {
    Add(nameAndValue, std::string());
    return;
  }
  Add(nameAndValue.substr(0, equals), nameAndValue.substr(equals + 1));
}

const TStringPair* TTextMacro::FindVariable(const std::string& name) const {
  for (const TStringPair& pair : FVariables)
    if (FCaseSensitive ? pair.Name == name : SameNameIgnoringCase(pair.Name, name)) return &pair;
  return nullptr;
}

std::string TTextMacro::FindValue(const std::string& name) const {
  const TStringPair* pair = FindVariable(name);
  return pair ? pair->Value : std::string();
}

std::string TTextMacro::RemoveVariables(const std::string& text) const {
  std::string result = text;
  size_t pos = result.find(FVariableSeparator);
  while (pos != std::string::npos) {
    const size_t close = result.find(FVariableSeparator, pos + 1);
    if (close == std::string::npos) break;
    const std::string name = result.substr(pos + 1, close - pos - 1);
    const TStringPair* pair = FindVariable(name);
    if (!pair) {
      if (FRaiseErrorIfVariableNotFound)
        throw EArgumentException(InsertParameters("Variable %1 not found.", {name}));
      // In "50%x%HOME%" with x unknown, the search resumes at the second %, which then opens
      // %HOME%.
      pos = close;  // the closing separator may open the next name
      continue;
    }
    result.replace(pos, close - pos + 1, pair->Value);
    // Searching resumes after the inserted value, so a value that itself contains %NAME% is not
    // expanded again.
    pos = result.find(FVariableSeparator, pos + pair->Value.size());
  }
  return result;
}

std::string TTextMacro::InsertVariables(const std::string& text) const {
  std::string result = text;
  for (const TStringPair& pair : FVariables) {
    // Empty values are skipped, because find would match an empty string at position 0 of any
    // text.
    if (pair.Value.empty()) continue;
    // Only the first occurrence of each value is replaced, and an earlier variable's replacement
    // can hide text that a later value would have matched.
    const size_t pos = result.find(pair.Value);
    if (pos != std::string::npos)
      result.replace(pos, pair.Value.size(), FVariableSeparator + pair.Name + FVariableSeparator);
  }
  return result;
}

std::string TTextMacro::InsertVariablesFromStart(const std::string& text) const {
  const TStringPair* best = nullptr;
  // On a tie the earlier variable is kept; with values /home/ and /home/u/, the text /home/u/x
  // gives %NAME%x using the second variable's name.
  for (const TStringPair& pair : FVariables)
    if (!pair.Value.empty() && text.starts_with(pair.Value) &&
        (!best || pair.Value.size() > best->Value.size()))
      best = &pair;
  if (!best) return text;
  return FVariableSeparator + best->Name + FVariableSeparator + text.substr(best->Value.size());
}

}  // namespace movarix

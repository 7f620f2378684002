// A list of named text variables written %NAME% inside texts, expanded and put back.
#pragma once

#include <string>
#include <vector>

namespace movarix {

struct TStringPair {
  std::string Name;
  std::string Value;
};

class TTextMacro {
 public:
  TTextMacro() = default;
  virtual ~TTextMacro() = default;

  char VariableSeparator() const { return FVariableSeparator; }
  void SetVariableSeparator(char value) { FVariableSeparator = value; }
  bool RaiseErrorIfVariableNotFound() const { return FRaiseErrorIfVariableNotFound; }
  void SetRaiseErrorIfVariableNotFound(bool value) { FRaiseErrorIfVariableNotFound = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  const std::vector<TStringPair>& Variables() const { return FVariables; }

  void Add(const std::string& name, const std::string& value);
  // "NAME=VALUE", split at the first "=".
  void Add(const std::string& nameAndValue);
  void Clear() { FVariables.clear(); }
  bool VariableExists(const std::string& name) const { return FindVariable(name) != nullptr; }
  // The first variable of that name, or nullptr.
  const TStringPair* FindVariable(const std::string& name) const;
  std::string FindValue(const std::string& name) const;

  // Puts the values in place of %NAME%; an unknown name stays (and raises EArgumentException
  // "Variable %1 not found." when RaiseErrorIfVariableNotFound).
  std::string RemoveVariables(const std::string& text) const;
  // For each variable in order, its value's first occurrence becomes %NAME%.
  std::string InsertVariables(const std::string& text) const;
  // The longest value that begins the text becomes %NAME%.
  std::string InsertVariablesFromStart(const std::string& text) const;

 protected:
  std::vector<TStringPair> FVariables;

 private:
  char FVariableSeparator = '%';
  bool FRaiseErrorIfVariableNotFound = true;
  bool FCaseSensitive = true;
};

}  // namespace movarix

// The command-line arguments of both programs that set the bots' limits for one run: -memory-limit and
// -nice, each a whole number within its range.
#pragma once

#include <cstdint>
#include <string>

#include "app/uArguments.h"

namespace movarix {

class TMovarix;

// A whole number from Minimum to Maximum.
class TWholeNumberArgument : public TCustomArgument {
 public:
  TWholeNumberArgument(std::string shortcut, std::string description, std::string syntax, int64_t minimum,
                       int64_t maximum);

  // Reading the value marks the argument as consulted.
  int64_t Value() {
    SetUsed(true);
    return FValue;
  }
  std::string GetSyntax() const override { return FSyntax; }
  bool IsDefault() const override { return FValue == 0; }
  void SetDefault() override { FValue = 0; }
  std::string GetValueAsString() override { return std::to_string(Value()); }
  // Raises EParseError naming the argument, the range and the text for a text that is not such a number.
  void SetValueFromString(const std::string& value) override;

 private:
  std::string FSyntax;
  int64_t FMinimum;
  int64_t FMaximum;
  int64_t FValue = 0;
};

// -memory-limit <MB> and -nice <0-19>.
class TLimitArguments {
 public:
  TLimitArguments();
  // Adds both to the program's arguments (which do not own them).
  void AddTo(TArguments& arguments);
  // Hands the values given on the command line to the manager for this run.
  void ApplyTo(TMovarix& movarix);

 private:
  TWholeNumberArgument FMemoryLimit;
  TWholeNumberArgument FNice;
};

}  // namespace movarix

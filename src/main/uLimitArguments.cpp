/*
 * Defines a whole-number command-line argument bounded by a minimum and maximum, and the pair of
 * run limits built from two such arguments. AddTo registers both with the program's arguments
 * before parsing. ApplyTo runs after parsing and passes on only the ones given on the command
 * line.
 */
#include "main/uLimitArguments.h"

#include <charconv>
#include <utility>

#include "bots/uMovarix.h"
#include "util/uExceptions.h"

namespace movarix {

TWholeNumberArgument::TWholeNumberArgument(std::string shortcut, std::string description, std::string syntax,
                                           int64_t minimum, int64_t maximum)
    : FSyntax(std::move(syntax)), FMinimum(minimum), FMaximum(maximum) {
  SetShortcut(std::move(shortcut));
  SetDescription(std::move(description));
  SetRequireCheck(rcOptional);
}

void TWholeNumberArgument::SetValueFromString(const std::string& value) {
  RequireValue(value);
  int64_t number = 0;
  // from_chars takes no leading plus sign or blanks, and the end check refuses trailing text, so
  // "12MB" is rejected. A number beyond int64_t fails with an error rather than wrapping.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < FMinimum || number > FMaximum)
    throw EParseError("Argument '" + Shortcut() + "' is a whole number from " + std::to_string(FMinimum) +
                      " to " + std::to_string(FMaximum) + " expected but token '" + value + "' found.");
  // An unchanged value skips Changed, so giving the current value again raises no change notice.
  if (number == FValue) return;
  FValue = number;
  Changed();
}

TLimitArguments::TLimitArguments()
    : FMemoryLimit("memory-limit",
                   "Restart a bot whose processes take more memory than this, in MB, once no game is in use "
                   "(0: no limit; this run only).",
                   "<MB>", 0, 1024 * 1024 * 1024),
      FNice("nice", "Run the bots and everything they start at this nice value (this run only).", "<0-19>", 0,
            19) {}

void TLimitArguments::AddTo(TArguments& arguments) {
  arguments.Add(FMemoryLimit);
  arguments.Add(FNice);
}

void TLimitArguments::ApplyTo(TMovarix& movarix) {
  if (FMemoryLimit.Exists()) movarix.SetRunMemoryLimitMB(FMemoryLimit.Value());
  // Parsing already bounds -nice to 0..19, so the narrowing to int keeps the value.
  if (FNice.Exists()) movarix.SetRunNiceValue(static_cast<int>(FNice.Value()));
}

}  // namespace movarix

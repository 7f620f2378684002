// The number readers of the dialogs: a typed text read as an expression, held within limits, with the
// regional or the fixed separators; problems go to a message list or become an EConvertError.
#pragma once

#include <cstdint>
#include <string>

#include "expr/uBigDecimal.h"
#include "expr/uParserMessages.h"

namespace movarix {

// regional: the user's decimal and thousands separators, else "." and ",". With a message list the
// messages (also errors of the arithmetic) are added there and nothing is raised; without one, any message
// raises EConvertError with the messages' text. Empty text gives the default.
TBigDecimal ReadNumberText(const std::string& text, bool regional, const TBigDecimal& minimum,
                           TParserMessages* messages, const TBigDecimal& maximum,
                           const TBigDecimal& defaultValue);
TBigDecimal ReadNumberText(const std::string& text, bool regional, const TBigDecimal& minimum,
                           const TBigDecimal& maximum, const TBigDecimal& defaultValue);

// An integer v that stands for the typed number v / denominator (denominator above 0): the text is read
// within the scaled limits and the result multiplied back and truncated.
int32_t ReadScaledInteger(const std::string& text, bool regional, int32_t minimum, TParserMessages* messages,
                          int32_t denominator, int32_t maximum, int32_t defaultValue);
uint32_t ReadScaledCardinal(const std::string& text, bool regional, uint32_t minimum,
                            TParserMessages* messages, uint32_t denominator, uint32_t maximum,
                            uint32_t defaultValue);
int64_t ReadScaledInt64(const std::string& text, bool regional, int64_t minimum, TParserMessages* messages,
                        int64_t denominator, int64_t maximum, int64_t defaultValue);

// A whole number 0..255.
int32_t ReadByteText(const std::string& text, bool regional, int32_t defaultValue,
                     TParserMessages* messages = nullptr);

}  // namespace movarix

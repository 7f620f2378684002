// The positioned messages of the readers: the message texts by identifier and the message list that the
// callers show, print or turn into an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/uMessageLevel.h"

namespace movarix {

enum TMesId : uint8_t {
  mtWUserWarning,
  mtWIllegalNumberOfParameters,
  mtEUserError,
  mtEIllegalChar,
  mtEExpressionExpected,
  mtEExpected,
  mtEUndeclaredIdentifier,
  mtENestingTooDeep,
  mtCCompilationTerminated
};

// The text of a message with %1 and %2 still in it.
const char* MesIdText(TMesId id);
// mlWarning for the warnings (mtW…), mlFatalError for mtC…, else mlError.
TMessageLevel MesIdLevel(TMesId id);
// The text with %1, %2, … replaced by the parameters as they are.
std::string MesText(TMesId id, const std::vector<std::string>& parameters);

struct TParserMessage {
  const std::string* FileName = nullptr;
  int32_t Line = 0;
  int32_t FirstColumn = 0;
  int32_t LastColumn = 0;
  std::string Text;
  TMessageLevel Level = mlError;
};

class TParserMessages {
 public:
  void Add(const std::string* fileName, int32_t line, TMessageLevel level, std::string text,
           int32_t lastColumn, int32_t firstColumn);
  void Clear() { FItems.clear(); }
  size_t Count() const { return FItems.size(); }
  const std::vector<TParserMessage>& Items() const { return FItems; }
  // "[Error] (1, 3..3): text" per message, lines and columns counted from 1, joined by CR LF.
  std::string ToString() const;
  // Shows the messages as an error (when there are any) and clears the list.
  void ShowAndClear(const std::string& fileName);

 private:
  std::vector<TParserMessage> FItems;
};

}  // namespace movarix

// The expression reader: tokens, a recursive-descent grammar over numbers, operators, brackets, named
// functions and constants, building an expression tree; positioned messages for everything it cannot read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/uBigDecimal.h"
#include "expr/uBigDecimalParser.h"
#include "expr/uExpressionTree.h"
#include "expr/uParserMessages.h"
#include "expr/uQoParser.h"

namespace movarix {

enum TInput : uint8_t {
  itUnknown,
  itEmpty,
  itEOI,
  itIdent,
  itNumber,
  itPlus,
  itMinus,
  itMul,
  itDiv,
  itPower,
  itLeftParenthesis,
  itRightParenthesis,
  itLeftSquareBracket,
  itRightSquareBracket,
  itLeftCurlyBracket,
  itRightCurlyBracket,
  itLess,
  itGreater,
  itEqual,
  itComma,
  itSemicolon,
  itExclamation,
  itNotSign
};

// Brackets, function calls, powers and not signs nested deeper than this stop the reading with a message.
inline constexpr int32_t MaxNestingDepth = 256;
// After this many messages the reading stops.
inline constexpr size_t MaxParserMessages = 100;

class TMathExpressionParser {
 public:
  TMathExpressionParser();
  ~TMathExpressionParser();

  // The character source (not owned).
  TQoCustomLineParser* QoParser() const { return FQoParser; }
  void SetQoParser(TQoCustomLineParser* source);
  // The separators of numbers; their first characters are used.
  const std::string& ThousandSep() const { return FThousandSep; }
  void SetThousandSep(std::string value);
  const std::string& DecimalSep() const { return FDecimalSep; }
  void SetDecimalSep(std::string value);
  // The message list (not owned); without one no message is kept.
  TParserMessages* Messages() const { return FMessages; }
  void SetMessages(TParserMessages* messages) { FMessages = messages; }

  int32_t BracketDepth() const { return FBracketDepth; }
  uint32_t MaxBracketDepth() const { return FMaxBracketDepth; }
  bool Terminated() const { return FTerminated; }
  const TExpressionTree& ExpressionTree() const { return *FExpressionTree; }

  // The current token.
  TInput InputType() const { return FInputType; }
  const std::string& Id() const { return FId; }
  const TBigDecimal& InputBigDecimal() const { return FInputBigDecimal; }
  // The current number as an integer of that width when it lies within its range, else 0.
  int32_t ValueAsS4() const;
  int64_t ValueAsS8() const;

  // Reads the next token.
  void ReadInput();
  // Reads one expression and evaluates it: its first number, or defaultValue when it gives no value.
  // Errors of the arithmetic propagate.
  TBigDecimal ReadNum(const TBigDecimal& defaultValue);
  // The same, held within minimum..maximum with a warning when the value lay outside.
  TBigDecimal ReadNum(const TBigDecimal& minimum, const TBigDecimal& defaultValue,
                      const TBigDecimal& maximum);
  // The same on whole numbers; the value is truncated.
  int64_t ReadInt(int64_t minimum, int64_t defaultValue, int64_t maximum);
  // Reads one expression and hands its tree to a new evaluator.
  std::unique_ptr<TExpressionTreeEvaluator> CreateExpressionTreeEvaluator();
  // Adds a message at the current position (nothing without a message list).
  void AddMes(TMesId id, const std::vector<std::string>& parameters = {});

 private:
  // Counts one level of nesting for its lifetime; false when the limit was passed.
  class TNestingLevel {
   public:
    explicit TNestingLevel(TMathExpressionParser& parser);
    ~TNestingLevel();
    TNestingLevel(const TNestingLevel&) = delete;
    TNestingLevel& operator=(const TNestingLevel&) = delete;
    bool Allowed() const { return FAllowed; }

   private:
    TMathExpressionParser& FParser;
    bool FAllowed;
  };

  void ReadNumberToken();
  TBigDecimal HoldInRange(const TBigDecimal& value, const TBigDecimal& minimum, const TBigDecimal& maximum);
  TNode* Expression();
  TNode* Term();
  TNode* Power();
  TNode* Factor();
  TNode* FunctionCall();
  void OpenBracket();
  bool IsOpeningBracket() const;
  bool IsClosingBracket() const;
  bool CanStartExpression() const;

  int32_t FBracketDepth = 0;
  bool FTerminated = false;
  std::unique_ptr<TExpressionTree> FExpressionTree;
  uint32_t FMaxBracketDepth = 0;
  TQoCustomLineParser* FQoParser = nullptr;
  std::string FThousandSep = ",";
  std::string FDecimalSep = ".";
  TParserMessages* FMessages = nullptr;
  std::unique_ptr<TBigDecimalParser> FNumberReader;  // made for the current source and separators
  size_t FMessageCount = 0;
  int32_t FNesting = 0;

  TInput FInputType = itEOI;
  std::string FId;
  int32_t FIdLength = 0;  // in characters
  TBigDecimal FInputBigDecimal;
};

}  // namespace movarix

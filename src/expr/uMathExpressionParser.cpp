/*
 * Turns a character stream into an expression tree by recursive descent. ReadInput cuts one token
 * at a time into FInputType, FId and FInputBigDecimal. Expression, Term, Power and Factor each
 * consume tokens and return tree nodes, from the loosest level (sums and comparisons) to the
 * tightest (numbers, brackets, calls, postfix '!'). Every grammar method expects the current token
 * to be read already and leaves the token after its part current, so CreateExpressionTreeEvaluator
 * reads the first token before descending. Problems become messages at the source's position; too
 * many messages or too deep nesting set FTerminated, after which ReadInput yields only end of
 * input and the descent unwinds.
 */
#include "expr/uMathExpressionParser.h"

#include <cstdio>
#include <limits>

#include "expr/uFunctionLibrary.h"

namespace movarix {

namespace {

// Unicode code points accepted besides the ASCII forms: the no-break space as white space, the
// multiplication, division and minus signs as their ASCII operators, and the not sign as the
// negation prefix.
constexpr char32_t NoBreakSpace = 0x00A0;
constexpr char32_t MultiplicationSign = 0x00D7;
constexpr char32_t DivisionSign = 0x00F7;
constexpr char32_t MinusSign = 0x2212;
constexpr char32_t NotSign = 0x00AC;

// Only these five characters are skipped between tokens.
bool IsSpace(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == NoBreakSpace;
}

TInput SymbolToken(char32_t c) {
  switch (c) {
    case '!':
      return itExclamation;
    case '(':
      return itLeftParenthesis;
    case ')':
      return itRightParenthesis;
    case '[':
      return itLeftSquareBracket;
    case ']':
      return itRightSquareBracket;
    case '{':
      return itLeftCurlyBracket;
    case '}':
      return itRightCurlyBracket;
    case '*':
    case MultiplicationSign:
      return itMul;
    case '^':
      return itPower;
    case '+':
      return itPlus;
    case '-':
    case MinusSign:
      return itMinus;
    case '/':
    case DivisionSign:
      return itDiv;
    case '<':
      return itLess;
    case '>':
      return itGreater;
    case '=':
      return itEqual;
    case ',':
      return itComma;
    case ';':
      return itSemicolon;
    case NotSign:
      return itNotSign;
    default:
      return itUnknown;
  }
}

// Formats the code point as at least four upper-case hex digits for the illegal-character message,
// e.g. 0x7 gives "0007" and 0x1F600 gives "1F600"; the 16-byte buffer holds any 32-bit value.
std::string HexCode(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

// The counter is raised even when the limit is passed, because the destructor always lowers it.
// Only the first overflow reports: it adds the message, terminates the reading and makes the
// current token end of input, so the callers up the recursion find nothing more to consume.
TMathExpressionParser::TNestingLevel::TNestingLevel(TMathExpressionParser& parser)
    : FParser(parser), FAllowed(++parser.FNesting <= MaxNestingDepth) {
  if (FAllowed || FParser.FTerminated) return;
  FParser.AddMes(mtENestingTooDeep, {std::to_string(MaxNestingDepth)});
  FParser.FTerminated = true;
  FParser.FInputType = itEOI;
  FParser.FId.clear();
  FParser.FIdLength = 0;
}

TMathExpressionParser::TNestingLevel::~TNestingLevel() {
  --FParser.FNesting;
}

TMathExpressionParser::TMathExpressionParser() : FExpressionTree(std::make_unique<TExpressionTree>()) {}

TMathExpressionParser::~TMathExpressionParser() = default;

// The number reader is bound to the source and separators, so any change drops it; ReadNumberToken
// builds a new one on the next number.
void TMathExpressionParser::SetQoParser(TQoCustomLineParser* source) {
  FQoParser = source;
  FNumberReader.reset();
}

void TMathExpressionParser::SetThousandSep(std::string value) {
  FThousandSep = std::move(value);
  FNumberReader.reset();
}

void TMathExpressionParser::SetDecimalSep(std::string value) {
  FDecimalSep = std::move(value);
  FNumberReader.reset();
}

// Goes through the 64-bit value, so a number such as 3e9 fits ValueAsS8 but gives 0 here; the
// fraction is truncated, so -2.7 gives -2.
int32_t TMathExpressionParser::ValueAsS4() const {
  const int64_t value = ValueAsS8();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

// Truncates first, then gives 0 for NaN, infinities and whole values outside the int64 range, so
// the conversion only sees values it can hold.
int64_t TMathExpressionParser::ValueAsS8() const {
  const TBigDecimal whole = boost::multiprecision::trunc(FInputBigDecimal);
  if (!boost::multiprecision::isfinite(whole) || whole < std::numeric_limits<int64_t>::min() ||
      whole > std::numeric_limits<int64_t>::max())
    return 0;
  return whole.convert_to<int64_t>();
}

// Clears the previous token first, so at end of input, after termination or without a source the
// current token is itEOI with no text or value. The first non-space character decides the kind:
// '#', '$', '%' or a digit start a number, letters start an identifier, anything else is one
// symbol.
void TMathExpressionParser::ReadInput() {
  FId.clear();
  FIdLength = 0;
  FInputBigDecimal = 0;
  FInputType = itEOI;
  if (FTerminated || !FQoParser) return;
  TQoCustomLineParser& source = *FQoParser;
  while (!source.GetEndOfInput() && IsSpace(source.GetActualChar()))
    source.ReadNextChar();
  if (source.GetEndOfInput()) return;

  const char32_t c = source.GetActualChar();
  if (c == '#' || c == '$' || c == '%' || (c >= '0' && c <= '9')) {
    ReadNumberToken();
    return;
  }
  if (IsLetterChar(c)) {
    std::u32string id;
    while (!source.GetEndOfInput() && IsLetterChar(source.GetActualChar())) {
      id += source.GetActualChar();
      source.ReadNextChar();
    }
    // FIdLength counts characters, not UTF-8 bytes, because AddMes subtracts it from the column to
    // mark where the identifier began.
    FId = CharsToUtf8(id);
    FIdLength = static_cast<int32_t>(id.size());
    FInputType = itIdent;
    return;
  }
  TInput type = SymbolToken(c);
  // '**' is another spelling of '^': the first '*' is consumed here and the second by the
  // ReadNextChar below.
  if (c == '*' && source.PeekChar(1) == '*') {
    source.ReadNextChar();
    type = itPower;
  }
  // An unknown character is reported and still consumed, so reading moves past it; the grammar
  // then sees itUnknown, which no rule accepts.
  if (type == itUnknown) AddMes(mtEIllegalChar, {CharToUtf8(c), HexCode(c)});
  source.ReadNextChar();
  FInputType = type;
}

// A failed read still yields a number token carrying whatever value the reader reports, plus the
// exception text as an error message, so parsing goes on.
void TMathExpressionParser::ReadNumberToken() {
  if (!FNumberReader)
    FNumberReader = std::make_unique<TBigDecimalParser>(*FQoParser, FDecimalSep, FThousandSep);
  FInputType = itNumber;
  try {
    FInputBigDecimal = FNumberReader->Read();
  } catch (const Exception& e) {
    FInputBigDecimal = FNumberReader->Value();
    AddMes(mtEUserError, {e.Message()});
  }
}

// Evaluation yields a vector; only its first element is used, and an empty result gives
// defaultValue.
TBigDecimal TMathExpressionParser::ReadNum(const TBigDecimal& defaultValue) {
  const TVector value = CreateExpressionTreeEvaluator()->EvaluateRoot();
  return value.empty() ? defaultValue : value.front();
}

TBigDecimal TMathExpressionParser::ReadNum(const TBigDecimal& minimum, const TBigDecimal& defaultValue,
                                           const TBigDecimal& maximum) {
  return HoldInRange(ReadNum(defaultValue), minimum, maximum);
}

// Truncates before the range check, so with range 0..5 the input 7.9 becomes 7, warns, and gives
// 5; -0.9 becomes 0 and passes silently.
int64_t TMathExpressionParser::ReadInt(int64_t minimum, int64_t defaultValue, int64_t maximum) {
  const TBigDecimal value = boost::multiprecision::trunc(ReadNum(TBigDecimal(defaultValue)));
  return TruncToInt64(HoldInRange(value, TBigDecimal(minimum), TBigDecimal(maximum)));
}

// A value outside the range is replaced by the bound it passed, with a warning naming the value
// and the range: with 0..10, 12 gives 10 and -3 gives 0.
TBigDecimal TMathExpressionParser::HoldInRange(const TBigDecimal& value, const TBigDecimal& minimum,
                                               const TBigDecimal& maximum) {
  if (value >= minimum && value <= maximum) return value;
  AddMes(mtWUserWarning, {"Value " + BigDecimalText(value) + " out of range " + BigDecimalText(minimum) +
                          ".." + BigDecimalText(maximum)});
  return value < minimum ? minimum : maximum;
}

// The finished tree moves to the evaluator and a fresh empty tree takes its place, so the parser
// can read the next expression from where this one stopped.
std::unique_ptr<TExpressionTreeEvaluator> TMathExpressionParser::CreateExpressionTreeEvaluator() {
  ReadInput();
  FExpressionTree->SetRoot(Expression());
  auto evaluator = std::make_unique<TExpressionTreeEvaluator>(std::move(FExpressionTree));
  FExpressionTree = std::make_unique<TExpressionTree>();
  return evaluator;
}

// Does nothing without a message list or after termination, so only kept messages are counted. The
// last argument, column minus FIdLength, marks where the current identifier began. The hundredth
// message is followed by a compilation-terminated message and sets FTerminated, which makes
// ReadInput return only end of input from then on.
void TMathExpressionParser::AddMes(TMesId id, const std::vector<std::string>& parameters) {
  if (!FMessages || FTerminated) return;
  const int32_t line = FQoParser ? FQoParser->LineIndex() : 0;
  const int32_t column = FQoParser ? FQoParser->ColumnIndex() : 0;
  FMessages->Add(nullptr, line, MesIdLevel(id), MesText(id, parameters), column, column - FIdLength);
  if (++FMessageCount < MaxParserMessages) return;
  FMessages->Add(nullptr, line, MesIdLevel(mtCCompilationTerminated), MesText(mtCCompilationTerminated, {}),
                 column, column);
  FTerminated = true;
}

bool TMathExpressionParser::IsOpeningBracket() const {
  return FInputType == itLeftParenthesis || FInputType == itLeftSquareBracket ||
         FInputType == itLeftCurlyBracket;
}

bool TMathExpressionParser::IsClosingBracket() const {
  return FInputType == itRightParenthesis || FInputType == itRightSquareBracket ||
         FInputType == itRightCurlyBracket;
}

// Plus and minus count as starters here although Expression's own first check leaves them out: a
// leading sign is taken by Expression's operator loop with a null left operand, so "-3" becomes
// Minus(null, 3).
bool TMathExpressionParser::CanStartExpression() const {
  return FInputType == itIdent || FInputType == itNumber || FInputType == itNotSign || FInputType == itPlus ||
         FInputType == itMinus || IsOpeningBracket();
}

// Depth can drop below zero, since Expression lowers it on every closing bracket it stops at; the
// positive check keeps a negative value from turning huge in the unsigned comparison.
void TMathExpressionParser::OpenBracket() {
  ++FBracketDepth;
  if (FBracketDepth > 0 && static_cast<uint32_t>(FBracketDepth) > FMaxBracketDepth)
    FMaxBracketDepth = static_cast<uint32_t>(FBracketDepth);
}

// Loosest level: an optional first term, then any run of +, -, =, <, >, <= and >= with equal
// precedence, grouped to the left, so 1-2+3 becomes Plus(Minus(1,2),3). The '<' or '>' and a
// following '=' are separate tokens, so "a < = b" also reads as a comparison.
TNode* TMathExpressionParser::Expression() {
  TNode* result = nullptr;
  if (FInputType == itIdent || FInputType == itNumber || FInputType == itNotSign || IsOpeningBracket())
    result = Term();
  const TOperatorHashes& ops = Operators();
  while (true) {
    uint32_t operation = 0;
    switch (FInputType) {
      case itPlus:
        operation = ops.Plus;
        ReadInput();
        break;
      case itMinus:
        operation = ops.Minus;
        ReadInput();
        break;
      case itEqual:
        operation = ops.Equal;
        ReadInput();
        break;
      case itLess:
      case itGreater: {
        const bool less = FInputType == itLess;
        ReadInput();
        const bool orEqual = FInputType == itEqual;
        if (orEqual) ReadInput();
        operation =
            less ? (orEqual ? ops.LessOrEqual : ops.Less) : (orEqual ? ops.GreaterOrEqual : ops.Greater);
        break;
      }
      default:
        // The closing bracket is only counted here, not consumed; Factor or FunctionCall reads it.
        if (IsClosingBracket()) --FBracketDepth;
        return result;
    }
    result = FExpressionTree->AddFunctionNode(operation, {result, Term()});
  }
}

// Multiplication, division and any identifier naming an entry usable between two operands bind
// tighter than Expression's operators and group to the left: 8/2/2 is Div(Div(8,2),2), and "a NAME
// b" becomes a call of NAME with a and b.
TNode* TMathExpressionParser::Term() {
  TNode* result = Power();
  const TOperatorHashes& ops = Operators();
  while (true) {
    uint32_t operation = 0;
    if (FInputType == itMul) {
      operation = ops.Mul;
    } else if (FInputType == itDiv) {
      operation = ops.Div;
    } else if (FInputType == itIdent && Functions().IsInfix(OperationHashOf(FId))) {
      operation = OperationHashOf(FId);
    } else {
      return result;
    }
    ReadInput();
    result = FExpressionTree->AddFunctionNode(operation, {result, Power()});
  }
}

// Right-associative by recursion: 2^3^2 is Power(2, Power(3,2)), that is 2^9. Each '^' adds a
// nesting level, so a long chain hits the limit and returns what was read so far instead of
// recursing further.
TNode* TMathExpressionParser::Power() {
  TNode* base = Factor();
  if (FInputType != itPower) return base;
  const TNestingLevel level(*this);
  if (!level.Allowed()) return base;
  ReadInput();
  return FExpressionTree->AddFunctionNode(Operators().Power, {base, Power()});
}

// Tightest level: a known name as a call, a number, a not sign, or a bracketed expression. The not
// sign takes only the next factor, so ¬a^b is Power(Not(a), b). Any opening bracket may be closed
// by any closing one. An unknown name or missing operand yields a null node after a message, which
// the callers link into the tree as it is.
TNode* TMathExpressionParser::Factor() {
  const TNestingLevel level(*this);
  if (!level.Allowed()) return nullptr;
  TNode* node = nullptr;
  if (FInputType == itIdent) {
    if (Functions().Contains(OperationHashOf(FId))) {
      node = FunctionCall();
    } else {
      AddMes(mtEUndeclaredIdentifier, {FId});
      ReadInput();
    }
  } else if (FInputType == itNumber) {
    node = FExpressionTree->AddNumberNode(FInputBigDecimal);
    ReadInput();
  } else if (FInputType == itNotSign) {
    ReadInput();
    node = FExpressionTree->AddFunctionNode(Operators().Not, {Factor()});
  } else if (IsOpeningBracket()) {
    OpenBracket();
    ReadInput();
    node = Expression();
    if (!node) AddMes(mtEExpressionExpected, {FId});
    if (IsClosingBracket())
      ReadInput();
    else
      AddMes(mtEExpected, {")", FId});
  } else {
    AddMes(mtEExpressionExpected, {FId});
  }
  // Postfix factorial wraps the whole factor: 3! is Fact(3) and (1+2)! is Fact(Plus(1,2)).
  if (FInputType == itExclamation) {
    ReadInput();
    node = FExpressionTree->AddFunctionNode(Operators().Fact, {node});
  }
  return node;
}

// The node is created before its arguments, which are appended one by one as they are read. A name
// without a following bracket is a call with no arguments. Commas and semicolons are
// interchangeable and empty slots are skipped, so f(,1;;2) has two arguments.
TNode* TMathExpressionParser::FunctionCall() {
  TNode* node = FExpressionTree->AddFunctionNode(OperationHashOf(FId));
  ReadInput();
  if (IsOpeningBracket()) {
    OpenBracket();
    ReadInput();
    while (true) {
      if (IsClosingBracket()) {
        ReadInput();
        break;
      }
      if (FInputType == itComma || FInputType == itSemicolon) {
        ReadInput();
        continue;
      }
      if (FInputType == itEOI) {
        AddMes(mtEExpected, {"')', ',' or expression", FId});
        break;
      }
      if (CanStartExpression()) {
        FExpressionTree->AddFunctionNodeArgument(node, Expression());
        continue;
      }
      // A token that neither ends nor separates the list nor starts an expression is reported and
      // skipped, so the loop moves past it.
      AddMes(mtEExpressionExpected, {FId});
      ReadInput();
    }
  }
  // An argument count no entry accepts is only a warning; the node is kept in the tree.
  if (!Functions().Find(node->OperationHash, node->ArgCount()))
    AddMes(mtWIllegalNumberOfParameters, {std::to_string(node->ArgCount())});
  return node;
}

}  // namespace movarix

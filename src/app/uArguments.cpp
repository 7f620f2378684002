/*
 * Parses command-line text into typed argument objects and reports on them. TArguments::Parse
 * splits off the program path and cuts the rest into name and value pairs. It finds each argument
 * by shortcut or long name, marks it as named and hands it the value text, which the argument
 * checks and converts. Reading an argument's Exists or its value marks it as consulted, and the
 * reports later use the named, required and consulted flags. The process command line is one text
 * guarded by a mutex; CommandLineFromArgv builds such a text from argv so that the splitting
 * functions read the same words back.
 */
#include "app/uArguments.h"

#include <mutex>

#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uMessages.h"
#include "util/uExceptions.h"
#include "util/uTable.h"

namespace movarix {

namespace {

std::string Quoted(const std::string& text, char quote) {
  return quote + text + quote;
}

// A text in single quotes, single quotes inside doubled.
std::string SingleQuoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result + "'";
}

// Only a to z change and every other byte stays as it is, so names match with letter case ignored
// only for ASCII letters.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  return UpperAscii(a) == UpperAscii(b);
}

// Reads a quoted token whose opening quote is at text[pos]: 2n backslashes before a quote give n
// backslashes and end the token, 2n + 1 give n backslashes and a quote; other backslashes stay. Returns
// the token and moves pos past the closing quote (to the end when there is none).
std::string ReadQuotedToken(const std::string& text, size_t& pos) {
  std::string token;
  size_t backslashes = 0;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c != '"') {
      token.append(backslashes, '\\');
      token += c;
      backslashes = 0;
      continue;
    }
    // In "a\\\"b" the three backslashes give one backslash and a literal quote, and the last quote
    // ends the token, which is a\"b.
    token.append(backslashes / 2, '\\');
    if (backslashes % 2 == 0) {
      pos = i + 1;
      return token;
    }
    token += '"';
    backslashes = 0;
  }
  // With no closing quote, trailing backslashes stay as they are and the token takes the rest of
  // the text.
  token.append(backslashes, '\\');
  pos = text.size();
  return token;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A "-" that starts a negative number rather than a name.
bool StartsNegativeNumber(const std::string& text, size_t pos) {
  // The bounds check makes a lone "-" at the end a name dash, while "-5" and "-.5" count as
  // numbers.
  return text[pos] == '-' && pos + 1 < text.size() && (IsDigit(text[pos + 1]) || text[pos + 1] == '.');
}

// The file name of the program at the start of the command line.
std::string ProgramFileName(const std::string& commandLine) {
  return ExtractFileName(SplitProgramPath(commandLine).first);
}

// Guards CommandLineText, which SetProcessCommandLine replaces and ProcessCommandLine copies out,
// both under this lock.
std::mutex CommandLineLock;
std::string CommandLineText;

}  // namespace

// --- TCustomArgument

std::string TCustomArgument::Preview() const {
  // A disabled argument is left out of the preview altogether.
  if (FRequireCheck == rcDisabled) return {};
  std::string text = GetArgumentShortcutAndSyntax() + " " + FDescription;
  std::string requiredOrOptional = GetRequiredOrOptional();
  if (!requiredOrOptional.empty()) text += " (" + requiredOrOptional + ")";
  text += "\n";
  if (!FRequires.empty()) {
    text += "  Requires: ";
    for (const TCustomArgument* argument : FRequires)
      text += Quoted(argument->FShortcut, '"') + ";";
    text += "\r\n";
  }
  return text;
}

std::string TCustomArgument::GetRequired() const {
  switch (FRequireCheck) {
    case rcRequired:
      return "yes";
    case rcOptional:
      return "no";
    case rcDisabled:
      break;
  }
  return {};
}

std::string TCustomArgument::GetRequiredOrOptional() const {
  switch (FRequireCheck) {
    case rcRequired:
      return "required";
    case rcOptional:
      return "optional";
    case rcDisabled:
      break;
  }
  return {};
}

std::string TCustomArgument::Check() {
  std::string text;
  for (TCustomArgument* argument : FRequires) {
    // Calling Exists also marks each companion as consulted.
    if (argument->Exists()) continue;
    text += "Argument " + Quoted(FShortcut, '"') + " requires argument " + Quoted(argument->FShortcut, '"') +
            "\n";
  }
  return text;
}

std::string TCustomArgument::GetRequireList() const {
  if (FRequires.empty()) return {};
  std::string text = "\n  requires: ";
  for (const TCustomArgument* argument : FRequires)
    text += Quoted(argument->FShortcut, '"') + ";";
  return text;
}

std::string TCustomArgument::GetArgumentShortcutAndSyntax() const {
  std::string text = "-" + FShortcut;
  if (!FLongName.empty()) text += ", --" + FLongName;
  std::string syntax = GetSyntax();
  if (!syntax.empty()) text += " " + syntax;
  return text;
}

bool TCustomArgument::HasName(const std::string& name) const {
  // An empty long name never matches, so an empty name can only hit an empty shortcut.
  return SameTextAscii(FShortcut, name) || (!FLongName.empty() && SameTextAscii(FLongName, name));
}

void TCustomArgument::RequireValue(const std::string& value) const {
  if (!value.empty()) return;
  throw EParseError("Argument " + SingleQuoted(FShortcut) + " needs a value: -" + FShortcut + " " +
                    GetSyntax() + ".");
}

// --- TSwitchArgument

TSwitchArgument::TSwitchArgument(std::string shortcut, std::string description) {
  SetRequireCheck(rcOptional);
  SetShortcut(std::move(shortcut));
  SetDescription(std::move(description));
}

void TSwitchArgument::SetValue(bool value) {
  // Changed fires OnChange only on a real change; setting the same value again is silent.
  if (FValue == value) return;
  FValue = value;
  Changed();
}

void TSwitchArgument::SetValueFromString(const std::string& value) {
  const std::string upper = UpperAscii(value);
  if (upper == "FALSE" || upper == "0") return SetValue(false);
  // An empty value means the switch was named alone, which switches it on, while "false" or "0"
  // switches it off; letter case is ignored.
  if (upper.empty() || upper == "TRUE" || upper == "1") return SetValue(true);
  throw EParseError("Argument " + SingleQuoted(Shortcut()) + " is switch, " + " " +
                    "'{no value}', 'false', 'true', '0' or '1' expected but token " + SingleQuoted(value) +
                    " found.");
}

// --- TTimeArgument

TTimeArgument::TTimeArgument(std::string shortcut, std::string description, TRequireCheck requireCheck) {
  SetShortcut(std::move(shortcut));
  SetDescription(std::move(description));
  SetRequireCheck(requireCheck);
}

void TTimeArgument::SetValue(TTimeSpan value) {
  if (FValue == value) return;
  FValue = value;
  Changed();
}

std::string TTimeArgument::GetValueAsString() {
  return Value().ToStringInSeconds();
}

void TTimeArgument::SetValueFromString(const std::string& value) {
  RequireValue(value);
  if (!IsDurationText(value))
    throw EParseError("Argument " + SingleQuoted(Shortcut()) +
                      " is time, seconds (15, 0.5), minutes:seconds (1:30) or hours:minutes:seconds "
                      "(1:00:00) expected but token " +
                      SingleQuoted(value) + " found.");
  SetValue(TTimeSpan::FromMilliseconds(ParseDurationMilliseconds(value)));
}

int64_t ParseDurationMilliseconds(const std::string& text) {
  if (text.empty()) return 0;
  size_t separator = std::string::npos;
  // The last "," or "." before the final character splits the seconds from the fraction; a
  // trailing separator is ignored here and later skipped as a non-digit.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == ',' || text[i] == '.') separator = i;

  int64_t sum = 0;
  if (separator != std::string::npos) {
    int64_t weight = 100;
    // Fraction digits weigh 100, 10 and 1 ms; after the third digit the weight reaches 0 and the
    // rest are dropped, so "0.1234" gives 123.
    for (size_t i = separator + 1; i < text.size() && weight > 0; ++i) {
      if (text[i] < '0' || text[i] > '9') continue;
      sum += (text[i] - '0') * weight;
      weight /= 10;
    }
  }

  // Integer digits are read from the right. Seconds start at 1000 and each further digit weighs
  // ten times more, capped at 10^8. The first ":" restarts the weight at minutes and the second
  // and third at hours. Adding stops once the sum passes 10^8 ms. For "1:30" the digit 0 adds 0, 3
  // adds 30000, the colon sets 60000 and 1 adds 60000, giving 90000.
  constexpr int64_t limit = 100000000;
  const size_t integerEnd = separator == std::string::npos ? text.size() : separator;
  int64_t weight = 1000;
  int colons = 0;
  for (size_t i = integerEnd; i-- > 0 && sum <= limit;) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      sum += (c - '0') * weight;
      if (weight < limit) weight *= 10;
    } else if (c == ':') {
      ++colons;
      if (colons == 1) weight = 60000;
      if (colons == 2 || colons == 3) weight = 3600000;
    }
  }
  return sum;
}

bool IsDurationText(const std::string& text) {
  size_t i = 0;
  bool digits = false;
  // fields of digits joined by ":", each ":" between two digits
  for (;;) {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
    digits = digits || i > start;
    // The whole text was digit fields, and it counts only if some digit was seen, so an empty text
    // is false.
    if (i == text.size()) return digits;
    if (text[i] != ':') break;
    // Rejects an empty field before ":", a trailing ":" and a ":" not followed by a digit, so
    // "1:30" passes while ":30" and "1:" fail.
    if (i == start || i + 1 == text.size() || !IsDigit(text[i + 1])) return false;
    ++i;
  }
  // Anything else after the fields, such as a sign or a letter, is rejected.
  if (text[i] != '.' && text[i] != ',') return false;
  const size_t fraction = ++i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  // Only digits may follow the separator, and a digit must appear on one side or the other: "1."
  // and ",25" pass, while "." alone fails.
  return i == text.size() && (digits || i > fraction);
}

// --- TTextArgument

TTextArgument::TTextArgument(std::string shortcut, std::string description, TRequireCheck requireCheck,
                             std::string syntax)
    : FSyntax(std::move(syntax)) {
  SetShortcut(std::move(shortcut));
  SetDescription(std::move(description));
  SetRequireCheck(requireCheck);
}

void TTextArgument::SetValueFromString(const std::string& value) {
  RequireValue(value);
  SetValue(value);
}

void TTextArgument::SetValue(const std::string& value) {
  if (FValue == value) return;
  FValue = value;
  Changed();
}

// --- Command-line text

std::pair<std::string, std::string> SplitProgramPath(const std::string& commandLine) {
  // Leading blanks and tabs are skipped, and an empty or blank line gives two empty texts.
  size_t pos = commandLine.find_first_not_of(" \t");
  if (pos == std::string::npos) return {};
  // A quoted path may hold blanks; the rest begins right after the closing quote, its blank
  // included, and SplitArgumentPairs skips that blank.
  if (commandLine[pos] == '"') {
    std::string path = ReadQuotedToken(commandLine, pos);
    return {path, commandLine.substr(pos)};
  }
  // An unquoted path ends at the first blank; a tab does not end it.
  const size_t end = commandLine.find(' ', pos);
  if (end == std::string::npos) return {commandLine.substr(pos), {}};
  return {commandLine.substr(pos, end - pos), commandLine.substr(end + 1)};
}

std::vector<std::pair<std::string, std::string>> SplitArgumentPairs(const std::string& parameters) {
  std::vector<std::pair<std::string, std::string>> pairs;
  bool nameNext = true;
  // the last name ended at "=": what follows is its value, whatever it starts with
  bool valueAttached = false;
  size_t pos = 0;
  while (pos < parameters.size()) {
    const char c = parameters[pos];
    // "-5" is a value only where a value is expected; where a name is expected it reads as a dash
    // and the name 5.
    const bool negativeValue = !nameNext && StartsNegativeNumber(parameters, pos);
    // Every dash or slash sets nameNext, so "--x" reads like "-x". After "=" a dash belongs to the
    // value: "-x=-y" gives (x, -y), while "-x:-y" gives (x, "") and (y, "").
    if (!valueAttached && (c == '-' || c == '/') && !negativeValue) {
      nameNext = true;
      ++pos;
      continue;
    }
    // Right after "=", a blank ends an empty value at once, so "-x= y" gives (x, "") and (y, "").
    if (!valueAttached && c == ' ') {
      ++pos;
      continue;
    }
    std::string token;
    bool endedAtEquals = false;
    if (c == '"') {
      token = ReadQuotedToken(parameters, pos);
    } else {
      // A name ends at a blank, ":" or "=", but a value ends only at a blank, so "-x a:b" keeps
      // a:b whole.
      const size_t end = parameters.find_first_of(nameNext ? " :=" : " ", pos);
      token = parameters.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      endedAtEquals = end != std::string::npos && parameters[end] == '=';
      pos = end == std::string::npos ? parameters.size() : end + 1;
    }
    valueAttached = false;
    // A word where a name is expected becomes a name even without a dash; its value stays empty
    // until a value token follows.
    if (nameNext) {
      pairs.emplace_back(token, std::string());
      nameNext = false;
      valueAttached = endedAtEquals;
    } else {
      // pairs cannot be empty here, because nameNext turns false only after a pair is added.
      pairs.back().second = token;
      nameNext = true;
    }
  }
  return pairs;
}

namespace {

// The length of the name part of a word that names an argument ("-x", "--x", "--x=value", "-x:value"),
// the leading dashes included; 0 for any other word.
size_t ArgumentNameLength(const std::string& word) {
  if (word.size() < 2 || word[0] != '-' || StartsNegativeNumber(word, 0)) return 0;
  const size_t end = std::min(word.find_first_of(":="), word.size());
  const std::string name = word.substr(0, end);
  // A word of dashes only, such as "--" or "-=v", names nothing.
  if (name.find_first_not_of('-') == std::string::npos) return 0;
  // Written bare, a blank, tab or quote would split the word or open a quoted token, so such a
  // word is quoted whole instead.
  if (name.find_first_of(" \t\"") != std::string::npos) return 0;
  return end;
}

}  // namespace

std::string CommandLineFromArgv(const std::vector<std::string>& argv) {
  std::string line;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (i > 0) line += ' ';
    if (i == 0) {
      line += QuoteCommandLineArgument(word);
      continue;
    }
    const size_t nameLength = ArgumentNameLength(word);
    if (nameLength == 0) {
      line += QuoteCommandLineArgument(word, true);
      continue;
    }
    // The name stays bare because a quoted token keeps its dashes and would then be read as a name
    // that includes them. For example, "--x=a b" becomes --x= followed by the quoted "a b".
    line += word.substr(0, nameLength);
    // the separator and the quoted value of "--x=value"
    if (nameLength < word.size())
      line += word[nameLength] + QuoteCommandLineArgument(word.substr(nameLength + 1), true);
  }
  return line;
}

std::string ProcessCommandLine() {
  std::lock_guard lock(CommandLineLock);
  return CommandLineText;
}

void SetProcessCommandLine(std::string commandLine) {
  std::lock_guard lock(CommandLineLock);
  CommandLineText = std::move(commandLine);
}

// --- TArguments

void TArguments::Clear() {
  for (TCustomArgument* argument : FItems) {
    argument->SetExists(false);
    argument->SetUsed(false);
  }
}

int32_t TArguments::ExistsCount() const {
  int32_t count = 0;
  // ExistsNoUsed counts without marking arguments as consulted, so ExistsCount leaves ShowUnused
  // unchanged.
  for (const TCustomArgument* argument : FItems)
    count += argument->ExistsNoUsed() ? 1 : 0;
  return count;
}

int32_t TArguments::RequiredArgumentCount() const {
  int32_t count = 0;
  for (const TCustomArgument* argument : FItems)
    count += argument->RequireCheck() == rcRequired ? 1 : 0;
  return count;
}

TCustomArgument* TArguments::FindByString(const std::string& shortcut) const {
  for (TCustomArgument* argument : FItems)
    if (argument->HasName(shortcut)) return argument;
  return nullptr;
}

void TArguments::Parse(const std::string& commandLine) {
  // Parse does not call Clear first, so Exists flags from an earlier Parse remain. Pairs are
  // applied in order, and a name given twice keeps its last value.
  for (const auto& [name, value] : SplitArgumentPairs(SplitProgramPath(commandLine).second)) {
    TCustomArgument* argument = FindByString(name);
    // An unknown name stops parsing with EArgumentException, after the pairs before it have
    // already been applied.
    if (!argument) throw EArgumentException("Unknown command line argument " + SingleQuoted(name) + ".");
    // Exists is set before the value is read, so an argument whose value raises EParseError still
    // counts as named.
    argument->SetExists(true);
    argument->SetValueFromString(value);
  }
}

std::string TArguments::ShowRequired() const {
  std::string text;
  for (const TCustomArgument* argument : FItems)
    if (argument->RequiredNotFound())
      text += "\n  Argument " + Quoted(argument->Shortcut(), '"') + " required";
  return text;
}

std::string TArguments::Check() const {
  std::string text;
  for (TCustomArgument* argument : FItems)
    text += argument->Check();
  return text;
}

std::string TArguments::ShowUnused() const {
  std::string text;
  for (const TCustomArgument* argument : FItems)
    if (argument->RequireCheck() == rcRequired && !argument->Used())
      text += "\n  Argument '" + argument->Shortcut() + "' from command line is not used in program";
  return text;
}

namespace {

std::unique_ptr<TTable> NewTable(const std::vector<std::string>& header, int32_t rowCount) {
  // Row 0 holds the centred header, so rowCount data rows fit at rows 1 to rowCount.
  auto table = std::make_unique<TTable>(rowCount + 1);
  table->Data[0] = std::make_unique<TRow>(static_cast<int32_t>(header.size()));
  for (size_t i = 0; i < header.size(); ++i) {
    TCell& cell = table->Data[0]->Columns[i];
    cell.SetText(header[i]);
    cell.TextAlignment.Horizontal = haCenter;
  }
  return table;
}

void SetRow(TTable& table, int32_t row, const std::vector<std::string>& texts) {
  auto& target = table.Data[static_cast<size_t>(row)];
  target = std::make_unique<TRow>(static_cast<int32_t>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i)
    target->Columns[i].SetText(texts[i]);
}

}  // namespace

std::unique_ptr<TTable> TArguments::HelpTable() const {
  // DefinedCount equals the size of FItems, so each argument gets one row after the header.
  auto table = NewTable({"Parameter", "Description", "Required"}, DefinedCount());
  int32_t row = 1;
  for (const TCustomArgument* argument : FItems)
    SetRow(*table, row++,
           {argument->GetArgumentShortcutAndSyntax(), argument->Description(),
            argument->GetRequired() + argument->GetRequireList()});
  return table;
}

void TArguments::WriteToCommonOutput() const {
  if (auto output = CommonOutput()) output->AddTable(*HelpTable());
}

void TArguments::WriteValuesToCommonOutput() const {
  auto output = CommonOutput();
  if (!output) return;
  auto table = NewTable({"Parameter", "Value"}, DefinedCount());
  int32_t row = 1;
  for (TCustomArgument* argument : FItems)
    SetRow(*table, row++, {argument->Shortcut(), argument->GetValueAsString()});
  output->AddTable(*table);
}

void TArguments::WriteUnused() const {
  const std::string text = ShowUnused();
  if (!text.empty()) ShowWarning(text);
}

// --- TDefaultArguments

TDefaultArguments::TDefaultArguments()
    : FHelpArgunment(std::make_unique<TSwitchArgument>("h", "Display this help.")),
      FVersionArgument(
          std::make_unique<TSwitchArgument>("version", "Display the program name and version.")) {
  FHelpArgunment->SetLongName("help");
  // Help and version are added first, so FindByString finds them before any later argument with
  // the same name.
  Add(*FHelpArgunment);
  Add(*FVersionArgument);
}

TDefaultArguments::~TDefaultArguments() {
  // The list drops its pointers before the switches they point to are destroyed.
  DeleteAll();
  FVersionArgument.reset();
  FHelpArgunment.reset();
}

void TDefaultArguments::Parse(const std::string& commandLine) {
  TArguments::Parse(commandLine);
  auto output = CommonOutput();
  // Without a common output, neither the version nor the help is written.
  if (!output) return;
  if (FVersionArgument->Exists()) output->AddMessage(ProgramVersionText(commandLine), mlNone);
  const bool helpAsked = FHelpArgunment->Exists();
  // Help follows when asked for, or when nothing was named and some argument is required. A
  // "-version" given alone counts as named, so it suppresses the help even when a required
  // argument is missing.
  if (!helpAsked && (ExistsCount() > 0 || RequiredArgumentCount() == 0)) return;
  output->AddMessage(
      "Usage: " + ProgramFileName(commandLine) + " [-name [value]]... (also --name and --name=value)",
      mlNone);
  WriteToCommonOutput();
}

std::string ProgramVersionText(const std::string& commandLine) {
  const TProjectInfo& info = ProjectInfo();
  return ProgramFileName(commandLine) + " (" + info.GetProjectInfo(piProductName) + ") " +
         info.GetProjectInfo(piProductVersion);
}

}  // namespace movarix

// The command-line arguments: typed argument objects, the list that parses the process command line into
// them, and the help, check and unused-argument reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/uMainTimer.h"

namespace movarix {

class TTable;

enum TRequireCheck : uint8_t { rcRequired, rcOptional, rcDisabled };

class TCustomArgument;
using TArgumentNotifyEvent = std::function<void(TCustomArgument&)>;

class TCustomArgument {
 public:
  TCustomArgument() = default;
  TCustomArgument(const TCustomArgument&) = delete;
  TCustomArgument& operator=(const TCustomArgument&) = delete;
  virtual ~TCustomArgument() = default;

  TArgumentNotifyEvent OnChange;

  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string value) { FDescription = std::move(value); }
  const std::string& Shortcut() const { return FShortcut; }
  void SetShortcut(std::string value) { FShortcut = std::move(value); }
  // A second, spelled-out name ("help" beside "h"); empty when there is none.
  const std::string& LongName() const { return FLongName; }
  void SetLongName(std::string value) { FLongName = std::move(value); }
  // True when the text is the shortcut or the long name, letter case ignored.
  bool HasName(const std::string& name) const;
  TRequireCheck RequireCheck() const { return FRequireCheck; }
  void SetRequireCheck(TRequireCheck value) { FRequireCheck = value; }
  bool Used() const { return FUsed; }
  void SetUsed(bool value) { FUsed = value; }
  // Reading Exists marks the argument as consulted by the program.
  bool Exists() {
    FUsed = true;
    return FExists;
  }
  void SetExists(bool value) { FExists = value; }
  bool ExistsNoUsed() const { return FExists; }
  bool RequiredNotFound() const { return !FExists && FRequireCheck == rcRequired; }

  virtual std::string GetSyntax() const = 0;
  virtual bool IsDefault() const = 0;
  virtual void SetDefault() = 0;
  virtual std::string Preview() const;
  virtual std::string GetRequired() const;
  virtual std::string GetRequiredOrOptional() const;
  virtual std::string GetValueAsString() = 0;
  virtual void SetValueFromString(const std::string& value) = 0;

  // One line per required companion that was not named.
  std::string Check();
  void Require(TCustomArgument& argument) { FRequires.push_back(&argument); }
  std::string GetRequireList() const;
  // "-h, --help" for an argument with a long name, then the syntax after a blank.
  std::string GetArgumentShortcutAndSyntax() const;

 protected:
  // Raises EParseError "Argument 'x' needs a value: -x <syntax>." for an empty value.
  void RequireValue(const std::string& value) const;
  void Changed() {
    if (OnChange) OnChange(*this);
  }

 private:
  std::vector<TCustomArgument*> FRequires;
  std::string FDescription = "???";
  bool FUsed = false;
  bool FExists = false;
  std::string FShortcut;
  std::string FLongName;
  TRequireCheck FRequireCheck = rcRequired;
};

// A switch: named alone, or with false/true/0/1.
class TSwitchArgument : public TCustomArgument {
 public:
  TSwitchArgument() { SetRequireCheck(rcOptional); }
  TSwitchArgument(std::string shortcut, std::string description);

  bool Value() const { return FValue; }
  void SetValue(bool value);
  bool DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(bool value) { FDefaultValue = value; }

  std::string GetSyntax() const override { return {}; }
  bool IsDefault() const override { return FValue == FDefaultValue; }
  void SetDefault() override { SetValue(FDefaultValue); }
  std::string GetRequired() const override { return {}; }
  std::string GetRequiredOrOptional() const override { return {}; }
  std::string GetValueAsString() override { return FValue ? "true" : "false"; }
  void SetValueFromString(const std::string& value) override;

 private:
  bool FValue = false;
  bool FDefaultValue = false;
};

// A duration such as 1:30, 2.5 or 1:00:00.
class TTimeArgument : public TCustomArgument {
 public:
  TTimeArgument() = default;
  TTimeArgument(std::string shortcut, std::string description, TRequireCheck requireCheck);

  // Reading the value marks the argument as consulted.
  TTimeSpan Value() {
    SetUsed(true);
    return FValue;
  }
  void SetValue(TTimeSpan value);
  TTimeSpan DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(TTimeSpan value) { FDefaultValue = value; }

  std::string GetSyntax() const override { return "<time>"; }
  bool IsDefault() const override { return FValue == FDefaultValue; }
  void SetDefault() override { SetValue(FDefaultValue); }
  std::string GetValueAsString() override;
  // Raises EParseError naming the argument and the text for an empty text and for one that is not a
  // duration (IsDurationText).
  void SetValueFromString(const std::string& value) override;

 private:
  TTimeSpan FValue;
  TTimeSpan FDefaultValue;
};

// A text value such as a folder.
class TTextArgument : public TCustomArgument {
 public:
  TTextArgument() = default;
  TTextArgument(std::string shortcut, std::string description, TRequireCheck requireCheck,
                std::string syntax = "<text>");

  // Reading the value marks the argument as consulted.
  const std::string& Value() {
    SetUsed(true);
    return FValue;
  }
  void SetValue(const std::string& value);
  const std::string& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(std::string value) { FDefaultValue = std::move(value); }

  std::string GetSyntax() const override { return FSyntax; }
  bool IsDefault() const override { return FValue == FDefaultValue; }
  void SetDefault() override { SetValue(FDefaultValue); }
  std::string GetValueAsString() override { return Value(); }
  // Raises EParseError for an empty text.
  void SetValueFromString(const std::string& value) override;

 private:
  std::string FSyntax;
  std::string FValue;
  std::string FDefaultValue;
};

// Reads a duration text into milliseconds: "1:30" is 90000, "2.5" is 2500, "1:00:00" is 3600000.
int64_t ParseDurationMilliseconds(const std::string& text);
// True for a duration a user writes: digits in fields joined by ":", then optionally "." or "," and
// fraction digits ("15", "0.5", "1:30", "1:00:00", ",25"); false for anything else, a sign included.
bool IsDurationText(const std::string& text);

// The program path at the start of a command line and the parameters after it.
std::pair<std::string, std::string> SplitProgramPath(const std::string& commandLine);
// The (name, value) pairs of the parameters. A name follows "-", "--" or "/" and ends at a blank, ":" or
// "="; "-x:v", "-x=v", "--x=v" and "-x v" all give (x, v). A "-" directly followed by a digit or "." where
// a value is expected starts that value ("-interval -5"). In double quotes, 2n backslashes before a quote
// give n backslashes and end the token, 2n + 1 give n backslashes and a quote; other backslashes stay.
std::vector<std::pair<std::string, std::string>> SplitArgumentPairs(const std::string& parameters);
// A command line that SplitProgramPath and SplitArgumentPairs read back as argv: names ("-x", "--x") stay
// bare, the value of "--x=v" and every other word are quoted.
std::string CommandLineFromArgv(const std::vector<std::string>& argv);

// The process command line, set once by the program entry from its argv.
std::string ProcessCommandLine();
void SetProcessCommandLine(std::string commandLine);

// A list of arguments; it does not own them.
class TArguments {
 public:
  TArguments() = default;
  TArguments(const TArguments&) = delete;
  TArguments& operator=(const TArguments&) = delete;
  virtual ~TArguments() = default;

  void Add(TCustomArgument& argument) { FItems.push_back(&argument); }
  void DeleteAll() { FItems.clear(); }
  // Resets Exists and Used of every argument.
  void Clear();
  int32_t ExistsCount() const;
  int32_t RequiredArgumentCount() const;
  int32_t DefinedCount() const { return static_cast<int32_t>(FItems.size()); }
  TCustomArgument* FindByString(const std::string& shortcut) const;

  // Parses the process command line.
  void Parse() { Parse(ProcessCommandLine()); }
  virtual void Parse(const std::string& commandLine);

  std::string ShowRequired() const;
  std::string Check() const;
  std::string ShowUnused() const;
  std::unique_ptr<TTable> HelpTable() const;
  void WriteToCommonOutput() const;
  void WriteValuesToCommonOutput() const;
  void WriteUnused() const;

 protected:
  const std::vector<TCustomArgument*>& Items() const { return FItems; }

 private:
  std::vector<TCustomArgument*> FItems;
};

// The list with the help switch "h" (also "help") and the switch "version" first. Help goes to the common
// output when asked for or when required arguments are missing, the program name and version when
// asked for.
class TDefaultArguments : public TArguments {
 public:
  TDefaultArguments();
  ~TDefaultArguments() override;

  TSwitchArgument& HelpArgunment() { return *FHelpArgunment; }
  const TSwitchArgument& HelpArgunment() const { return *FHelpArgunment; }
  TSwitchArgument& VersionArgument() { return *FVersionArgument; }
  const TSwitchArgument& VersionArgument() const { return *FVersionArgument; }
  using TArguments::Parse;
  void Parse(const std::string& commandLine) override;

 private:
  std::unique_ptr<TSwitchArgument> FHelpArgunment;
  std::unique_ptr<TSwitchArgument> FVersionArgument;
};

// The name of the program file at the start of the command line and its version:
// "movarix-console (Movarix) 1.2".
std::string ProgramVersionText(const std::string& commandLine);

}  // namespace movarix

// Commands: named actions with a description, a syntax and a count of executions; the commands without
// parameters, and the exit and restart commands of the application.
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

class TCustomCommand {
 public:
  // className gives the shortcut: without a leading "T" and a trailing "Command" ("TExitCommand": "Exit").
  explicit TCustomCommand(const std::string& className);
  virtual ~TCustomCommand() = default;
  TCustomCommand(const TCustomCommand&) = delete;
  TCustomCommand& operator=(const TCustomCommand&) = delete;

  std::string Description = "???";
  std::string Shortcut;
  std::string Response;
  bool Enabled = true;
  uint32_t ExecuteCount() const { return FExecuteCount; }

  // The parameters the command takes; "???" when the command cannot tell.
  std::string Syntax() const;
  // The shortcut, and a blank and the syntax when there is one.
  std::string GetShortcutAndSyntax() const;
  virtual void Execute(const std::string& parameters);

 protected:
  virtual std::string GetSyntax() const = 0;

 private:
  uint32_t FExecuteCount = 0;
};

// A command without parameters.
class TSimpleCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  // Raises EArgumentException "No parameters required." when given any.
  void Execute(const std::string& parameters) override;

 protected:
  std::string GetSyntax() const override { return {}; }
  virtual void ExecuteNoParam() = 0;
};

// Ends the application.
class TExitCommand : public TSimpleCommand {
 public:
  TExitCommand();

 protected:
  explicit TExitCommand(const std::string& className) : TSimpleCommand(className) {}
  void ExecuteNoParam() override;
};

// Ends the application and starts it again with the same parameters; nothing stays pending when the
// application does not end (the user kept it running).
class TRestartCommand : public TExitCommand {
 public:
  TRestartCommand();

 protected:
  void ExecuteNoParam() override;
};

}  // namespace movarix

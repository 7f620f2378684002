#include "app/ui/uCommands.h"

#include "app/uCommonApplication.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

std::string ShortcutOfClass(std::string name) {
  if (name.starts_with('T')) name.erase(0, 1);
  // Seven characters are the length of "Command", so "TRestartCommand" becomes "Restart".
  if (name.ends_with("Command")) name.erase(name.size() - 7);
  return name;
}

}  // namespace

TCustomCommand::TCustomCommand(const std::string& className) : Shortcut(ShortcutOfClass(className)) {}

std::string TCustomCommand::Syntax() const {
  try {
    return GetSyntax();
  } catch (const std::exception&) {
    return "???";
  }
}

std::string TCustomCommand::GetShortcutAndSyntax() const {
  const std::string syntax = Syntax();
  return syntax.empty() ? Shortcut : Shortcut + " " + syntax;
}

void TCustomCommand::Execute(const std::string&) {
  ++FExecuteCount;
}

void TSimpleCommand::Execute(const std::string& parameters) {
  // The execution is counted before the parameters are checked, so a call rejected for having
  // parameters still counts.
  TCustomCommand::Execute(parameters);
  if (!parameters.empty()) throw EArgumentException("No parameters required.");
  ExecuteNoParam();
}

TExitCommand::TExitCommand() : TSimpleCommand("TExitCommand") {
  Description = "Terminate application.";
}

void TExitCommand::ExecuteNoParam() {
  if (TCommonApplication* application = CommonApplication()) application->Terminate();
}

TRestartCommand::TRestartCommand() : TExitCommand("TRestartCommand") {
  Description = "Restart application.";
}

void TRestartCommand::ExecuteNoParam() {
  TCommonApplication* application = CommonApplication();
  if (!application) return;
  // The flag is set before ending so the close can see it; it is cleared again when the
  // application did not end, so a later plain exit does not restart.
  application->SetRestartAfterClose(true);
  TExitCommand::ExecuteNoParam();
  if (!application->Terminated()) application->SetRestartAfterClose(false);
}

}  // namespace movarix

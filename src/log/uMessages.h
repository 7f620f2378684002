// The message functions: every message and question to the user is logged to MainLog (when its level
// accepts it) and then handed to the common output, an IOutputInfo.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "util/uExceptions.h"  // IOErrorText, the text of the I/O messages
#include "util/uMessageLevel.h"

namespace movarix {

class TTable;

enum TDlgBtn : uint8_t {
  mbOK,
  mbYes,
  mbYesToAll,
  mbRetry,
  mbIgnore,
  mbAbort,
  mbDelete,
  mbDeleteAll,
  mbNo,
  mbNoToAll,
  mbCancel,
  mbAll,
  mbHelp,
  mbClose
};

// A set of TDlgBtn: bit n for the n-th value.
using TDlgButtons = uint16_t;
constexpr TDlgButtons DlgButtons(std::initializer_list<TDlgBtn> buttons) {
  TDlgButtons set = 0;
  for (TDlgBtn b : buttons)
    set = static_cast<TDlgButtons>(set | (1u << b));
  return set;
}
const char* DlgBtnCaption(TDlgBtn button);

// The common output: how messages, tables and questions reach the user.
class IOutputInfo {
 public:
  virtual ~IOutputInfo() = default;
  virtual void AddCaption(const std::string& caption) = 0;
  virtual void AddMessage(const std::string& message, TMessageLevel level) = 0;
  void AddFatalError(const std::string& message) { AddMessage(message, mlFatalError); }
  void AddError(const std::string& message) { AddMessage(message, mlError); }
  void AddWarning(const std::string& message) { AddMessage(message, mlWarning); }
  void AddInfo(const std::string& message) { AddMessage(message, mlInformation); }
  void AddDebug(const std::string& message) { AddMessage(message, mlDebug); }
  virtual void AddTable(const TTable& table) = 0;
  virtual TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) = 0;
  bool ConfirmationYesNo(const std::string& message) {
    return Confirmation(message, DlgButtons({mbYes, mbNo})) == mbYes;
  }
  bool ConfirmationRetryIgnore(const std::string& message) {
    return Confirmation(message, DlgButtons({mbRetry, mbIgnore})) == mbRetry;
  }
};

// The common output; nullptr before the application object sets it and after it clears it.
std::shared_ptr<IOutputInfo> CommonOutput();
void SetCommonOutput(std::shared_ptr<IOutputInfo> output);

using TMessageArgs = std::vector<std::string>;

// Replaces every %i by the i-th argument in single quotes; placeholders without an argument stay.
std::string InsertArguments(const std::string& text, const TMessageArgs& args);

void LogAndShow(TMessageLevel level, const std::string& text);
void LogAndShow(TMessageLevel level, const std::string& text, const TMessageArgs& args);
void ShowInformation(const std::string& text);
void ShowWarning(const std::string& text);
void ShowWarning(const std::string& text, const TMessageArgs& args);
void ShowError(const std::string& text);
void ShowError(const std::string& text, const TMessageArgs& args);
void ShowIOError(int code);
void ReportIOError(const std::string& path, int code);
bool AskRetry(const std::string& text);
bool AskRetryIOError(const std::string& path, int code);
TDlgBtn AskConfirmation(const std::string& text, TDlgButtons buttons);
// Reports what reached a top-level handler at mlFatalError; nothing for EAbort.
void ReportException(const std::exception& e);
// The same for the exception being handled (inside a catch block).
void ReportCurrentException();
// The text ReportException shows: the messages of the chain, one per line.
std::string ExceptionChainText(const std::exception& e);

}  // namespace movarix

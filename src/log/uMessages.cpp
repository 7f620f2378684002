/*
 * Routes user messages and questions. Each one is first added to the main log through MainLogAdd
 * and then, when a common output is set, handed to that IOutputInfo. The common output is a shared
 * pointer guarded by a mutex: readers copy it under the lock, so an output replaced meanwhile
 * stays alive until the call on it returns. Without an output, questions get a fixed answer:
 * AskRetry returns false and AskConfirmation mbCancel. Exception reports flatten the chain of
 * inner and nested exceptions into one text, one message per line.
 */
#include "log/uMessages.h"

#include <mutex>
#include <utility>

#include "log/uLogger.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

std::mutex CommonOutputLock;
std::shared_ptr<IOutputInfo> CommonOutputInstance;

// An Exception with an inner exception follows only that link and returns, so a
// std::nested_exception part of it is not visited. Otherwise rethrow_if_nested rethrows any nested
// exception, and it is caught here to recurse. A nested value that is not a std::exception ends
// the chain silently.
void AppendChain(std::string& text, const std::exception& e, bool first) {
  if (!first) text += '\n';
  text += ExceptionMessage(e);
  if (const auto* own = dynamic_cast<const Exception*>(&e); own && own->InnerException()) {
    AppendChain(text, *own->InnerException(), false);
    return;
  }
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    AppendChain(text, inner, false);
  } catch (...) {
  }
}

}  // namespace

const char* DlgBtnCaption(TDlgBtn button) {
  static constexpr const char* captions[] = {"OK",     "Yes",     "Yes to &All", "Retry", "Ignore",
                                             "Abort",  "&Delete", "Delete All",  "No",    "No to All",
                                             "Cancel", "All",     "Help",        "Close"};
  // There are 14 captions for mbOK through mbClose, so a value of 14 or more gives the empty
  // caption.
  return button < std::size(captions) ? captions[button] : "";
}

std::shared_ptr<IOutputInfo> CommonOutput() {
  std::lock_guard lock(CommonOutputLock);
  return CommonOutputInstance;
}

void SetCommonOutput(std::shared_ptr<IOutputInfo> output) {
  std::shared_ptr<IOutputInfo> previous;
  {
    std::lock_guard lock(CommonOutputLock);
    previous = std::exchange(CommonOutputInstance, std::move(output));
  }
  // The previous output is released outside the lock: its destructor may report.
}

std::string InsertArguments(const std::string& text, const TMessageArgs& args) {
  return InsertParameters(text, args);
}

void LogAndShow(TMessageLevel level, const std::string& text) {
  MainLogAdd(text, level);
  // The output is called after the lock is released, so AddMessage can reach CommonOutput again
  // without blocking on CommonOutputLock.
  if (auto output = CommonOutput()) output->AddMessage(text, level);
}

void LogAndShow(TMessageLevel level, const std::string& text, const TMessageArgs& args) {
  LogAndShow(level, InsertArguments(text, args));
}

void ShowInformation(const std::string& text) {
  LogAndShow(mlInformation, text);
}

void ShowWarning(const std::string& text) {
  LogAndShow(mlWarning, text);
}

void ShowWarning(const std::string& text, const TMessageArgs& args) {
  LogAndShow(mlWarning, text, args);
}

void ShowError(const std::string& text) {
  LogAndShow(mlError, text);
}

void ShowError(const std::string& text, const TMessageArgs& args) {
  LogAndShow(mlError, text, args);
}

void ShowIOError(int code) {
  // Code 0 means no error, so nothing is logged or shown.
  if (code == 0) return;
  LogAndShow(mlError, IOErrorText(code));
}

void ReportIOError(const std::string& path, int code) {
  const std::string text = IOErrorText(code) + ": " + path;
  MainLogAdd(text, mlError);
  // The log line has no prefix; only the shown error carries "I/O: ".
  if (auto output = CommonOutput()) output->AddError("I/O: " + text);
}

bool AskRetry(const std::string& text) {
  MainLogAdd(text, mlError);
  auto output = CommonOutput();
  // With no output there is no one to ask, so the caller does not retry.
  if (!output) return false;
  output->AddError(text);
  return output->ConfirmationYesNo("Retry?");
}

bool AskRetryIOError(const std::string& path, int code) {
  return AskRetry(IOErrorText(code) + ": " + path);
}

TDlgBtn AskConfirmation(const std::string& text, TDlgButtons buttons) {
  MainLogAdd(text, mlConfirmation);
  auto output = CommonOutput();
  if (!output) return mbCancel;
  return output->Confirmation(text, buttons);
}

std::string ExceptionChainText(const std::exception& e) {
  std::string text;
  AppendChain(text, e, true);
  return text;
}

void ReportException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  LogAndShow(mlFatalError, ExceptionChainText(e));
}

void ReportCurrentException() {
  // A bare throw with no exception in flight would call std::terminate, so that case returns
  // first.
  if (!std::current_exception()) return;
  try {
    // Rethrows the current exception so the catch clauses can sort it by type.
    throw;
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    LogAndShow(mlFatalError, "Unknown exception");
  }
}

}  // namespace movarix

/*
 * Builds the messages of the exception classes and copies inner exceptions through Clone so the
 * chain keeps each derived type. IOErrorText asks strerror_r for the system's text, whichever of
 * its two forms the C library provides.
 */
#include "util/uExceptions.h"

#include <cstring>

namespace movarix {

namespace {

// strerror_r comes in two forms; both are handled so that the code builds with either.
[[maybe_unused]] const char* StrErrorResult(int result, const char* buffer) {
  // The int form fills buffer and returns 0 on success; a failure gives empty text.
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* StrErrorResult(const char* result, const char*) {
  // The char* form returns the text, which need not be in buffer.
  return result ? result : "";
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

Exception::Exception(std::string message, const Exception& inner) : FMessage(std::move(message)) {
  SetInnerException(inner);
}

void Exception::SetInnerException(const Exception& inner) {
  // Clone keeps the inner exception's own class and fields rather than slicing it to Exception.
  FInner = inner.Clone();
}

EIOException::EIOException(std::string path, int errorCode)
    : Exception(IOErrorText(errorCode) + ": " + path), FPath(std::move(path)), FErrorCode(errorCode) {}

EExternalApplication::EExternalApplication(std::string path, std::string output, uint32_t exitCode)
    : Exception("\"" + path + "\" exit code is " + std::to_string(exitCode) + ", Output: " + output),
      FPath(std::move(path)),
      FOutput(std::move(output)),
      FExitCode(exitCode) {}

std::string ExceptionMessage(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return e.what();
}

std::string IOErrorText(int code) {
  char buffer[256] = {};
  const std::string message = Trim(StrErrorResult(strerror_r(code, buffer, sizeof buffer), buffer));
  return "I/O:  " + std::to_string(code) + " \u2013 " + message;
}

}  // namespace movarix

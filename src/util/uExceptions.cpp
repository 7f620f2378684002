#include "util/uExceptions.h"

#include "messages/uMessages.h"

namespace movarix {

Exception::Exception(std::string message, const Exception& inner) : FMessage(std::move(message)) {
  SetInnerException(inner);
}

void Exception::SetInnerException(const Exception& inner) {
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

}  // namespace movarix

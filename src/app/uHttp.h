// A small HTTP client: a GET of a text and a multipart form POST, redirects followed, on libcurl.
#pragma once

#include <string>

#include "util/uExceptions.h"

namespace movarix {

// A failed request. SocketErrorCode is 11004 when the host name could not be resolved, else 0.
class EHttpError : public Exception {
 public:
  EHttpError(std::string message, int socketErrorCode);
  int SocketErrorCode() const { return FSocketErrorCode; }
  std::string ClassName() const override { return "EHttpError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EHttpError>(*this); }

 private:
  int FSocketErrorCode;
};

inline constexpr int HostNotFoundSocketError = 11004;

// The response body of a GET; raises EHttpError for a failed request or an HTTP error status.
std::string HttpGet(const std::string& url, const std::string& userAgent);
// The response body of a POST of one multipart/form-data field with the charset "utf-8".
std::string HttpPostFormField(const std::string& url, const std::string& field, const std::string& value,
                              const std::string& userAgent);

}  // namespace movarix

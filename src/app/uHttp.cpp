/*
 * Runs blocking HTTP requests through libcurl and turns their failures into EHttpError. Each call
 * keeps the response body and the error buffer on its own stack. NewRequest sets up a handle that
 * writes into them, and Perform runs it and raises on a transport failure or a status of 400 and
 * above. The handle, and any form, are freed by their deleters on return or on a raise.
 */
#include "app/uHttp.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace movarix {

namespace {

constexpr long ConnectTimeoutSeconds = 15;
constexpr long TransferTimeoutSeconds = 60;
constexpr long MaximumRedirects = 10;

// call_once runs libcurl's global setup once per process, even when the first requests come from
// several threads at once.
void InitializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends each chunk to the string given as WRITEDATA; returning less than size * count would make
// libcurl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// A handle set up for url: redirects followed (http and https only), time-outs, the user agent.
std::unique_ptr<CURL, CurlDeleter> NewRequest(const std::string& url, const std::string& userAgent,
                                              std::string& body, char* errorText) {
  InitializeCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw EHttpError("Can not create an HTTP request.", 0);
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MaximumRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  return handle;
}

void Perform(CURL* handle, const char* errorText) {
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    // libcurl's own detailed text is preferred; an empty buffer falls back to the generic text of
    // the result code.
    const std::string message = errorText[0] ? errorText : curl_easy_strerror(result);
    // A host or proxy that cannot be resolved gets code 11004, which FetchVersion reports as no
    // internet connection.
    const bool hostNotFound = result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY;
    throw EHttpError(message, hostNotFound ? HostNotFoundSocketError : 0);
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // A completed transfer can still carry an error status; redirects have been followed, so this is
  // the final one.
  if (status >= 400) throw EHttpError("HTTP error " + std::to_string(status), 0);
}

}  // namespace

EHttpError::EHttpError(std::string message, int socketErrorCode)
    : Exception(std::move(message)), FSocketErrorCode(socketErrorCode) {}

std::string HttpGet(const std::string& url, const std::string& userAgent) {
  std::string body;
  char errorText[CURL_ERROR_SIZE] = {};
  auto handle = NewRequest(url, userAgent, body, errorText);
  Perform(handle.get(), errorText);
  return body;
}

std::string HttpPostFormField(const std::string& url, const std::string& field, const std::string& value,
                              const std::string& userAgent) {
  std::string body;
  char errorText[CURL_ERROR_SIZE] = {};
  auto handle = NewRequest(url, userAgent, body, errorText);
  // Declared after the handle, so it is freed first, while the handle that refers to it still
  // exists.
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(handle.get()));
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_name(part, field.c_str());
  curl_mime_data(part, value.data(), value.size());
  curl_mime_type(part, "text/plain; charset=utf-8");
  curl_easy_setopt(handle.get(), CURLOPT_MIMEPOST, mime.get());
  Perform(handle.get(), errorText);
  return body;
}

}  // namespace movarix

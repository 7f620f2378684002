// The exception classes of the system: one base carrying a message and an optional inner exception
// (the chain that ReportException prints), and the specific kinds raised by files, arguments and processes.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace movarix {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  Exception(std::string message, const Exception& inner);
  ~Exception() override = default;

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string value) { FMessage = std::move(value); }
  // The exception this one was raised for, or nullptr.
  const Exception* InnerException() const { return FInner.get(); }
  void SetInnerException(const Exception& inner);
  virtual std::string ClassName() const { return "Exception"; }
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }

 private:
  std::string FMessage;
  std::shared_ptr<const Exception> FInner;
};

// Declares an exception class that only changes the class name.
#define MOVARIX_DECLARE_EXCEPTION(Name, Base)                                                   \
  class Name : public Base {                                                                    \
   public:                                                                                      \
    using Base::Base;                                                                           \
    std::string ClassName() const override { return #Name; }                                    \
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<Name>(*this); } \
  }

// The silent exception: top-level handlers report nothing for it.
MOVARIX_DECLARE_EXCEPTION(EAbort, Exception);
MOVARIX_DECLARE_EXCEPTION(EArgumentException, Exception);
MOVARIX_DECLARE_EXCEPTION(EDirectoryNotFoundException, Exception);
MOVARIX_DECLARE_EXCEPTION(ETimeOutException, Exception);
MOVARIX_DECLARE_EXCEPTION(EInOutError, Exception);
MOVARIX_DECLARE_EXCEPTION(EConvertError, Exception);
MOVARIX_DECLARE_EXCEPTION(EParseError, Exception);

// An operating-system failure on a path: the message is IOErrorText(code) + ": " + path.
class EIOException : public Exception {
 public:
  EIOException(std::string path, int errorCode);
  const std::string& Path() const { return FPath; }
  int ErrorCode() const { return FErrorCode; }
  std::string ClassName() const override { return "EIOException"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EIOException>(*this); }

 private:
  std::string FPath;
  int FErrorCode;
};

// A child program that ended with a failing exit code.
class EExternalApplication : public Exception {
 public:
  EExternalApplication(std::string path, std::string output, uint32_t exitCode);
  const std::string& Path() const { return FPath; }
  const std::string& Output() const { return FOutput; }
  uint32_t ExitCode() const { return FExitCode; }
  std::string ClassName() const override { return "EExternalApplication"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EExternalApplication>(*this); }

 private:
  std::string FPath;
  std::string FOutput;
  uint32_t FExitCode;
};

// The message of any exception caught as std::exception (what() for foreign ones).
std::string ExceptionMessage(const std::exception& e);

// "I/O:  " + code + " \u2013 " + the system's message for the code.
std::string IOErrorText(int code);

}  // namespace movarix

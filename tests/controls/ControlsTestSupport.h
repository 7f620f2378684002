// Shared pieces of the controls tests: the Qt application for the whole run and a common output that
// records what would have been shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "log/uMessages.h"

namespace movarix::test {

class TRecordingOutput : public IOutputInfo {
 public:
  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel) override { Messages.push_back(message); }
  void AddTable(const TTable&) override {}
  TDlgBtn Confirmation(const std::string& message, TDlgButtons) override {
    Messages.push_back(message);
    return mbNo;
  }
  std::vector<std::string> Messages;
};

// Installs a recording output as the common output for the lifetime of the object.
class TOutputCapture {
 public:
  TOutputCapture() : Output(std::make_shared<TRecordingOutput>()) { SetCommonOutput(Output); }
  ~TOutputCapture() { SetCommonOutput(nullptr); }
  std::shared_ptr<TRecordingOutput> Output;
};

}  // namespace movarix::test

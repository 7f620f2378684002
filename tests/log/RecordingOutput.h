// A common output for tests: records messages with their level and table cells, answers questions with a
// preset button.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "log/uMessages.h"
#include "util/uTable.h"

namespace movarix::testing {

// Keeps everything it is given in public fields for tests to inspect, and prints nothing.
class RecordingOutput : public IOutputInfo {
 public:
  std::vector<std::pair<TMessageLevel, std::string>> Messages;
  std::vector<std::string> Questions;
  std::vector<std::vector<std::string>> TableRows;
  // Returned by every Confirmation call, so a test sets it before the code under test asks a
  // question.
  TDlgBtn Answer = mbCancel;

  // Captions are dropped; only messages, questions and table rows are kept.
  void AddCaption(const std::string&) override {}
  void AddMessage(const std::string& message, TMessageLevel level) override {
    Messages.emplace_back(level, message);
  }
  // Each row becomes one string per cell, with the cell's lines joined by "\n" and no trailing
  // newline. A table's rows are appended after the rows of earlier tables.
  void AddTable(const TTable& table) override {
    for (const auto& row : table.Data) {
      std::vector<std::string> texts;
      for (const auto& cell : row->Columns) {
        std::string text;
        for (const auto& line : cell.Lines)
          text += (text.empty() ? "" : "\n") + line;
        texts.push_back(text);
      }
      TableRows.push_back(texts);
    }
  }
  TDlgBtn Confirmation(const std::string& message, TDlgButtons) override {
    Questions.push_back(message);
    return Answer;
  }
};

}  // namespace movarix::testing

// The common output of the console program: messages with their level, tables as aligned text
// columns, and questions answered on the terminal.
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>

#include "log/uMessages.h"

namespace movarix {

class TConsoleOutputInfo : public IOutputInfo {
 public:
  // Standard input, output and error; questions are asked only when standard input is a terminal.
  TConsoleOutputInfo();
  // Messages below mlWarning, captions, tables and questions go to out; warnings and worse to err.
  // Without interactive every question is answered mbCancel at once.
  TConsoleOutputInfo(std::istream& in, std::ostream& out, std::ostream& err, bool interactive);

  void AddCaption(const std::string& caption) override;
  // The message after its level's display name and ": " (no prefix for mlNone).
  void AddMessage(const std::string& message, TMessageLevel level) override;
  void AddTable(const TTable& table) override;
  // Lists the buttons' captions (without "&") and reads answers until one matches a caption or its
  // first letter, letter case ignored; the first button in order wins a shared letter. The end of
  // the input gives mbCancel.
  TDlgBtn Confirmation(const std::string& message, TDlgButtons buttons) override;

 private:
  std::mutex FLock;
  std::istream& FIn;
  std::ostream& FOut;
  std::ostream& FErr;
  bool FInteractive;
};

// The caption of a button as typed on a terminal: without the "&" of its accelerator.
std::string PlainCaption(TDlgBtn button);
// The button that an answer names among the buttons, or false when it names none.
bool MatchAnswer(const std::string& answer, TDlgButtons buttons, TDlgBtn& button);
// The table as text: columns as wide as their widest line plus two blanks between columns, cells
// aligned by their own alignment, a row as high as its highest cell, each line ending with "\n".
std::string TableText(const TTable& table);

}  // namespace movarix

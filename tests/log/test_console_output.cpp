// The console output: messages by level, tables as aligned columns, questions on the terminal.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "log/uConsoleOutput.h"
#include "util/uTable.h"

namespace movarix {
namespace {

// Members are built in the order they are declared, so the three streams exist before Output takes
// references to them. By default the console is interactive and its input is empty.
struct TConsole {
  explicit TConsole(const std::string& input = "", bool interactive = true)
      : In(input), Output(In, Out, Err, interactive) {}
  std::istringstream In;
  std::ostringstream Out;
  std::ostringstream Err;
  TConsoleOutputInfo Output;
};

// Confirmation, debug, information and mlNone go to Out, and only mlNone has no prefix. Warnings,
// errors and fatal errors go to Err. AddError behaves like mlError, and a caption is printed plain
// on Out.
TEST(ConsoleOutputTest, MessagesShowTheirLevel) {
  const std::vector<std::tuple<TMessageLevel, std::string, std::string>> cases = {
      {mlConfirmation, "Confirmation: m\n", ""},
      {mlDebug, "Debug: m\n", ""},
      {mlInformation, "Information: m\n", ""},
      {mlWarning, "", "Warning: m\n"},
      {mlError, "", "Error: m\n"},
      {mlFatalError, "", "Fatal Error: m\n"},
      {mlNone, "m\n", ""},
  };
  for (const auto& [level, out, err] : cases) {
    TConsole console;
    console.Output.AddMessage("m", level);
    EXPECT_EQ(console.Out.str(), out);
    EXPECT_EQ(console.Err.str(), err);
  }
  TConsole console;
  console.Output.AddError("e");
  console.Output.AddCaption("Parameters");
  EXPECT_EQ(console.Err.str(), "Error: e\n");
  EXPECT_EQ(console.Out.str(), "Parameters\n");
}

// An answer matches a button's caption, ignoring case and surrounding spaces, or its first letter.
// Anything else asks again, and the end of the input gives mbCancel.
TEST(ConsoleOutputTest, AnswersMatchCaptionOrFirstLetter) {
  const TDlgButtons yesNo = DlgButtons({mbYes, mbNo});
  const TDlgButtons many = DlgButtons({mbYes, mbYesToAll, mbDelete, mbNo, mbNoToAll, mbCancel, mbAll});
  struct TCase {
    std::string Input;
    TDlgButtons Buttons;
    TDlgBtn Answer;
    int Prompts;
  };
  const std::vector<TCase> cases = {
      {"y\n", yesNo, mbYes, 1},
      {"  NO \n", yesNo, mbNo, 1},
      {"maybe\n\nn\n", yesNo, mbNo, 3},  // unknown answers ask again
      {"", yesNo, mbCancel, 1},          // the end of the input cancels
      {"c\n", yesNo, mbCancel, 1},       // not a button: asked again, then the input ends
      {"yes to all\n", many, mbYesToAll, 1},
      {"Y\n", many, mbYes, 1},  // a shared letter goes to the first button in order
      {"a\n", many, mbAll, 1},
      {"delete\n", many, mbDelete, 1},
      {"no to all\n", many, mbNoToAll, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    TConsole console(c.Input);
    EXPECT_EQ(console.Output.Confirmation("Go on?", c.Buttons), c.Answer);
    const std::string out = console.Out.str();
    size_t prompts = 0;
    // Counts each prompt by finding "Go on?" again from one character past the last match.
    for (size_t at = out.find("Go on?"); at != std::string::npos; at = out.find("Go on?", at + 1))
      ++prompts;
    // "c" is not a button of yesNo, so it is asked once more before the input ends: two prompts,
    // one more than listed.
    EXPECT_EQ(prompts, static_cast<size_t>(c.Prompts + (c.Input == "c\n" ? 1 : 0)));
  }
  // The prompt lists the captions in brackets, separated by slashes, and ends with a space and no
  // newline.
  TConsole console("y\n");
  console.Output.Confirmation("Go on?", many);
  EXPECT_EQ(console.Out.str(), "Go on? [Yes/Yes to All/Delete/No/No to All/Cancel/All] ");
}

// Without a terminal, the answer is No for yes/no, then Cancel if offered, Ignore over Retry and
// Abort, and otherwise Abort. The chosen answer is printed after the prompt. The order shown is
// not the order given: {Abort, Retry, Ignore} shows Retry/Ignore/Abort. With no buttons the answer
// is Cancel.
TEST(ConsoleOutputTest, WithoutTerminalQuestionsGetTheirDefaultAnswerAtOnce) {
  const struct {
    TDlgButtons Buttons;
    TDlgBtn Answer;
    const char* Shown;
  } cases[] = {
      {DlgButtons({mbYes, mbNo}), mbNo, "Go on? [Yes/No] No\n"},
      {DlgButtons({mbYes, mbNo, mbCancel}), mbCancel, "Go on? [Yes/No/Cancel] Cancel\n"},
      {DlgButtons({mbRetry, mbIgnore}), mbIgnore, "Go on? [Retry/Ignore] Ignore\n"},
      {DlgButtons({mbAbort, mbRetry, mbIgnore}), mbIgnore, "Go on? [Retry/Ignore/Abort] Ignore\n"},
      {DlgButtons({mbRetry, mbAbort}), mbAbort, "Go on? [Retry/Abort] Abort\n"},
      {DlgButtons({mbOK}), mbOK, "Go on? [OK] OK\n"},
      {DlgButtons({mbYes, mbYesToAll}), mbYes, "Go on? [Yes/Yes to All] Yes\n"},
      {0, mbCancel, "Go on? [] Cancel\n"},
  };
  for (const auto& c : cases) {
    TConsole console("y\n", false);
    EXPECT_EQ(console.Output.Confirmation("Go on?", c.Buttons), c.Answer) << c.Shown;
    EXPECT_EQ(console.Out.str(), c.Shown);
    // A read position still at 0 proves the queued "y" was never taken.
    EXPECT_EQ(console.In.tellg(), 0);  // nothing was read
  }
  TConsole console("y\n", false);
  // Both calls return false, because their defaults are No and Ignore.
  EXPECT_FALSE(console.Output.ConfirmationYesNo("Delete?"));
  EXPECT_FALSE(console.Output.ConfirmationRetryIgnore("Retry?"));
}

// A console whose clock the test sets.
struct TTimedConsole {
  // The clock returns this value, and the steps below show it counts milliseconds: 5 × 1000 +
  // 30000 + 25000 makes the 60000 of a minute after the first fault.
  int64_t Now = 1000000;
  std::istringstream In;
  std::ostringstream Out;
  std::ostringstream Err;
  // Held by a pointer so the test can destroy it with reset() and see what the destructor prints.
  // The lambda reads Now through this, so each change to Now is seen at once.
  std::unique_ptr<TConsoleOutputInfo> Output =
      std::make_unique<TConsoleOutputInfo>(In, Out, Err, false, [this] { return Now; });
};

// Within the first 35 seconds, each error, warning and question appears once and its four repeats
// are only counted. ReportRepeats prints nothing until a minute has passed since the first one.
// The information line appears all five times.
TEST(ConsoleOutputTest, FaultsRepeatedWithinAMinuteAreShownOnceWithACount) {
  TTimedConsole console;
  for (int i = 0; i < 5; ++i) {
    console.Output->AddError("No space left");
    console.Output->AddWarning("Low memory");
    console.Output->ConfirmationYesNo("Retry?");
    console.Output->AddInfo("a: Running");  // information always shows: it reports a change each time
    console.Now += 1000;
  }
  console.Output->AddMessage("No space left", mlFatalError);  // another level is another message
  console.Now += 30000;
  console.Output->ReportRepeats();
  EXPECT_EQ(console.Err.str(), "Error: No space left\nWarning: Low memory\nFatal Error: No space left\n");
  std::string running;
  for (int i = 0; i < 5; ++i)
    running += "Information: a: Running\n";
  EXPECT_EQ(console.Out.str(), "Retry? [Yes/No] No\n" + running);
  console.Err.str("");
  console.Out.str("");

  console.Now += 25000;  // a minute after the first of them
  console.Output->ReportRepeats();
  EXPECT_EQ(console.Err.str(),
            "Error: No space left (repeated 4 times within a minute)\n"
            "Warning: Low memory (repeated 4 times within a minute)\n");
  EXPECT_EQ(console.Out.str(), "Retry? [Yes/No] No (repeated 4 times within a minute)\n");

  console.Err.str("");
  // Once the repeats are reported, a new window starts: the first error shows again, and the
  // second is counted. reset() then reports it, with "time" in the singular for one.
  console.Output->AddError("No space left");  // a new minute shows it again
  console.Output->AddError("No space left");
  console.Output.reset();  // the end shows what is still counted
  EXPECT_EQ(console.Err.str(),
            "Error: No space left\n"
            "Error: No space left (repeated 1 time within a minute)\n");
}

// A centred heading stands as the cells below it do: left over texts, right over numbers.
TEST(ConsoleOutputTest, TablesAreAlignedColumns) {
  // Three rows, each built with three cells before any text is set.
  TTable table(3);
  for (auto& row : table.Data)
    row = std::make_unique<TRow>(3);
  table.Data[0]->Columns[0].SetText("Parameter");
  table.Data[0]->Columns[1].SetText("Value");
  table.Data[0]->Columns[1].TextAlignment.Horizontal = haCenter;
  table.Data[0]->Columns[2].SetText("N");
  table.Data[0]->Columns[2].TextAlignment.Horizontal = haCenter;
  table.Data[1]->Columns[0].SetText("h");
  table.Data[1]->Columns[1].SetText("on\nsecond line");
  table.Data[1]->Columns[2].SetText("7");
  // Bottom alignment puts "7" beside the last line of its two-line row.
  table.Data[1]->Columns[2].TextAlignment = {haRight, vaBottom};
  table.Data[2]->Columns[0].SetText("m\xC3\xBC");  // two characters, three bytes
  table.Data[2]->Columns[1].SetText("off");
  table.Data[2]->Columns[2].SetText("12");
  // Widths count characters, not bytes. The first column is as wide as "Parameter" (9) plus a
  // two-space gap, so the two-character "mü" is followed by 9 spaces. Rows carry no trailing
  // spaces, as "h          on" shows.
  EXPECT_EQ(TableText(table),
            "Parameter  Value         N\n"
            "h          on\n"
            "           second line   7\n"
            "m\xC3\xBC"
            "         off          12\n");
  TConsole console;
  console.Output.AddTable(table);
  // The console prints exactly the text that TableText builds.
  EXPECT_EQ(console.Out.str(), TableText(table));
}

}  // namespace
}  // namespace movarix

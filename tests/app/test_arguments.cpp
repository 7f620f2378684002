/*
 * Tests the command-line argument lists: every spelling a switch or value may take, the exact
 * error texts, help and version output sent to a recording common output, duration text, quoting
 * and the argv round trip, the splitting into name and value pairs, and the tracking of use and
 * change. Each case builds a fresh list, because parsing sets values on the argument objects the
 * list holds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/uArguments.h"
#include "files/uProjectInfo.h"
#include "log/RecordingOutput.h"
#include "log/uMessages.h"
#include "util/uExceptions.h"
#include "util/uTable.h"

namespace movarix {
namespace {

using testing::RecordingOutput;

// The arguments of the desktop program: h, minimized, multiinst.
struct ProgramArguments {
  TDefaultArguments List;
  TSwitchArgument Minimized{"minimized", "Minimizes application"};
  TSwitchArgument MultiInstance{"multiinst", "Allow multi-instance run."};
  ProgramArguments() {
    List.Add(Minimized);
    List.Add(MultiInstance);
  }
};

// Sends the common output to a recorder for each test and detaches it afterwards, so help tables
// and messages can be compared.
class ArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCommonOutput(Output); }
  void TearDown() override { SetCommonOutput(nullptr); }
  std::shared_ptr<RecordingOutput> Output = std::make_shared<RecordingOutput>();
};

struct SwitchCase {
  const char* Parameters;
  bool Minimized;
  bool MultiInstance;
};

TEST_F(ArgumentsTest, SwitchesInEveryAcceptedForm) {
  // A switch alone means true. A value may follow after a blank or a colon, names and values match
  // in any case, and either prefix works, dash or slash. An empty line leaves both switches false.
  const SwitchCase cases[] = {
      {"-minimized", true, false},
      {"/minimized", true, false},
      {"-Minimized", true, false},
      {"-MINIMIZED:true", true, false},
      {"-minimized 0", false, false},
      {"-minimized:false", false, false},
      {"-minimized -multiinst", true, true},
      {"-minimized 1 /multiinst:TRUE", true, true},
      {"", false, false},
  };
  for (const auto& c : cases) {
    ProgramArguments args;
    args.List.Parse(std::string("movarix ") + c.Parameters);
    EXPECT_EQ(args.Minimized.Value(), c.Minimized) << c.Parameters;
    EXPECT_EQ(args.MultiInstance.Value(), c.MultiInstance) << c.Parameters;
  }
}

struct ErrorCase {
  const char* Parameters;
  const char* Message;
};

TEST_F(ArgumentsTest, ErrorsNameTheArgumentAndToken) {
  // A token after a switch that is not one of its values is an error. A token that is neither an
  // argument nor a value is an unknown argument, as "second" after "1". A quote in the name is
  // doubled in the message, and a TAB does not split tokens, so it stays inside the name.
  const ErrorCase cases[] = {
      {"-minimized yes",
       "Argument 'minimized' is switch,  '{no value}', 'false', 'true', '0' or '1' expected but token 'yes' "
       "found."},
      {"-foo", "Unknown command line argument 'foo'."},
      {"-minimized 1 second", "Unknown command line argument 'second'."},
      {"-it's", "Unknown command line argument 'it''s'."},
      {"-minimized\t1", "Unknown command line argument 'minimized\t1'."},
  };
  for (const auto& c : cases) {
    ProgramArguments args;
    try {
      args.List.Parse(std::string("movarix ") + c.Parameters);
      ADD_FAILURE() << "no error for " << c.Parameters;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// Help does not stop parsing, so the later switch is still set. The table has a header row, then
// help and version, then the list's own arguments in the order they were added.
TEST_F(ArgumentsTest, HelpGoesToTheCommonOutputAndParsingGoesOn) {
  ProgramArguments args;
  args.List.Parse("movarix -h -minimized");
  EXPECT_TRUE(args.Minimized.Value());
  EXPECT_TRUE(args.List.HelpArgunment().Used());
  const std::vector<std::vector<std::string>> expected = {
      {"Parameter", "Description", "Required"},
      {"-h, --help", "Display this help.", ""},
      {"-version", "Display the program name and version.", ""},
      {"-minimized", "Minimizes application", ""},
      {"-multiinst", "Allow multi-instance run.", ""},
  };
  EXPECT_EQ(Output->TableRows, expected);
  ASSERT_EQ(Output->Messages.size(), 1u);
  EXPECT_EQ(Output->Messages[0].second, "Usage: movarix [-name [value]]... (also --name and --name=value)");
}

// Help answers to -h, -help and --help in any case. Values may be given as --name=value,
// -name=value or -name:value.
TEST_F(ArgumentsTest, GnuSpellingsNameTheSameArguments) {
  const struct {
    const char* Parameters;
    bool Help;
    bool Minimized;
    bool MultiInstance;
  } cases[] = {
      {"--help", true, false, false},
      {"--HELP --minimized", true, true, false},
      {"-help", true, false, false},
      {"--minimized=false --multiinst=1", false, false, true},
      {"-minimized=0 -multiinst:true", false, false, true},
      {"--minimized --multiinst", false, true, true},
  };
  for (const auto& c : cases) {
    ProgramArguments args;
    args.List.Parse(std::string("movarix ") + c.Parameters);
    EXPECT_EQ(args.List.HelpArgunment().ExistsNoUsed(), c.Help) << c.Parameters;
    EXPECT_EQ(args.Minimized.Value(), c.Minimized) << c.Parameters;
    EXPECT_EQ(args.MultiInstance.Value(), c.MultiInstance) << c.Parameters;
  }
}

// The name shown is the last part of the program path, movarix-console here. The product name in
// parentheses and the version follow, sent at level mlNone and with no table.
TEST_F(ArgumentsTest, VersionShowsTheProgramNameAndVersionOnly) {
  ProgramArguments args;
  args.List.Parse("/usr/local/bin/movarix-console --version");
  EXPECT_TRUE(args.List.VersionArgument().ExistsNoUsed());
  EXPECT_TRUE(Output->TableRows.empty());
  ASSERT_EQ(Output->Messages.size(), 1u);
  EXPECT_EQ(Output->Messages[0].first, mlNone);
  EXPECT_EQ(Output->Messages[0].second, "movarix-console (" + ProjectInfo().GetProjectInfo(piProductName) +
                                            ") " + ProjectInfo().GetProjectInfo(piProductVersion));
  EXPECT_FALSE(ProjectInfo().GetProjectInfo(piProductVersion).empty());
}

// The value arguments of the console program.
struct ValueArguments {
  TDefaultArguments List;
  TTextArgument Root{"root", "", rcOptional, "<folder>"};
  TSwitchArgument StartAll{"startall", ""};
  TTimeArgument Interval{"interval", "", rcOptional};
  ValueArguments() {
    List.Add(Root);
    List.Add(StartAll);
    List.Add(Interval);
  }
};

TEST_F(ArgumentsTest, ValueArgumentsNeedAValueOfTheirKind) {
  const auto timeError = [](const std::string& token) {
    return "Argument 'interval' is time, seconds (15, 0.5), minutes:seconds (1:30) or hours:minutes:seconds "
           "(1:00:00) expected but token '" +
           token + "' found.";
  };
  // A value argument needs a token: a following dash argument is not taken as its value, and an
  // empty value after = counts as none. A token that is not a duration is reported with the
  // accepted forms; this includes -5, which is taken as the value.
  const std::pair<std::string, std::string> cases[] = {
      {"-root", "Argument 'root' needs a value: -root <folder>."},
      {"--root", "Argument 'root' needs a value: -root <folder>."},
      {"-root -startall", "Argument 'root' needs a value: -root <folder>."},
      {"--root= -startall", "Argument 'root' needs a value: -root <folder>."},
      {"-interval", "Argument 'interval' needs a value: -interval <time>."},
      {"-interval abc", timeError("abc")},
      {"-interval -5", timeError("-5")},
      {"--interval=-0.5", timeError("-0.5")},
      {"-interval 1:x", timeError("1:x")},
  };
  for (const auto& [parameters, message] : cases) {
    ValueArguments args;
    try {
      args.List.Parse("movarix-console " + parameters);
      ADD_FAILURE() << "no error for " << parameters;
    } catch (const EParseError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  ValueArguments args;
  // --name=value and a fractional interval work together: 0.2 s is read as 200 ms.
  args.List.Parse("movarix-console --root=/srv/bots --interval=0.2 --startall");
  EXPECT_EQ(args.Root.Value(), "/srv/bots");
  EXPECT_EQ(args.Interval.Value().ToMillisecondsInt(), 200);
  EXPECT_TRUE(args.StartAll.Value());
}

// Digits with at most one dot or comma are accepted, and digits may be missing on one side of the
// separator but not on both. Colon fields must not be empty, and signs, blanks and units make the
// text invalid.
TEST(DurationText, WhatAUserMayWrite) {
  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"15", true},    {"0.5", true}, {"0,25", true}, {"1:30", true},  {"1:00:00", true},
      {",5", true},    {"5.", true},  {"", false},    {"abc", false},  {"-5", false},
      {"+5", false},   {"1:", false}, {":30", false}, {"1::2", false}, {"1.5.5", false},
      {"1:.5", false}, {".", false},  {"1 5", false}, {"1.5s", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDurationText(c.Text), c.Valid) << c.Text;
}

TEST_F(ArgumentsTest, NoHelpWithoutAskingWhenNothingIsRequired) {
  ProgramArguments args;
  args.List.Parse("movarix");
  EXPECT_TRUE(Output->TableRows.empty());
}

// Help is shown without -h because interval is required and missing. Rows 3 and 4 come after the
// header, help and version rows, and root's Required column lists what it requires.
TEST_F(ArgumentsTest, MissingRequiredArgumentShowsHelpAndIsReported) {
  TDefaultArguments list;
  TTimeArgument interval("interval", "Interval", rcRequired);
  TTextArgument root("root", "Root folder", rcOptional, "<folder>");
  root.Require(interval);
  list.Add(interval);
  list.Add(root);
  list.Parse("prog");
  ASSERT_FALSE(Output->TableRows.empty());
  EXPECT_EQ(Output->TableRows[3][0], "-interval <time>");
  EXPECT_EQ(Output->TableRows[4],
            (std::vector<std::string>{"-root <folder>", "Root folder", "no\n  requires: \"interval\";"}));
  EXPECT_EQ(list.ShowRequired(), "\n  Argument \"interval\" required");
  EXPECT_EQ(list.Check(), "Argument \"root\" requires argument \"interval\"\n");
  EXPECT_EQ(root.Preview(), "-root <folder> Root folder (optional)\n  Requires: \"interval\";\r\n");
}

// The quoted program path is split off first. Inside a quoted value, blanks, dashes, slashes and
// colons stay text, and a quote preceded by a backslash becomes a plain quote.
TEST_F(ArgumentsTest, QuotedValuesKeepBlanksDashesSlashesColonsAndQuotes) {
  TDefaultArguments list;
  TTextArgument root("root", "Root folder", rcOptional);
  list.Add(root);
  list.Parse(R"("/opt/my programs/movarix" -root "/a b/-c:/d \"e\"")");
  EXPECT_EQ(root.Value(), R"(/a b/-c:/d "e")");
}

// CommandLineFromArgv must quote each item so that SplitProgramPath gets argv[0] back and Parse
// reads the values unchanged. The cases include blanks, embedded quotes, trailing backslashes
// before a closing quote, and a dash-led value given with --root=.
TEST_F(ArgumentsTest, ArgvRoundTripsThroughTheCommandLine) {
  const struct {
    std::vector<std::string> Argv;
    const char* Root;
  } cases[] = {
      {{"/opt/my dir/movarix-console", "-root", "/home/u/bots \"x\"/", "-startall", "-interval", "0.2"},
       "/home/u/bots \"x\"/"},
      {{"movarix-console", "-root", "/srv/bots\\", "-startall", "-interval", "0.2"}, "/srv/bots\\"},
      {{"movarix-console", "-root", "C:\\bots\\\\", "-startall", "-interval", "0.2"}, "C:\\bots\\\\"},
      {{"movarix-console", "-root", "a\\\"b", "-startall", "-interval", "0.2"}, "a\\\"b"},
      {{"movarix-console", "--root=/my bots/-x:\\", "--startall", "--interval=0.2"}, "/my bots/-x:\\"},
      {{"movarix-console", "-root:/srv", "-startall", "-interval", "0.2"}, "/srv"},
      {{"movarix-console", "--root=-dash/", "-startall", "-interval", "0.2"}, "-dash/"},
  };
  for (const auto& c : cases) {
    ValueArguments args;
    const std::string line = CommandLineFromArgv(c.Argv);
    SCOPED_TRACE(line);
    EXPECT_EQ(SplitProgramPath(line).first, c.Argv[0]);
    args.List.Parse(line);
    EXPECT_EQ(args.Root.Value(), c.Root);
    EXPECT_TRUE(args.StartAll.Value());
    EXPECT_EQ(args.Interval.Value().ToMillisecondsInt(), 200);
  }
}

TEST(ArgumentPairs, SplittingRules) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(SplitArgumentPairs("-a b -c:d /e \"f g\""), (Pairs{{"a", "b"}, {"c", "d"}, {"e", "f g"}}));
  EXPECT_EQ(SplitArgumentPairs("-a -b"), (Pairs{{"a", ""}, {"b", ""}}));
  EXPECT_EQ(SplitArgumentPairs("-a \"unclosed value"), (Pairs{{"a", "unclosed value"}}));
  // A dash token right after a name that has no value becomes that name's value, as with -5. Once
  // a name has its value, the next dash token starts a new name, so -2 after "1" becomes an
  // argument named 2.
  EXPECT_EQ(SplitArgumentPairs("-n -5 -m:-.5 -k 1 -2"),
            (Pairs{{"n", "-5"}, {"m", "-.5"}, {"k", "1"}, {"2", ""}}));
  EXPECT_EQ(SplitArgumentPairs("--a=b --c -d=\"e f\""), (Pairs{{"a", "b"}, {"c", ""}, {"d", "e f"}}));
  // 2n backslashes before a quote: n of them and the end; 2n + 1: n of them and a quote
  EXPECT_EQ(SplitArgumentPairs(R"(-a "x\\" -b "y\\\"z" -c "p\q")"),
            (Pairs{{"a", R"(x\)"}, {"b", R"(y\"z)"}, {"c", R"(p\q)"}}));
  // Leading blanks and the quotes around the program path are dropped, and the rest keeps its
  // leading blank.
  EXPECT_EQ(SplitProgramPath("  \"C:\\x y\\p.exe\" -a").second, " -a");
  EXPECT_EQ(SplitProgramPath("p.exe -a b").first, "p.exe");
}

struct DurationCase {
  const char* Text;
  int64_t Milliseconds;
};

TEST(DurationText, ReadsMinutesHoursAndFractions) {
  // Worked: 1:30 is 1 minute 30 seconds, 90000 ms. 1.2345 s is cut, not rounded, to 1234 ms. A
  // comma works as the decimal separator, and an empty text is 0.
  const DurationCase cases[] = {
      {"1:30", 90000},       {"2.5", 2500},
      {"1:00:00", 3600000},  {"", 0},
      {"0,125", 125},        {"1.2345", 1234},
      {"5.", 5000},          {"15", 15000},
      {"1:2:3:4", 10984000}, {"999999999", 999999000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDurationMilliseconds(c.Text), c.Milliseconds) << c.Text;
}

// Both arguments on the line count as existing. Interval is required and is reported as unused
// until its value is read; quiet is not required and is never reported. Clear resets the count and
// the used mark.
TEST(ArgumentUse, ReadingExistsMarksTheArgumentUsedAndUnusedRequiredOnesAreReported) {
  TArguments list;
  TTimeArgument interval("interval", "", rcRequired);
  TSwitchArgument quiet("quiet", "");
  list.Add(interval);
  list.Add(quiet);
  list.Parse("p -interval 1 -quiet");
  EXPECT_EQ(list.ExistsCount(), 2);
  EXPECT_EQ(list.ShowUnused(), "\n  Argument 'interval' from command line is not used in program");
  EXPECT_EQ(interval.Value().ToMillisecondsInt(), 1000);
  EXPECT_EQ(list.ShowUnused(), "");
  list.Clear();
  EXPECT_EQ(list.ExistsCount(), 0);
  EXPECT_FALSE(interval.Used());
}

// Worked: the switch starts false. An empty value means true (first change), "1" keeps it true (no
// event), and "false" makes it false (second change).
TEST(ArgumentChange, OnChangeFiresOnlyWhenTheValueChanges) {
  TSwitchArgument sw("s", "");
  int changes = 0;
  sw.OnChange = [&](TCustomArgument&) { ++changes; };
  sw.SetValueFromString("");
  sw.SetValueFromString("1");
  sw.SetValueFromString("false");
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace movarix

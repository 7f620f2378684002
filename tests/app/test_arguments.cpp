#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingOutput.h"
#include "app/uArguments.h"
#include "log/uMessages.h"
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

TEST_F(ArgumentsTest, HelpGoesToTheCommonOutputAndParsingGoesOn) {
  ProgramArguments args;
  args.List.Parse("movarix -h -minimized");
  EXPECT_TRUE(args.Minimized.Value());
  EXPECT_TRUE(args.List.HelpArgunment().Used());
  const std::vector<std::vector<std::string>> expected = {
      {"Parameter", "Description", "Required"},
      {"-h", "Display this help.", ""},
      {"-minimized", "Minimizes application", ""},
      {"-multiinst", "Allow multi-instance run.", ""},
  };
  EXPECT_EQ(Output->TableRows, expected);
}

TEST_F(ArgumentsTest, NoHelpWithoutAskingWhenNothingIsRequired) {
  ProgramArguments args;
  args.List.Parse("movarix");
  EXPECT_TRUE(Output->TableRows.empty());
}

TEST_F(ArgumentsTest, MissingRequiredArgumentShowsHelpAndIsReported) {
  TDefaultArguments list;
  TTimeArgument interval("interval", "Interval", rcRequired);
  TTextArgument root("root", "Root folder", rcOptional, "<folder>");
  root.Require(interval);
  list.Add(interval);
  list.Add(root);
  list.Parse("prog");
  ASSERT_FALSE(Output->TableRows.empty());
  EXPECT_EQ(Output->TableRows[2][0], "-interval <time>");
  EXPECT_EQ(Output->TableRows[3],
            (std::vector<std::string>{"-root <folder>", "Root folder", "no\n  requires: \"interval\";"}));
  EXPECT_EQ(list.ShowRequired(), "\n  Argument \"interval\" required");
  EXPECT_EQ(list.Check(), "Argument \"root\" requires argument \"interval\"\n");
  EXPECT_EQ(root.Preview(), "-root <folder> Root folder (optional)\n  Requires: \"interval\";\r\n");
}

TEST_F(ArgumentsTest, QuotedValuesKeepBlanksDashesSlashesColonsAndQuotes) {
  TDefaultArguments list;
  TTextArgument root("root", "Root folder", rcOptional);
  list.Add(root);
  list.Parse(R"("/opt/my programs/movarix" -root "/a b/-c:/d \"e\"")");
  EXPECT_EQ(root.Value(), R"(/a b/-c:/d "e")");
}

TEST_F(ArgumentsTest, ArgvRoundTripsThroughTheCommandLine) {
  const std::vector<std::string> argv = {
      "/opt/my dir/movarix-console", "-root", "/home/u/bots \"x\"/", "-startall", "-interval", "0.2"};
  TDefaultArguments list;
  TTextArgument root("root", "", rcOptional);
  TSwitchArgument startAll("startall", "");
  TTimeArgument interval("interval", "", rcOptional);
  list.Add(root);
  list.Add(startAll);
  list.Add(interval);
  const std::string line = CommandLineFromArgv(argv);
  EXPECT_EQ(SplitProgramPath(line).first, argv[0]);
  list.Parse(line);
  EXPECT_EQ(root.Value(), argv[2]);
  EXPECT_TRUE(startAll.Value());
  EXPECT_EQ(interval.Value().ToMillisecondsInt(), 200);
}

TEST(ArgumentPairs, SplittingRules) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(SplitArgumentPairs("-a b -c:d /e \"f g\""), (Pairs{{"a", "b"}, {"c", "d"}, {"e", "f g"}}));
  EXPECT_EQ(SplitArgumentPairs("-a -b"), (Pairs{{"a", ""}, {"b", ""}}));
  EXPECT_EQ(SplitArgumentPairs("-a \"unclosed value"), (Pairs{{"a", "unclosed value"}}));
  EXPECT_EQ(SplitArgumentPairs("-n -5"), (Pairs{{"n", ""}, {"5", ""}}));
  EXPECT_EQ(SplitProgramPath("  \"C:\\x y\\p.exe\" -a").second, " -a");
  EXPECT_EQ(SplitProgramPath("p.exe -a b").first, "p.exe");
}

struct DurationCase {
  const char* Text;
  int64_t Milliseconds;
};

TEST(DurationText, ReadsMinutesHoursAndFractions) {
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

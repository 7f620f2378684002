/*
 * Tests the option layer: round trips of every option kind through a settings file, clamping and
 * fallback when stored values are read, conversion between text and values, defaults, and refusal
 * of unknown kinds. EveryKind builds one table that the tests index by position: 0 is the check, 1
 * the spin, 2 the float, 3 the combo, 4 the button, 8 the strings and 10 the colour. The fixture
 * gives each test its own temporary folder. This lets the round-trip test write a file and then
 * read it back through a second TDIniFile.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "settings/OptionsTestSupport.h"
#include "settings/uDIniFile.h"
#include "settings/uOptions.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

const std::string Section = "Test Options";

using test::MakeOption;

// One option of every kind but vsUnknown.
TOptions EveryKind() {
  // The combo numbers its items from its minimum. With minimum -2, "Default" is -2, "English" is
  // -1 and "Čeština" is 0, as the reading cases below expect.
  TOptions options = {
      MakeOption("Check", vsCheck, 1),
      MakeOption("Spin", vsSpin, 100, 100, 400),
      MakeOption("Float", vsFloat),
      MakeOption("Language", vsCombo, -2, -2, 0, "Default\tEnglish\tČeština"),
      MakeOption("Press", vsButton),
      MakeOption("Text", vsString, 0, 0, 0, "abc"),
      MakeOption("File", vsFilename, 0, 0, 0, "/tmp/a.qss"),
      MakeOption("Folder", vsDirectory, 0, 0, 0, "/tmp/"),
      MakeOption("Lines", vsStrings, 0, 0, 0, "one"),
      MakeOption("Time", vsTime, 1000, 0, 60000),
      MakeOption("Color", vsColor, -16777201),
  };
  // The float kind keeps its default and limits in the F fields, so they are set here.
  // TextToOption later holds "5" to MaximumF, giving 1.
  options[2].DefaultF = 0.25;
  options[2].MinimumF = -1;
  options[2].MaximumF = 1;
  return options;
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so after the call pattern holds the created folder's
    // path; data() supplies the writable buffer it needs.
    std::string pattern = (fs::path(::testing::TempDir()) / "options_XXXXXX").string();
    // An ASSERT failing in SetUp ends the test before it can use an empty FDir.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string File() const { return (fs::path(FDir) / "options.ini").string(); }

  std::string FDir;
};

TEST_F(OptionsTest, EveryKindRoundTripsThroughTheSettingsFileAndTheComboIsStoredAsItsText) {
  const TOptions options = EveryKind();
  TParams written(options.size());
  SetOptionDefaults(options, written);
  // Every written value differs from its default, so a match after reading can only come from the
  // file.
  written[0].Num = 0;
  written[1].Num = 250;
  written[2].Float = -0.5;
  written[3].Num = 0;  // the third item
  // The '=' and ';' check that a stored string keeps characters an INI line could otherwise split
  // on.
  written[5].Str = "x=y; z";
  written[6].Str = "/home/u/Dark.qss";
  written[7].Str = "/home/u/";
  // The LF, CR LF and TAB must survive unchanged; the exact Str is compared again after the loop.
  written[8].Str = "first\nsecond\r\n\tthird";
  written[9].Num = 59999;
  // 0x00FF00 is 65280, a plain positive colour, unlike the negative default.
  written[10].Num = 0x00FF00;
  {
    TDIniFile ini(File());
    RWOptionList(options, written, true, Section, ini);
    EXPECT_EQ(ini.ReadString(Section, "Language", ""), "Čeština");
    EXPECT_EQ(ini.ReadString(Section, "Float", ""), "-0.5");
    EXPECT_FALSE(ini.ValueExists(Section, "Press")) << "a button has no value";
  }
  TDIniFile ini(File());
  TParams read(options.size());
  RWOptionList(options, read, false, Section, ini);
  // Comparing through OptionToText compares each kind by its own text form, such as "-0.5" for the
  // float.
  for (size_t i = 0; i < options.size(); ++i)
    EXPECT_EQ(OptionToText(options[i], read[i]), OptionToText(options[i], written[i])) << options[i].Name;
  EXPECT_EQ(read[8].Str, written[8].Str);
  EXPECT_EQ(read[3].Num, 0);
}

TEST_F(OptionsTest, ReadingClampsKeepsTheLowestCheckBitAndFallsBackToDefaults) {
  const TOptions options = EveryKind();
  struct TCase {
    const char* Key;
    const char* Stored;  // nullptr: missing
    int32_t Expected;
  };
  // Spin holds to 100..400 and Time to 0..60000. A check keeps only its lowest bit, so "-1" gives
  // 1 and "2" gives 0. A combo takes an item's text or a number held to its range, so "7" becomes
  // 0. A missing or unknown text gives the default.
  const TCase cases[] = {
      {"Spin", "50", 100},
      {"Spin", "1000", 400},
      {"Spin", nullptr, 100},
      {"Time", "-5", 0},
      {"Time", "99999", 60000},
      {"Check", "-1", 1},
      {"Check", "1", 1},
      {"Check", "2", 0},
      {"Check", nullptr, 1},
      {"Language", "English", -1},
      {"Language", "Default", -2},
      {"Language", "Čeština", 0},
      {"Language", "-1", -1},
      {"Language", "7", 0},
      {"Language", "Klingon", -2},
      {"Language", nullptr, -2},
      {"Color", "-16777201", -16777201},
      {"Color", nullptr, -16777201},
      {"Color", "16711680", 16711680},
  };
  for (const TCase& c : cases) {
    // A fresh file per case keeps one case's stored value out of the next.
    TDIniFile ini;
    if (c.Stored) ini.WriteString(Section, c.Key, c.Stored);
    TParams params(options.size());
    RWOptionList(options, params, false, Section, ini);
    size_t index = 0;
    // Every Key names an option in EveryKind, so this search always stops.
    while (options[index].Name != c.Key)
      ++index;
    EXPECT_EQ(params[index].Num, c.Expected) << c.Key << " stored as " << (c.Stored ? c.Stored : "(missing)");
  }
}

TEST_F(OptionsTest, ACheckWrittenFromItsDefaultStoresMinusOneAndAfterAReadOne) {
  const TOptions options = {MakeOption("On", vsCheck, 1)};
  TParams params(1);
  SetOptionDefaults(options, params);
  TDIniFile ini;
  RWOptionList(options, params, true, Section, ini);
  // The default -1 is written as it stands; the read reduces it to its lowest bit, 1, which the
  // second write stores.
  EXPECT_EQ(ini.ReadString(Section, "On", ""), "-1");
  RWOptionList(options, params, false, Section, ini);
  RWOptionList(options, params, true, Section, ini);
  EXPECT_EQ(ini.ReadString(Section, "On", ""), "1");
  EXPECT_TRUE(OptionIsDefault(options[0], params[0]));
}

TEST(OptionText, TextAndValuesConvertBothWaysByKind) {
  const TOptions options = EveryKind();
  struct TCase {
    size_t Option;
    std::string Text;
    int32_t Num;       // the value read from the text (for the integer kinds)
    std::string Back;  // OptionToText of that value
  };
  // Spin "-3" is raised to its minimum 100. Combo "-9" is raised to -2, "Default". Colour
  // "4294967295" comes back as -1, so the number wraps to the signed 32-bit range.
  const TCase cases[] = {
      {0, "true", 1, "true"},         {0, "false", 0, "false"},  {1, "250", 250, "250"},
      {1, "9999", 400, "400"},        {1, "-3", 100, "100"},     {1, "many", 100, "100"},
      {3, "English", -1, "English"},  {3, "0", 0, "Čeština"},    {3, "-9", -2, "Default"},
      {3, "nonsense", -2, "Default"}, {9, "1500", 1500, "1500"}, {10, "-16777201", -16777201, "-16777201"},
      {10, "4294967295", -1, "-1"},
  };
  for (const TCase& c : cases) {
    const TParam value = TextToOption(options[c.Option], c.Text);
    EXPECT_EQ(value.Num, c.Num) << options[c.Option].Name << " " << c.Text;
    EXPECT_EQ(OptionToText(options[c.Option], value), c.Back) << options[c.Option].Name << " " << c.Text;
  }
  EXPECT_EQ(TextToOption(options[2], "0.75").Float, 0.75);
  EXPECT_EQ(TextToOption(options[2], "5").Float, 1.0) << "held within the float limits";
  EXPECT_EQ(OptionToText(options[2], TextToOption(options[2], "-0.125")), "-0.125");
  EXPECT_EQ(TextToOption(options[8], "a\nb").Str, "a\nb");
  TParam outside;
  outside.Num = 5;
  EXPECT_EQ(OptionToText(options[3], outside), "5") << "a combo value without an item shows its number";
  EXPECT_EQ(OptionToText(options[4], outside), "") << "a button has no text";
  // A check accepts only the exact words "true" and "false"; case, digits and empty text are
  // refused.
  for (const char* wrong : {"True", "1", "", "yes"}) {
    try {
      TextToOption(options[0], wrong);
      ADD_FAILURE() << "a check read " << wrong;
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), "Invalid parameter value.");
    }
  }
}

TEST(OptionText, DefaultsAndTheirComparisonFollowTheKind) {
  const TOptions options = EveryKind();
  TParams params(options.size());
  SetOptionDefaults(options, params);
  EXPECT_EQ(params[0].Num, -1) << "a check that is on by default";
  EXPECT_EQ(params[2].Float, 0.25);
  EXPECT_EQ(params[5].Str, "abc");
  EXPECT_EQ(params[10].Num, -16777201);
  for (size_t i = 0; i < options.size(); ++i)
    EXPECT_TRUE(OptionIsDefault(options[i], params[i])) << options[i].Name;
  params[0].Num = 1;
  EXPECT_TRUE(OptionIsDefault(options[0], params[0])) << "any non-zero check value is on";
  params[0].Num = 0;
  params[1].Num = 101;
  params[2].Float = 0.5;
  params[5].Str = "abd";
  for (size_t i : {0, 1, 2, 5})
    EXPECT_FALSE(OptionIsDefault(options[i], params[i])) << options[i].Name;
  EXPECT_TRUE(OptionIsDefault(options[4], params[4])) << "a button is always at its default";
}

TEST(OptionText, AnUnknownKindIsRefusedWhereAValueNeedsIt) {
  // The cast makes a value outside the named kinds, checked alongside vsUnknown.
  for (TVisualStyle unknown : {vsUnknown, static_cast<TVisualStyle>(200)}) {
    const TOptions options = {MakeOption("Odd", unknown)};
    TParams params(1);
    // Returns the EArgumentException message, or "no error" when the call does not throw, so each
    // call's outcome can be compared as text.
    const auto message = [](const std::function<void()>& call) {
      try {
        call();
      } catch (const EArgumentException& e) {
        return e.Message();
      }
      return std::string("no error");
    };
    EXPECT_EQ(message([&] { SetOptionDefaults(options, params); }), "Invalid option type.");
    EXPECT_EQ(message([&] { OptionIsDefault(options[0], params[0]); }), "Invalid option type.");
    TDIniFile ini;
    EXPECT_EQ(message([&] { RWOptionList(options, params, true, Section, ini); }),
              "Invalid option visual style.");
    EXPECT_EQ(message([&] { RWOptionList(options, params, false, Section, ini); }),
              "Invalid option visual style.");
    // Conversion does not throw for an unknown kind: it yields empty text and an empty TParam.
    EXPECT_EQ(OptionToText(options[0], params[0]), "");
    EXPECT_EQ(TextToOption(options[0], "1"), TParam{});
    EXPECT_EQ(VisualStyleDisplayName(unknown), "Unknown");
  }
  EXPECT_EQ(VisualStyleDisplayName(vsFilename), "Filename");
}

}  // namespace
}  // namespace movarix

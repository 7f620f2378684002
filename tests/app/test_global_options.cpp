/*
 * Tests how the global options are loaded, stored and applied. A fixture points MainIni, the
 * dictionary and the options view at test objects, and resets the values to their defaults before
 * and after each test. RWGlobalOptions(false) reads the values from the ini within their limits
 * and RWGlobalOptions(true) writes them back. ApplyGlobalOption carries one value out to the
 * language, the shortcuts, autostart or the windows, and ReadGlobalOptionsFromSystem takes the
 * shortcut options from the entries that exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "DesktopHome.h"
#include "app/uDesktopEntry.h"
#include "app/uGlobalOptions.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// Records what the windows were told.
class TRecordingView : public IGlobalOptionsView {
 public:
  // Keeps each call's option and whether it changed, in call order, for comparison with an
  // expected list.
  void Apply(TGlobalOption option, bool changed) override { Calls.emplace_back(option, changed); }
  std::vector<std::pair<TGlobalOption, bool>> Calls;
};

// MainIni, the dictionary over the test languages (Czech and "xx") and a recording view for one test; the
// global values start at their defaults.
class GlobalOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainIni(&Ini);
    SetDictionary(&Languages);
    SetGlobalOptionsView(View);
    SetOptionDefaults(GlobalOptions(), GlobalParams());
  }
  // Clearing the pointers leaves no global pointing at this test's members once they are
  // destroyed, and resetting the values keeps one test's changes out of the next.
  void TearDown() override {
    SetGlobalOptionsView(nullptr);
    SetDictionary(nullptr);
    SetMainIni(nullptr);
    SetOptionDefaults(GlobalOptions(), GlobalParams());
  }
  // Returns a reference, so tests set a value here before applying or writing it.
  TParam& Value(TGlobalOption option) { return GlobalParams()[option]; }

  TDIniFile Ini;
  TDictionary Languages{std::string(MOVARIX_FIXTURES_DIR) + "/Languages/"};
  std::shared_ptr<TRecordingView> View = std::make_shared<TRecordingView>();
};

TEST_F(GlobalOptionsTest, WithoutASectionTheDefaultsAreReadAndTheLookReachesTheWindows) {
  RWGlobalOptions(false);
  // -2 stands for Default, the first name in the language list.
  EXPECT_EQ(Value(goLanguage).Num, -2);
  EXPECT_EQ(Value(goWindowBackgroundColor).Num, -16777201) << "the button face";
  for (TGlobalOption on : {goStartMenuIcon, goDesktopIcon, goQuickLaunchIcon, goWindowBackgroundTexture})
    EXPECT_TRUE(Value(on).Bool()) << GlobalOptions()[on].Name;
  EXPECT_FALSE(Value(goRunAfterStartUp).Bool());
  EXPECT_EQ(Value(goMenuItemHeightScale).Num, 100);
  EXPECT_EQ(Value(goVisualStyle).Str, ExeDir() + "Visual Styles/");
  // The list maps to numbers counted from -2: Default -2, English -1, Czech 0, xx 1, which is why
  // the maximum is 1.
  EXPECT_EQ(GlobalOptions()[goLanguage].DefaultStr, "Default\tEnglish\tCzech\txx");
  EXPECT_EQ(GlobalOptions()[goLanguage].Maximum, 1) << "the last listed language";
  // Reading reports only the four look options to the view, each with changed false.
  const std::vector<std::pair<TGlobalOption, bool>> read = {{goMenuItemHeightScale, false},
                                                            {goWindowBackgroundTexture, false},
                                                            {goWindowBackgroundColor, false},
                                                            {goVisualStyle, false}};
  EXPECT_EQ(View->Calls, read);
}

TEST_F(GlobalOptionsTest, StoredValuesAreReadWithinTheirLimitsAndWrittenBack) {
  struct TCase {
    const char* Key;
    const char* Stored;
    TGlobalOption Option;
    int32_t Expected;
  };
  // 50 and 1000 are clamped into 100..400, and a stored -1 reads as 1 for the on/off option.
  const TCase cases[] = {
      {"Language", "English", goLanguage, -1},
      {"Language", "Default", goLanguage, -2},
      {"Language", "Czech", goLanguage, 0},
      {"MenuItemHeightScale", "50", goMenuItemHeightScale, 100},
      {"MenuItemHeightScale", "1000", goMenuItemHeightScale, 400},
      {"RunAfterStartUp", "-1", goRunAfterStartUp, 1},
  };
  for (const TCase& c : cases) {
    Ini.WriteString(GlobalOptionsSection, c.Key, c.Stored);
    RWGlobalOptions(false);
    EXPECT_EQ(Value(c.Option).Num, c.Expected) << c.Key << "=" << c.Stored;
  }
  // The last case read Czech, and reading already switched the dictionary to it.
  EXPECT_EQ(Languages.LanguageIndex(), 0) << "the stored language holds from the start";
  Ini.WriteString(GlobalOptionsSection, "Language", "English");
  RWGlobalOptions(false);
  EXPECT_EQ(Languages.LanguageIndex(), EnglishLanguageIndex);
  Value(goLanguage).Num = 0;
  RWGlobalOptions(true);
  // The number is written back as the language's title.
  EXPECT_EQ(Ini.ReadString(GlobalOptionsSection, "Language", ""), "Czech") << "stored as its title";
  EXPECT_EQ(Ini.ReadString(GlobalOptionsSection, "WindowBackgroundColor", ""), "-16777201");
}

TEST_F(GlobalOptionsTest, ApplyingGivesEachOptionItsEffect) {
  test::TDesktopHome home;
  Value(goLanguage).Num = 0;
  ApplyGlobalOption(goLanguage);
  EXPECT_EQ(Languages.LanguageIndex(), 0);
  Value(goStartMenuIcon).Num = 1;
  ApplyGlobalOption(goStartMenuIcon);
  EXPECT_TRUE(ProgramShortcut(spStartMenu, saQuery));
  Value(goRunAfterStartUp).Num = 1;
  ApplyGlobalOption(goRunAfterStartUp);
  EXPECT_TRUE(RunAtLogon(raQuery));
  Value(goStartMenuIcon).Num = 0;
  ApplyGlobalOption(goStartMenuIcon);
  EXPECT_FALSE(ProgramShortcut(spStartMenu, saQuery));
  // The applications folder is empty after the start menu entry was removed, so this call added no
  // entry.
  ApplyGlobalOption(goQuickLaunchIcon);
  EXPECT_EQ(fs::directory_iterator(home.Folder + "data/applications"), fs::directory_iterator())
      << "the quick launch does nothing";
  for (TGlobalOption look :
       {goMenuItemHeightScale, goWindowBackgroundTexture, goWindowBackgroundColor, goVisualStyle})
    ApplyGlobalOption(look);
  // Numbers outside the options are ignored; the call list below holds no entry for them.
  ApplyGlobalOption(GlobalOptionCount);
  ApplyGlobalOption(-1);
  // Applying reports the language and the four look options with changed true; the shortcut and
  // autostart options reach no window.
  const std::vector<std::pair<TGlobalOption, bool>> changed = {{goLanguage, true},
                                                               {goMenuItemHeightScale, true},
                                                               {goWindowBackgroundTexture, true},
                                                               {goWindowBackgroundColor, true},
                                                               {goVisualStyle, true}};
  EXPECT_EQ(View->Calls, changed);
  // Removes the autostart entry made above.
  RunAtLogon(raRemove);
}

TEST_F(GlobalOptionsTest, TheOptionsThatMirrorTheSystemTakeWhatExists) {
  test::TDesktopHome home;
  ASSERT_TRUE(ProgramShortcut(spStartMenu, saCreate));
  Value(goRunAfterStartUp).Num = 1;
  Value(goQuickLaunchIcon).Num = 1;
  // The start menu entry exists while the desktop and autostart entries don't, so those two read
  // false even where the value was 1; the quick launch has no entry to read and keeps its value.
  ReadGlobalOptionsFromSystem();
  EXPECT_TRUE(Value(goStartMenuIcon).Bool());
  EXPECT_FALSE(Value(goDesktopIcon).Bool());
  EXPECT_FALSE(Value(goRunAfterStartUp).Bool());
  EXPECT_TRUE(Value(goQuickLaunchIcon).Bool()) << "kept as stored";
}

}  // namespace
}  // namespace movarix

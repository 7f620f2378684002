// The own sound events: registration, panned playing, the options in the settings file and the dialog's
// Apply; and the system's event sounds looked up in the user's sound theme.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "SoundTestSupport.h"
#include "settings/uDIniFile.h"
#include "sound/uSounds.h"

namespace movarix::test {
namespace {

// A main settings file of its own for one test.
class TSettingsScope {
 public:
  // The folder is declared before the ini, so it is built first and its path exists when the ini
  // is made. On destruction the ini goes before the folder is removed. SetMainIni(nullptr) runs in
  // the destructor body, before either member is destroyed.
  TSettingsScope() : FIni(std::make_unique<TDIniFile>(FFolder / "Main.ini")) { SetMainIni(FIni.get()); }
  ~TSettingsScope() { SetMainIni(nullptr); }
  TDIniFile& Ini() { return *FIni; }
  const TTempFolder& Folder() const { return FFolder; }

 private:
  TTempFolder FFolder;
  std::unique_ptr<TDIniFile> FIni;
};

// A 16-bit mono wave of constant samples at 8 kHz.
std::string ConstantWave(int16_t value, int frames) {
  // Each frame adds two little-endian bytes, so 8 frames give a data chunk of 16 bytes.
  std::string data;
  for (int i = 0; i < frames; ++i)
    data += Le16(static_cast<uint16_t>(value));
  // Mono at 16 bits makes 2 bytes per sample, so the format chunk states a byte rate of 16000.
  return WaveFile(WaveFormatPCM, 1, 8000, 16, data);
}

// Expected gains scale 65536 by the position's share of the width, and each is truncated on its
// own. For 1 of 3, Right is 65536/3 → 21845 and Left is 65536·2/3 → 43690, so the two need not add
// to 65536. Positions outside 0..Width are held at the ends, and a width of zero or less gives
// 32768 to each side.
TEST(PanGains, FollowThePositionHeldToTheEnds) {
  struct {
    int32_t X, Width;
    uint32_t Left, Right;
  } const cases[] = {{0, 1000, 65536, 0},       {1000, 1000, 0, 65536}, {500, 1000, 32768, 32768},
                     {-40, 1000, 65536, 0},     {1300, 1000, 0, 65536}, {1, 3, 43690, 21845},
                     {250, 1000, 49152, 16384}, {10, 0, 32768, 32768},  {10, -1, 32768, 32768}};
  for (const auto& c : cases) {
    const TPanGains gains = PanGains(c.X, c.Width);
    EXPECT_EQ(gains.Left, c.Left) << c.X << " of " << c.Width;
    EXPECT_EQ(gains.Right, c.Right) << c.X << " of " << c.Width;
  }
}

TEST(SoundEvents, RegisterInOrderDisabledWithDefaultFiles) {
  TSounds sounds;
  // The result is the index of the first event added. "Open Program" and "Close Program" already
  // hold 0 and 1, so BDown lands at 2.
  EXPECT_EQ(sounds.RegisterSounds({"BDown", "BUp"}, true), 2);
  // Warning takes index 4, after BUp at 3. Registered with false, it is expected to be enabled and
  // to have no default file.
  EXPECT_EQ(sounds.RegisterSounds({"Warning"}, false), 4);
  ASSERT_EQ(sounds.Count(), 5);
  const std::vector<std::string> names = {"Open Program", "Close Program", "BDown", "BUp", "Warning"};
  for (int32_t i = 0; i < sounds.Count(); ++i) {
    EXPECT_EQ(sounds.Sound(i)->Name, names[static_cast<size_t>(i)]);
    EXPECT_NE(sounds.DialogRecord(i), nullptr);
  }
  EXPECT_EQ(sounds.Sound(0)->DefaultFileName, "Sounds/Open Program.wav");
  EXPECT_EQ(sounds.Sound(0)->FileName, "Sounds/Open Program.wav");
  EXPECT_FALSE(sounds.Sound(3)->Enabled);
  EXPECT_EQ(sounds.Sound(4)->DefaultFileName, "");
  EXPECT_TRUE(sounds.Sound(4)->Enabled);
  EXPECT_EQ(sounds.IndexOf("BUp"), 3);
  EXPECT_EQ(sounds.IndexOf("Nothing"), -1);
}

TEST(SoundEvents, NothingPlaysWhileSwitchedOffDisabledOrWithoutFile) {
  TOutputScope output;
  TTempFolder folder;
  WriteBytes(folder / "a.wav", ConstantWave(1000, 8));
  TSounds sounds;
  sounds.Sound(0)->FileName = folder / "a.wav";
  // Index 0 is disabled as registered, so this call must not play.
  sounds.PlaySoundPanned(0, 0, 100);  // registered disabled
  sounds.Sound(0)->Enabled = true;
  // The global switch stops even an event that is enabled on its own.
  sounds.SetEnabled(false);
  sounds.PlaySoundPanned(0, 0, 100);
  sounds.SetEnabled(true);
  sounds.Sound(1)->Enabled = true;
  // An enabled event with an empty file name must stay silent.
  sounds.Sound(1)->FileName.clear();
  sounds.PlaySoundPanned(1, 0, 100);
  // An index past Count() is ignored, without a throw.
  sounds.PlaySoundPanned(7, 0, 100);  // no such event
  EXPECT_TRUE(output.Output().Calls.empty());
  // No call got as far as loading, so no wave item was created.
  EXPECT_EQ(sounds.Sound(0)->WaveItem, nullptr);
  EXPECT_EQ(sounds.Sound(1)->WaveItem, nullptr);
}

TEST(SoundEvents, AnEnabledEventPlaysItsWavePannedAtTheItemRate) {
  TOutputScope output;
  TTempFolder folder;
  const std::string file = folder / "a.wav";
  WriteBytes(file, ConstantWave(1000, 80));
  TSounds sounds;
  sounds.Sound(0)->FileName = file;
  sounds.Sound(0)->Enabled = true;
  // At 250 of 1000 the gains are 49152 left and 16384 right. A sample of 1000 becomes
  // 1000·49152/65536 = 750 on the left and 1000·16384/65536 = 250 on the right.
  sounds.PlaySoundPanned(0, 250, 1000);
  // Each play first stops what is sounding, then hands over the new wave.
  ASSERT_EQ(output.Output().Calls, (std::vector<std::string>{"stop", "wave"}));
  const TWave& played = *output.Output().Waves.back();
  // The output receives the same object that TSounds holds as its current wave.
  EXPECT_EQ(&played, sounds.CurrentWave());
  EXPECT_EQ(played.Format().Channels, 2);
  EXPECT_EQ(played.Format().BitsPerSample, 16);
  EXPECT_EQ(played.SampleRate(), TSoundItem::DefaultSampleRate);
  // 80 frames at 8 kHz turn into 960 frames, so the item rate is twelve times the file's rate.
  EXPECT_EQ(played.SampleCount(), 960u);
  EXPECT_EQ(played.Sample(500, 0), 750);
  EXPECT_EQ(played.Sample(500, 1), 250);
  // The wave is kept: a changed file is not read again.
  WriteBytes(file, ConstantWave(-1000, 80));
  // Fully right gives the left side 0 and the right side 1000. The +1000 shows the cached wave was
  // played, not the rewritten file of −1000.
  sounds.PlaySoundPanned(0, 1000, 1000);
  EXPECT_EQ(output.Output().Waves.back()->Sample(500, 0), 0);
  EXPECT_EQ(output.Output().Waves.back()->Sample(500, 1), 1000);
}

TEST(SoundEvents, WavesOfOtherSampleSizesPlayAsSixteenBits) {
  TOutputScope output;
  TTempFolder folder;
  // The three bytes 00 00 40 are the 24-bit value 0x400000. Keeping its top 16 bits gives 0x4000 =
  // 16384.
  WriteBytes(folder / "a.wav",
             WaveFile(WaveFormatPCM, 1, 48000, 24, std::string("\x00\x00\x40", 3) + "\x00\x00\x40"));
  TSounds sounds;
  sounds.Sound(1)->FileName = folder / "a.wav";
  sounds.Sound(1)->Enabled = true;
  // Position 0 of width 2 puts everything on the left, so the right channel is 0.
  sounds.PlaySoundPanned(1, 0, 2);
  ASSERT_EQ(output.Output().Waves.size(), 1u);
  EXPECT_EQ(output.Output().Waves[0]->Sample(0, 0), 16384);
  EXPECT_EQ(output.Output().Waves[0]->Sample(0, 1), 0);
}

TEST(SoundEvents, ADamagedFileIsReportedOnceAndTheEventStaysSilent) {
  TOutputScope output;
  TTempFolder folder;
  // A RIFF header whose form type is not "WAVE" makes the read fail.
  WriteBytes(folder / "bad.wav", "RIFF" + Le32(4) + "AVI ");
  TSounds sounds;
  sounds.Sound(0)->FileName = folder / "bad.wav";
  sounds.Sound(0)->Enabled = true;
  EXPECT_THROW(sounds.PlaySoundPanned(0, 0, 10), EReadFileException);
  // After the first failure is thrown, the event is remembered as failed and later plays return
  // quietly.
  EXPECT_NO_THROW(sounds.PlaySoundPanned(0, 0, 10));
  EXPECT_TRUE(output.Output().Waves.empty());
}

TEST(SoundOptions, EventKeysAreWrittenOnlyAfterTheUserChangedAnEvent) {
  TSettingsScope settings;
  {
    TSounds sounds;
    // With an empty ini, loading still marks the options as loaded.
    sounds.LoadOptions();
    EXPECT_TRUE(sounds.OptionsLoaded());
    sounds.SetEnabled(false);
    // These changes are made without SetSoundsChanged. When the scope ends, only the global
    // Enabled and Music values are written.
    sounds.Sound(0)->Enabled = true;
  }
  TDIniFile& ini = settings.Ini();
  EXPECT_FALSE(ini.ReadBool(SoundsSection, "Enabled", true));
  EXPECT_TRUE(ini.ReadBool(SoundsSection, "Music", false));
  // No event keys exist, because the events were never marked as changed.
  EXPECT_FALSE(ini.ValueExists(SoundsSection, "Open Program"));
  EXPECT_FALSE(ini.ValueExists(SoundsSection, "Open Program Enabled"));
  {
    TSounds sounds;
    // BDown must be registered before LoadOptions so that its keys are read into index 2.
    sounds.RegisterSounds({"BDown"}, true);
    sounds.LoadOptions();
    EXPECT_FALSE(sounds.Enabled());
    EXPECT_FALSE(sounds.Sound(0)->Enabled);
    // Marking the events changed makes the destructor write a "<name>" and a "<name> Enabled" key
    // for every event.
    sounds.SetSoundsChanged();
    sounds.SetMusic(false);
    sounds.Sound(2)->Enabled = true;
    // The path is stored as given; the %APPDATA% part is not expanded.
    sounds.Sound(2)->FileName = "%APPDATA%/click.wav";
  }
  EXPECT_EQ(ini.ReadString(SoundsSection, "BDown", ""), "%APPDATA%/click.wav");
  EXPECT_TRUE(ini.ReadBool(SoundsSection, "BDown Enabled", false));
  // Once events are written, an untouched event still gets its default file stored.
  EXPECT_EQ(ini.ReadString(SoundsSection, "Close Program", ""), "Sounds/Close Program.wav");
  TSounds again;
  again.RegisterSounds({"BDown"}, true);
  again.LoadOptions();
  EXPECT_FALSE(again.Music());
  EXPECT_TRUE(again.Sound(2)->Enabled);
  EXPECT_EQ(again.Sound(2)->FileName, "%APPDATA%/click.wav");
  // Close Program was written as disabled in the earlier scope, so it loads disabled.
  EXPECT_FALSE(again.Sound(1)->Enabled);
}

TEST(SoundOptions, PlayingLoadsTheOptionsFirst) {
  TSettingsScope settings;
  TOutputScope output;
  TTempFolder folder;
  WriteBytes(folder / "a.wav", ConstantWave(5, 8));
  // The settings are written before TSounds exists, so the first play must read them itself.
  settings.Ini().WriteBool(SoundsSection, "Enabled", false);
  settings.Ini().WriteString(SoundsSection, "Open Program", folder / "a.wav");
  settings.Ini().WriteBool(SoundsSection, "Open Program Enabled", true);
  TSounds sounds;
  sounds.PlaySoundPanned(0, 0, 10);
  EXPECT_TRUE(sounds.OptionsLoaded());
  // The Enabled=false read from the ini blocks the first play.
  EXPECT_TRUE(output.Output().Calls.empty()) << "sounds are switched off in the settings";
  sounds.SetEnabled(true);
  // After switching sounds on, the file path taken from the ini plays.
  sounds.PlaySoundPanned(0, 0, 10);
  EXPECT_EQ(output.Output().Waves.size(), 1u);
}

TEST(SoundDialogRecords, ApplyHandsEachEventItsFileStateAndChosenWave) {
  TTempFolder folder;
  WriteBytes(folder / "one.wav", ConstantWave(100, 8001));
  WriteBytes(folder / "two.wav", ConstantWave(200, 8));
  TSounds sounds;
  sounds.RegisterSounds({"BDown", "BUp"}, true);
  sounds.Sound(0)->FileName = folder / "one.wav";
  sounds.Sound(3)->FileName = "";
  sounds.InitDialogRecords();
  EXPECT_TRUE(sounds.DialogRecord(0)->Exists);
  // 8001 frames at 8000 Hz last 1000.125 ms, and the expected Length of 1000 is that value with
  // the fraction dropped.
  EXPECT_EQ(sounds.DialogRecord(0)->Length, 1000u);
  // The relative default file does not exist here, so Exists is false, but the record keeps the
  // name.
  EXPECT_FALSE(sounds.DialogRecord(1)->Exists);
  EXPECT_EQ(sounds.DialogRecord(1)->FileName, "Sounds/Close Program.wav");
  // An empty file name gives a record that does not exist.
  EXPECT_FALSE(sounds.DialogRecord(3)->Exists);

  // 0: enabled with a chosen wave; 1: enabled with a file; 2: a chosen wave but disabled; 3: left as it was.
  auto chosen = std::make_unique<TWave>();
  chosen->ReadFromFile(folder / "two.wav");
  const TWave* chosenWave = chosen.get();
  // The record takes ownership of the wave. The raw pointer is kept only to check identity
  // afterwards.
  sounds.DialogRecord(0)->Wave = std::move(chosen);
  sounds.DialogRecord(0)->FileName = folder / "two.wav";
  sounds.DialogRecord(0)->Enabled = true;
  sounds.DialogRecord(1)->FileName = folder / "one.wav";
  sounds.DialogRecord(1)->Enabled = true;
  sounds.DialogRecord(2)->Wave = std::make_unique<TWave>(1, 16, 8000);
  sounds.DialogRecord(2)->FileName = folder / "two.wav";
  // The arguments become the global Enabled and Music values, as the checks below show.
  sounds.ApplyDialogRecords(false, true);

  EXPECT_FALSE(sounds.Enabled());
  EXPECT_TRUE(sounds.Music());
  ASSERT_NE(sounds.Sound(0)->WaveItem, nullptr);
  // A wave chosen in the dialog is used as the very same object.
  EXPECT_EQ(sounds.Sound(0)->WaveItem->Wave(), chosenWave);
  EXPECT_EQ(sounds.Sound(0)->FileName, folder / "two.wav");
  EXPECT_TRUE(sounds.Sound(0)->Enabled);
  ASSERT_NE(sounds.Sound(1)->WaveItem, nullptr);
  // Without a chosen wave, the record's file is read and converted to the item rate.
  EXPECT_EQ(sounds.Sound(1)->WaveItem->Wave()->SampleRate(), TSoundItem::DefaultSampleRate);
  EXPECT_TRUE(sounds.Sound(1)->Enabled);
  // A disabled record gets no wave item. Its chosen wave is released, but its file name is still
  // taken.
  EXPECT_EQ(sounds.Sound(2)->WaveItem, nullptr);
  EXPECT_FALSE(sounds.Sound(2)->Enabled);
  EXPECT_EQ(sounds.Sound(2)->FileName, folder / "two.wav");
  EXPECT_EQ(sounds.DialogRecord(2)->Wave, nullptr);
  EXPECT_EQ(sounds.Sound(3)->FileName, "");
}

// A data folder with two themes: "custom" inherits "base"; the fallback "freedesktop" has the rest.
class SoundTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    // "freedesktop" is the fallback theme searched last.
    Theme("freedesktop", "", {"dialog-warning.oga", "window-question.oga", "bell.oga", "complete.oga"});
    Theme("base", "", {"dialog-error.wav"});
    // A ".disabled" file marks that event as switched off by the theme.
    Theme("custom", "Inherits=base\n", {"dialog-information.disabled", "dialog-warning-urgent.ogg"});
  }
  void Theme(const std::string& name, const std::string& inherits, const std::vector<std::string>& files) {
    const std::string root = Data.Path() + "sounds/" + name + "/";
    std::filesystem::create_directories(root + "stereo");
    WriteBytes(root + "index.theme", "[Sound Theme]\nName=" + name + "\n" + inherits +
                                         "Directories=stereo\n\n[stereo]\nOutputProfile=stereo\n");
    for (const std::string& file : files)
      WriteBytes(root + "stereo/" + file, "x");
  }
  std::string File(const std::string& theme, const std::string& name) {
    return Data.Path() + "sounds/" + theme + "/stereo/" + name;
  }

  TTempFolder Data;
  // Results are copied here so they can be checked after the scopes that produced them have ended.
  std::vector<std::string> Calls;
  std::string Log;
};

TEST_F(SoundTheme, NamesAreFoundInTheThemeItsParentsAndTheFallbackShortenedAtDashes) {
  // The missing first folder checks that a folder without themes is skipped.
  const std::vector<std::string> folders = {"/nonexistent/", Data.Path()};
  struct {
    std::vector<std::string> Names;
    std::string Theme, Found;
  } const cases[] = {
      {{"dialog-warning-urgent"}, "custom", File("custom", "dialog-warning-urgent.ogg")},
      {{"dialog-warning"}, "custom", File("freedesktop", "dialog-warning.oga")},
      {{"dialog-error"}, "custom", File("base", "dialog-error.wav")},
      {{"dialog-error"}, "freedesktop", ""},
      {{"dialog-information"}, "custom", ""},  // the theme switches it off
      {{"dialog-question", "window-question"}, "custom", File("freedesktop", "window-question.oga")},
      {{"bell-window-system"}, "unknown", File("freedesktop", "bell.oga")},
      {{"complete"}, "", File("freedesktop", "complete.oga")},
      {{"menu-click"}, "custom", ""},
  };
  // Names are searched in the theme, then its parents, then the fallback, with trailing dash parts
  // dropped, so "bell-window-system" finds "bell". The fallback does not inherit "base". A
  // disabled name gives "" rather than a shorter match. With several names, a later one is tried
  // when the earlier ones are not found.
  for (const auto& c : cases)
    EXPECT_EQ(ThemeSoundFile(c.Names, c.Theme, folders), c.Found) << c.Names[0] << " in " << c.Theme;
}

TEST_F(SoundTheme, EventSoundsPlayTheirThemeFilesAndSayWhatTheyPlay) {
  {
    TEnvironmentScope environment;
    environment.Set("XDG_DATA_DIRS", Data.Path());
    // XDG_DATA_HOME points to a missing folder so that the user's own themes cannot be found.
    environment.Set("XDG_DATA_HOME", Data / "nothing");
    SetSoundThemeName("custom");
    TOutputScope output;
    TMainLogScope log;
    PlayWindowsSound(wsSystemQuestion);
    PlayWindowsSound(wsSystemHand);
    // The theme disables this event, so it is logged but produces no output call.
    PlayWindowsSound(wsSystemAsterisk);  // switched off by the theme
    PlayThemeSound("complete");
    // The override is cleared before the scopes end, so it does not outlive this test.
    SetSoundThemeName("");
    Calls = output.Output().Calls;
    // Text() closes the log before reading it, so every line is on disk.
    Log = log.Text();
  }
  EXPECT_EQ(Calls, (std::vector<std::string>{"file " + File("freedesktop", "window-question.oga"),
                                             "file " + File("base", "dialog-error.wav"),
                                             "file " + File("freedesktop", "complete.oga")}));
  EXPECT_NE(Log.find("Play windows sound SystemQuestion."), std::string::npos);
  EXPECT_NE(Log.find("Play sound " + File("base", "dialog-error.wav") + "."), std::string::npos);
  EXPECT_NE(Log.find("Play windows sound SystemAsterisk."), std::string::npos);
  // The disabled asterisk event logs "Play sound" with an empty name and plays nothing.
  EXPECT_NE(Log.find("Play sound ."), std::string::npos) << "an empty name plays nothing";
}

TEST(SoundThemeName, ComesFromTheDesktopElseTheGtkSettingsElseFreedesktop) {
  TTempFolder config;
  TEnvironmentScope environment;
  environment.Set("XDG_CONFIG_HOME", config.Path());
  // With an empty config folder, the name falls back to "freedesktop".
  EXPECT_EQ(SoundThemeName(), "freedesktop");
  std::filesystem::create_directories(config / "gtk-3.0");
  // The spaces around "=" must not stop the key from being read.
  WriteBytes(config / "gtk-3.0/settings.ini",
             "[Settings]\ngtk-theme-name=Adwaita\ngtk-sound-theme-name = ocean\n");
  EXPECT_EQ(SoundThemeName(), "ocean");
  // A name that is set wins over the GTK settings file.
  SetSoundThemeName("deepin");
  const std::string given = SoundThemeName();
  SetSoundThemeName("");
  EXPECT_EQ(given, "deepin");
}

TEST(WindowsSounds, NamesAndThemeNamesOfTheSixteenEvents) {
  // The variable starts at a different value, so each lookup that succeeds must overwrite it.
  TWindowsSound sound = wsSystemStart;
  EXPECT_TRUE(WindowsSoundByName(".Default", sound));
  EXPECT_EQ(sound, wsDefault);
  EXPECT_TRUE(WindowsSoundByName("SystemExclamation", sound));
  EXPECT_EQ(sound, wsSystemExclamation);
  // A theme sound name is not a Windows sound name, so the lookup fails.
  EXPECT_FALSE(WindowsSoundByName("complete", sound));
  EXPECT_EQ(WindowsSoundNames[wsSystemStart], std::string("SystemStart"));
  // front() is the first candidate name that is tried in the theme.
  EXPECT_EQ(ThemeSoundNames(wsSystemHand).front(), "dialog-error");
  EXPECT_EQ(ThemeSoundNames(wsSystemExclamation).front(), "dialog-warning");
  EXPECT_EQ(ThemeSoundNames(wsSystemAsterisk).front(), "dialog-information");
  EXPECT_EQ(ThemeSoundNames(wsSystemQuestion).front(), "dialog-question");
}

}  // namespace
}  // namespace movarix::test

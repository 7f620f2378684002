// The desktop's sounds: the "Sounds" dialog (cells, popup menu, Apply into the settings, its picture), the
// theme sounds of messages and long operations, the "Sounds..." command, and playing on a machine without
// any sound device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "app/ui/uBusyCursor.h"
#include "app/ui/uCommonMenu.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "log/ui/uMessageDialog.h"
#include "process/uLongOperation.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"
#include "sound/SoundTestSupport.h"
#include "sound/uSoundOutput.h"
#include "sound/uSounds.h"
#include "sound/ui/uDesktopSoundOutput.h"
#include "sound/ui/uDesktopSounds.h"
#include "sound/ui/uSoundsDialog.h"
#include "sound/ui/uXSettings.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// No test reaches a sound server or a sound card: the server is one that does not exist, and libcanberra
// is given a driver that does not exist. Set before anything of the toolkit's sound is first used.
[[maybe_unused]] const bool GNoSoundDevice = [] {
  // The final argument 1 makes setenv replace any value already in the environment, so a server or
  // driver set for the run is never reached.
  setenv("PULSE_SERVER", "unix:/nonexistent/movarix-test-pulse", 1);
  setenv("CANBERRA_DRIVER", "movarix-test-none", 1);
  // The lambda returns a value only so that it can initialize GNoSoundDevice, which runs it during
  // static initialization, before any test body.
  return true;
}();

// A 16-bit mono wave of frames samples at 8 kHz.
void WriteWave(const std::string& path, uint32_t frames) {
  // The sample count is set before the loop because SetSample writes into existing frames.
  TWave wave(1, 16, 8000);
  wave.SetSampleCount(frames);
  for (uint32_t i = 0; i < frames; ++i)
    wave.SetSample(i, 0, static_cast<int32_t>(i % 200) * 100 - 10000);
  // As a gtest fatal assertion inside a void helper, a failed write ends only WriteWave; the
  // calling test goes on.
  ASSERT_TRUE(wave.WriteToFile(path));
}

// A sound theme of its own ("freedesktop" with the sounds the program names) for one test.
class TThemeScope {
 public:
  // The shared counter gives each instance its own folder (theme-1/, theme-2/, …), so one test's
  // theme never lingers into the next.
  TThemeScope() : FFolder(test::RunFolder() + "theme-" + std::to_string(++FCount) + "/") {
    const std::string stereo = FFolder + "sounds/freedesktop/stereo/";
    fs::create_directories(stereo);
    // The index names a single directory, stereo, where the sounds below are placed.
    std::ofstream(FFolder + "sounds/freedesktop/index.theme") << "[Sound Theme]\nDirectories=stereo\n";
    for (const char* name :
         {"dialog-information", "dialog-warning", "dialog-error", "window-question", "bell", "complete"})
      std::ofstream(stereo + name + ".oga") << "x";
    // Lookup is pointed at the scope's folder, and the user's data home is pointed at a folder
    // that does not exist, so only this theme can be found.
    FEnvironment.Set("XDG_DATA_DIRS", FFolder);
    FEnvironment.Set("XDG_DATA_HOME", FFolder + "none");
    SetSoundThemeName("freedesktop");
  }
  // The destructor body runs before FEnvironment is destroyed, so the theme name is changed while
  // the scope's variables are still set.
  ~TThemeScope() { SetSoundThemeName(""); }
  // What the recording output notes for the theme's sound.
  std::string Sound(const std::string& name) const {
    // For example, Sound("bell") gives "file <folder>sounds/freedesktop/stereo/bell.oga", the form
    // TRecordingOutput puts in Calls.
    return "file " + FFolder + "sounds/freedesktop/stereo/" + name + ".oga";
  }

 private:
  // Shared by every TThemeScope, so the folder numbers keep rising across all tests of the run.
  static inline int FCount = 0;
  std::string FFolder;
  test::TEnvironmentScope FEnvironment;
};

class SoundsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recording output is installed before TSounds and the dialog exist, so anything they play
    // is noted rather than heard.
    SetSoundOutput(Output);
    // One folder per test name keeps the wave files of different tests apart.
    Folder =
        test::RunFolder() + "sounds-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::create_directories(Folder);
    // 8001 frames at 8000 per second is 1.000125 seconds, shown as "1.000" in the Length column;
    // the 4001 frames of other.wav show as "0.500".
    WriteWave(Folder + "click.wav", 8001);
    WriteWave(Folder + "other.wav", 4001);
    Sounds = std::make_unique<TSounds>();
    // The two names follow the built-in "Open Program" and "Close Program", so BDown is event 2
    // and BUp is event 3.
    Sounds->RegisterSounds({"BDown", "BUp"}, true);
    // The options are loaded before the assignments below, so stored settings cannot overwrite
    // them.
    Sounds->LoadOptions();
    // Event 2 gets an existing file and is enabled; event 3 gets a file that is never written and
    // stays disabled, so the strike-out checks have one case of each.
    Sounds->Sound(2)->FileName = Folder + "click.wav";
    Sounds->Sound(2)->Enabled = true;
    Sounds->Sound(3)->FileName = Folder + "missing.wav";
    // The dialog works on the TSounds it is given, so Sounds must outlive Dialog, which is why
    // TearDown resets Dialog first.
    Dialog = std::make_unique<TfSounds>(*Sounds);
    Dialog->Init();
  }
  void TearDown() override {
    Dialog.reset();
    Sounds.reset();
    SetSoundOutput(nullptr);
  }
  // Selects only the data row.
  void SelectRow(int32_t row) {
    // Clearing the selection first makes a popup command act on this row alone.
    Dialog->DViewSounds->DeselectAll();
    Dialog->DViewSounds->SelectRow(row);
  }
  std::vector<std::string> Column(int32_t column) {
    std::vector<std::string> texts;
    // The rows run to Sounds->Count(), one text for each event.
    for (int32_t row = 0; row < Sounds->Count(); ++row)
      texts.push_back(Dialog->CellText(column, row));
    return texts;
  }

  // Declared first, so it is destroyed after every other member.
  test::TSettingsScope Settings;
  std::shared_ptr<test::TRecordingOutput> Output = std::make_shared<test::TRecordingOutput>();
  std::string Folder;
  std::unique_ptr<TSounds> Sounds;
  std::unique_ptr<TfSounds> Dialog;
};

TEST_F(SoundsDialog, ShowsEveryEventWithItsStateFileAndLength) {
  EXPECT_EQ(Dialog->windowTitle(), "Sounds");
  EXPECT_EQ(Dialog->DViewSounds->RowCount(), 4);
  std::vector<std::string> captions;
  for (const TColumn& column : Dialog->DViewSounds->Columns())
    captions.push_back(column.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Event", "Enabled", "File Name", "Length"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Open Program", "Close Program", "BDown", "BUp"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"No", "No", "Yes", "No"}));
  EXPECT_EQ(Column(2)[2], Folder + "click.wav");
  EXPECT_EQ(Column(3)[2], "1.000");
  EXPECT_EQ(Column(3)[3], "0.000");
  // Disabled events and missing files are struck out.
  TDCanvas& canvas = Dialog->DViewSounds->Bitmap().Canvas();
  // CellText sets the grid canvas's font as it works, so the strike-out flag must be read right
  // after the call for that cell.
  const auto struck = [&](int32_t column, int32_t row) {
    Dialog->CellText(column, row);
    return canvas.Font().strikeOut();
  };
  // BUp is disabled, so its Event cell is struck out; BDown is enabled, so its cell is not.
  EXPECT_TRUE(struck(0, 3));
  EXPECT_FALSE(struck(0, 2));
  // The File Name cell is struck out for the missing missing.wav but not for click.wav.
  EXPECT_TRUE(struck(2, 3));
  EXPECT_FALSE(struck(2, 2));
  // The Enabled column is not struck out even for a disabled event.
  EXPECT_FALSE(struck(1, 3));
  EXPECT_FALSE(Dialog->ButtonSounds->isVisible());
  EXPECT_TRUE(Dialog->ButtonSounds->Down()) << "it carries the master switch";
}

TEST_F(SoundsDialog, ThePopupMenuMarksTheCurrentRowsState) {
  // Row 2 is BDown, which SetUp enabled, so Enable1 is checked.
  Dialog->DViewSounds->SetActualRow(2);
  Dialog->PopupMenuSoundsPopup();
  EXPECT_TRUE(Dialog->Enable1->isEnabled());
  EXPECT_TRUE(Dialog->Enable1->isChecked());
  EXPECT_FALSE(Dialog->Disable1->isChecked());
  // With no current row both commands are disabled, and the menu shows Disable1 checked.
  Dialog->DViewSounds->SetActualRow(-1);
  Dialog->PopupMenuSoundsPopup();
  EXPECT_FALSE(Dialog->Enable1->isEnabled());
  EXPECT_FALSE(Dialog->Disable1->isEnabled());
  EXPECT_FALSE(Dialog->Enable1->isChecked());
  EXPECT_TRUE(Dialog->Disable1->isChecked());
  EXPECT_EQ(Dialog->PopupMenuSounds->defaultAction(), Dialog->Preview1);
}

TEST_F(SoundsDialog, EditsReachTheEventsAndTheSettingsOnApply) {
  std::vector<std::string> offered;
  // ChooseSoundFile() returns the hook itself, so the test replaces the file chooser, records what
  // it is offered and returns other.wav.
  ChooseSoundFile() = [&](QWidget*, const std::string& filter, const std::string& fileName,
                          const std::string& folder) {
    offered = {filter, fileName, folder};
    return Folder + "other.wav";
  };
  // DialogRecord(0) is the dialog's copy of event 0; its file is put in a folder that does not
  // exist, to see what the chooser is given.
  Sounds->DialogRecord(0)->FileName = Folder + "gone/old.wav";
  SelectRow(0);
  // The steps run on row 0 (enable, then choose a file), then row 2 (disable) and then row 3
  // (beep).
  Dialog->Enable1->trigger();
  Dialog->Select1->trigger();
  SelectRow(2);
  Dialog->Disable1->trigger();
  SelectRow(3);
  Dialog->SetBeep1->trigger();
  // The hook is cleared at once, so later tests get the real chooser.
  ChooseSoundFile() = nullptr;
  // The old file name is passed as it was, but the folder offered is Folder, not the missing gone/
  // folder.
  EXPECT_EQ(offered, (std::vector<std::string>{"Sound Wave (*.wav)|*.wav|All Files (*.*)|*.*",
                                               Folder + "gone/old.wav", Folder}));
  const std::string chosen = ShortenPath(Folder + "other.wav");
  EXPECT_EQ(Column(2)[0], chosen);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Yes", "No", "No", "No"}));
  // The length of the newly chosen other.wav: 4001 frames at 8000 per second.
  EXPECT_EQ(Column(3)[0], "0.500");
  EXPECT_TRUE(Sounds->SoundsChanged());
  // The edits so far live only in the dialog's records; SoundsChanged already reports them, but
  // the events are untouched.
  EXPECT_FALSE(Sounds->Sound(0)->Enabled) << "nothing changes before Apply";

  Dialog->ButtonApply->click();
  EXPECT_TRUE(Sounds->Sound(0)->Enabled);
  EXPECT_EQ(Sounds->Sound(0)->FileName, chosen);
  ASSERT_NE(Sounds->Sound(0)->WaveItem, nullptr);
  // A count of 4001 shows that Apply loaded other.wav, not the 8001-frame click.wav.
  EXPECT_EQ(Sounds->Sound(0)->WaveItem->Wave()->SampleCount(), 4001u) << "the chosen wave itself";
  EXPECT_FALSE(Sounds->Sound(2)->Enabled);
  // SetBeep1 cleared the file of event 3.
  EXPECT_EQ(Sounds->Sound(3)->FileName, "");

  Dialog.reset();
  Sounds.reset();  // stores the options
  EXPECT_EQ(MainIni()->ReadString(SoundsSection, "Open Program", ""), chosen);
  EXPECT_TRUE(MainIni()->ReadBool(SoundsSection, "Open Program Enabled", false));
  EXPECT_FALSE(MainIni()->ReadBool(SoundsSection, "BDown Enabled", true));
  // The beep choice writes a BUp key with an empty value, whereas the next test shows that
  // untouched events write no key at all.
  EXPECT_TRUE(MainIni()->ValueExists(SoundsSection, "BUp"));
  EXPECT_EQ(MainIni()->ReadString(SoundsSection, "BUp", "?"), "");
}

TEST_F(SoundsDialog, TheFileChoiceNamesItsFiltersInTheChosenLanguage) {
  // The language files are read from the source tree's resources folder.
  TDictionary languages(std::string(MOVARIX_SOURCE_DIR) + "/resources/Languages/");
  languages.SetLanguageIndex(0);  // Czech
  // The dictionary is installed before the file choice, so the filter text is translated as the
  // dialog builds it.
  SetDictionary(&languages);
  std::string offered;
  ChooseSoundFile() = [&](QWidget*, const std::string& filter, const std::string&, const std::string&) {
    offered = filter;
    return std::string();
  };
  SelectRow(0);
  Dialog->Select1->trigger();
  ChooseSoundFile() = nullptr;
  // The hook and the dictionary are both reset before the checks, so later tests see neither.
  SetDictionary(nullptr);
  // The filter shows that only the captions are translated; the patterns *.wav and *.* stay the
  // same.
  EXPECT_EQ(offered, "Zvukový soubor Wave (*.wav)|*.wav|Všechny soubory (*.*)|*.*");
}

TEST_F(SoundsDialog, CancelChangesNoEventAndAnUnchangedPopupWritesNoEventKeys) {
  ChooseSoundFile() = [](QWidget*, const std::string&, const std::string&, const std::string&) {
    return std::string();
  };
  SelectRow(2);
  Dialog->Select1->trigger();  // cancelled
  ChooseSoundFile() = nullptr;
  EXPECT_FALSE(Sounds->SoundsChanged());
  Dialog.reset();
  Sounds.reset();
  // The master "Enabled" key is written even though no event key is.
  EXPECT_TRUE(MainIni()->ValueExists(SoundsSection, "Enabled"));
  EXPECT_FALSE(MainIni()->ValueExists(SoundsSection, "BDown"));
  EXPECT_FALSE(MainIni()->ValueExists(SoundsSection, "BDown Enabled"));

  // A new TSounds and dialog are built over the settings just stored, with only BDown registered.
  Sounds = std::make_unique<TSounds>();
  Sounds->RegisterSounds({"BDown"}, false);
  Sounds->LoadOptions();
  Dialog = std::make_unique<TfSounds>(*Sounds);
  Dialog->Init();
  SelectRow(2);
  Dialog->Disable1->trigger();
  // Cancel drops the dialog's edit, so the event keeps its state and that state is what gets
  // stored.
  Dialog->ButtonCancel->click();
  EXPECT_TRUE(Sounds->Sound(2)->Enabled);
  Dialog.reset();
  Sounds.reset();
  EXPECT_TRUE(MainIni()->ReadBool(SoundsSection, "BDown Enabled", false)) << "the event as it was";
}

TEST_F(SoundsDialog, PreviewPlaysTheFileAndABeepWithoutOne) {
  TThemeScope theme;
  // Row 3 is switched to the beep, and row 2 is then added to the selection without clearing it,
  // so rows 2 and 3 are both selected.
  SelectRow(3);
  Dialog->SetBeep1->trigger();
  Dialog->DViewSounds->SelectRow(2);
  // Preview plays the selected rows in row order: click.wav for row 2, then the theme's "bell" for
  // row 3, which has no file.
  Dialog->Preview1->trigger();
  EXPECT_EQ(Output->Calls, (std::vector<std::string>{"file " + Folder + "click.wav", theme.Sound("bell")}));
}

TEST_F(SoundsDialog, RendersAtRatioOneAndTwo) {
  Dialog->resize(560, 240);
  Dialog->DViewSounds->SetActualRow(2);
  Dialog->DViewSounds->SelectRow(2);
  Dialog->show();
  // The events are processed for 200 ms so that layout and painting are done before the pictures
  // are saved.
  test::ProcessEventsFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(test::SaveWindowPictures(*Dialog, "desktop_sounds_dialog"));
  // The grid fills the window above the buttons, which sit in its bottom right corner.
  EXPECT_EQ(Dialog->DViewSounds->geometry().left(), FormBorder());
  // QRect::bottom() and right() are inclusive, hence the + 1 before the border is added.
  EXPECT_EQ(Dialog->DViewSounds->geometry().bottom() + 1 + FormBorder(), Dialog->ButtonCancel->y());
  EXPECT_EQ(Dialog->ButtonApply->geometry().right() + 1 + FormBorder(), Dialog->width());
  EXPECT_LT(Dialog->ButtonOK->x(), Dialog->ButtonCancel->x());

  // On a screen of twice the pixel density the grid's text has the screen's detail.
  QScreen* dense = test::ScreenWithRatio(2);
  // Asserted, because the steps below need the dense screen.
  ASSERT_NE(dense, nullptr);
  test::MoveToScreen(*Dialog, *dense);
  TDView& grid = *Dialog->DViewSounds;
  ASSERT_EQ(grid.Bitmap().Ratio(), 2);
  // The rectangle lies within the Event column of the first data row, one row height down below
  // the caption row.
  const QRect events(grid.ColumnLeft(0) + 1, grid.RowHeight() + 1, grid.Columns()[0].RealWidth - 3,
                     grid.RowHeight() - 3);
  EXPECT_TRUE(test::HasPixelDetail(grid.Bitmap().Image(), events));
  Dialog->hide();
}

TEST(DesktopSounds, MessagesAndLongOperationsPlayTheirThemeSoundsAndTheMenuOpensTheDialog) {
  test::TSettingsScope settings;
  TThemeScope theme;
  // The current event sound player is kept and put back at the end, since TDesktopSounds changes
  // the players the rest of the run would use.
  const TEventSoundPlayer quiet = EventSoundPlayer();
  std::vector<std::string> shown;
  int rows = 0;
  TModalResult result = mrNone;
  // The driver runs when the dialog is shown modally: it records the title and row count, then
  // presses Escape and reads the result.
  test::TFormDriver driver([&](QWidget& window) {
    auto& dialog = dynamic_cast<TfSounds&>(window);
    shown.push_back(dialog.windowTitle().toStdString());
    rows = dialog.DViewSounds->RowCount();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    result = dialog.ModalResult();
  });
  {
    TDesktopSounds sounds;
    auto output = std::make_shared<test::TRecordingOutput>();
    SetSoundOutput(output);
    // Each message level maps to one theme sound: confirmation to window-question, information to
    // dialog-information, warning to dialog-warning and error to dialog-error.
    for (TMessageLevel level : {mlConfirmation, mlInformation, mlWarning, mlError})
      PlayEventSound(LevelSoundEvent(level));
    // The long operation's "SystemAsterisk" maps to the theme's "complete".
    TGUILongOperationView().PlayEventSound("SystemAsterisk");
    EXPECT_EQ(output->Calls,
              (std::vector<std::string>{theme.Sound("window-question"), theme.Sound("dialog-information"),
                                        theme.Sound("dialog-warning"), theme.Sound("dialog-error"),
                                        theme.Sound("complete")}));
    // ButtonDown() is the index of BDown, and BUp follows it.
    EXPECT_EQ(Sounds().Sound(sounds.ButtonDown())->Name, "BDown");
    EXPECT_EQ(Sounds().Sound(sounds.ButtonDown() + 1)->Name, "BUp");
    // The button sound hook is set only while the TDesktopSounds object lives; the check after the
    // block shows it cleared.
    EXPECT_TRUE(TButtonSound::Play != nullptr);

    QMenuBar bar;
    QMenu* options = bar.addMenu(QStringLiteral("Options"));
    // The Options menu gets the object name Options1, and after AttachCommonMenu the bar holds an
    // action named Sounds1.
    options->setObjectName(QStringLiteral("Options1"));
    AttachCommonMenu(&bar);
    // Triggering the action runs the dialog modally, so the driver's callback has run by the time
    // it returns.
    bar.findChild<QAction*>(QStringLiteral("Sounds1"))->trigger();
    EXPECT_EQ(shown, std::vector<std::string>{"Sounds"});
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(result, mrCancel) << "Escape cancels";
    // Opening the dialog loaded the sound options.
    EXPECT_TRUE(Sounds().OptionsLoaded());
  }
  EXPECT_TRUE(TButtonSound::Play == nullptr);
  // Once the TDesktopSounds object is gone, no Sounds command is left.
  EXPECT_FALSE(SoundsCommand());
  EventSoundPlayer() = quiet;
}

TEST(DesktopSounds, TheShippedSoundsAreShortWavesThatPlay) {
  // The shipped waves are found in the build tree, not the source tree.
  const std::string folder = std::string(MOVARIX_BUILD_DIR) + "/src/Sounds/";
  struct {
    const char* Name;
    uint32_t MinLength, MaxLength;
  } const sounds[] = {
      {"Open Program", 300, 1000}, {"Close Program", 300, 1000}, {"BDown", 5, 60}, {"BUp", 5, 60}};
  for (const auto& sound : sounds) {
    SCOPED_TRACE(sound.Name);
    const std::string file = folder + sound.Name + ".wav";
    ASSERT_TRUE(fs::exists(file)) << "written with the program";
    TWave wave;
    wave.ReadFromFile(file);
    EXPECT_EQ(wave.Format().BitsPerSample, 16);
    EXPECT_GE(wave.Length(), sound.MinLength);
    EXPECT_LE(wave.Length(), sound.MaxLength);
    int32_t peak = 0;
    // The peak is taken over channel 0, in signed 16-bit sample units.
    for (uint32_t i = 0; i < wave.SampleCount(); ++i)
      peak = std::max(peak, std::abs(wave.Sample(i, 0)));
    EXPECT_GT(peak, 2000) << "audible";
    EXPECT_LT(peak, 16000) << "not harsh";
    TWaveItem item;
    item.ReadFromFile(file);
    // A TWaveItem read from the same file yields a wave at TSoundItem::DefaultSampleRate.
    EXPECT_EQ(item.Wave()->SampleRate(), TSoundItem::DefaultSampleRate);
  }
}

// The settings bytes as a settings manager writes them, in either byte order.
std::string XSettingsBytes(bool bigEndian) {
  // Writes value in size bytes, lowest byte first, or reversed for big-endian: number(400, 4)
  // gives 90 01 00 00, or 00 00 01 90.
  const auto number = [bigEndian](uint32_t value, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[bigEndian ? size - 1 - i : i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // Zero bytes pad the text to a multiple of 4: "ocean" (5) gets 3 and "Net/SoundThemeName" (18)
  // gets 2.
  const auto padded = [](std::string text) { return text + std::string((4 - text.size() % 4) % 4, '\0'); };
  // Each XSETTINGS entry is a type byte, an unused byte, a 2-byte name length, the padded name, a
  // 4-byte serial (7 here) and then the value.
  const auto setting = [&](uint8_t type, const std::string& name, const std::string& value) {
    return number(type, 1) + std::string(1, '\0') + number(static_cast<uint32_t>(name.size()), 2) +
           padded(name) + number(7, 4) + value;
  };
  // The header is the byte-order byte, three unused bytes, serial 42 and a count of 3, followed by
  // an integer, a color of 8 bytes and a string entry.
  return number(bigEndian ? 1 : 0, 1) + std::string(3, '\0') + number(42, 4) + number(3, 4) +
         setting(0, "Net/DoubleClickTime", number(400, 4)) + setting(2, "Gtk/Color", std::string(8, '\x7f')) +
         setting(1, "Net/SoundThemeName", number(5, 4) + padded("ocean"));
}

TEST(DesktopSounds, TheSessionsSoundThemeIsReadFromItsSettingsInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    const std::string bytes = XSettingsBytes(bigEndian);
    EXPECT_EQ(XSettingsString(bytes, "Net/SoundThemeName"), "ocean") << bigEndian;
    // An integer setting has no string value, so it reads as empty.
    EXPECT_EQ(XSettingsString(bytes, "Net/DoubleClickTime"), "") << "no string";
    EXPECT_EQ(XSettingsString(bytes, "Net/IconThemeName"), "");
    // Every truncated prefix, including ones that cut inside the string's length or padding, must
    // give an empty result rather than reading past the end.
    for (size_t length = 0; length < bytes.size(); ++length)
      EXPECT_EQ(XSettingsString(bytes.substr(0, length), "Net/SoundThemeName"), "") << length;
  }
  EXPECT_EQ(DesktopXSetting("Net/SoundThemeName"), "") << "the offscreen platform has no session";
}

// Without a sound server or card every kind of playing returns at once, and the main log gets one warning.
TEST(DesktopSounds, WithoutASoundDevicePlayingReturnsAtOnceWithOneWarning) {
  test::TSettingsScope settings;
  test::TMainLogScope log;
  const std::string folder = settings.Folder() + "waves/";
  fs::create_directories(folder);
  WriteWave(folder + "click.wav", 800);
  const std::string system = settings.Folder() + "system.oga";
  std::ofstream(system) << "x";
  // The real desktop output is used here, not the recording one, so the environment set at the top
  // of the file is what it meets.
  auto output = std::make_shared<TDesktopSoundOutput>();
  SetSoundOutput(output);
  TSounds sounds;
  sounds.Sound(0)->FileName = folder + "click.wav";
  sounds.Sound(0)->Enabled = true;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    // Each round plays the wave through the panned path, the wave and the .oga file through the
    // file path, and then stops.
    sounds.PlaySoundPanned(0, 10, 100);
    PlaySoundFile(folder + "click.wav");
    PlaySoundFile(system);
    StopSound();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // Far below any time-out a blocked call would wait for; the calls only queue or give up.
  EXPECT_LT(took, std::chrono::seconds(5));
  // The stops leave the wave player idle.
  EXPECT_FALSE(output->WavePlayer().Playing());
  // File playing is handled away from the calling thread, so the test waits for 3 rounds × 2 files
  // = 6 handled requests.
  EXPECT_TRUE(test::WaitUntil([&] { return output->FilePlayer().Handled() == 6; }, std::chrono::seconds(20)));
  // Both references to the output are dropped before the log is counted.
  SetSoundOutput(nullptr);
  output.reset();
  // Nine plays are tried, but the warning is written once.
  EXPECT_EQ(log.Count("Sounds are not played"), 1u) << log.Text();
}

}  // namespace
}  // namespace movarix

/*
 * Tests the options dialog: how it lays options out in columns that fit a work area, the control
 * built for each kind with its hints and mnemonics, how entries are checked, and how templates,
 * choosers, Apply and the keys move values between the controls and the stored parameters. Later
 * tests run the global options dialog, the start-up handling of the menu entry, and the visual
 * styles. DialogFixture builds five sample options, fills their stored values with the defaults
 * and records every index reported through OnChange. Several tests replace process-wide hooks such
 * as RunDialogForm, OptionChoosers, the options view and the common output, then reset them
 * afterwards so later tests see the usual behaviour.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "app/uArguments.h"
#include "app/uGlobalOptions.h"
#include "app/ui/uGlobalOptionsView.h"
#include "app/ui/uQoGUIApplication.h"
#include "app/ui/uVisualStyle.h"
#include "controls/uDButton.h"
#include "expr/ui/uOptionsDialog.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/ui/uGUIOutputInfo.h"
#include "settings/OptionsTestSupport.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

// Path of the dark style sheet in the source tree, used by three tests below.
const std::string DarkStyle = std::string(MOVARIX_SOURCE_DIR) + "/resources/Visual Styles/Dark.qss";

using test::MakeOption;

// A table of count options of the common kinds.
TOptions ManyOptions(int count) {
  // Kinds are assigned in turn by i % 5; every option gets value 1, range 0..10 and the combo
  // items One and Two.
  const TVisualStyle kinds[] = {vsCheck, vsSpin, vsCombo, vsString, vsColor};
  TOptions options;
  for (int i = 0; i < count; ++i)
    options.push_back(MakeOption("OptionNumber" + std::to_string(i), kinds[i % 5], 1, 0, 10, "One\tTwo"));
  return options;
}

// One option of each kind the global options use, and a text option.
TOptions SampleOptions() {
  // Indices 0 to 4 are check, spin, combo, colour and text. The combo's values run from -2 to 0
  // over its three items, so 0 shows Czech; BackColor's default 0xFF shows as Red.
  return {MakeOption("UseTexture", vsCheck, 1), MakeOption("MenuItemHeightScale", vsSpin, 100, 100, 400),
          MakeOption("Language", vsCombo, -2, -2, 0, "Default\tEnglish\tCzech"),
          MakeOption("BackColor", vsColor, 0xFF), MakeOption("Greeting", vsString, 0, 0, 0, "hello")};
}

// Looks a child up by object name, which the dialog sets to the option's name, and records a
// non-fatal failure naming the option when none is found.
template <class T>
T* Find(const TfOptions& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

struct DialogFixture : public ::testing::Test {
  TOptions Options = SampleOptions();
  // Options is declared before Params, so it is filled first; Params gets one entry per option,
  // set to the defaults, so stored values start at the defaults.
  TParams Params = [this] {
    TParams params(Options.size());
    SetOptionDefaults(Options, params);
    return params;
  }();
  std::vector<int32_t> Changed;
  // Appends each reported index in the order the dialog reports them.
  TOptionChanged OnChange = [this](int32_t index) { Changed.push_back(index); };
};

using OptionsDialog = DialogFixture;

// With 40 options the row count is the count divided by the columns, rounded up: 3 columns give 14
// rows, 4 give 10 and 6 give 7. Every column is as wide as the widest label plus 5 plus 155, and
// column n starts at 8 + n × (width + 8).
TEST_F(OptionsDialog, ColumnsFollowTheCountAndTheWorkArea) {
  struct TCase {
    int Count;
    QRect WorkArea;
    int Columns;
    int Rows;
  };
  const TCase cases[] = {
      {9, QRect(0, 0, 1024, 768), 1, 9},
      {10, QRect(0, 0, 600, 300), 1, 10},  // no room for a second column
      {40, QRect(0, 0, 1920, 1200), 3, 14},
      {40, QRect(0, 0, 1300, 500), 4, 10},
      {40, QRect(0, 0, 2000, 300), 6, 7},
  };
  for (const TCase& c : cases) {
    const TOptions options = ManyOptions(c.Count);
    TParams params(options.size());
    SetOptionDefaults(options, params);
    TfOptions dialog("Many", options, params, {}, nullptr, nullptr, c.WorkArea);
    SCOPED_TRACE(std::to_string(c.Count) + " options in " + std::to_string(c.WorkArea.width()) + "x" +
                 std::to_string(c.WorkArea.height()));
    EXPECT_EQ(dialog.ColumnCount(), c.Columns);
    EXPECT_EQ(dialog.RowsPerColumn(), c.Rows);
    EXPECT_LE(dialog.width(), c.WorkArea.width());
    EXPECT_LE(dialog.height(), c.WorkArea.height());
    const int labelWidth = dialog.Label(0)->width();
    EXPECT_EQ(dialog.ColumnWidth(), labelWidth + 5 + 155) << "the widest label and the editing room";
    for (int i = 0; i < c.Count; ++i) {
      // Options fill one column from top to bottom before the next; with 14 rows option 20 lands
      // in column 1.
      const int column = i / c.Rows;
      const int columnLeft = 8 + column * (dialog.ColumnWidth() + 8);
      EXPECT_EQ(dialog.Label(i)->width(), labelWidth);
      EXPECT_EQ(dialog.Label(i)->x(), columnLeft);
      EXPECT_GT(dialog.Control(i)->x(), dialog.Label(i)->geometry().right())
          << "controls start after the labels";
      EXPECT_LE(dialog.DefaultButton(i)->geometry().right(), columnLeft + dialog.ColumnWidth());
      // In a single column the bottom is checked only when 32 pixels per option plus 92 fit the
      // height: 9 options need 380 of 768, while 10 options need 412 of only 300, so that case is
      // skipped.
      if (c.Count * 32 + 92 <= c.WorkArea.height() || c.Columns > 1) {
        EXPECT_LE(dialog.DefaultButton(i)->geometry().bottom(), dialog.height()) << i;
      }
    }
    if (c.Columns > 1) {
      // Control(c.Rows) is the first option of the second column.
      EXPECT_EQ(dialog.Control(c.Rows)->y(), dialog.Control(0)->y()) << "each column starts at the top";
    }
  }
}

TEST_F(OptionsDialog, ControlsByKindShowTheValuesWithHintsAndNames) {
  Params[1].Num = 150;
  Params[2].Num = 0;
  // clSystemColor | 15 is shown by name, BtnFace, while the colour's hint names its default, Red.
  Params[3].Num = static_cast<int32_t>(clSystemColor | 15);
  TfOptions dialog("Sample", Options, Params, {}, OnChange);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "UseTexture")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(dialog, "MenuItemHeightScale")->text(), "150");
  EXPECT_EQ(Find<QComboBox>(dialog, "Language")->currentText(), "Czech");
  EXPECT_EQ(Find<QLineEdit>(dialog, "BackColor")->text(), "BtnFace");
  EXPECT_EQ(Find<QLineEdit>(dialog, "Greeting")->text(), "hello");
  EXPECT_EQ(dialog.Label(1)->text().remove('&'), "Menu Item Height Scale:");
  EXPECT_EQ(dialog.Label(1)->toolTip(), "Default: 100 [100..400]");
  EXPECT_EQ(dialog.Control(3)->toolTip(), "Default: Red");
  EXPECT_EQ(dialog.ChooserButton(0), nullptr) << "a check box has no chooser";
  EXPECT_EQ(dialog.Label(1)->buddy(), dialog.Control(1));
  EXPECT_FALSE(dialog.ButtonApply()->isEnabled()) << "nothing differs from the stored values";
  EXPECT_TRUE(dialog.findChild<TDButton*>(QStringLiteral("ButtonAdd"))->isHidden());
  // Every label got a mnemonic of its own, none taken by the dialog's buttons or template.
  std::vector<QChar> mnemonics = {'t', 'o', 'c', 'a'};
  for (int i = 0; i < 5; ++i) {
    const QString text = dialog.Label(i)->text();
    ASSERT_TRUE(text.contains('&')) << text.toStdString();
    const QChar letter = text[text.indexOf('&') + 1].toLower();
    EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), letter), 0) << text.toStdString();
    mnemonics.push_back(letter);
  }
}

// Each text is checked for validity, value, marked background, hint, default button and Apply.
// "2*" is invalid and gives 100, not the 150 entered just before; "3*50" is read as an expression
// giving 150. The default button is hidden and Apply disabled only at the stored default of 100.
TEST_F(OptionsDialog, AnInvalidEntryIsMarkedWithTheProblemAsHintAndTheDefaultButtonFollowsTheValue) {
  TfOptions dialog("Sample", Options, Params, {}, OnChange);
  auto* spin = Find<QLineEdit>(dialog, "MenuItemHeightScale");
  const QColor normal = spin->palette().color(QPalette::Base);
  EXPECT_TRUE(dialog.DefaultButton(1)->isHidden());
  struct TCase {
    const char* Text;
    bool Invalid;
    int32_t Value;
  };
  const TCase cases[] = {{"150", false, 150}, {"2*", true, 100}, {"3*50", false, 150}, {"100", false, 100}};
  for (const TCase& c : cases) {
    spin->setText(QString::fromLatin1(c.Text));
    EXPECT_EQ(dialog.ControlInvalid(1), c.Invalid) << c.Text;
    EXPECT_EQ(dialog.ControlValue(1).Num, c.Value) << c.Text;
    EXPECT_EQ(spin->palette().color(QPalette::Base) != normal, c.Invalid) << c.Text;
    EXPECT_EQ(spin->toolTip() != "Default: 100 [100..400]", c.Invalid) << spin->toolTip().toStdString();
    EXPECT_EQ(dialog.DefaultButton(1)->isHidden(), c.Value == 100) << c.Text;
    EXPECT_EQ(dialog.ButtonApply()->isEnabled(), c.Value != 100) << c.Text;
  }
  // 1000 is above the maximum of 400: the entry is marked invalid and the value stays in 100..400.
  spin->setText("1000");
  EXPECT_TRUE(dialog.ControlInvalid(1)) << "beyond the maximum";
  EXPECT_GE(dialog.ControlValue(1).Num, 100);
  EXPECT_LE(dialog.ControlValue(1).Num, 400);
  auto* color = Find<QLineEdit>(dialog, "BackColor");
  // A colour name is read into a value with red in the low byte: Red is 0xFF and navy 0x800000.
  color->setText("navy");
  EXPECT_EQ(dialog.ControlValue(3).Num, 0x800000);
  color->setText("no such colour");
  EXPECT_TRUE(dialog.ControlInvalid(3));
  EXPECT_EQ(dialog.ControlValue(3).Num, 0x800000) << "an unreadable colour leaves the value";
  // The default button puts back the default's name, which makes the entry valid again.
  dialog.DefaultButton(3)->click();
  EXPECT_EQ(color->text(), "Red");
  EXPECT_FALSE(dialog.ControlInvalid(3));
  EXPECT_TRUE(dialog.DefaultButton(3)->isHidden()) << "hidden again at the default";
}

// The template box lists Previous, Default and then each given template. Choosing Default changes
// only the controls; Apply then reports 1 and 4, the options stored away from their defaults (200
// and "bye").
TEST_F(OptionsDialog, ATemplateChangesOnlyTheControlsAndApplyReportsChangedOptionsInOrder) {
  Params[1].Num = 200;
  Params[4].Str = "bye";
  TParams big = Params;
  big[0].Num = 0;
  big[2].Num = -1;
  TfOptions dialog("Sample", Options, Params, {{"Big", big}}, OnChange);
  QComboBox* templates = dialog.TemplateBox();
  ASSERT_EQ(templates->count(), 3);
  EXPECT_EQ(templates->itemText(0), "Previous");
  EXPECT_EQ(templates->itemText(1), "Default");
  const TParams stored = Params;
  // setCurrentIndex does not emit activated, so the signal the dialog reacts to is emitted by
  // hand.
  templates->setCurrentIndex(1);
  emit templates->activated(1);
  EXPECT_EQ(Find<QLineEdit>(dialog, "MenuItemHeightScale")->text(), "100");
  EXPECT_EQ(Find<QLineEdit>(dialog, "Greeting")->text(), "hello");
  EXPECT_EQ(Params, stored) << "a template changes only the controls";
  EXPECT_TRUE(Changed.empty());
  dialog.ButtonApply()->click();
  EXPECT_EQ(Changed, (std::vector<int32_t>{1, 4})) << "only the options that were not at their default";
  EXPECT_EQ(Params[1].Num, 100);
  EXPECT_FALSE(dialog.ButtonApply()->isEnabled());

  Changed.clear();
  // Index 2 is the Big template, built from the earlier stored values with option 0 off and option
  // 2 at -1.
  emit templates->activated(2);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "UseTexture")->isChecked());
  // Puts back the stored "hello", so option 4 counts as unchanged although the template set "bye".
  Find<QLineEdit>(dialog, "Greeting")->setText("hello");
  dialog.ButtonApply()->click();
  EXPECT_EQ(Changed, (std::vector<int32_t>{0, 1, 2})) << "table order, whatever the order of the edits";
  EXPECT_EQ(Params[2].Num, -1);
}

// Replaces the number, colour and text choosers: the number chooser checks it gets value 100,
// range 100..400 and default 100 and returns 300; the colour chooser returns BtnFace; the text
// chooser returns false, so its value is dropped.
TEST_F(OptionsDialog, ChoosersPutTheirValueIntoTheControl) {
  const TOptionChoosers saved = OptionChoosers();
  std::vector<std::string> captions;
  OptionChoosers().Number = [&](const std::string& caption, int32_t& value, int32_t min, int32_t max,
                                int32_t def) {
    captions.push_back(caption);
    EXPECT_EQ(std::vector<int32_t>({value, min, max, def}), std::vector<int32_t>({100, 100, 400, 100}));
    value = 300;
    return true;
  };
  OptionChoosers().Color = [&](const std::string& caption, TColor& color, TColor def) {
    captions.push_back(caption);
    EXPECT_EQ(def, TColor{0xFF});
    color = clSystemColor | 15;
    return true;
  };
  OptionChoosers().Text = [&](const std::string& caption, std::string& value, const std::string&) {
    captions.push_back(caption);
    value = "ignored";
    return false;
  };
  TfOptions dialog("Sample", Options, Params, {}, OnChange);
  // Option 0 is a check box with no chooser, so only 1, 3 and 4 are clicked.
  for (int index : {1, 3, 4})
    dialog.ChooserButton(index)->click();
  // Reset before the checks, because the replaced choosers capture locals of this test.
  OptionChoosers() = saved;
  EXPECT_EQ(captions, (std::vector<std::string>{"Menu Item Height Scale", "Back Color", "Greeting"}));
  EXPECT_EQ(Find<QLineEdit>(dialog, "MenuItemHeightScale")->text(), "300");
  EXPECT_EQ(Find<QLineEdit>(dialog, "BackColor")->text(), "BtnFace");
  EXPECT_EQ(Find<QLineEdit>(dialog, "Greeting")->text(), "hello") << "a cancelled chooser changes nothing";
  EXPECT_TRUE(Changed.empty()) << "chosen values wait for Apply";
}

// The constructor must throw EArgumentException for vsUnknown; getting past it records a failure.
TEST_F(OptionsDialog, AnUnknownKindIsRefused) {
  const TOptions odd = {MakeOption("Odd", vsUnknown)};
  TParams params(1);
  try {
    TfOptions dialog("Odd", odd, params, {}, nullptr);
    ADD_FAILURE() << "built";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Invalid option type.");
  }
}

// The replaced runner gets the built dialog instead of running it. Escape makes ShowOptionsDialog
// return false and keeps the typed text out of Params; Return returns true, stores "typed" and
// reports option 4 once.
TEST_F(OptionsDialog, EnterConfirmsAndEscapeCancelsThroughTheRunner) {
  const TFormRunner saved = RunDialogForm();
  const auto press = [](TfOptions& dialog, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &event);
  };
  RunDialogForm() = [&](QWidget& window) {
    auto& dialog = dynamic_cast<TfOptions&>(window);
    Find<QLineEdit>(dialog, "Greeting")->setText("typed");
    press(dialog, Qt::Key_Escape);
  };
  EXPECT_FALSE(ShowOptionsDialog("Sample", Options, {}, OnChange, Params));
  EXPECT_EQ(Params[4].Str, "hello");
  RunDialogForm() = [&](QWidget& window) {
    auto& dialog = dynamic_cast<TfOptions&>(window);
    EXPECT_EQ(dialog.Caption(), "Sample");
    dialog.show();
    Find<QLineEdit>(dialog, "Greeting")->setText("typed");
    press(dialog, Qt::Key_Return);
  };
  EXPECT_TRUE(ShowOptionsDialog("Sample", Options, {}, OnChange, Params));
  RunDialogForm() = saved;
  EXPECT_EQ(Params[4].Str, "typed");
  EXPECT_EQ(Changed, std::vector<int32_t>{4});
}

// The global options dialog as the user sees it, at ratios 1 and 2, and with the dark style.
TEST(GlobalOptionsDialog, ShowsEveryGlobalOptionButTheQuickLaunchAndRendersSharply) {
  test::TSettingsScope settings;
  SetOptionDefaults(GlobalOptions(), GlobalParams());
  const TFormRunner saved = RunDialogForm();
  std::vector<std::string> names;
  RunDialogForm() = [&](QWidget& window) {
    auto& dialog = dynamic_cast<TfOptions&>(window);
    for (int i = 0; i < 8; ++i)
      names.push_back(dialog.Control(i)->objectName().toStdString());
    for (int ratio : {1, 2}) {
      // The image holds ratio times the dialog's pixels, and its device pixel ratio makes render
      // draw at the dialog's logical size, so the @2x picture is sharp rather than stretched.
      QImage image(dialog.size() * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      dialog.render(&image);
      EXPECT_TRUE(image.save(QString::fromStdString(
          test::OutputFile(ratio == 1 ? "desktop_global_options.png" : "desktop_global_options@2x.png"))));
    }
    ASSERT_TRUE(ApplyVisualStyle(DarkStyle));
    dialog.grab().save(QString::fromStdString(test::OutputFile("desktop_global_options_dark.png")));
    ApplyVisualStyle("");
    // Cancelling makes ShowGlobalOptionsDialog return false.
    dialog.CloseWith(mrCancel);
  };
  EXPECT_FALSE(ShowGlobalOptionsDialog());
  RunDialogForm() = saved;
  EXPECT_EQ(names, (std::vector<std::string>{"Language", "StartMenuIcon", "DesktopIcon", "RunAfterStartUp",
                                             "MenuItemHeightScale", "WindowBackgroundTexture",
                                             "WindowBackgroundColor", "VisualStyle"}));
}

// With an options view set, OK applies the height scale, background colour and texture to
// TFormLook's shared values at once and stores them in GlobalParams.
TEST(GlobalOptionsDialog, AChangeTakesEffectAtOnce) {
  test::TSettingsScope settings;
  SetOptionDefaults(GlobalOptions(), GlobalParams());
  SetGlobalOptionsView(std::make_shared<TGlobalOptionsView>());
  const TFormRunner saved = RunDialogForm();
  RunDialogForm() = [](QWidget& window) {
    auto& dialog = dynamic_cast<TfOptions&>(window);
    Find<QLineEdit>(dialog, "MenuItemHeightScale")->setText("200");
    Find<QLineEdit>(dialog, "WindowBackgroundColor")->setText("Navy");
    Find<QCheckBox>(dialog, "WindowBackgroundTexture")->setChecked(false);
    dialog.ButtonOK()->click();
  };
  EXPECT_TRUE(ShowGlobalOptionsDialog());
  RunDialogForm() = saved;
  EXPECT_EQ(TFormLook::MenuItemHeightScale, 200);
  EXPECT_EQ(TFormLook::WindowBackgroundColor, TColor{0x800000});
  EXPECT_FALSE(TFormLook::WindowBackgroundTexture);
  EXPECT_EQ(GlobalParams()[goMenuItemHeightScale].Num, 200);
  // Resets the stored values and applies the three options through a fresh view, so TFormLook's
  // shared values are back at their defaults, as the last two checks confirm.
  SetOptionDefaults(GlobalOptions(), GlobalParams());
  TGlobalOptionsView view;
  for (TGlobalOption option : {goMenuItemHeightScale, goWindowBackgroundTexture, goWindowBackgroundColor})
    view.Apply(option, true);
  SetGlobalOptionsView(nullptr);
  EXPECT_EQ(TFormLook::MenuItemHeightScale, 100);
  EXPECT_TRUE(TFormLook::WindowBackgroundTexture);
}

// With both settings files removed the start counts as the first: it creates the menu entry and
// reads the start-menu option as on, while the desktop option is read as off. The second start
// does not recreate the removed entry and reads the start-menu option as off.
TEST(GlobalOptionsStart, TheFirstRunCreatesTheMenuEntryAndEachStartReadsTheSystem) {
  const std::string entry = test::RunFolder() + "data/applications/movarix.desktop";
  // No settings: this start is the program's first.
  for (const std::string& ini :
       {ProjectAppDataDir() + "Movarix.ini", ProjectLocalAppDataDir() + "Movarix.ini"})
    fs::remove(ini);
  SetProcessCommandLine("movarix -minimized");
  {
    // Each application lives in its own scope, so it is destroyed before the next one is created.
    auto application = CreateApplication<TQoGUIApplication>();
    ASSERT_TRUE(application->Initialized());
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(GlobalParams()[goStartMenuIcon].Bool());
    EXPECT_FALSE(GlobalParams()[goDesktopIcon].Bool()) << "read from the system, not from the default";
  }
  fs::remove(entry);
  {
    auto application = CreateApplication<TQoGUIApplication>();
    ASSERT_TRUE(application->Initialized());
    EXPECT_FALSE(fs::exists(entry)) << "only the first run creates the entry";
    EXPECT_FALSE(GlobalParams()[goStartMenuIcon].Bool());
  }
}

// The dark style darkens the window, lightens the text and makes the system button colour follow
// the palette. Applying it again returns false, as does a missing file, which keeps the style; the
// .vsf file returns true, clears the active style and brings back the desktop palette.
TEST(VisualStyle, TheDarkStyleColoursThePaletteAndTheDesktopStyleComesBack) {
  const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
  ASSERT_TRUE(ApplyVisualStyle(DarkStyle));
  EXPECT_FALSE(ActiveVisualStyle().empty());
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
  EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
  EXPECT_LT(ColorToRGB(clBtnFace) & 0xFF, 0x50u) << "custom-drawn controls follow the palette";
  EXPECT_FALSE(ApplyVisualStyle(DarkStyle)) << "already active";
  EXPECT_FALSE(ApplyVisualStyle(test::RunFolder() + "missing.qss")) << "a missing file changes nothing";
  EXPECT_FALSE(ActiveVisualStyle().empty());
  EXPECT_TRUE(ApplyVisualStyle(test::RunFolder() + "Windows.vsf"));
  EXPECT_TRUE(ActiveVisualStyle().empty());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow);
}

// The written sheet has unbalanced braces. Applying it still returns true, reports through the
// common output that the style is not valid and leaves no active style.
TEST(VisualStyle, AnInvalidStyleSheetIsReportedAndTheDesktopStyleIsUsed) {
  const std::string bad = test::RunFolder() + "Broken.qss";
  { std::ofstream(bad) << "QWidget { color: #fff; \n QLabel {{ "; }
  std::string dark;
  ASSERT_TRUE(ReadFileToString(DarkStyle, dark));
  EXPECT_TRUE(IsValidStyleSheet(dark));
  ASSERT_TRUE(ApplyVisualStyle(DarkStyle));
  // A GUI output is installed so the report becomes a dialog that answers records; it is removed
  // after the check.
  SetCommonOutput(std::make_shared<TGUIOutputInfo>());
  test::TDialogAnswers answers;
  EXPECT_TRUE(ApplyVisualStyle(bad));
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"Style 'Broken.qss' is not valid."});
  SetCommonOutput(nullptr);
  EXPECT_TRUE(ActiveVisualStyle().empty());
  fs::remove(bad);
}

}  // namespace
}  // namespace movarix

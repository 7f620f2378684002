// The find dialog on the main window's grid: Ctrl+F opens it, the grid shows only the rows that pass the
// pattern while it is open, and all rows again when it closes; its pattern list and options are kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "DesktopTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uMovarix.h"
#include "bots/ui/uMain.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "log/ui/uGUIOutputInfo.h"
#include "settings/uDIniFile.h"
#include "settings/ui/uFindDialog.h"

namespace movarix {
namespace {

// Four bot files, one of them with an accented initial, are read into the shown main window.
// InstallFindDialog sets the hook that Ctrl+F uses, and TearDown clears it again.
class FindDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCommonOutput(std::make_shared<TGUIOutputInfo>());
    InstallFindDialog();
    for (const char* name : {"zebra one.yml", "zebra two.yml", "yak.yml", "\u00c9mile.yml"})
      Bots.Write(name, {});
    test::PrepareBotsSettings(Bots.Path(), "/usr/bin/python3", 3600000);
    Movarix = std::make_unique<TMovarix>();
    Form = std::make_unique<TfMain>();
    Form->SetMovarix(Movarix.get());
    Form->ReadBotFolder();
    Form->resize(1000, 300);
    Form->show();
  }
  void TearDown() override {
    // The form is detached before Movarix is freed, so it never refers to a freed model. The form
    // itself is destroyed last.
    Form->SetMovarix(nullptr);
    Movarix.reset();
    Form.reset();
    TViewFilterHooks::ShowFindDialog = nullptr;
    SetCommonOutput(nullptr);
  }
  // The names of the bots the grid shows, in display order.
  std::vector<std::string> Shown() {
    TDView& grid = *Form->DView1;
    std::vector<std::string> names;
    // Only the first FilteredRowCount display positions are shown. RowOrder maps each position to
    // its model row, and bcName gives that row's name.
    for (int32_t p = 0; p < grid.FilteredRowCount(); ++p)
      names.push_back(grid.CellText(bcName, grid.RowOrder()[static_cast<size_t>(p)]));
    return names;
  }
  // Every bot in model order. It is the expectation whenever nothing filters, so the unfiltered
  // grid shows the bots in model order.
  std::vector<std::string> All() {
    std::vector<std::string> names;
    for (size_t row = 0; row < Movarix->BotCount(); ++row)
      names.push_back(Movarix->Bot(row)->Name());
    return names;
  }

  test::TSettingsScope Settings;
  test::TBotFolder Bots;
  std::unique_ptr<TMovarix> Movarix;
  std::unique_ptr<TfMain> Form;
};

// The grid must follow the pattern live while the dialog is open and show every row again after it
// closes. The closing pattern must also be stored in the main ini.
TEST_F(FindDialog, FiltersTheMainGridLiveAndShowsAllRowsWhenClosed) {
  ASSERT_EQ(Shown().size(), 4u);
  const struct {
    const char* Pattern;
    bool IgnoreMarks;
    // Unused for the empty pattern: that step expects All().
    std::vector<std::string> Names;
  } steps[] = {
      {"zebra", true, {"zebra one", "zebra two"}},
      {"z t", true, {"zebra two"}},  // the words' beginnings
      {"YAK", true, {"yak"}},
      {"emile", true, {"\u00c9mile"}},
      {"emile", false, {}},
      {"", false, {}},  // an empty pattern filters nothing
  };
  // Runs while the dialog is open, once each time the dialog is shown. Runs counts those times.
  test::TFormDriver driver([&](QWidget& window) {
    auto& d = dynamic_cast<TfFindDialog&>(window);
    EXPECT_EQ(window.windowTitle(), "Find Text");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // A tool window that stays on top.
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(d.cbWholeWordsOnly->isEnabled());
    for (const auto& step : steps) {
      SCOPED_TRACE(step.Pattern);
      // The option is set before typing, so each typed pattern filters with that step's setting.
      // "emile" finds the accented name only while the marks are ignored.
      d.cbIgnoreDiacriticMarks->setChecked(step.IgnoreMarks);
      test::TypeText(d.cbPattern->lineEdit(), QString::fromUtf8(step.Pattern));
      EXPECT_EQ(Shown(), *step.Pattern ? step.Names : All());
    }
    d.cbIgnoreDiacriticMarks->setChecked(true);
    test::TypeText(d.cbPattern->lineEdit(), "zebra");
    EXPECT_TRUE(test::SaveWindowPictures(window, "dialog_find"));
    // Return acts as OK and closes the dialog.
    test::PressKey(d.cbPattern->lineEdit(), Qt::Key_Return);  // OK
  });
  // Ctrl+F on the grid opens the dialog.
  test::PressKey(Form->DView1, Qt::Key_F, Qt::ControlModifier);
  ASSERT_EQ(driver.Runs, 1);
  EXPECT_EQ(Shown(), All());
  // After closing, the grid still holds a text filter, but an empty one.
  ASSERT_TRUE(Form->DView1->TextFilter());
  EXPECT_TRUE(Form->DView1->TextFilter()->IsEmpty());
  // The last OK'd pattern is stored under Options/cbPattern.
  EXPECT_EQ(MainIni()->ReadString("Options", "cbPattern", ""), "zebra");

  // Opened again: the last pattern filters at once and heads the list; Escape closes.
  driver.Drive = [&](QWidget& window) {
    auto& d = dynamic_cast<TfFindDialog&>(window);
    EXPECT_EQ(d.cbPattern->itemText(0), "zebra");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"zebra one", "zebra two"}));
    test::TypeText(d.cbPattern->lineEdit(), "yak");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"yak"}));
    test::PressKey(d.cbPattern->lineEdit(), Qt::Key_Escape);
  };
  test::PressKey(Form->DView1, Qt::Key_F, Qt::ControlModifier);
  ASSERT_EQ(driver.Runs, 2);
  EXPECT_EQ(Shown(), All());
}

// Three OKs with "one", "two", "one" give the list {"one", "two"}: a repeated pattern is not added
// twice. The two unchecked options persist into the fourth opening, while the diacritics option
// keeps its checked state.
TEST_F(FindDialog, TheOptionsAndThePatternListAreKept) {
  TTextFilter filter;
  for (const char* pattern : {"one", "two", "one"}) {
    test::TFormDriver driver([&](QWidget& window) {
      auto& d = dynamic_cast<TfFindDialog&>(window);
      d.cbIgnoreCaseSensitive->setChecked(false);
      d.cbInteligentMode->setChecked(false);
      test::TypeText(d.cbPattern->lineEdit(), pattern);
      d.ButtonOK->click();  // adds the pattern to the list
    });
    // Opens on a standalone filter rather than the grid's, and returns once the dialog has closed.
    ShowFindDialog(filter, Form.get());
    ASSERT_EQ(driver.Runs, 1);
  }
  test::TFormDriver driver([&](QWidget& window) {
    auto& d = dynamic_cast<TfFindDialog&>(window);
    EXPECT_FALSE(d.cbIgnoreCaseSensitive->isChecked());
    EXPECT_TRUE(d.cbIgnoreDiacriticMarks->isChecked());
    EXPECT_FALSE(d.cbInteligentMode->isChecked());
    // the dialog's options are the filter's from the start
    EXPECT_FALSE(filter.IgnoreCaseSensitive());
    EXPECT_FALSE(filter.IntelligentMode());
    EXPECT_EQ(filter.Pattern(), "one");
    std::vector<std::string> items;
    for (int i = 0; i < d.cbPattern->count(); ++i)
      items.push_back(d.cbPattern->itemText(i).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));
    d.ButtonCancel->click();
  });
  // Cancel ends this opening. The filter must then return to its defaults with no pattern.
  ShowFindDialog(filter, Form.get());
  ASSERT_EQ(driver.Runs, 1);
  // Closing clears the filter: the defaults and no pattern.
  EXPECT_TRUE(filter.IsEmpty());
  EXPECT_TRUE(filter.IgnoreCaseSensitive());
  EXPECT_TRUE(filter.IntelligentMode());
}

}  // namespace
}  // namespace movarix

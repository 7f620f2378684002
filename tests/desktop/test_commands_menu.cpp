// Commands, the common menu attached to a window's menu, and the busy cursor of long operations.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "app/ui/uAbout.h"
#include "app/ui/uBusyCursor.h"
#include "app/ui/uCommands.h"
#include "app/ui/uCommonMenu.h"
#include "controls/uDForm.h"
#include "controls/uDMenu.h"
#include "files/uProjectInfo.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "log/ui/uGUIOutputInfo.h"
#include "process/uLongOperation.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

// An application object whose end can be refused, as a main window that the user keeps open refuses it.
class TTestApplication : public TUIApplication {
 public:
  // When Refuse is true, Terminate does nothing, so Terminated() stays false. The restart tests
  // use this to act as a user who keeps the main window open.
  bool Refuse = false;
  void Terminate() override {
    if (!Refuse) TUIApplication::Terminate();
  }

 protected:
  // Nothing runs here. The tests only drive commands and menus against the application object.
  void DoRun() override {}
  // A restart asked for here starts nothing of consequence.
  std::pair<std::string, std::string> RestartCommand() const override { return {"/bin/true", ""}; }
};

// Lists a menu's actions by object name, writing "-" for each separator, so a whole menu layout
// can be compared as one vector of strings.
std::vector<std::string> ItemNames(const QMenu* menu) {
  std::vector<std::string> names;
  for (const QAction* action : menu->actions())
    names.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
  return names;
}

// Title and object name are the same Latin-1 string. The tests expect AttachCommonMenu to fill
// menus by these names (File1, Options1, Help1).
QMenu* AddMenu(QMenuBar* bar, const char* name) {
  QMenu* menu = bar->addMenu(QString::fromLatin1(name));
  menu->setObjectName(QString::fromLatin1(name));
  return menu;
}

// Checks the fixed texts of both commands. Also checks that Exit, which takes no parameters,
// rejects "now" with EArgumentException carrying "No parameters required.".
TEST(Commands, ShortcutDescriptionAndParameters) {
  TExitCommand exit;
  TRestartCommand restart;
  EXPECT_EQ(exit.Shortcut, "Exit");
  EXPECT_EQ(restart.Shortcut, "Restart");
  EXPECT_EQ(exit.Description, "Terminate application.");
  EXPECT_EQ(restart.Description, "Restart application.");
  EXPECT_EQ(exit.Syntax(), "");
  EXPECT_EQ(restart.GetShortcutAndSyntax(), "Restart");
  // Exit with a parameter must throw before it ends anything. If the line after Execute is
  // reached, that counts as a failure.
  try {
    exit.Execute("now");
    ADD_FAILURE() << "parameters were taken";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "No parameters required.");
  }
  // The refused call is still counted once, so the count goes up before the parameters are
  // checked.
  EXPECT_EQ(exit.ExecuteCount(), 1u);
}

// Only the restart command runs here. It both ends the application and leaves RestartAfterClose
// set, so the restart happens once the application has closed.
TEST(Commands, ExitEndsTheApplicationAndRestartAsksForTheRestartFirst) {
  ApplicationPtr<TTestApplication> application(new TTestApplication);
  TRestartCommand().Execute("");
  EXPECT_TRUE(application->Terminated());
  EXPECT_TRUE(application->RestartAfterClose());
}

// While Refuse blocks Terminate, a restart leaves RestartAfterClose false, so the flag survives
// only when termination goes through. A later plain Exit then terminates without setting it.
TEST(Commands, ARestartThatTheUserRefusesLeavesNoRestartPending) {
  ApplicationPtr<TTestApplication> application(new TTestApplication);
  application->Refuse = true;
  TRestartCommand().Execute("");
  EXPECT_FALSE(application->Terminated());
  EXPECT_FALSE(application->RestartAfterClose());
  application->Refuse = false;
  TExitCommand().Execute("");
  EXPECT_TRUE(application->Terminated());
  EXPECT_FALSE(application->RestartAfterClose());
}

// Each test gets its own settings scope and a main log file inside that scope's folder. The log is
// created in SetUp and freed in TearDown, so the log items have a real file to point at.
class CommonMenu : public ::testing::Test {
 protected:
  void SetUp() override { CreateMainLog(Settings.Folder() + "Log/Movarix.log"); }
  void TearDown() override { FreeMainLog(); }
  // Declared before Form and Bar, so it is built first; SetUp already reads its folder.
  test::TSettingsScope Settings;
  TDForm Form{"fMenuTest"};
  // The bar is a child of Form, so destroying Form frees it.
  QMenuBar* Bar = new QMenuBar(&Form);
};

// There is no Help menu here, so AttachCommonMenu must fill File1 and Options1 and create nothing
// for Help.
TEST_F(CommonMenu, FileAndOptionsGetTheirItemsAndAMissingHelpMenuIsSkipped) {
  QMenu* file = AddMenu(Bar, "File1");
  QMenu* options = AddMenu(Bar, "Options1");
  options->addAction(QStringLiteral("Own Option"))->setObjectName(QStringLiteral("OwnOption1"));
  AttachCommonMenu(Bar);
  // The File menu was empty, so Restart and Exit come with no leading separator.
  EXPECT_EQ(ItemNames(file), (std::vector<std::string>{"RestartApplication1", "Exit1"}))
      << "no separator in an empty menu; not named as the main window's own Restart1";
  EXPECT_EQ(file->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(file->actions()[0]->text(), "&Restart Application");
  // The menu's own items stay first, then a separator, then the common items.
  EXPECT_EQ(ItemNames(options), (std::vector<std::string>{"OwnOption1", "-", "GlobalOptions1", "Sounds1",
                                                          "ViewIniFile1", "Log1"}));
  int shown = 0;
  GlobalOptionsCommand() = [&shown] { ++shown; };
  // Index 2 is GlobalOptions1: index 0 is OwnOption1 and index 1 the separator.
  options->actions()[2]->trigger();
  // The hook captures the local counter by reference. It is cleared before the counter goes out of
  // scope so that no later trigger calls into a dead frame.
  GlobalOptionsCommand() = nullptr;
  EXPECT_EQ(shown, 1) << "Global Options... opens the global options";
  QMenu* log = options->findChild<QMenu*>(QStringLiteral("Log1"));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(ItemNames(log), (std::vector<std::string>{"ViewLogFile1", "ViewAllLogFiles1", "LoggingLevel1"}));
  // Still two menus: no Help menu was added.
  EXPECT_EQ(Bar->actions().size(), 2);
}

// Seven levels, in this order. Only the item matching the main log's current level (mlWarning,
// index 3) is checked, and triggering an item both sets the level and moves the check.
TEST_F(CommonMenu, TheLoggingLevelSubmenuChecksTheMainLogsLevelAndSetsIt) {
  AddMenu(Bar, "Options1");
  MainLog()->SetLoggingLevel(mlWarning);
  AttachCommonMenu(Bar);
  QMenu* levels = Bar->findChild<QMenu*>(QStringLiteral("LoggingLevel1"));
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(ItemNames(levels), (std::vector<std::string>{"Confirmation21", "Debug21", "Information21",
                                                         "Warning21", "Error21", "FatalError21", "None21"}));
  std::vector<std::string> checked, captions;
  for (QAction* item : levels->actions()) {
    captions.push_back(item->text().toStdString());
    if (item->isChecked()) checked.push_back(item->objectName().toStdString());
  }
  // Index 5 is FatalError21, whose caption carries a space and an ampersand mnemonic.
  EXPECT_EQ(captions[5], "&Fatal Error");
  EXPECT_EQ(checked, std::vector<std::string>{"Warning21"});
  // The last item is None21.
  levels->actions().back()->trigger();
  EXPECT_EQ(MainLog()->LoggingLevel(), mlNone);
  EXPECT_TRUE(levels->actions().back()->isChecked());
  // Index 3 is Warning21, which must lose its check.
  EXPECT_FALSE(levels->actions()[3]->isChecked());
}

TEST_F(CommonMenu, ViewItemsOpenTheSettingsFilesTheLogAndItsFolder) {
  AddMenu(Bar, "Options1");
  AttachCommonMenu(Bar);
  // While it lives, TOpenedFiles records each path that would be opened instead of opening it.
  test::TOpenedFiles opened;
  for (const char* name : {"ViewIniFile1", "ViewLogFile1", "ViewAllLogFiles1"})
    Bar->findChild<QAction*>(QString::fromLatin1(name))->trigger();
  // Three triggers give four paths. The ini item opens both the main ini and the local main ini;
  // the log items open the log file and then the Log/ folder, where SetUp put the log.
  EXPECT_EQ(opened.Files, (std::vector<std::string>{MainIni()->FileName(), LocalMainIni()->FileName(),
                                                    MainLog()->FileName(), Settings.Folder() + "Log/"}));
}

TEST_F(CommonMenu, HelpGetsTheParametersAndNoWebHomepageWithoutAWebAddress) {
  QMenu* help = AddMenu(Bar, "Help1");
  help->addAction(QStringLiteral("Own Help"))->setObjectName(QStringLiteral("OwnHelp1"));
  // Precondition: with no web address, the Help menu gets no web homepage item.
  ASSERT_EQ(ProjectInfo().GetProjectInfo(piWeb), "") << "this build has no web address";
  AttachCommonMenu(Bar);
  // The menu's own item is first, then the Parameters item and the About item, each after a
  // separator.
  EXPECT_EQ(ItemNames(help), (std::vector<std::string>{"OwnHelp1", "-", "Parameters1", "-", "About"}));
  QAction* about = help->actions().back();
  // The caption ends in the ellipsis character U+2026, not three dots.
  EXPECT_EQ(about->text(), QString::fromUtf8("&About\u2026"));
  // The About box over the window of the menu, not modal and above the other windows.
  Form.show();
  // The form is shown first so that the About box opens over a visible window.
  about->trigger();
  TfAbout* box = nullptr;
  // The box is searched for among the form's descendants. Finding it there is what shows it
  // belongs to the window of the menu.
  for (QWidget* w : Form.findChildren<QWidget*>())
    if (auto* a = dynamic_cast<TfAbout*>(w)) box = a;
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  box->close();
}

// The Parameters item needs an initialized application built from a command line, and a GUI common
// output to show through. TDialogAnswers captures the shown dialog so that nothing waits for a
// user.
TEST(CommonMenuParameters, ViewParametersShowsTheCommandLineHelp) {
  SetProcessCommandLine("movarix");
  ApplicationPtr<TTestApplication> application = CreateApplication<TTestApplication>();
  ASSERT_TRUE(application->Initialized());
  SetCommonOutput(std::make_shared<TGUIOutputInfo>());
  TDForm form("fMenuTest");
  auto* bar = new QMenuBar(&form);
  AddMenu(bar, "Help1");
  AttachCommonMenu(bar);
  test::TDialogAnswers answers;
  bar->findChild<QAction*>(QStringLiteral("Parameters1"))->trigger();
  // The output is reset before the assertions, so a failed ASSERT cannot leave it set for later
  // tests.
  SetCommonOutput(nullptr);
  ASSERT_EQ(answers.Shown().size(), 1u);
  // The help text must list the -minimized option together with its description.
  EXPECT_NE(answers.Texts()[0].find("-minimized"), std::string::npos) << answers.Texts()[0];
  EXPECT_NE(answers.Texts()[0].find("Minimizes application"), std::string::npos);
}

// Whether any pixel of the picture has exactly this colour.
bool HasColor(const QImage& image, const QColor& color) {
  // A linear scan that returns at the first exact match, with all colour components compared.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) return true;
  return false;
}

// Grabs the bar while no window is active and again once the form is active. With TDMenuStyle,
// items of an inactive window use only clGrayText, and items of the active window use only
// clMenuText.
TEST(MenuBarLook, TheItemsOfTheActiveWindowsMenuBarAreNotGrayed) {
  TDForm form("fMenuLook");
  auto* bar = new QMenuBar(&form);
  AddMenu(bar, "File1")->addAction(QStringLiteral("Item"));
  TDMenuStyle style;
  bar->setStyle(&style);
  form.SetMainMenu(bar);
  form.resize(200, 60);
  QFont plain = bar->font();
  // Antialiasing is off so that glyph pixels take exactly the text colour, which HasColor's exact
  // comparison can find.
  plain.setStyleStrategy(QFont::NoAntialias);
  bar->setFont(plain);
  form.show();
  const QColor text = ToQColor(ColorToRGB(clMenuText)), gray = ToQColor(ColorToRGB(clGrayText));
  QApplication::setActiveWindow(nullptr);
  const QImage inactive = bar->grab().toImage();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(form.isActiveWindow());
  const QImage active = bar->grab().toImage();
  EXPECT_TRUE(HasColor(inactive, gray) && !HasColor(inactive, text));
  EXPECT_TRUE(HasColor(active, text) && !HasColor(active, gray));
  // The style is a local declared after the form, so it is destroyed first. The bar is reset to no
  // style before that happens.
  bar->setStyle(nullptr);
}

// The File menu as the user opens it with Alt+F, with its mnemonics underlined, on screens of ratios 1 and 2.
TEST(MenuBarLook, TheFileMenuShowsItsMnemonics) {
  test::TSettingsScope settings;
  TDForm form("fMenuLook");
  auto* bar = new QMenuBar(&form);
  QMenu* file = AddMenu(bar, "File1");
  file->setTitle(QStringLiteral("&File"));
  // This item is added before AttachCommonMenu, so the common File items follow it.
  file->addAction(QStringLiteral("&Add New Bots From Folder"))
      ->setObjectName(QStringLiteral("ReloadBotFolder1"));
  AttachCommonMenu(bar);
  TDMenuStyle style;
  bar->setStyle(&style);
  file->setStyle(&style);
  form.SetMainMenu(bar);
  form.resize(320, 200);
  form.show();
  // For each ratio, the form moves to a screen of that ratio and the menu pops up just below the
  // bar. The grab is then checked for the ratio and saved as a picture (the @2x name for ratio 2).
  for (const double ratio : {1.0, 2.0}) {
    test::MoveToScreen(form, *test::ScreenWithRatio(ratio));
    file->popup(form.mapToGlobal(QPoint(0, bar->height())));
    // The popup is made active so it draws as the active window, without gray items.
    QApplication::setActiveWindow(file);
    const QPixmap picture = file->grab();
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_TRUE(picture.save(QString::fromStdString(
        test::OutputFile(ratio == 1 ? "desktop_file_menu.png" : "desktop_file_menu@2x.png"))));
    // Hidden before the next pass, so the popup opens afresh on the next screen.
    file->hide();
  }
  bar->setStyle(nullptr);
  // Both uses of the local style are dropped before it is destroyed.
  file->setStyle(nullptr);
}

// A foreground operation shows WaitCursor and a background one shows BusyCursor. Stop removes the
// override cursor entirely.
TEST(BusyCursor, ALongOperationShowsTheBusyCursorUntilItStops) {
  SetLongOperationView(std::make_shared<TGUILongOperationView>());
  for (const bool background : {false, true}) {
    TLongOperation operation;
    operation.SetBackground(background);
    operation.Start();
    // Start sets the override cursor through the GUI view installed above.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), background ? Qt::BusyCursor : Qt::WaitCursor);
    operation.Stop();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  {
    // Started but never stopped. Its destruction alone must remove the cursor.
    TLongOperation failing;
    failing.Start();
  }  // freed while running, as when the work raised
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The view is cleared so later tests run without the GUI cursor.
  SetLongOperationView(nullptr);
}

}  // namespace
}  // namespace movarix

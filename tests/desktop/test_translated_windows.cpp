// The main window in the shipped languages: choosing a language in the global options translates the open
// window's menus, grid, tray menu and status texts at once, from their English originals, and the close
// question is asked in that language.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "DesktopTestSupport.h"
#include "app/uGlobalOptions.h"
#include "app/ui/uCommonMenu.h"
#include "app/ui/uGlobalOptionsView.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "bots/ui/uMain.h"
#include "controls/uDView.h"
#include "log/ui/uGUIOutputInfo.h"
#include "settings/uDictionary.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;

constexpr int32_t Czech = 0;
constexpr int32_t German = 1;

// A caption without its mnemonic marker.
QString Plain(QString caption) {
  // A single '&' followed by any other character is the mnemonic marker, and only the first such
  // marker is removed before returning; "&&" stands for a literal ampersand, so ++i steps over its
  // second half. The bound i + 1 < size keeps a trailing '&' as it is. Examples: "E&xit" becomes
  // "Exit" at i = 1, and "A&&B" comes back unchanged because i jumps from 1 to 3.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return caption.remove(i, 1);
    ++i;
  }
  return caption;
}

// Takes the vector by value and strips each caption, so a whole list of window texts can be
// compared with one EXPECT_EQ against plain translations.
std::vector<QString> Plain(std::vector<QString> captions) {
  for (QString& caption : captions)
    caption = Plain(caption);
  return captions;
}

class TranslatedWindows : public ::testing::Test {
 protected:
  // The output, the dictionary and the options view are registered before any window exists, and
  // the bot folder holds a.yml before TMovarix is made. ReadBotFolder runs after SetMovarix, so
  // the grid has row 0 for bot 'a', which the other tests select and start.
  void SetUp() override {
    SetCommonOutput(std::make_shared<TGUIOutputInfo>());
    SetDictionary(&Languages);
    SetGlobalOptionsView(std::make_shared<TGlobalOptionsView>());
    test::PrepareBotsSettings(Bots.Path(), "/usr/bin/python3", 3600000);
    Bots.Write("a.yml", {{"startup_delay", "0.1"}, {"games", "0"}});
    Movarix = std::make_unique<TMovarix>();
    Form = std::make_unique<TfMain>();
    Form->SetMovarix(Movarix.get());
    Form->ReadBotFolder();
  }
  // The form lets go of Movarix before Movarix is destroyed, so it never holds a dangling pointer.
  // The language is put back to the default while the dictionary is still registered, and the
  // globals are then cleared in the reverse order of SetUp, so the next test starts untranslated.
  void TearDown() override {
    Form->SetMovarix(nullptr);
    Movarix.reset();
    Form.reset();
    Choose(DefaultLanguageIndex);
    SetGlobalOptionsView(nullptr);
    SetDictionary(nullptr);
    SetCommonOutput(nullptr);
  }
  // The language as the options dialog applies it.
  void Choose(int32_t language) {
    // Writing the option value and then applying goLanguage is the pair the tests rely on; each
    // assertion after a Choose checks that the already open windows changed at once.
    GlobalParams()[goLanguage].Num = language;
    ApplyGlobalOption(goLanguage);
  }
  QString ItemText(const char* name) {
    // Looks the action up by object name among all children of the form. This reaches the items
    // the common menu adds, which TfMain has no member for; an empty string for a missing item
    // makes the comparison fail instead of crashing.
    const QAction* item = Form->findChild<QAction*>(QLatin1String(name));
    return item ? item->text() : QString();
  }
  // What the window shows: menu titles, items of the menus and of the tray menu, and column titles.
  std::vector<QString> Texts() {
    // Fixed order of 5 menu titles, 7 menu and tray items and 5 column captions, 17 texts in all,
    // which is the order of the Czech list in the first test.
    std::vector<QString> texts;
    for (QMenu* menu : {Form->File1, Form->SelectedBots1, Form->Bots1, Form->Options1, Form->Help1})
      texts.push_back(menu->title());
    for (QAction* item : {Form->Start1, Form->Stop1, Form->StartAll1, Form->EngineRootFolder1,
                          Form->StartBotsAfterApplicationStart1, Form->TrayShow1, Form->TrayExit1})
      texts.push_back(item->text());
    for (int32_t column : {bcName, bcConfigurationPath, bcStatus, bcExitCode, bcPlayedGames})
      texts.push_back(QString::fromStdString(Form->DView1->Column(column).Caption));
    return texts;
  }

  // Declared before the objects that use them, so the settings scope and the bot folder are
  // destroyed last, after the dictionary and after Form and Movarix, which TearDown has already
  // reset.
  test::TSettingsScope Settings;
  test::TBotFolder Bots;
  // Loads the shipped language files from the source tree; SetUp registers this member's address,
  // so it has to live until TearDown unregisters it.
  TDictionary Languages{std::string(MOVARIX_SOURCE_DIR) + "/resources/Languages/"};
  std::unique_ptr<TMovarix> Movarix;
  std::unique_ptr<TfMain> Form;
};

TEST_F(TranslatedWindows, ChoosingALanguageTranslatesTheOpenWindowAndEnglishComesBack) {
  // Attached before the English snapshot, so the common menu's items such as Exit1 are in the
  // window both when it is translated and when English returns.
  AttachCommonMenu(Form->MainMenu1);
  const std::vector<QString> english = Texts();
  EXPECT_EQ(english.front(), "&File");
  Choose(Czech);
  const std::vector<QString> czech = {"Soubor",
                                      "Vybraní boti",
                                      "Boti",
                                      "Možnosti",
                                      "Nápověda",
                                      "Spustit",
                                      "Zastavit",
                                      "Spustit vše",
                                      "Kořenová složka botů...",
                                      "Spustit boty po startu aplikace",
                                      "Zobrazit",
                                      "Konec",
                                      "Název",
                                      "Cesta ke konfiguraci",
                                      "Stav",
                                      "Návratový kód",
                                      "Odehrané hry"};
  // The markers are stripped here because the letters chosen in Czech are checked separately by
  // ExpectMnemonics and by the File title.
  EXPECT_EQ(Plain(Texts()), czech);
  EXPECT_EQ(Plain(ItemText("Exit1")), "Konec") << "the common menu's items too";
  // The keyboard works in the translation too: every caption has a mnemonic of its own in its menu.
  test::ExpectMnemonics(Form->MainMenu1->actions(), "Czech menu bar");
  test::ExpectMnemonics(Form->TrayMenu1->actions(), "Czech tray menu");
  EXPECT_EQ(Form->File1->title(), "&Soubor") << "the first letter where the English one is missing";
  // A column narrower than its translated title is widened to it.
  TDView& grid = *Form->DView1;
  // Compares against the width the grid computes for the Czech title itself, not a fixed number.
  EXPECT_GE(grid.Column(bcExitCode).Width, grid.CellWidth("Návratový kód"));
  EXPECT_EQ(grid.CellText(bcMemory, 0), "–") << "the cells too";
  std::string folderTitle;
  // The folder dialog is replaced by a stub that only records the title it would have shown and
  // returns an empty path, so no real dialog opens during the test.
  Form->SelectFolder = [&](const std::string&, const std::string& title) {
    folderTitle = title;
    return std::string();
  };
  Form->EngineRootFolder1Click();
  EXPECT_EQ(folderTitle, "Vyberte kořenovou složku botů Lichess (soubory *.yml).");

  // From one language to another through the English originals.
  Choose(German);
  EXPECT_EQ(Plain(Form->File1->title()), "Datei");
  EXPECT_EQ(Plain(Form->StartAll1->text()), "Alle starten");
  test::ExpectMnemonics(Form->MainMenu1->actions(), "German menu bar");
  test::ExpectMnemonics(Form->TrayMenu1->actions(), "German tray menu");
  // "Status" is the same word in English and German, so this also checks that a translation equal
  // to its original is still applied.
  EXPECT_EQ(grid.Column(bcStatus).Caption, "Status");
  EXPECT_EQ(grid.Column(bcPlayedGames).Caption, "Gespielte Partien");

  Choose(EnglishLanguageIndex);
  EXPECT_EQ(Texts(), english) << "accelerators and all";
  EXPECT_EQ(ItemText("Exit1"), "E&xit");
  EXPECT_EQ(grid.CellText(bcMemory, 0), "N/A");
  // A text set anew while translated is kept as the new original.
  Choose(Czech);
  // Set while Czech is active; after switching back, the English caption it replaced must not be
  // restored over it.
  Form->Stop1->setText(QStringLiteral("&Stop All"));
  Choose(EnglishLanguageIndex);
  EXPECT_EQ(Form->Stop1->text(), "&Stop All");

  // A window made while a language is active comes back to English too.
  Choose(German);
  // Built on the stack while German is active, so its translation comes from construction rather
  // than from a language change; it is destroyed at the end of the test, before TearDown.
  TfMain made;
  AttachCommonMenu(made.MainMenu1);
  EXPECT_EQ(Plain(made.TrayShow1->text()), "Anzeigen");
  test::ExpectMnemonics(made.MainMenu1->actions(), "German menu bar of a new window");
  Choose(EnglishLanguageIndex);
  EXPECT_EQ(made.TrayShow1->text(), "&Show");
  EXPECT_EQ(made.File1->title(), "&File");
  EXPECT_EQ(made.findChild<QAction*>(QStringLiteral("Exit1"))->text(), "E&xit");
}

TEST_F(TranslatedWindows, MessagesNamingBotsAreInTheChosenLanguage) {
  Choose(Czech);
  // Row 0 is bot 'a'; it has never been started, so the log command has no file to open and shows
  // a message instead.
  Form->DView1->SelectRow(0);
  // Collects every message box shown while it exists instead of showing it, so Texts() can be
  // compared.
  test::TDialogAnswers answers;
  Form->OpenLogFile1Click();
  EXPECT_EQ(answers.Texts(), std::vector<std::string>{"Bot 'a' zatím nemá protokol: ještě nikdy neběžel."});
  // The plural sentence is checked through the dictionary directly, with two names filled in, in
  // both languages.
  EXPECT_EQ(Languages.Translate("Bots 'a', 'c' have no log yet: they have never run."),
            "Boti 'a', 'c' zatím nemají protokol: ještě nikdy neběželi.");
  Choose(German);
  EXPECT_EQ(Languages.Translate("Bots 'a', 'c' have no log yet: they have never run."),
            "Bots 'a', 'c' haben noch kein Protokoll: Sie sind noch nie gelaufen.");
}

TEST_F(TranslatedWindows, TheCloseQuestionAndTheStatusAreInTheChosenLanguage) {
  Choose(Czech);
  // A fixed size and a shown window make the saved pictures comparable between runs.
  Form->resize(1500, 260);
  Form->show();
  Movarix->Bot(0)->ForceStart();
  // The bot process is started for real, so the test waits up to 10 seconds for the started state
  // before reading the status cell.
  ASSERT_TRUE(test::WaitUntil([&] { return Movarix->Bot(0)->State() == bsStarted; }, 10s));
  EXPECT_EQ(Form->DView1->CellText(bcStatus, 0), "Běží");
  // Only the part after the first line break of the tooltip is compared: the running count in
  // Czech.
  EXPECT_EQ(Form->TrayToolTip().substr(Form->TrayToolTip().find('\n') + 1), "1 běží");
  // Events run for a while so the window is painted before its picture is saved.
  test::ProcessEventsFor(300ms);
  EXPECT_TRUE(test::SaveWindowPictures(*Form, "desktop_main_window_czech"));
  Form->SelectedBots1->popup(QPoint(10, 10));
  test::ProcessEventsFor(100ms);
  EXPECT_TRUE(
      Form->SelectedBots1->grab().save(QString::fromStdString(test::OutputFile("desktop_menu_czech.png"))));
  // The popup is hidden before close(), so the close question is the only dialog shown.
  Form->SelectedBots1->hide();
  // Answering No makes close() return false and the window stay open with the bot running.
  test::TDialogAnswers answers(mbNo);
  EXPECT_FALSE(Form->close());
  ASSERT_EQ(answers.Shown().size(), 1u);
  EXPECT_EQ(answers.Texts()[0], "Počet spuštěných botů Lichess: 1. Chcete zavřít aplikaci a zastavit je?");
  // The buttons of the question are translated as well as its text.
  EXPECT_EQ(answers.Shown()[0].Buttons, (std::vector<QString>{"Ano", "Ne"}));
}

}  // namespace
}  // namespace movarix

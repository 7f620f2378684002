/*
 * Prepares the whole desktop test run and gives tests helpers for it. A static initializer makes a
 * private temporary run folder and points the settings, runtime, data and config variables into it
 * before anything reads them. A gtest global environment then builds the offscreen QApplication
 * and replaces the message-dialog, dialog-form, desktop-open and sound hooks with lambdas. Each
 * lambda forwards to the TDialogAnswers, TFormDriver or TOpenedFiles object that currently lives,
 * found through a file-level pointer that its constructor sets and its destructor clears; with
 * none alive, the hook fails the test. The other functions send keys, wait while events run, save
 * window pictures, give a test its own settings files and check menu mnemonics.
 */
#include "DesktopTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCommandLinkButton>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "ScreenTestSupport.h"
#include "app/ui/uDesktopOpen.h"
#include "files/uFiles.h"
#include "log/ui/uMessageDialog.h"
#include "settings/uDIniFile.h"
#include "settings/ui/uDialogForm.h"

namespace movarix::test {

namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the six X's in place, so it is handed the string's own writable buffer. Failure
// throws. The returned name ends with "/" so callers can append file names directly.
std::string MakeTemporaryFolder(const std::string& pattern) {
  std::string name = pattern + "XXXXXX";
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return name + "/";
}

// Settings, logs, sockets and desktop entries of this run go to a folder of its own, set before the folders
// are first read.
const std::string GRunFolder = [] {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* temp = std::getenv("TMPDIR");
  const std::string folder =
      MakeTemporaryFolder(std::string(temp && *temp ? temp : "/tmp") + "/movarix-desktop-");
  // The overwrite flag 1 replaces any value inherited from the calling shell, so no real user
  // settings are touched.
  setenv("APPDATA", (folder + "roaming").c_str(), 1);
  setenv("localappdata", (folder + "local").c_str(), 1);
  // The runtime folder must exist and be open only to its owner, as the XDG base directory rules
  // expect of XDG_RUNTIME_DIR.
  fs::create_directories(folder + "runtime");
  fs::permissions(folder + "runtime", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder + "runtime").c_str(), 1);
  // Desktop entries (the menu entry of a first run, autostart) go here too.
  setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
  // The overwrite flag 0 keeps a platform that was already chosen in the environment; only when
  // none was chosen is offscreen used.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return folder;
}();

// The hooks installed in SetUp read these pointers on every call; the constructors and destructors
// of the three classes below set and clear them.
TDialogAnswers* GAnswers = nullptr;
TFormDriver* GDriver = nullptr;
TOpenedFiles* GOpened = nullptr;

// The offscreen platform tells about every window feature it lacks (opacity, raising); that is expected.
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Only warnings that begin with this text are dropped; everything else goes on to Qt's default
  // output.
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) return;
  qt_message_output(type, context, message);
}

class TDesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qInstallMessageHandler(QuietPlatformNotes);
    // These are static because QApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    UseTestScreens();
    FApplication = std::make_unique<QApplication>(argc, argv);
    // Nothing of a test may wait on a real dialog, start a program or make a sound.
    RunMessageDialog() = [](QDialog& dialog) {
      // The dialog goes to the living TDialogAnswers. Without one, the test fails and the dialog
      // is rejected, so the calling code goes on as if it had been cancelled.
      if (GAnswers) return GAnswers->Respond(dialog);
      const auto* box = qobject_cast<QMessageBox*>(&dialog);
      ADD_FAILURE() << "a dialog was shown: " << dialog.windowTitle().toStdString() << ": "
                    << (box ? box->text().toStdString() : std::string());
      dialog.reject();
    };
    RunDialogForm() = [](QWidget& window) {
      if (GDriver) return GDriver->Run(window);
      ADD_FAILURE() << "a dialog window was run: " << window.windowTitle().toStdString();
      window.close();
    };
    // The return value is the open result the program sees: true once the target has been
    // recorded, false when no recorder exists.
    DesktopOpener() = [](const std::string& target) {
      if (GOpened) {
        GOpened->Files.push_back(target);
        return true;
      }
      ADD_FAILURE() << "opened with the desktop: " << target;
      return false;
    };
    EventSoundPlayer() = [](const std::string&) {};
  }
  void TearDown() override {
    // The application is destroyed before its folders are removed. Setting MOVARIX_KEEP_TEST_FILES
    // leaves the run folder in place for inspection.
    FApplication.reset();
    if (!std::getenv("MOVARIX_KEEP_TEST_FILES")) fs::remove_all(GRunFolder);
  }

 private:
  std::unique_ptr<QApplication> FApplication;
};

// Registration happens during static initialization, so the environment exists before gtest runs
// any test.
[[maybe_unused]] ::testing::Environment* const GEnvironment =
    ::testing::AddGlobalTestEnvironment(new TDesktopEnvironment);  // gtest owns it

}  // namespace

const std::string& RunFolder() {
  return GRunFolder;
}

// MOVARIX_BUILD_DIR comes from the build and has no trailing slash, hence the added "/".
std::string OutputFile(const std::string& name) {
  return std::string(MOVARIX_BUILD_DIR) + "/" + name;
}

bool SaveWindowPictures(QWidget& window, const std::string& name) {
  // The plain picture is saved first, so a missing dense screen or a child widget still leaves
  // name.png, even though the function then returns false.
  const bool plain = window.grab().save(QString::fromStdString(OutputFile(name + ".png")));
  // On the screen of ratio 2, as a user of a dense screen sees it; then back.
  QScreen* dense = ScreenWithRatio(2);
  if (!dense || !window.isWindow()) return false;
  const QPoint at = window.pos();
  MoveToScreen(window, *dense);
  const QPixmap sharp = window.grab();
  // The window goes back to its old position, and the processed events let it settle on its
  // earlier screen before the caller continues.
  window.move(at);
  QApplication::processEvents();
  return plain && sharp.devicePixelRatio() == 2 &&
         sharp.save(QString::fromStdString(OutputFile(name + "@2x.png")));
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  // Both events are delivered synchronously through sendEvent, so their effects have happened by
  // the time this returns.
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(widget, &release);
}

void TypeText(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  // Selecting everything first makes the first typed character replace the old text. For an empty
  // text, a single Delete clears the selection.
  edit->selectAll();
  if (text.isEmpty()) return PressKey(edit, Qt::Key_Delete);
  for (QChar c : text)
    PressKey(edit, 0, {}, QString(c));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Once the deadline passes, the condition is checked one last time. With a timeout of 0 it is
    // evaluated twice and no events are processed.
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    // Events run for at most 10 ms per round, and a 5 ms sleep follows so the loop does not spin
    // while waiting for timers or other threads.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ProcessEventsFor(std::chrono::milliseconds time) {
  // The condition never holds, so this simply keeps events running until the time is up.
  WaitUntil([] { return false; }, time);
}

TDialogAnswers::TDialogAnswers(TDlgBtn answer) : Answer(answer) {
  GAnswers = this;
}

TDialogAnswers::~TDialogAnswers() {
  GAnswers = nullptr;
}

std::vector<std::string> TDialogAnswers::Texts() const {
  std::vector<std::string> texts;
  for (const TShownDialog& shown : FShown)
    texts.push_back(shown.Text.toStdString());
  return texts;
}

void TDialogAnswers::Respond(QDialog& dialog) {
  // Sizing happens before OnShow so that a picture taken there shows the final layout.
  dialog.adjustSize();
  if (OnShow) OnShow(dialog);
  TShownDialog shown;
  shown.Title = dialog.windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(&dialog))
    shown.Text = box->text();
  else if (auto* content = dialog.findChild<QLabel*>(QStringLiteral("Content")))
    shown.Text = content->text();
  std::vector<QAbstractButton*> buttons;
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->objectName().startsWith(QStringLiteral("Button"))) buttons.push_back(button);
  std::sort(buttons.begin(), buttons.end(), [&](QAbstractButton* a, QAbstractButton* b) {
    const QPoint pa = a->mapTo(&dialog, QPoint()), pb = b->mapTo(&dialog, QPoint());
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  for (QAbstractButton* button : buttons) {
    shown.Buttons.push_back(button->text());
    shown.CommandLinks = shown.CommandLinks || qobject_cast<QCommandLinkButton*>(button);
  }
  shown.Answer = Answer;
  // The dialog is recorded before the click, so it appears in Shown even when the click opens
  // another dialog.
  FShown.push_back(shown);
  // The chosen button is found by the name "Button" followed by the answer's number. When the
  // dialog has no such button, it is rejected instead.
  const QString wanted = QStringLiteral("Button") + QString::number(Answer);
  for (QAbstractButton* button : buttons)
    if (button->objectName() == wanted) return button->click();
  dialog.reject();
}

TFormDriver::TFormDriver(std::function<void(QWidget&)> drive) : Drive(std::move(drive)) {
  GDriver = this;
}

TFormDriver::~TFormDriver() {
  GDriver = nullptr;
}

void TFormDriver::Run(QWidget& window) {
  // Runs is counted before Drive runs, so a drive that fails an assertion still counts. Drive is
  // expected to end the window; one left visible fails the test and is closed here.
  ++Runs;
  window.show();
  Drive(window);
  if (!window.isVisible()) return;
  ADD_FAILURE() << "the test left the dialog window open: " << window.windowTitle().toStdString();
  window.close();
}

TOpenedFiles::TOpenedFiles() {
  GOpened = this;
}

TOpenedFiles::~TOpenedFiles() {
  GOpened = nullptr;
}

// Each scope gets a new folder under the run folder, with the local settings file kept in a
// "local/" subfolder that the constructor body creates.
TSettingsScope::TSettingsScope()
    : FFolder(MakeTemporaryFolder(GRunFolder + "settings-")),
      FMainIni(std::make_unique<TDIniFile>(FFolder + "Movarix.ini")),
      FLocalMainIni(std::make_unique<TDIniFile>(FFolder + "local/Movarix.ini")) {
  CreateDirectoryChain(FFolder + "local/");
  SetMainIni(FMainIni.get());
  SetLocalMainIni(FLocalMainIni.get());
}

TSettingsScope::~TSettingsScope() {
  // The destructor body runs before the members are destroyed, so the global settings pointers are
  // cleared while the files still exist.
  SetMainIni(nullptr);
  SetLocalMainIni(nullptr);
}

void PrepareBotsSettings(const std::string& rootDirectory, const std::string& python,
                         int supervisionIntervalMs) {
  // The section is deleted first so that keys written by an earlier test do not survive. The
  // interval is stored as decimal text.
  MainIni()->DeleteSection("Bots");
  MainIni()->WriteString("Bots", "RootDirectory", rootDirectory);
  MainIni()->WriteString("Bots", "Python", python);
  MainIni()->WriteString("Bots", "SupervisionInterval", std::to_string(supervisionIntervalMs));
}

// The "bots-" prefix places each bot folder under this run's folder.
TBotFolder::TBotFolder() : TSimulatorFolder(GRunFolder + "bots-") {}

char16_t Mnemonic(const QString& caption) {
  // The loop stops one character before the end, so a trailing "&" marks nothing. A doubled "&&"
  // is a literal ampersand and is skipped as a pair. For example, "Save &As" gives 'a' and "A&&B"
  // gives 0.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return caption[i + 1].toLower().unicode();
    ++i;
  }
  return 0;
}

void ExpectMnemonics(const QList<QAction*>& items, const std::string& where) {
  // A caption without a mnemonic inserts 0 into the set, so a second such item also fails as a
  // repeat.
  std::set<char16_t> letters;
  for (const QAction* item : items) {
    if (item->isSeparator()) continue;
    const char16_t letter = Mnemonic(item->text());
    EXPECT_NE(letter, 0) << where << ": " << item->text().toStdString();
    EXPECT_TRUE(letters.insert(letter).second) << where << ": " << item->text().toStdString() << " repeats";
    // Each submenu is checked with its own set of letters, because mnemonics only have to be
    // distinct within one menu; the submenu's caption names the place in the failure message.
    if (item->menu()) ExpectMnemonics(item->menu()->actions(), item->text().toStdString());
  }
}

}  // namespace movarix::test

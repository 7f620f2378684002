/*
 * Extends the windowed application object with this program's own start and end. The constructor
 * turns on the common menu and minimizing to the tray, and fixes the start date once. Initialize
 * adds a splash screen unless the program starts minimized, then sends the usage report. DoRun
 * reports the initialization time to the splash and marks the display name and the main window's
 * caption before the base message loop runs. Finalize frees the splash screen before the base
 * finalization.
 */
#include "app/ui/uQoGUIApplication.h"

#include <QGuiApplication>
#include <QWidget>

#include "ProjectInfoTable.h"
#include "app/uUsageReport.h"
#include "app/uWebUpdate.h"
#include "app/ui/uSplash.h"
#include "controls/uDForm.h"
#include "util/uDateTime.h"

namespace movarix {

namespace {

constexpr const char* Snowman = "\u2603";

}  // namespace

std::string SeasonalCaption(const std::string& caption, int month, int day) {
  // Only these two dates change the text; on 24 December "Qo" becomes "Qo", a space and the
  // snowman, and any other day returns the caption unchanged.
  if (month == 12 && day == 24) return caption + " " + Snowman;
  if (month == 1 && day == 1) return std::string(Snowman) + " " + caption + " " + Snowman;
  return caption;
}

TQoGUIApplication::TQoGUIApplication() {
  SetUseCommonMenu(true);
  // Where the desktop offers a tray, closing the main window hides it there.
  SetMinimizeToTrayIcon(true);
  // The mark follows the day the program started, however long it runs.
  const TDateTimeFields today = DecodeDateTime(Now());
  FStartMonth = today.Month;
  FStartDay = today.Day;
}

TQoGUIApplication::~TQoGUIApplication() = default;

void TQoGUIApplication::AddModules() {
  TGUIApplication::AddModules();
  AddWebUpdateModule(*ModuleManager());
}

void TQoGUIApplication::Initialize() {
  TGUIApplication::Initialize();
  // A version-only start stops after the base sequence, so no splash screen appears and no usage
  // report is sent.
  if (VersionOnly()) return;
  if (!Minimized()) {
    FSplashScreen = std::make_unique<TGUISplashScreen>();
    FSplashScreen->Show();
  }
  TQoCommon().Process(generated::UsageEndpoint);
}

void TQoGUIApplication::Finalize() {
  // The base finalization runs whether or not freeing the splash screen throws; after a throw it
  // runs first and the exception then passes on.
  try {
    FSplashScreen.reset();
  } catch (...) {
    TGUIApplication::Finalize();
    throw;
  }
  TGUIApplication::Finalize();
}

void TQoGUIApplication::DoRun() {
  if (FSplashScreen)
    FSplashScreen->AddMessage("Initialization sequence done in " +
                              InitializationSequenceTime().ToStringInSeconds() + " seconds.");
  // When initialization failed, CreateForm made no window, so no caption is marked.
  if (QWidget* main = MainForm()) {
    const std::string title = QGuiApplication::applicationDisplayName().toStdString();
    QGuiApplication::setApplicationDisplayName(
        QString::fromStdString(SeasonalCaption(title, FStartMonth, FStartDay)));
    // A TDForm keeps its own caption, so it is marked through SetCaption; any other widget gets
    // the window title directly.
    if (auto* form = dynamic_cast<TDForm*>(main))
      form->SetCaption(SeasonalCaption(form->Caption(), FStartMonth, FStartDay));
    else
      main->setWindowTitle(
          QString::fromStdString(SeasonalCaption(main->windowTitle().toStdString(), FStartMonth, FStartDay)));
  }
  TGUIApplication::DoRun();
}

}  // namespace movarix

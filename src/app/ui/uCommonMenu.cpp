/*
 * Builds the common items into a program's existing File, Options and Help submenus, which
 * AttachCommonMenu finds by object name. Every item goes through AddItem, which keeps the English
 * caption for retranslation and hands any exception from a click to ReportException. The options
 * and sounds dialogs are reached through two process-wide function slots that are filled from
 * outside; an empty slot leaves its item doing nothing. Logging-level items form an exclusive
 * checkable group whose marks are read back from the main log. Once all items are added, their
 * mnemonics are made unique.
 */
#include "app/ui/uCommonMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <cctype>

#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "app/ui/uAbout.h"
#include "app/ui/uCommands.h"
#include "app/ui/uDesktopOpen.h"
#include "controls/uTranslate.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Items and submenus keep their English captions for a later change of language.
QAction* AddItem(QMenu* menu, const char* caption, const char* name, std::function<void()> onClick) {
  QAction* item = menu->addAction(QString());
  item->setText(TranslateKept(*item, QString::fromUtf8(caption), TextSlot));
  item->setObjectName(QString::fromLatin1(name));
  // Every std::exception from the handler is reported here instead of leaving the triggered
  // signal.
  QObject::connect(item, &QAction::triggered, item, [onClick = std::move(onClick)] {
    try {
      onClick();
    } catch (const std::exception& e) {
      ReportException(e);
    }
  });
  return item;
}

QMenu* AddSubmenu(QMenu* menu, const char* caption, const char* name) {
  QMenu* sub = menu->addMenu(QString());
  sub->setTitle(TranslateKept(*sub, QString::fromUtf8(caption), TitleSlot));
  sub->setObjectName(QString::fromLatin1(name));
  // The submenu's action gets the same name, so TopMenu finds it by either the action's name or
  // the menu's name.
  sub->menuAction()->setObjectName(QString::fromLatin1(name));
  return sub;
}

void SeparateFromItems(QMenu* menu) {
  // A separator goes only between existing items and the added ones; an empty submenu gets none at
  // its top.
  if (!menu->actions().isEmpty()) menu->addSeparator();
}

// The submenu of the menu bar with that name; the last one wins.
QMenu* TopMenu(QWidget* bar, const char* name) {
  QMenu* found = nullptr;
  // Actions without a submenu, such as plain items and separators, are passed over.
  for (QAction* action : bar->actions())
    if (action->menu() &&
        (action->objectName() == QLatin1String(name) || action->menu()->objectName() == QLatin1String(name)))
      found = action->menu();
  return found;
}

void OpenMainLogFile(bool folder) {
  // The running main log's own file name is preferred; without a log, the name it would use is
  // taken. The folder case opens the directory part of that path.
  const std::string file = MainLog() ? MainLog()->FileName() : MainLogFileName();
  OpenWithDesktop(folder ? ExtractFilePath(file) : file);
}

void AddFileItems(QMenu* file) {
  SeparateFromItems(file);
  // A fresh command is made for each click and run with no parameters, which the simple commands
  // require.
  AddItem(file, "&Restart Application", "RestartApplication1", [] { TRestartCommand().Execute(""); });
  // Ctrl+Q: Alt+F4 belongs to the window manager, which only closes the window with it.
  QAction* exit = AddItem(file, "E&xit", "Exit1", [] { TExitCommand().Execute(""); });
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void AddLoggingLevels(QMenu* levels) {
  // The group is owned by the submenu and makes the level items mutually exclusive.
  auto* group = new QActionGroup(levels);
  group->setExclusive(true);
  // One item per level from mlConfirmation to mlNone inclusive. The level's integer is stored as
  // the item's data so the marks can be matched later.
  for (int level = mlConfirmation; level <= mlNone; ++level) {
    const auto value = static_cast<TMessageLevel>(level);
    const std::string name = LoggingLevelItemName(value);
    // Each level's first letter is its own: it is the mnemonic.
    const std::string caption = std::string("&") + LevelDisplayNames[level];
    QAction* item = AddItem(levels, caption.c_str(), name.c_str(), [value] {
      if (MainLog()) MainLog()->SetLoggingLevel(value);
    });
    item->setCheckable(true);
    item->setData(level);
    group->addAction(item);
  }
  // The marks follow the main log's level, whoever changed it.
  const auto mark = [levels] {
    // Without a main log, -1 is compared; no level item carries it, since the levels index
    // LevelDisplayNames, so every mark is cleared.
    const int current = MainLog() ? static_cast<int>(MainLog()->LoggingLevel()) : -1;
    for (QAction* item : levels->actions())
      item->setChecked(item->data().toInt() == current);
  };
  // Marked once now, so the state is right even before the first opening.
  mark();
  QObject::connect(levels, &QMenu::aboutToShow, levels, mark);
}

void AddOptionsItems(QMenu* options) {
  SeparateFromItems(options);
  AddItem(options, "&Global Options...", "GlobalOptions1", [] {
    // While the slot is empty, the item does nothing.
    if (GlobalOptionsCommand()) GlobalOptionsCommand()();
  });
  AddItem(options, "&Sounds...", "Sounds1", [] {
    if (SoundsCommand()) SoundsCommand()();
  });
  AddItem(options, "&View Options Files", "ViewIniFile1", [] {
    // Opens the main settings file and the local one; a null one is skipped.
    for (TDIniFile* ini : {MainIni(), LocalMainIni()})
      if (ini) OpenWithDesktop(ini->FileName());
  });
  QMenu* log = AddSubmenu(options, "&Log", "Log1");
  AddItem(log, "View Log &File", "ViewLogFile1", [] { OpenMainLogFile(false); });
  AddItem(log, "View &All Log Files", "ViewAllLogFiles1", [] { OpenMainLogFile(true); });
  AddLoggingLevels(AddSubmenu(log, "Logging &Level", "LoggingLevel1"));
}

// The window whose menu it is: a menu bar's window, or the window a popup menu belongs to.
QWidget* MenuWindow(QWidget* menu) {
  // A popup menu is its own window, so its parent widget's window is taken instead.
  if (qobject_cast<QMenu*>(menu) && menu->parentWidget()) return menu->parentWidget()->window();
  return menu->window();
}

void AddHelpItems(QMenu* help, QWidget* mainForm) {
  SeparateFromItems(help);
  // Items appear only for what exists: the web item when the project info names an address, the
  // local one when ReadMe/index.html lies in the executable's folder.
  const std::string web = ProjectInfo().GetProjectInfo(piWeb);
  if (!web.empty()) AddItem(help, "&Web Homepage", "WebHomepage1", [web] { OpenWithDesktop(web); });
  const std::string local = ExeDir() + "ReadMe/index.html";
  if (FileExists(local))
    AddItem(help, "Local &Homepage", "LocalHomepage1", [local] { OpenWithDesktop(local); });
  AddItem(help, "View &Parameters...", "Parameters1", [] {
    if (CommonApplication() && CommonApplication()->Arguments())
      CommonApplication()->Arguments()->WriteToCommonOutput();
  });
  help->addSeparator();
  // A QPointer holds the main window, so a window destroyed before the click yields null instead
  // of a dangling pointer.
  AddItem(help, "&About\u2026", "About", [owner = QPointer<QWidget>(mainForm)] { ShowAbout(owner); });
}

}  // namespace

std::function<void()>& GlobalOptionsCommand() {
  // One slot for the process, created on first use and empty until assigned.
  static std::function<void()> command;
  return command;
}

std::function<void()>& SoundsCommand() {
  static std::function<void()> command;
  return command;
}

std::string LoggingLevelCaption(TMessageLevel level) {
  // Levels past mlNone give an empty caption, and so an item name of just "21".
  return level <= mlNone ? LevelDisplayNames[level] : "";
}

std::string LoggingLevelItemName(TMessageLevel level) {
  std::string name;
  for (char c : LoggingLevelCaption(level))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') name += c;
  // A caption "3D" would give "N3D21", and a caption "Warning!" would give "Warning21".
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) name = "N" + name;
  return name + "21";
}

void AttachCommonMenu(QWidget* menu) {
  if (!menu) return;
  QMenu* const file = TopMenu(menu, "File1");
  QMenu* const options = TopMenu(menu, "Options1");
  QMenu* const help = TopMenu(menu, "Help1");
  if (file) AddFileItems(file);
  if (options) AddOptionsItems(options);
  // The help items get the window the menu belongs to, as the owner of the About box.
  if (help) AddHelpItems(help, MenuWindow(menu));
  // Items added in another language share their menus' letters with the items there.
  for (QMenu* added : {file, options, help})
    if (added) MakeMnemonicsUnique(added->actions());
}

}  // namespace movarix

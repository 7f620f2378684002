// The common menu: the housekeeping commands every windowed program gets in its main menu: restart and exit
// under "File1"; the sounds, the settings files, the log files and the logging level under "Options1"; the
// home pages, the command-line parameters and the About box under "Help1".
#pragma once

#include <functional>
#include <string>

#include "util/uMessageLevel.h"

class QWidget;

namespace movarix {

// Adds the common items to the top-level submenus of the menu (a menu bar or a popup menu) named "File1",
// "Options1" and "Help1" (the last of a name wins); a submenu the menu lacks is skipped with its items. A
// submenu that already has items gets a separator first.
void AttachCommonMenu(QWidget* menu);

// What "Global Options..." opens: the options dialog over the global options, which lies above this layer;
// the desktop program sets it.
std::function<void()>& GlobalOptionsCommand();

// What "Sounds..." opens: the sounds dialog, which lies above this layer; the desktop's sounds set it.
std::function<void()>& SoundsCommand();

// The "Logging Level" item of a level: its caption, and its name (the caption without the characters an
// identifier cannot hold, "N" before a leading digit, then "21").
std::string LoggingLevelCaption(TMessageLevel level);
std::string LoggingLevelItemName(TMessageLevel level);

}  // namespace movarix

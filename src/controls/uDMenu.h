// The menu look: a style that draws menu items with gradients, pictures from Graphics/Images named after
// the items, shortcut texts and mnemonic underlines; copying and synchronising a menu into a popup menu.
#pragma once

#include <QKeySequence>
#include <QProxyStyle>
#include <QString>
#include <string>

#include "controls/uColors.h"

class QAction;
class QMenu;
class QMenuBar;
class QStyleOptionMenuItem;

namespace movarix {

class TDBitmap;

// "Shift+", "Ctrl+", "Alt+", "Cmd+" and the key's symbol or name ("Ctrl+P", "Shift+Ctrl+F1").
QString ShortCutText(int key, Qt::KeyboardModifiers modifiers);
QString ShortCutText(const QKeySequence& sequence);
// The picture file of a menu item: Images/<name>.png with trailing digits and one underscore removed,
// cut before its last capital letter while no such file exists; empty when none is found.
std::string MenuPictureFile(const std::string& graphDir, const std::string& itemName);

// Draws over the base style (the application's style when none is given, owned otherwise). The mnemonic
// character is underlined when the base style's SH_UnderlineShortcut says so: always, or only while Alt is
// held, as the desktop has it.
class TDMenuStyle : public QProxyStyle {
 public:
  explicit TDMenuStyle(QStyle* base = nullptr);
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;

 private:
  // The picture column of a popup item: its picture (dimmed when asked), else the radio or check mark,
  // and the sunken frame of a checked item.
  void DrawIconColumn(TDBitmap& b, const QStyleOptionMenuItem& item, const QAction* action, TColor menu,
                      TColor text, bool dimmed, const QWidget* widget) const;
};

// Copies every item of source (recursively) into target as items named after the source items + "1".
void CopyMenu(QMenu* source, QMenu* target);
// Copies caption, checked, enabled and visible from the source items to their copies, recursively.
void SyncMenu(QMenu* source, QMenu* copy);
// Turns the commands of a main menu into square tool buttons on the panel (visible items with a picture,
// except the housekeeping ones), with a separator line before each submenu's buttons.
void CreateToolButtons(QMenuBar* menu, QWidget* panel);

}  // namespace movarix

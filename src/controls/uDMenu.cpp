/*
 * Draws menus and menu bars in the program's own look through a proxy style. Each item is measured
 * from its font and painted into a TDBitmap: a flat or gradient background, the selection, a
 * shadowed caption, shortcut text, and an icon or check column. That bitmap is then copied onto
 * Qt's painter. Item pictures are found on disk from the action's object name and cached per name
 * and per pixel ratio. Free functions copy a menu into another menu, forwarding triggers to the
 * source and suffixing names with "1". They also keep such copies in step and build a row of tool
 * buttons from a menu bar's pictured actions.
 */
#include "controls/uDMenu.h"

#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "controls/uDBitmap.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "controls/uDText.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDictionary.h"

namespace movarix {

namespace {

// Turns a Qt key code into readable text. Keypad digits become "Num n", digits and letters become
// themselves, F-keys become "Fn", and others come from the symbol table. Anything else gets a hex
// fallback, e.g. Qt::Key_F5 gives "F5".
QString KeyName(int key, bool keypad) {
  static const std::map<int, const char*> symbols = {{Qt::Key_Backspace, "\u232B"},
                                                     {Qt::Key_Tab, "\u21E5"},
                                                     {Qt::Key_Return, "\u21A9"},
                                                     {Qt::Key_Enter, "\u21A9"},
                                                     {Qt::Key_Shift, "\u21E7"},
                                                     {Qt::Key_Control, "\u2303"},
                                                     {Qt::Key_Alt, "\u2263"},
                                                     {Qt::Key_CapsLock, "\u21EA"},
                                                     {Qt::Key_Escape, "\u238B"},
                                                     {Qt::Key_Space, "\u2423"},
                                                     {Qt::Key_Left, "\u2190"},
                                                     {Qt::Key_Up, "\u2191"},
                                                     {Qt::Key_Right, "\u2192"},
                                                     {Qt::Key_Down, "\u2193"},
                                                     {Qt::Key_Delete, "\u2421"},
                                                     {Qt::Key_Meta, "Left\u229E"},
                                                     {Qt::Key_Super_L, "Left\u229E"},
                                                     {Qt::Key_Super_R, "Right\u229E"},
                                                     {Qt::Key_Menu, "\u2263"},
                                                     {Qt::Key_Back, "\u2639"},
                                                     {Qt::Key_Refresh, "\u21BA"},
                                                     {Qt::Key_Search, "\u2315"},
                                                     {Qt::Key_Favorites, "\u2606"},
                                                     {Qt::Key_VolumeDown, "\u266B-"},
                                                     {Qt::Key_VolumeUp, "\u266B+"},
                                                     {Qt::Key_MediaNext, "\u23E9"},
                                                     {Qt::Key_MediaPrevious, "\u23EA"},
                                                     {Qt::Key_MediaStop, "\u23F9"},
                                                     {Qt::Key_MediaTogglePlayPause, "\u25B6"},
                                                     {Qt::Key_MediaPlay, "\u25B6"},
                                                     {Qt::Key_LaunchMail, "\u2709"},
                                                     {Qt::Key_PageUp, "Page Up"},
                                                     {Qt::Key_PageDown, "Page Down"},
                                                     {Qt::Key_Home, "Home"},
                                                     {Qt::Key_End, "End"},
                                                     {Qt::Key_Insert, "Insert"},
                                                     {Qt::Key_Pause, "Pause"},
                                                     {Qt::Key_Print, "Print Screen"},
                                                     {Qt::Key_NumLock, "Num Lock"},
                                                     {Qt::Key_ScrollLock, "Scroll Lock"},
                                                     {Qt::Key_Help, "Help"},
                                                     {Qt::Key_Clear, "Clear"},
                                                     {Qt::Key_Asterisk, "*"},
                                                     {Qt::Key_Plus, "+"},
                                                     {Qt::Key_Minus, "-"},
                                                     {Qt::Key_Period, "."},
                                                     {Qt::Key_Slash, "/"},
                                                     {Qt::Key_Comma, ","},
                                                     {Qt::Key_Semicolon, ";"},
                                                     {Qt::Key_Equal, "="},
                                                     {Qt::Key_BracketLeft, "["},
                                                     {Qt::Key_BracketRight, "]"},
                                                     {Qt::Key_Backslash, "\\"},
                                                     {Qt::Key_Apostrophe, "'"},
                                                     {Qt::Key_QuoteLeft, "`"}};
  // The keypad flag matters only for digits; a keypad plus still reads "+" from the table.
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return QStringLiteral("Num %1").arg(key - Qt::Key_0);
  // Qt's codes for 0–9 and A–Z equal their ASCII codes, so QChar(key) yields the character.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return QChar(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
  const auto it = symbols.find(key);
  if (it != symbols.end()) return QString::fromUtf8(it->second);
  char text[40];
  // Only the low 8 bits are printed, so codes that differ above the low byte print the same text.
  std::snprintf(text, sizeof text, "Virtual key code: 0x%02X", static_cast<unsigned>(key) & 0xFF);
  return text;
}

// The action of a menu whose item lies at the rectangle, or nullptr.
QAction* ActionAt(const QWidget* widget, const QRect& rect, int* position = nullptr, int* count = nullptr) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  // Menu bars and other widgets give nullptr and leave position and count untouched.
  if (!menu) return nullptr;
  QAction* found = nullptr;
  int visible = 0;
  // Only visible actions are counted, so hidden ones do not shift an item's place in the
  // background gradient; if several actions match, the last one wins.
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    if (menu->actionGeometry(a) == rect) {
      found = a;
      if (position) *position = visible;
    }
    ++visible;
  }
  if (count) *count = visible;
  return found;
}

// The picture of a menu item as read (shaded when it has few colours), kept for the program's life.
std::shared_ptr<const TDBitmap> MenuPictureSource(const std::string& name) {
  // Failures are cached as nullptr too, so a missing or unreadable file is looked up only once per
  // name.
  static std::map<std::string, std::shared_ptr<const TDBitmap>> cache;
  const auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::shared_ptr<TDBitmap> picture;
  const std::string file = MenuPictureFile(GraphDir(), name);
  if (!file.empty()) {
    picture = std::make_shared<TDBitmap>();
    if (picture->LoadFromFileEx(file)) {
      // A picture with fewer than 16 colours gets a diagonal white-to-black fade laid over it with
      // effect ef06.
      if (picture->ColorCount(16) < 16) {
        TDBitmap shade;
        shade.SetSize(picture->Width(), picture->Height());
        shade.GenerateRGB(gfFade2x, clWhite, clBlack, clWhite, clBlack, ef16);
        picture->Bmp(0, 0, shade, ef06);
      }
    } else {
      picture.reset();
    }
  }
  return cache[name] = std::move(picture);
}

// The picture of a menu item at the menu icon size, made from the file's pixels for the pixel ratio.
const TDBitmap* MenuPicture(const std::string& name, double ratio) {
  // Keyed by name and pixel ratio, so each screen ratio gets its own scaled copy. Entries are
  // never erased, so the returned pointer stays valid for the program's life.
  static std::map<std::pair<std::string, double>, std::unique_ptr<TDBitmap>> cache;
  const auto key = std::make_pair(name, ratio);
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  const std::shared_ptr<const TDBitmap> source = MenuPictureSource(name);
  std::unique_ptr<TDBitmap> picture;
  // A missing source stores and returns nullptr.
  if (source) picture = ScaledPicture(*source, ScaleByDpi(16), ScaleByDpi(16), ratio);
  return (cache[key] = std::move(picture)).get();
}

TColor ScaledColor(TColor c, double factor) {
  // The factor is passed as 16.16 fixed point: 1.25 becomes 81920 and 0.75 becomes 49152.
  return ColorDiv(c, static_cast<uint32_t>(std::lround(factor * 65536)));
}

}  // namespace

// Modifiers always come in the order Shift, Ctrl, Alt, Cmd, so Ctrl+Shift+S reads "Shift+Ctrl+S".
QString ShortCutText(int key, Qt::KeyboardModifiers modifiers) {
  QString text;
  if (modifiers & Qt::ShiftModifier) text += "Shift+";
  if (modifiers & Qt::ControlModifier) text += "Ctrl+";
  if (modifiers & Qt::AltModifier) text += "Alt+";
  if (modifiers & Qt::MetaModifier) text += "Cmd+";
  return text + KeyName(key, modifiers & Qt::KeypadModifier);
}

QString ShortCutText(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return {};
  // Only the first key of a multi-key sequence is shown.
  const QKeyCombination k = sequence[0];
  return ShortCutText(k.key(), k.keyboardModifiers());
}

// Drops trailing digits and then one underscore, and tries graphDir + "Images/" + base + ".png".
// Each miss cuts base before its last capital letter. "SaveAs1" tries SaveAs.png, then Save.png,
// then gives up with an empty string. graphDir is concatenated as is, so it needs its trailing
// separator.
std::string MenuPictureFile(const std::string& graphDir, const std::string& itemName) {
  std::string base = itemName;
  while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
    base.pop_back();
  if (!base.empty() && base.back() == '_') base.pop_back();
  while (!base.empty()) {
    const std::string file = graphDir + "Images/" + base + ".png";
    if (std::filesystem::exists(file)) return file;
    size_t cut = base.size();
    // Scans back to the last uppercase letter; with none, cut reaches 0 and base empties, which
    // ends the loop.
    while (cut > 0 && !std::isupper(static_cast<unsigned char>(base[cut - 1])))
      --cut;
    base.erase(cut > 0 ? cut - 1 : 0);
  }
  return {};
}

TDMenuStyle::TDMenuStyle(QStyle* base) : QProxyStyle(base) {}

QSize TDMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // Only menu and menu-bar items with a menu-item option are measured here; everything else goes
  // to the base style.
  if (!item || (type != CT_MenuItem && type != CT_MenuBarItem)) {
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
  // Separators have a fixed height of 11.
  if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), 11};
  const QFontMetrics metrics(item->font);
  // Qt passes the caption and the shortcut joined by a tab.
  const QString caption = StripAccelerators(item->text.section(u'\t', 0, 0));
  // The shortcut comes from the text: asking the menu for its actions here would lay it out again.
  const QString shortcut = ShortCutText(QKeySequence::fromString(item->text.section(u'\t', 1)));
  // Menu items reserve the 22-unit icon column that drawControl paints; bar items do not.
  int width =
      (type == CT_MenuBarItem ? 0 : ScaleByDpi(22)) + metrics.horizontalAdvance(caption) + ScaleByDpi(8);
  if (!shortcut.isEmpty()) width += metrics.horizontalAdvance(shortcut) + 8;
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) width += 8;
  // MenuItemHeightScale is a percentage: a font height of 15 at scale 100 gives 20.
  const int height = (metrics.height() + 5) * TFormLook::MenuItemHeightScale / 100;
  return {width, height};
}

void TDMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!item || (element != CE_MenuItem && element != CE_MenuBarItem)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool bar = element == CE_MenuBarItem;
  const QRect r = item->rect;
  TDBitmap b;
  // The bitmap matches the item's rectangle at the painter device's pixel ratio; an empty
  // rectangle draws nothing.
  b.SetSize(r.width(), r.height(), clBlack, painter->device()->devicePixelRatioF());
  if (b.Empty()) return;
  int position = 1, count = 1;
  QAction* action = bar ? nullptr : ActionAt(widget, r, &position, &count);
  // Bar items keep 1/1, and a menu with no visible actions gets count 0, which is reset here so
  // the gradient divisions below stay defined.
  if (count < 1) position = count = 1;
  const TColor menu = ColorToRGB(clMenu);
  const bool texture = TFormLook::WindowBackgroundTexture;
  if (!texture) {
    b.Bar(menu, ef16);
  } else if (bar) {
    b.GenerateRGB(gfFadeVert, 0, 0, ScaledColor(menu, 1.125), ScaledColor(menu, 0.875), ef16);
  } else {
    // Each item paints its own slice of one ramp running down the whole menu. The last two colours
    // use factors 1.25 − 0.5·p/n and 1.25 − 0.5·(p+1)/n. With 4 items, item 0 gets 1.25 to 1.125
    // and item 3 gets 0.875 to 0.75, so adjacent items meet without a step.
    b.GenerateRGB(gfFade2x, ScaledColor(menu, 1.25), ScaledColor(menu, 0.75),
                  ScaledColor(menu, 1.25 - 0.5 * position / count),
                  ScaledColor(menu, 1.25 - 0.5 * (position + 1) / count), ef16);
  }
  // Every drawing path ends here: painting stops and the bitmap is copied to the item's top-left
  // on Qt's painter.
  const auto finish = [&] {
    b.Canvas().EndPaint();
    b.DrawTo(*painter, r.left(), r.top());
  };
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    // Two lines, shadow over highlight, at a DPI-scaled offset of 4.
    const int32_t y = ScaleByDpi(4);
    b.Line(0, y, b.Width() - 1, y, clBtnShadow, ef16);
    b.Line(0, y + 1, b.Width() - 1, y + 1, clBtnHighlight, ef16);
    return finish();
  }
  const bool selected = item->state & State_Selected;
  const bool enabled = item->state & State_Enabled;
  if (selected) {
    if (!texture) {
      b.Bar(clHighlight, ef16);
    } else if (bar) {
      // A selected bar item gets a gradient inside a one-pixel frame with shadow at top and left.
      const TColor a = ScaledColor(menu, 4.0 / 3), c = ScaledColor(menu, 2.0 / 3);
      b.GenerateRGBEx(1, 1, b.Width() - 2, b.Height() - 2, gfFade2x, a, c, a, c, ef16);
      b.Border(0, 0, b.Width() - 1, b.Height() - 1, clBtnShadow, clBtnHighlight, 1, ef16);
    } else {
      const TColor a = ScaledColor(clHighlight, 4.0 / 3), c = ScaledColor(clHighlight, 2.0 / 3);
      b.GenerateRGB(gfFade2x, a, c, a, c, ef12);
    }
  }
  // A menu of a window that is not active shows its items grayed.
  // A menu bar does not mark its items active: whether its window is active tells.
  const auto* menuBar = qobject_cast<const QMenuBar*>(widget);
  // Qt does not set State_Active on menu-bar items, so a bar checks its window instead.
  const bool inactive = !(item->state & State_Active) && !(menuBar && menuBar->isActiveWindow());
  TColor text = inactive ? clGrayText : clMenuText, shadow = clNone;
  if (!enabled) {
    text = clBtnShadow;
    shadow = clBtnHighlight;
  } else if (selected) {
    text = bar ? clMenuText : clHighlightText;
    shadow = bar ? clNone : MixColors(clHighlightText, clHighlight);
  } else {
    // Each weight pair adds up to 65536: the shadow is one eighth (bar) or three sixteenths (menu)
    // text colour, the rest menu colour.
    shadow = MixColorsWeighted(text, menu, bar ? 8192 : 12288, bar ? 57344 : 53248);
  }
  TDCanvas& canvas = b.Canvas();
  QFont font = item->font;
  // The menu's default action is drawn bold.
  if (action && qobject_cast<const QMenu*>(widget) &&
      qobject_cast<const QMenu*>(widget)->defaultAction() == action)
    font.setBold(true);
  canvas.SetFont(font);
  const int32_t icon = ScaleByDpi(16);
  if (!bar) DrawIconColumn(b, *item, action, menu, text, !enabled || inactive, widget);
  const QString marked = item->text.section(u'\t', 0, 0);
  const QString caption = StripAccelerators(marked);
  const QString shortcut = action ? ShortCutText(action->shortcut()) : item->text.section(u'\t', 1);
  // A selected bar item's text moves one pixel right and down.
  const int32_t shift = bar && selected ? 1 : 0;
  const int32_t x = ScaleByDpi(4) + (bar ? 0 : icon + 2) + shift;
  const int32_t y = (b.Height() - canvas.TextHeight()) / 2 + 1 + shift;
  // The mnemonic is underlined only when the style hint asks for it; -1 draws no underline.
  const qsizetype mnemonic =
      proxy()->styleHint(SH_UnderlineShortcut, item, widget) ? MnemonicPosition(marked) : -1;
  // Draws the caption, the shortcut right-aligned 8 pixels from the edge, and the underline. It is
  // called first with offset 1 in the shadow colour, then at 0 in the text colour.
  const auto draw = [&](int32_t dx, TColor color) {
    canvas.TextOut(x + dx, y + dx, caption, color);
    if (!shortcut.isEmpty())
      canvas.TextOut(b.Width() - 8 - canvas.TextWidth(shortcut) + dx, y + dx, shortcut, color);
    DrawMnemonicUnderline(canvas, x + dx, y + dx, caption, mnemonic, color);
  };
  if (shadow != clNone) draw(1, shadow);
  draw(0, text);
  if (!bar && item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    // The submenu arrow comes from the base style, recoloured to the text colour, 10 units wide
    // and 12 from the right edge.
    QStyleOption arrow;
    arrow.rect = QRect(b.Width() - ScaleByDpi(12), 0, ScaleByDpi(10), b.Height());
    arrow.state = item->state;
    arrow.palette = item->palette;
    arrow.palette.setColor(QPalette::ButtonText, ToQColor(text));
    arrow.palette.setColor(QPalette::WindowText, ToQColor(text));
    baseStyle()->drawPrimitive(PE_IndicatorArrowRight, &arrow, &canvas.Painter(), widget);
  }
  finish();
}

// Fills the 22-unit column with the item's icon, or failing that the cached picture for the
// action's object name. Without a picture, a radio item gets a filled or hollow circle and a
// checked check item gets the style's check mark. Every checked item also gets a frame around the
// column.
void TDMenuStyle::DrawIconColumn(TDBitmap& b, const QStyleOptionMenuItem& item, const QAction* action,
                                 TColor menu, TColor text, bool dimmed, const QWidget* widget) const {
  const int32_t column = ScaleByDpi(22), h = b.Height();
  TDCanvas& canvas = b.Canvas();
  TDBitmap own;
  const TDBitmap* picture = nullptr;
  if (!item.icon.isNull()) {
    // The item's own picture, on the menu colour that the copy leaves out.
    const int32_t size = ScaleByDpi(16);
    const int32_t pixels = b.ToPixels(size);
    // The icon is painted at device pixels with the ratio set, onto the menu colour that becomes
    // the transparent key.
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(b.Ratio());
    image.fill(ToQColor(menu));
    QPainter painter(&image);
    item.icon.paint(&painter, QRect(0, 0, size, size));
    painter.end();
    own.FromImage(image);
    own.Transparent = true;
    own.TransparentColor = menu;
    picture = &own;
  } else if (action) {
    picture = MenuPicture(action->objectName().toStdString(), b.Ratio());
  }
  if (picture) {
    const int32_t px = (column - picture->Width()) / 2, py = (h - picture->Height()) / 2;
    b.Bmp(px, py, *picture, ef16);
    // A dimmed picture is covered by the menu colour with effect ef12.
    if (dimmed) b.Bar(px, py, px + picture->Width() - 1, py + picture->Height() - 1, menu, ef12);
  } else if (item.checkType == QStyleOptionMenuItem::Exclusive) {
    QFont mono(QStringLiteral("Courier New"));
    // A font sized in points reports a pixel size of -1, so the text height is used instead.
    mono.setPixelSize(canvas.Font().pixelSize() > 0 ? canvas.Font().pixelSize() : canvas.TextHeight());
    // The stack puts the caption font back after the circle is drawn.
    TFontStack stack;
    stack.Push(canvas);
    canvas.SetFont(mono);
    canvas.FontColor = text;
    DrawMultilineText(canvas, {0, 0, column - 1, h - 1}, taCenter, 0, false,
                      item.checked ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB"), tlCenter);
    stack.Pop(canvas);
  } else if (item.checkType == QStyleOptionMenuItem::NonExclusive && item.checked) {
    // The system's check mark, as large as the column allows.
    QStyleOption check;
    // At least 1, so a very short item still gets a valid rectangle.
    const int32_t side = std::max(1, std::min(column, h) - 4);
    check.rect = QRect((column - side) / 2, (h - side) / 2, side, side);
    check.state = item.state | State_On;
    check.palette = item.palette;
    // Every listed role gets the text colour, so the mark takes it whichever of these roles the
    // base style reads.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                                           QPalette::HighlightedText, QPalette::BrightText, QPalette::Light})
      check.palette.setColor(role, ToQColor(text));
    baseStyle()->drawPrimitive(PE_IndicatorMenuCheckMark, &check, &canvas.Painter(), widget);
  }
  if (!item.checked) return;
  canvas.EndPaint();
  // Frame thickness grows with DPI: 1.35 at 96 dpi, 2.7 at 192.
  b.Border(1, 1, column - 2, h - 2, clBtnShadow, clBtnHighlight, 1.35 * ScreenDpi() / 96, ef16);
}

// Recursively rebuilds source's items in target, naming each copy after its source plus "1".
// Checked state, shortcut, tooltip and data are copied once; later changes need SyncMenu.
// Triggering a copy triggers its source, and the connection uses the source action as context, so
// it ends when that action is deleted.
void CopyMenu(QMenu* source, QMenu* target) {
  for (QAction* a : source->actions()) {
    if (a->isSeparator()) {
      target->addSeparator()->setObjectName(a->objectName() + "1");
      continue;
    }
    if (a->menu()) {
      QMenu* sub = target->addMenu(a->text());
      sub->menuAction()->setObjectName(a->objectName() + "1");
      CopyMenu(a->menu(), sub);
      continue;
    }
    QAction* copy = target->addAction(a->text());
    copy->setObjectName(a->objectName() + "1");
    copy->setCheckable(a->isCheckable());
    copy->setChecked(a->isChecked());
    copy->setShortcut(a->shortcut());
    copy->setToolTip(a->toolTip());
    copy->setData(a->data());
    QObject::connect(copy, &QAction::triggered, a, [a] { a->trigger(); });
  }
}

void SyncMenu(QMenu* source, QMenu* copy) {
  const QList<QAction*> from = source->actions(), to = copy->actions();
  // Pairs actions by index over the shorter list, which relies on both menus having the same
  // order, as CopyMenu builds them.
  for (qsizetype i = std::min(from.size(), to.size()); i-- > 0;) {
    QAction* s = from[i];
    QAction* c = to[i];
    c->setText(s->text());
    c->setChecked(s->isChecked());
    c->setEnabled(s->isEnabled());
    c->setVisible(s->isVisible());
    // Recursion happens only when both sides have a submenu at that index.
    if (s->menu() && c->menu()) SyncMenu(s->menu(), c->menu());
  }
}

namespace {

// Walks a menu and its submenus, placing a 22-unit button for each visible, pictured action left
// to right; x carries the next free position between calls. Separators, names starting with
// "View", and the excluded names are skipped.
void AddToolButtons(QMenu* menu, QWidget* panel, int32_t& x) {
  static const char* const excluded[] = {"Exit1",           "Register1",         "Unregister1",
                                         "DeleteFile1",     "ShowSplashScreen1", "PrinterSetup1",
                                         "FileExtensions1", "Sounds1",           "RegisterStartup1"};
  bool first = true;
  const int32_t size = ScaleByDpi(22);
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      AddToolButtons(a->menu(), panel, x);
      continue;
    }
    const std::string name = a->objectName().toStdString();
    // rfind with position 0 is a prefix test.
    if (!a->isVisible() || a->isSeparator() || name.rfind("View", 0) == 0 ||
        std::find(std::begin(excluded), std::end(excluded), name) != std::end(excluded))
      continue;
    std::shared_ptr<const TDBitmap> picture = MenuPictureSource(name);
    if (!picture) continue;
    // Each menu level starts its own group. The first button of a group gets a sunken bevel before
    // it unless the panel is still empty, so the very first group has none.
    if (first && !panel->children().isEmpty()) {
      auto* bevel = new QFrame(panel);
      bevel->setObjectName(menu->menuAction()->objectName() + "Bevel");
      bevel->setFrameShape(QFrame::VLine);
      bevel->setFrameShadow(QFrame::Sunken);
      // A 4×7 bevel is centred vertically on the button row, and x moves on by 6.
      bevel->setGeometry(x, (size - 7) / 2, 4, 7);
      x += 6;
    }
    first = false;
    auto* button = new TDButton(panel);
    button->setObjectName(a->objectName() + "I");
    button->setGeometry(x, 0, size, size);
    x += size;
    // The file's pixels: the button makes the menu icon size of them for its screen.
    button->SetGlyph(std::move(picture), ScaleByDpi(16), ScaleByDpi(16));
    button->Highlight = hlNone;
    // The tooltip is the translated caption plus the shortcut in brackets, e.g. "Save (Ctrl+S)".
    QString hint = QString::fromStdString(TranslateText(StripAccelerators(a->text()).toStdString()));
    if (!a->shortcut().isEmpty()) hint += " (" + ShortCutText(a->shortcut()) + ")";
    button->setToolTip(hint);
    button->setProperty("Tag", a->data());
    // A click triggers the menu action; the connection ends when the action is deleted.
    QObject::connect(button, &QPushButton::clicked, a, [a] { a->trigger(); });
  }
}

}  // namespace

// Null arguments do nothing. One x runs across all top-level menus, so their buttons form a single
// row, and the menu named "Help1" is left out.
void CreateToolButtons(QMenuBar* menu, QWidget* panel) {
  if (!menu || !panel) return;
  int32_t x = 0;
  for (QAction* top : menu->actions())
    if (top->menu() && top->objectName() != "Help1") AddToolButtons(top->menu(), panel, x);
}

}  // namespace movarix

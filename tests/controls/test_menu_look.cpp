// Menu items drawn by the menu style, one item per row of a table, checked pixel by pixel, and the
// mnemonic underline that menus and buttons share.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <cmath>
#include <optional>
#include <vector>

#include "ScreenTestSupport.h"
#include "controls/uDBitmap.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "controls/uDMenu.h"
#include "controls/uDText.h"

namespace movarix {
namespace {

using TItem = QStyleOptionMenuItem;

struct TPixel {
  int32_t X, Y;  // negative values count from the right or bottom edge
  TColor Color;
};

struct TMenuCase {
  const char* Name;
  bool Bar = false;
  bool Texture = false;
  TItem::MenuItemType Type = TItem::Normal;
  TItem::CheckType Check = TItem::NotCheckable;
  bool Checked = false;
  bool Enabled = true;
  bool Active = true;
  bool Selected = false;
  bool Picture = false;
  const char* Text = "HIH";
  // What must show: the sunken frame of the picture column, any mark in the column, a caption pixel of
  // exactly this colour, the shortcut ending 8 pixels from the right edge, and single pixels.
  bool Frame = false;
  bool Mark = false;
  std::optional<TColor> TextColor = {};
  bool ShortcutRight = false;
  std::vector<TPixel> Pixels = {};
};

constexpr TColor Red = RGBColor(255, 0, 0);

// The pixel that an effect of n sixteenths of over gives on under.
TColor Blend(TColor over, TColor under, uint32_t n) {
  over = ColorToRGB(over);
  under = ColorToRGB(under);
  const auto mix = [n](uint32_t o, uint32_t u) { return (o * n + u * (16 - n)) / 16; };
  return RGBColor(mix(RedOf(over), RedOf(under)), mix(GreenOf(over), GreenOf(under)),
                  mix(BlueOf(over), BlueOf(under)));
}

// The picture pixel under a 75 % overlay of the menu colour.
TColor Dimmed(TColor picture) {
  return Blend(clMenu, picture, 12);
}

// The second line of the checked frame: the part of its 1.35-pixel width (at 96 dots per inch) beyond one.
TColor PartialFrameLine() {
  const double width = 1.35 * ScreenDpi() / 96;
  if (width >= 2) return ColorToRGB(clBtnShadow);
  return Blend(clBtnShadow, clMenu, static_cast<uint32_t>(std::lround((width - 1) * 16)));
}

void Render(const TMenuCase& c, int32_t w, int32_t h, TDBitmap& b) {
  TDMenuStyle style;
  TItem item;
  item.rect = QRect(0, 0, w, h);
  item.menuItemType = c.Type;
  item.checkType = c.Check;
  item.checked = c.Checked;
  item.text = QString::fromUtf8(c.Text);
  // Without smoothing, text pixels take exactly the text colour.
  item.font = QApplication::font();
  item.font.setStyleStrategy(QFont::NoAntialias);
  item.palette = QApplication::palette();
  item.state = QStyle::State_None;
  if (c.Enabled) item.state |= QStyle::State_Enabled;
  if (c.Active) item.state |= QStyle::State_Active;
  if (c.Selected) item.state |= QStyle::State_Selected;
  if (c.Picture) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    item.icon = QIcon(red);
  }
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  {
    TFormLook::WindowBackgroundTexture = c.Texture;
    QPainter painter(&image);
    style.drawControl(c.Bar ? QStyle::CE_MenuBarItem : QStyle::CE_MenuItem, &item, &painter, nullptr);
    TFormLook::WindowBackgroundTexture = true;
  }
  b.FromImage(image);
}

bool Contains(const TDBitmap& b, const TRect& r, const std::function<bool(TColor)>& match) {
  for (int32_t y = r.Top; y <= r.Bottom; ++y)
    for (int32_t x = r.Left; x <= r.Right; ++x)
      if (match(b.GetPixel(x, y))) return true;
  return false;
}

TEST(MenuLook, RenderedItems) {
  const TColor menu = ColorToRGB(clMenu), shadow = ColorToRGB(clBtnShadow),
               light = ColorToRGB(clBtnHighlight);
  const std::vector<TMenuCase> cases = {
      {.Name = "plain", .TextColor = ColorToRGB(clMenuText)},
      {.Name = "menu not active", .Active = false, .TextColor = ColorToRGB(clGrayText)},
      {.Name = "disabled", .Enabled = false, .TextColor = shadow},
      {.Name = "selected",
       .Selected = true,
       .TextColor = ColorToRGB(clHighlightText),
       .Pixels = {{-2, 1, ColorToRGB(clHighlight)}}},
      {.Name = "checkable, not checked", .Check = TItem::NonExclusive},
      {.Name = "checked",
       .Check = TItem::NonExclusive,
       .Checked = true,
       .Frame = true,
       .Mark = true,
       .Pixels = {{2, 12, PartialFrameLine()}}},
      {.Name = "radio on", .Check = TItem::Exclusive, .Checked = true, .Frame = true, .Mark = true},
      {.Name = "radio off", .Check = TItem::Exclusive, .Mark = true},
      {.Name = "picture", .Picture = true, .Pixels = {{11, 12, Red}}},
      {.Name = "picture, checked",
       .Checked = true,
       .Picture = true,
       .Frame = true,
       .Pixels = {{11, 12, Red}}},
      {.Name = "picture, disabled", .Enabled = false, .Picture = true, .Pixels = {{11, 12, Dimmed(Red)}}},
      {.Name = "picture, menu not active",
       .Active = false,
       .Picture = true,
       .Pixels = {{11, 12, Dimmed(Red)}}},
      {.Name = "shortcut", .Text = "Go\tCtrl+P", .ShortcutRight = true},
      {.Name = "separator",
       .Type = TItem::Separator,
       .Pixels = {{80, ScaleByDpi(4), shadow}, {80, ScaleByDpi(4) + 1, light}}},
      {.Name = "bar",
       .Bar = true,
       .Texture = true,
       .Pixels = {{1, 0, ColorDiv(menu, 73728)}, {1, -1, ColorDiv(menu, 57344)}}},
      {.Name = "bar, selected",
       .Bar = true,
       .Texture = true,
       .Selected = true,
       .Pixels = {{0, 12, shadow}, {-1, 12, light}, {80, 0, shadow}, {80, -1, light}}},
  };
  const int32_t w = 160, column = ScaleByDpi(22);
  for (const TMenuCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t h = c.Type == TItem::Separator ? 11 : 24;
    TDBitmap b;
    Render(c, w, h, b);
    for (const TPixel& p : c.Pixels)
      EXPECT_EQ(b.GetPixel(p.X < 0 ? w + p.X : p.X, p.Y < 0 ? h + p.Y : p.Y), p.Color) << p.X << "," << p.Y;
    if (c.Bar || c.Type == TItem::Separator) continue;
    const bool frame = b.GetPixel(1, h / 2) == shadow && b.GetPixel(column - 2, h / 2) == light &&
                       b.GetPixel(column / 2, 1) == shadow && b.GetPixel(column / 2, h - 2) == light;
    EXPECT_EQ(frame, c.Frame);
    if (!c.Picture) {
      const TColor background = b.GetPixel(column / 2, 0);
      EXPECT_EQ(Contains(b, {3, 3, column - 4, h - 4}, [&](TColor p) { return p != background; }), c.Mark);
    }
    if (c.TextColor) {
      const TColor text = *c.TextColor;
      EXPECT_TRUE(Contains(b, {column, 0, w - 1, h - 1}, [&](TColor p) { return p == text; }));
    }
    if (c.ShortcutRight) {
      const TColor background = b.GetPixel(w - 1, h / 2);
      int32_t right = -1;
      for (int32_t x = 0; x < w; ++x)
        if (Contains(b, {x, 0, x, h - 1}, [&](TColor p) { return p != background; })) right = x;
      EXPECT_GE(right, w - 8 - 3);
      EXPECT_LE(right, w - 8);  // the shadow copy lies one pixel right of the text
    }
  }
}

// A base style whose desktop shows mnemonics only while Alt is held, and Alt is not held.
class TAltNotHeld : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_UnderlineShortcut) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// A popup item with the caption drawn by the style at the pixel ratio, as the stored pixels of the screen.
QImage RenderCaption(TDMenuStyle& style, const char* text, double ratio) {
  TItem item;
  item.rect = QRect(0, 0, 160, 24);
  item.text = QString::fromUtf8(text);
  item.font = QApplication::font();
  item.font.setStyleStrategy(QFont::NoAntialias);
  item.palette = QApplication::palette();
  item.state = QStyle::State_Enabled | QStyle::State_Active;
  QImage image(QSize(160, 24) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  TFormLook::WindowBackgroundTexture = false;
  {
    QPainter painter(&image);
    style.drawControl(QStyle::CE_MenuItem, &item, &painter, nullptr);
  }
  TFormLook::WindowBackgroundTexture = true;
  return image;
}

// The stored pixels in which two pictures differ, and those of them that the first has in the colour.
QRect Difference(const QImage& a, const QImage& b, const QColor& color = {}) {
  QRect r;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && (!color.isValid() || a.pixelColor(x, y) == color))
        r |= QRect(x, y, 1, 1);
  return r;
}

TEST(MenuLook, TheMnemonicIsUnderlinedInWholePixelsWhereTheDesktopShowsIt) {
  EXPECT_EQ(MnemonicPosition("&File"), 0);
  EXPECT_EQ(MnemonicPosition("Save && &Quit"), 7);
  EXPECT_EQ(MnemonicPosition("A&&B"), -1);
  EXPECT_EQ(MnemonicPosition("Trailing&"), -1);
  TDMenuStyle style(new QProxyStyle(QStringLiteral("Fusion")));
  TDMenuStyle altNotHeld(new TAltNotHeld);
  const QColor text = ToQColor(ColorToRGB(clMenuText));
  QFont font = QApplication::font();
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  // Each caption beside the same caption without the mnemonic: they differ in the line under the letter.
  const struct {
    const char *Marked, *Plain, *Before, *Letter;
  } cases[] = {
      {"&File", "File", "", "F"},
      {"E&xit\tCtrl+Q", "Exit\tCtrl+Q", "E", "x"},
      {"Save && &Quit", "Save && Quit", "Save & ", "Q"},
  };
  for (const double ratio : {1.0, 2.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Marked) + " at " + std::to_string(ratio));
      const QImage marked = RenderCaption(style, c.Marked, ratio),
                   plain = RenderCaption(style, c.Plain, ratio);
      const QRect line = Difference(marked, plain, text);
      ASSERT_FALSE(line.isEmpty()) << "no underline";
      // Below the baseline, no thicker than the font's line, and as wide as the letter's advance.
      const int32_t x = ScaleByDpi(4) + ScaleByDpi(16) + 2 + metrics.horizontalAdvance(c.Before);
      const int32_t width = metrics.horizontalAdvance(c.Letter);
      EXPECT_EQ(line.left(), std::lround(x * ratio));
      EXPECT_EQ(line.width(), std::lround((x + width) * ratio) - std::lround(x * ratio));
      EXPECT_LE(line.height(), std::lround(std::max(1, metrics.lineWidth()) * ratio));
      EXPECT_GT(line.top(), std::lround(((24 - metrics.height()) / 2 + 1 + metrics.ascent()) * ratio) - 1);
      // Nothing else changed but the line's shadow, one pixel right of and below it as the text's own.
      EXPECT_TRUE(
          line.adjusted(0, 0, std::lround(ratio), std::lround(ratio)).contains(Difference(marked, plain)));
      // Sharp: every pixel of the line is the text colour, none a blend.
      for (int y = line.top(); y <= line.bottom(); ++y)
        for (int px = line.left(); px <= line.right(); ++px)
          ASSERT_EQ(marked.pixelColor(px, y), text) << px << "," << y;
      // Where the desktop shows mnemonics only while Alt is held, nothing is drawn for them.
      EXPECT_EQ(RenderCaption(altNotHeld, c.Marked, ratio), RenderCaption(altNotHeld, c.Plain, ratio));
    }
    // "&&" is a plain "&" and marks nothing: drawn alike whether mnemonics are shown or not.
    EXPECT_EQ(RenderCaption(style, "A&&B", ratio), RenderCaption(altNotHeld, "A&&B", ratio));
  }
}

// The caption of a button drawn in the stored pixels of its screen, with the button's style.
QImage RenderButton(TDButton& button, const char* caption) {
  button.setText(QString::fromUtf8(caption));
  TDBitmap b;
  button.Draw(b);
  b.Canvas().EndPaint();
  return b.ToImage();
}

TEST(ButtonLook, TheMnemonicIsUnderlinedAsInTheMenus) {
  QFont font = QApplication::font();
  font.setStyleStrategy(QFont::NoAntialias);
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  QWidget window;
  window.resize(420, 40);
  TDButton button(&window), altNotHeld(&window);
  for (TDButton* b : {&button, &altNotHeld}) {
    b->setFont(font);
    b->resize(200, 30);
    // Neither the focus nor the mouse tints the face.
    b->setFocusPolicy(Qt::NoFocus);
    b->Highlight = hlNone;
  }
  altNotHeld.move(210, 0);
  QProxyStyle fusion(QStringLiteral("Fusion"));
  TAltNotHeld noMnemonics;
  button.setStyle(&fusion);
  altNotHeld.setStyle(&noMnemonics);
  window.show();
  const QColor text = ToQColor(ColorToRGB(button.FontColor));
  const struct {
    const char *Marked, *Plain, *Before, *Letter;
  } cases[] = {
      {"&OK", "OK", "", "O"},
      {"&System Info...", "System Info...", "", "S"},
      {"Save && &Quit", "Save && Quit", "Save & ", "Q"},
  };
  for (const double ratio : {1.0, 2.0}) {
    test::MoveToScreen(window, *test::ScreenWithRatio(ratio));
    ASSERT_EQ(button.devicePixelRatioF(), ratio);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Marked) + " at " + std::to_string(ratio));
      const QImage marked = RenderButton(button, c.Marked), plain = RenderButton(button, c.Plain);
      // Only the line differs, in the text colour, in whole pixels: sharp, no blended edge.
      const QRect line = Difference(marked, plain, text);
      ASSERT_FALSE(line.isEmpty()) << "no underline";
      EXPECT_EQ(line, Difference(marked, plain));
      for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
          ASSERT_EQ(marked.pixelColor(x, y), text) << x << "," << y;
      EXPECT_LE(line.height(), std::lround(std::max(1, metrics.lineWidth()) * ratio));
      // Under the letter: as wide as its advance, where it starts in the caption, below the text's ink.
      const QRect ink = Difference(plain, RenderButton(button, ""));
      const double width = metrics.horizontalAdvance(QString::fromUtf8(c.Letter)) * ratio;
      EXPECT_NEAR(line.width(), width, 1);
      EXPECT_NEAR(line.left() - ink.left(), metrics.horizontalAdvance(QString::fromUtf8(c.Before)) * ratio,
                  2 * ratio);
      EXPECT_GT(line.top(), ink.top() + metrics.ascent() * ratio / 2);
      // Where the desktop shows mnemonics only while Alt is held, nothing is drawn for them.
      EXPECT_EQ(RenderButton(altNotHeld, c.Marked), RenderButton(altNotHeld, c.Plain));
    }
    // "&&" is a plain "&"; a caption cut before its mnemonic underlines nothing, not even the ellipsis.
    EXPECT_EQ(RenderButton(button, "A&&B"), RenderButton(altNotHeld, "A&&B"));
    button.resize(40, 30);
    altNotHeld.resize(40, 30);
    const char* longCaption = "Restart Every Bot &Now";
    EXPECT_EQ(RenderButton(button, longCaption), RenderButton(altNotHeld, longCaption));
    button.resize(200, 30);
    altNotHeld.resize(200, 30);
  }
  test::MoveToScreen(window, *test::ScreenWithRatio(1));
}

}  // namespace
}  // namespace movarix

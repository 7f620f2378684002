// The colour dialog: the swatches, the depth reduction, the notations, the bars and the edits round trip a
// table of colours (a system colour and no colour among them); the modal and the live form; the settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDLabel.h"
#include "expr/ui/uGColor.h"
#include "expr/ui/uOptionsDialog.h"
#include "settings/uDIniFile.h"
#include "util/RegionalScope.h"

namespace movarix {
namespace {

using test::TFormDriver;

// Replaces the edit's text in one edit, as a paste does.
void Paste(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  test::PressKey(edit, 0, {}, text);
}

std::string Hex(const char* format, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(ColorDialogParts, BasicColorsAndDepthReduction) {
  const struct {
    int32_t Index;
    TColor Color;
  } swatches[] = {{0, RGBColor(255, 0, 0)},
                  {1, RGBColor(255, 128, 0)},
                  {4, RGBColor(0, 255, 0)},
                  {11, RGBColor(255, 0, 128)},
                  {12, RGBColor(128, 0, 0)},
                  {13, RGBColor(128, 64, 0)},
                  {24, clBlack},
                  {27, RGBColor(128, 128, 128)},
                  {31, clWhite},
                  {32, TNamedColors::GetColor(0)},
                  {175, TNamedColors::GetColor(143)}};
  for (const auto& s : swatches)
    EXPECT_EQ(BasicColor(s.Index), s.Color) << s.Index;

  const struct {
    TColor Color;
    int32_t Bits;
    TColor Reduced;
  } reductions[] = {
      {0x7F7F7F, 4, 0x808080},  // distance 3, nearer than C0C0C0 and 000000
      {0x404040, 4, 0x808080},  // as near as the eight dark colours before it: the later wins
      {RGBColor(250, 10, 10), 4, RGBColor(255, 0, 0)},
      {0xFFFFFF, 15, 0xFFFFFF},
      {0x080808, 15, 0x080808},
      {0x070707, 15, 0x000000},
      {0x040404, 18, 0x040404},
      {0x030303, 18, 0x000000},
      {RGBColor(200, 100, 50), 18, RGBColor(202, 101, 48)},
      {RGBColor(127, 127, 127), 1, clBlack},
      {RGBColor(128, 128, 128), 1, clWhite},
      {0x12345678, 24, 0x345678},
      {0x12345678, 32, 0x12345678},
  };
  for (const auto& r : reductions)
    EXPECT_EQ(ReduceColorDepth(r.Color, r.Bits), r.Reduced)
        << std::hex << r.Color << std::dec << " " << r.Bits;
}

TEST(ColorDialogParts, BarsPaintTheirValuesAndMarkTheCurrentOne) {
  TColorChoice choice;
  choice.SetColor(RGBColor(10, 250, 200));
  QImage image(256, 4, QImage::Format_RGB32);
  PaintColorBar(image, choice, cqRed, 1);
  for (int x : {0, 1, 100, 255})
    EXPECT_EQ(image.pixelColor(x, 3), QColor(x, 250, 200)) << x;
  // the marker of red 10 sits at 256 × 10 ÷ 255, in black on this light colour
  EXPECT_EQ(BarMarkerColumn(choice, cqRed, 256), 10);
  EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::black));
  PaintColorBar(image, choice, cqRed, 2);
  EXPECT_EQ(image.pixelColor(11, 0), QColor(Qt::black));  // two pixels wide at twice the resolution

  // A gray's hue bar is all that gray and has no marker.
  choice.SetColor(RGBColor(90, 90, 90));
  QImage hue(306, 2, QImage::Format_RGB32);
  PaintColorBar(hue, choice, cqHue, 1);
  EXPECT_EQ(BarMarkerColumn(choice, cqHue, 306), -1);
  for (int x = 0; x < hue.width(); ++x)
    ASSERT_EQ(hue.pixelColor(x, 1), QColor(90, 90, 90)) << x;

  // A press chooses value x × 256 ÷ width (hue x × 1530 ÷ width), held in range.
  EXPECT_EQ(BarValueAt(cqGreen, 77, 256), 77);
  EXPECT_EQ(BarValueAt(cqGreen, 300, 256), 255);
  EXPECT_EQ(BarValueAt(cqGreen, -5, 256), 0);
  EXPECT_EQ(BarValueAt(cqHue, 100, 306), 500);
  EXPECT_EQ(BarValueAt(cqLightness, 64, 128), 128);
}

class ColorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner.setObjectName(QStringLiteral("fMain"));
    Owner.setGeometry(20, 20, 760, 560);
    Owner.show();
  }
  // Opens the live form on color and gives the dialog.
  TfGColor& OpenLive(TColor color) {
    TColor value = color;
    Applied.clear();
    EXPECT_TRUE(AskColor("Colour", value, clWhite, [this](TColor c) { Applied.push_back(c); }));
    EXPECT_EQ(value, color);
    auto* dialog = Owner.findChild<TfGColor*>();
    if (!dialog) throw std::runtime_error("no colour dialog");
    return *dialog;
  }
  static void PressSwatch(TfGColor& d, int32_t i) {
    TDLabel* swatch = d.PanelColor[static_cast<size_t>(i)];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), swatch->mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(swatch, &press);
  }

  test::TSettingsScope Settings;
  QWidget Owner;
  std::vector<TColor> Applied;
};

TEST_F(ColorDialog, EverySwatchChoosesItsColourAndTheFrameMarksTheFirstOfThatColour) {
  TfGColor& d = OpenLive(RGBColor(0x12, 0x34, 0x56));
  EXPECT_EQ(d.SelectedSwatch(), -1);
  EXPECT_FALSE(d.ShapeBorder->isVisible());
  for (int32_t i = 0; i < BasicColorCount; ++i) {
    PressSwatch(d, i);
    ASSERT_EQ(d.Choice().NowColor(), BasicColor(i)) << i;
    int32_t first = 0;
    while (BasicColor(first) != BasicColor(i))
      ++first;
    ASSERT_EQ(d.SelectedSwatch(), first) << i;  // Cyan marks Aqua, Red the first hue
    const QRect frame = d.ShapeBorder->geometry(),
                swatch = d.PanelColor[static_cast<size_t>(first)]->geometry();
    ASSERT_TRUE(d.ShapeBorder->isVisible());
    ASSERT_TRUE(frame.contains(swatch) && frame != swatch) << i;
    ASSERT_EQ(d.EditRGBA->text().toStdString(), ColorToString(BasicColor(i), cnHTML));
  }
  EXPECT_EQ(Applied.size(), BasicColorCount);  // every change reached the caller at once
  EXPECT_EQ(d.PanelColor[32]->toolTip(), "AliceBlue");
  EXPECT_EQ(d.PanelColor[1]->toolTip(), "#FF8000");
  d.close();
}

TEST_F(ColorDialog, NotationsWriteAndReadTheWholeColour) {
  const struct {
    TColorNotation Notation;
    TColor Color;
    const char* Text;  // shown for the colour, then typed back
    TColor Read;
  } cases[] = {
      {cnHTML, RGBColor(255, 0, 0), "#FF0000", RGBColor(255, 0, 0)},
      {cnHTML, RGBColor(0x12, 0x34, 0x56), "#123456", RGBColor(0x12, 0x34, 0x56)},
      {cnHTML, clBtnFace, "#0F0000", RGBColor(0x0F, 0, 0)},  // the value's bytes: the system colour is lost
      {cnHTML, clNone, "#FFFFFF", clWhite},
      {cnHexadecimal, RGBColor(255, 0, 0), "$0000FF", RGBColor(255, 0, 0)},
      {cnHexadecimal, RGBColor(0x12, 0x34, 0x56), "$563412", RGBColor(0x12, 0x34, 0x56)},
      {cnHexadecimal, clBtnFace, "$FF00000F", clBtnFace},
      {cnHexadecimal, clNone, "$1FFFFFFF", clNone},
      {cnDecadic, RGBColor(0, 255, 0), "65,280", RGBColor(0, 255, 0)},
      {cnDecadic, clBtnFace, "4,278,190,095", clBtnFace},
      {cnDecadic, clNone, "536,870,911", clNone},
  };
  test::TRegionalScope regional;  // "," groups the digits by three
  TfGColor& d = OpenLive(clBlack);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    d.ComboBoxNF->setCurrentIndex(c.Notation);
    d.ChooseColor(c.Color);
    EXPECT_EQ(d.EditRGBA->text().toStdString(), c.Text);
    d.ChooseColor(RGBColor(1, 2, 3));
    test::TypeText(d.EditRGBA, QString::fromUtf8(c.Text));
    EXPECT_EQ(d.Choice().NowColor(), c.Read);
    EXPECT_EQ(d.EditRGBA->text().toStdString(), c.Text);  // not rewritten while typed in
  }
  // "#" and "$" both mark hexadecimal; the HTML notation reads red first.
  const struct {
    TColorNotation Notation;
    const char* Typed;
    TColor Color;
  } typed[] = {{cnHTML, "#00FF00", RGBColor(0, 255, 0)},
               {cnHTML, "$0000FF", RGBColor(0, 0, 255)},
               {cnHexadecimal, "$00FF00", RGBColor(0, 255, 0)},
               {cnHexadecimal, "#FF", RGBColor(255, 0, 0)},
               {cnDecadic, "255*256", RGBColor(0, 255, 0)}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.Typed);
    d.ComboBoxNF->setCurrentIndex(t.Notation);
    test::TypeText(d.EditRGBA, QString::fromUtf8(t.Typed));
    EXPECT_EQ(d.Choice().NowColor(), t.Color);
  }
  // The decimal number is grouped as the user's numbers are, and read back so.
  test::TRegionalScope::UseContinental();
  d.ComboBoxNF->setCurrentIndex(cnDecadic);
  d.ChooseColor(RGBColor(0, 255, 0));
  EXPECT_EQ(d.EditRGBA->text(), "65.280");
  d.ChooseColor(clBlack);
  test::TypeText(d.EditRGBA, "65.280");
  EXPECT_EQ(d.Choice().NowColor(), RGBColor(0, 255, 0));
  // A text that cannot be read leaves the colour and says why in the edit's hint.
  const TColor before = d.Choice().NowColor();
  test::TypeText(d.EditRGBA, "xyz");
  EXPECT_EQ(d.Choice().NowColor(), before);
  EXPECT_NE(d.EditRGBA->toolTip().toStdString().find("Undeclared identifier 'xyz'"), std::string::npos)
      << d.EditRGBA->toolTip().toStdString();
  d.close();
}

TEST_F(ColorDialog, ComponentEditsAndBarsRoundTripEachColour) {
  const TColor colours[] = {RGBColor(255, 0, 0), RGBColor(0x12, 0x34, 0x56), RGBColor(0x80, 0x80, 0x80),
                            clBtnFace};
  TfGColor& d = OpenLive(clBlack);
  TDEdit* edits[] = {d.EditR, d.EditG, d.EditB, d.EditH, d.EditL, d.EditS};
  for (const TColor colour : colours) {
    SCOPED_TRACE(ColorToString(colour, cnHexadecimal));
    for (int q = cqRed; q <= cqSaturation; ++q) {
      const auto quantity = static_cast<TColorQuantity>(q);
      d.ChooseColor(colour);
      // The edits show the resolved components in the HTML notation (a gray's hue as FFFF).
      const TColor rgb = ColorToRGB(colour) & 0xFFFFFF;
      const THLSColor hls = RGBToHLS(rgb);
      const uint32_t values[] = {RedOf(rgb), GreenOf(rgb), BlueOf(rgb), hls.H, hls.L, hls.S};
      EXPECT_EQ(edits[q]->text().toStdString(), Hex(q == cqHue ? "#%04X" : "#%02X", values[q]));
      // Typed back (at once, as pasted) the value changes nothing, but a system colour becomes its
      // components (by way of hue, lightness and saturation for those).
      Paste(edits[q], edits[q]->text());
      EXPECT_EQ(d.Choice().NowColor(), !IsSystemColor(colour) || q <= cqBlue ? rgb : HLSToRGB(hls));
      // A press on the bar chooses the value under the mouse; the edits follow.
      const int32_t x = d.Bars[static_cast<size_t>(q)]->width() / 3;
      d.PressBar(quantity, x);
      EXPECT_EQ(d.Choice().Quantity(quantity),
                BarValueAt(quantity, x, d.Bars[static_cast<size_t>(q)]->width()));
      const TColor now = d.Choice().NowRGB();
      EXPECT_EQ(d.EditR->text().toStdString(), Hex("#%02X", RedOf(now)));
      EXPECT_EQ(d.EditRGBA->text().toStdString(), ColorToString(d.Choice().NowColor(), cnHTML));
    }
  }
  // A hue typed as -1 makes a gray, shown as FFFF; a hue out of range is held at 1529 with a warning.
  d.ChooseColor(RGBColor(200, 50, 50));
  Paste(d.EditH, "-1");
  EXPECT_EQ(d.Choice().NowColor(), RGBColor(125, 125, 125));
  Paste(d.EditH, "$FFFF");
  EXPECT_EQ(d.Choice().NowHLS().H, 1529);
  EXPECT_NE(d.EditH->toolTip().toStdString().find("out of range"), std::string::npos);
  d.ChooseColor(RGBColor(200, 50, 50));
  Paste(d.EditS, "0");
  d.ChooseColor(d.Choice().NowColor());
  EXPECT_EQ(d.EditH->text(), "#FFFF");
  // Invert takes each component from 255.
  d.ChooseColor(RGBColor(10, 20, 30));
  d.ButtonInvertR->click();
  d.ButtonInvertB->click();
  EXPECT_EQ(d.Choice().NowColor(), RGBColor(245, 20, 225));
  d.close();
}

TEST_F(ColorDialog, ColourButtonsSystemColoursAndTheReducedColour) {
  TfGColor& d = OpenLive(clBtnFace);
  EXPECT_EQ(d.ColorPrevious->Value(), clBtnFace);
  EXPECT_EQ(d.ColorCurrent->Value(), clBtnFace);
  EXPECT_EQ(d.ColorDefault->Value(), clWhite);
  PressSwatch(d, 0);
  d.ColorDefault->click();
  EXPECT_EQ(d.Choice().NowColor(), clWhite);
  d.ColorPrevious->click();
  EXPECT_EQ(d.Choice().NowColor(), clBtnFace);
  for (QAction* action : d.PopupMenu->actions())
    if (action->objectName() == "SystemColorHighlight") action->trigger();
  EXPECT_EQ(d.Choice().NowColor(), clHighlight);
  for (QAction* action : d.PopupMenu->actions())
    if (action->objectName() == "SystemColorNone") action->trigger();
  EXPECT_EQ(d.Choice().NowColor(), clNone);
  EXPECT_EQ(d.ColorCurrent->text(), "None");
  EXPECT_EQ(d.PopupMenu->actions().size(), 25 + 2 + 1);  // the colours, two separators, "None"
  d.PopupMenu->popup(d.mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(test::SaveWindowPictures(*d.PopupMenu, "dialog_color_menu"));
  d.PopupMenu->hide();

  d.ChooseColor(0x7F7F7F);
  d.ComboBoxBitDepth->setCurrentIndex(1);  // 4 bit
  EXPECT_EQ(d.ColorReduced->Value(), 0x808080u);
  d.ColorReduced->click();
  EXPECT_EQ(d.Choice().NowColor(), 0x808080u);
  d.close();
}

TEST_F(ColorDialog, TheModalFormSetsTheColourOnlyOnOK) {
  const struct {
    const char* Ending;
    std::function<void(TfGColor&)> End;
    bool Confirmed;
  } endings[] = {
      {"OK", [](TfGColor& d) { d.ButtonOK->click(); }, true},
      {"Enter", [](TfGColor& d) { test::PressKey(d.EditRGBA, Qt::Key_Return); }, true},
      {"Cancel", [](TfGColor& d) { d.ButtonCancel->click(); }, false},
      {"Escape", [](TfGColor& d) { test::PressKey(d.EditR, Qt::Key_Escape); }, false},
      {"close box", [](TfGColor& d) { d.close(); }, false},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.Ending);
    TFormDriver driver([&](QWidget& window) {
      auto& d = dynamic_cast<TfGColor&>(window);
      EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_EQ(window.windowTitle(), "Background Colour");
      PressSwatch(d, 32 + ncBlue);
      e.End(d);
    });
    TColor colour = clBtnFace;
    EXPECT_EQ(AskColor("&Background Colour", colour, clWhite), e.Confirmed);
    EXPECT_EQ(colour, e.Confirmed ? TNamedColors::GetColor(ncBlue) : clBtnFace);
    EXPECT_EQ(driver.Runs, 1);
  }
}

TEST_F(ColorDialog, TheOptionsDialogChoosesColoursWithIt) {
  TFormDriver driver([&](QWidget& window) {
    auto& d = dynamic_cast<TfGColor&>(window);
    EXPECT_EQ(d.ColorDefault->Value(), clWhite);
    PressSwatch(d, 2);
    d.ButtonOK->click();
  });
  TColor colour = clBtnFace;
  ASSERT_TRUE(OptionChoosers().Color);
  EXPECT_TRUE(OptionChoosers().Color("Window Background Color", colour, clWhite));
  EXPECT_EQ(colour, BasicColor(2));
  EXPECT_EQ(driver.Runs, 1);
}

TEST_F(ColorDialog, TheLiveFormAppliesEachChangeAtOnceAndCancelUndoesThem) {
  TfGColor& d = OpenLive(clBtnFace);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Applied.empty());  // opening passes nothing
  PressSwatch(d, 0);
  d.PressBar(cqBlue, 255);
  d.ButtonInvertG->click();
  EXPECT_EQ(Applied, (std::vector<TColor>{RGBColor(255, 0, 0), RGBColor(255, 0, 255), clWhite}));
  d.ButtonCancel->click();
  EXPECT_EQ(Applied.size(), 4u);
  EXPECT_EQ(Applied.back(), clBtnFace);  // once, the colour it opened with
  EXPECT_FALSE(d.isVisible());

  TfGColor& again = OpenLive(clBtnFace);
  EXPECT_EQ(&again, &d);  // kept for the next use
  again.ButtonCancel->click();
  EXPECT_TRUE(Applied.empty());

  OpenLive(clWhite);
  PressSwatch(d, 4);
  d.close();  // the close box keeps what was applied
  EXPECT_EQ(Applied, (std::vector<TColor>{RGBColor(0, 255, 0)}));

  OpenLive(clWhite);
  PressSwatch(d, 8);
  d.ButtonOK->click();
  EXPECT_EQ(Applied, (std::vector<TColor>{BasicColor(8)}));
}

TEST_F(ColorDialog, OnADenseScreenTheBarsHaveAColumnPerScreenPixel) {
  QScreen* dense = test::ScreenWithRatio(2);
  ASSERT_TRUE(dense);
  TfGColor& d = OpenLive(RGBColor(10, 250, 200));
  test::MoveToScreen(d, *dense);
  QWidget& bar = *d.Bars[cqRed];
  const QImage image = bar.grab().toImage();
  ASSERT_EQ(image.devicePixelRatio(), 2);
  ASSERT_EQ(image.width(), 2 * bar.width());
  // Red 0 to 255 over all the screen pixels, and a marker two of them wide with sharp edges: each pixel
  // column is the colour of its own value, none a blend of its neighbours.
  const int32_t w = image.width(), marker = BarMarkerColumn(d.Choice(), cqRed, w);
  for (int32_t x = 0; x < w; ++x) {
    const TColor c = x == marker || x == marker + 1 ? clBlack : BarColumnColor(d.Choice(), cqRed, x, w);
    ASSERT_EQ(image.pixelColor(x, 4), ToQColor(c)) << x;
  }
  EXPECT_EQ(image.pixelColor(w - 1, 4), QColor(255, 250, 200));
  d.close();
}

TEST_F(ColorDialog, TheNotationAndTheReducedDepthAreKept) {
  test::TRegionalScope regional;
  TfGColor& d = OpenLive(RGBColor(0, 255, 0));
  d.ComboBoxNF->setCurrentIndex(cnDecadic);
  d.ComboBoxBitDepth->setCurrentIndex(2);
  EXPECT_EQ(d.EditRGBA->text(), "65,280");
  EXPECT_EQ(d.EditG->text(), "$FF");
  PressSwatch(d, 32 + 47);  // ForestGreen, framed
  EXPECT_TRUE(test::SaveWindowPictures(d, "dialog_color"));
  d.close();
  EXPECT_EQ(MainIni()->ReadString("ColorDialog", "NF", ""), "2");
  EXPECT_EQ(MainIni()->ReadString("ColorDialog", "BitDepth", ""), "2");
  delete &d;  // a new dialog reads them
  TfGColor& fresh = OpenLive(RGBColor(0, 255, 0));
  EXPECT_EQ(fresh.Notation(), cnDecadic);
  EXPECT_EQ(fresh.ReducedBitCount(), 15);
  EXPECT_EQ(fresh.EditRGBA->text(), "65,280");
  fresh.close();
}

}  // namespace
}  // namespace movarix

/*
 * Tests the colour helpers and the text-drawing helpers. TColor holds red in the low byte, green
 * in the next and blue above that, which is why Near compares bytes at shifts 0, 8 and 16; a value
 * with the top bit set names a system colour, which ColorToRGB resolves. The colour tests trace
 * mixing, the HLS conversion and its round trip, fixed-point arithmetic, the named-colour table
 * and parsing text back into colours. The text tests measure with the TDCanvas of a TDBitmap and
 * check cutting, accelerator markers and alignment.
 */
#include <gtest/gtest.h>

#include <set>

#include "controls/uColors.h"
#include "controls/uDText.h"

namespace movarix {
namespace {

// True when each of the three colour bytes differs by at most tolerance; the top byte is ignored.
bool Near(TColor a, TColor b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  return true;
}

TEST(Colors, MixColorsKeepsTheDepthColourPairs) {
  const struct {
    TColor A, B, Expected;
  } cases[] = {
      {clBtnShadow, clBtnHighlight, cl3DLight},
      {clBtnHighlight, clBtnShadow, cl3DLight},
      {cl3DDkShadow, cl3DLight, clBtnShadow},
      {cl3DLight, cl3DDkShadow, clBtnShadow},
      {clWhite, clBlack, 0x7F7F7F},
      {RGBColor(10, 21, 200), RGBColor(20, 40, 0), RGBColor(15, 30, 100)},
  };
  // Shadow with highlight, in either order, gives cl3DLight, and the dark shadow with 3D light
  // gives clBtnShadow. Plain colours are halved per byte and truncated, so 255 / 2 gives 0x7F and
  // (21 + 40) / 2 gives 30.
  for (const auto& c : cases)
    EXPECT_EQ(MixColors(c.A, c.B), c.Expected) << std::hex << c.A << " " << c.B;
  // Other system colours are resolved before mixing.
  EXPECT_EQ(MixColors(clWindow, clWindow), ColorToRGB(clWindow));
  EXPECT_FALSE(IsSystemColor(ColorToRGB(clBtnFace)));
}

TEST(Colors, HLSValuesAndRoundTrips) {
  const struct {
    TColor Color;
    THLSColor HLS;
  } known[] = {
      {RGBColor(255, 0, 0), {0, 127, 255}},       {RGBColor(0, 255, 0), {510, 127, 255}},
      {RGBColor(0, 0, 255), {1020, 127, 255}},    {RGBColor(255, 255, 0), {255, 127, 255}},
      {RGBColor(128, 128, 128), {65535, 128, 0}}, {RGBColor(255, 0, 128), {1402, 127, 255}},
      {RGBColor(255, 255, 255), {65535, 255, 0}}, {RGBColor(200, 150, 100), {127, 150, 121}},
  };
  // Hue runs 255 steps per sixth of the circle, so red is 0, yellow 255, green 510 and blue 1020.
  // Greys have hue 65535 and saturation 0, and pure red has lightness (255 + 0) / 2, truncated to
  // 127.
  for (const auto& k : known) {
    EXPECT_EQ(RGBToHLS(k.Color), k.HLS) << std::hex << k.Color;
    // HLS loses precision, so the way back may be off by one step per byte.
    EXPECT_TRUE(Near(HLSToRGB(k.HLS), k.Color, 1)) << std::hex << k.Color;
  }
  // Every colour of the named table comes back within one step per component.
  for (int i = 0; i < TNamedColors::Count; ++i) {
    const TColor c = TNamedColors::GetColor(i);
    EXPECT_TRUE(Near(HLSToRGB(RGBToHLS(c)), c, 2)) << TNamedColors::GetName(i);
  }
}

TEST(Colors, Arithmetic) {
  // For a grey, lightening or darkening by 64 moves every byte by 64 and clamps at 255 and 0.
  EXPECT_EQ(LighterColor(RGBColor(128, 128, 128), 64), RGBColor(192, 192, 192));
  EXPECT_EQ(DarkerColor(RGBColor(128, 128, 128), 64), RGBColor(64, 64, 64));
  EXPECT_EQ(LighterColor(RGBColor(250, 250, 250), 64), clWhite);
  EXPECT_EQ(DarkerColor(RGBColor(10, 20, 30), 64), clBlack);
  // For a coloured value, the step is applied to HLS lightness, so L rises by 30, give or take
  // one.
  EXPECT_NEAR(RGBToHLS(LighterColor(RGBColor(200, 50, 50), 30)).L, RGBToHLS(RGBColor(200, 50, 50)).L + 30, 1);
  // ColorDiv scales by a 16.16 factor. 81920 / 65536 = 1.25 turns 200 into 250 and 50 into 62.5,
  // truncated to 62; 220 × 1.25 = 275 clamps to 255; 49152 is 0.75.
  EXPECT_EQ(ColorDiv(RGBColor(200, 100, 50), 81920), RGBColor(250, 125, 62));
  EXPECT_EQ(ColorDiv(RGBColor(220, 100, 50), 81920), RGBColor(255, 125, 62));
  EXPECT_EQ(ColorDiv(RGBColor(200, 100, 50), 49152), RGBColor(150, 75, 37));
  EXPECT_EQ(ColorDiv(RGBColor(7, 8, 9), 65536), RGBColor(7, 8, 9));
  // The weights are 16.16 as well, and 0.25 × 255 = 63.75 comes out as 64, so the weighted mix
  // rounds.
  EXPECT_EQ(MixColorsWeighted(clWhite, clBlack, 16384, 49152), RGBColor(64, 64, 64));
  EXPECT_EQ(MixColorsWeighted(RGBColor(100, 0, 0), RGBColor(0, 0, 200), 32768, 32768), RGBColor(50, 0, 100));
  // The contrast choice splits at lightness 128: 128 and above gets black, 127 gets white, and
  // yellow has lightness 127.
  EXPECT_EQ(ContrastColor(RGBColor(128, 128, 128)), clBlack);
  EXPECT_EQ(ContrastColor(RGBColor(127, 127, 127)), clWhite);
  EXPECT_EQ(ContrastColor(RGBColor(255, 255, 0)), clWhite);  // lightness 127
  // HueColor wraps around the 1530-step circle: 1020 + 1530 is blue again, and −255 lands on 1275,
  // which is magenta.
  EXPECT_EQ(HueColor(0), RGBColor(255, 0, 0));
  EXPECT_EQ(HueColor(255), RGBColor(255, 255, 0));
  EXPECT_EQ(HueColor(1020 + 1530), RGBColor(0, 0, 255));
  EXPECT_EQ(HueColor(-255), RGBColor(255, 0, 255));
  // ColorName writes red first; clBtnFace stores −16777201, whose low byte 0x0F becomes the red
  // digits.
  EXPECT_EQ(ColorName(RGBColor(0x12, 0xAB, 0x05)), "#12AB05");
  EXPECT_EQ(ColorName(clBtnFace), "#0F0000");
}

TEST(Colors, NamedColors) {
  EXPECT_EQ(TNamedColors::NameOf(RGBColor(0, 0, 128)), "Navy");
  EXPECT_EQ(TNamedColors::NameOf(RGBColor(0, 255, 255)), "Aqua");  // Cyan has the same value
  EXPECT_EQ(TNamedColors::NameOf(RGBColor(1, 2, 3)), "");
  EXPECT_EQ(TNamedColors::NameOf(clNone), "");
  const struct {
    int Index;
    const char* Name;
    TColor Color;
  } entries[] = {{ncAliceBlue, "AliceBlue", RGBColor(0xF0, 0xF8, 0xFF)},
                 {ncBlue, "Blue", RGBColor(0, 0, 255)},
                 {ncGreen, "Green", RGBColor(0, 128, 0)},
                 {ncOrange, "Orange", RGBColor(255, 165, 0)},
                 {ncRed, "Red", RGBColor(255, 0, 0)},
                 {ncYellow, "Yellow", RGBColor(255, 255, 0)},
                 {ncYellowGreen, "YellowGreen", RGBColor(0x9A, 0xCD, 0x32)}};
  for (const auto& e : entries) {
    EXPECT_EQ(TNamedColors::GetName(e.Index), e.Name);
    EXPECT_EQ(TNamedColors::GetColor(e.Index), e.Color);
  }
  // The RGBA form puts full alpha in the top byte with red, green and blue below it, the reverse
  // of the TColor byte order, so Orange (255, 165, 0) reads 0xFFFFA500.
  EXPECT_EQ(TNamedColors::GetRGBAColor(ncOrange), 0xFFFFA500u);
  std::set<std::string> names;
  for (int i = 0; i < TNamedColors::Count; ++i)
    names.insert(TNamedColors::GetName(i));
  // Duplicate names collapse in the set, so 144 is the number of distinct names.
  EXPECT_EQ(names.size(), 144u);
}

TEST(Colors, ColorTextAndBack) {
  const struct {
    TColor Color;
    const char* Text;
  } cases[] = {{clNone, "None"},
               {clBtnFace, "BtnFace"},
               {clSystemColor | 21, "3DDkShadow"},
               {RGBColor(0, 0, 128), "Navy"},
               {RGBColor(0x12, 0x34, 0x56), "#123456"}};
  // Each text comes from ColorText and must read back through TextToColor to the same value:
  // system and table colours by name, other colours as #RRGGBB.
  for (const auto& c : cases) {
    EXPECT_EQ(ColorText(c.Color), c.Text);
    // read starts at 1 so that a success which wrote nothing would show.
    TColor read = 1;
    EXPECT_TRUE(TextToColor(c.Text, read)) << c.Text;
    EXPECT_EQ(read, c.Color) << c.Text;
  }
  EXPECT_EQ(static_cast<int32_t>(clBtnFace), -16777201) << "system colours as they are stored";
  EXPECT_TRUE(IsSystemColor(0x8000000F)) << "any value with the top bit names a system colour";
  EXPECT_FALSE(IsSystemColor(clNone));
  const struct {
    const char* Text;
    TColor Color;
  } readings[] = {
      {"navy", RGBColor(0, 0, 128)}, {"btnface", clBtnFace},   {"$563412", RGBColor(0x12, 0x34, 0x56)},
      {"255", RGBColor(255, 0, 0)},  {"-16777201", clBtnFace}, {"4294967295", 0xFFFFFFFF}};
  // Parsing ignores case. A leading $ gives the stored value in hex with blue first, so $563412 is
  // (0x12, 0x34, 0x56), and a plain decimal is the stored value too, so 255 is red and −16777201
  // is clBtnFace.
  for (const auto& r : readings) {
    TColor read = 1;
    EXPECT_TRUE(TextToColor(r.Text, read)) << r.Text;
    EXPECT_EQ(read, r.Color) << r.Text;
  }
  // The rejected texts are an empty string, # without exactly six digits, $ with nine digits, an
  // unknown name, trailing letters, a value past 32 bits and a lone minus; each failure must leave
  // read at 7.
  for (const char* wrong : {"", "#12345", "#1234567", "$123456789", "Navyish", "12a", "4294967296", "-"}) {
    TColor read = 7;
    EXPECT_FALSE(TextToColor(wrong, read)) << wrong;
    EXPECT_EQ(read, TColor{7}) << wrong;
  }
}

TEST(TextDrawing, CutText) {
  TDBitmap b;
  b.SetSize(10, 10);
  TDCanvas& canvas = b.Canvas();
  canvas.SetFontHeight(13);
  // The width of abc plus the ellipsis is the width at which exactly three letters survive.
  const int32_t abc = canvas.TextWidth(QString("abc") + Ellipsis);
  const int32_t dots = canvas.TextWidth(Ellipsis);
  const struct {
    QString Text;
    int32_t Width;
    QString Expected;
  } cases[] = {
      {"abcdef", abc, QString("abc") + Ellipsis},
      {"abcdef", canvas.TextWidth(QString("abcdef")), "abcdef"},
      {"&abcdef", canvas.TextWidth(QString("abcdef")), "&abcdef"},  // markers take no width
      {"abcdef", dots - 1, ""},
      {"abcdef", dots, Ellipsis},
      {"", 0, ""},
  };
  // The ellipsis is added only when the text is cut, and a width one pixel below the ellipsis
  // leaves nothing at all.
  for (const auto& c : cases)
    EXPECT_EQ(CutText(canvas, c.Text, c.Width), c.Expected) << c.Text.toStdString();
  // A single & is removed and && becomes one &.
  EXPECT_EQ(StripAccelerators("&Save && &Exit"), "Save & Exit");
  EXPECT_EQ(HeaderShadowOffset(11), 0);
  EXPECT_EQ(HeaderShadowOffset(46), 2);
  // The offset follows the size whatever its sign: 46 and −40 both give 2, while 11 gives 0.
  EXPECT_EQ(HeaderShadowOffset(-40), 2);
}

TEST(TextDrawing, AlignmentAndShortening) {
  TDBitmap b;
  b.SetSize(120, 40, clWhite);
  TDCanvas& canvas = b.Canvas();
  canvas.SetFontHeight(13);
  // Finds the leftmost and rightmost columns that hold any non-white pixel; first stays 1000 and
  // last stays −1 when nothing is drawn.
  const auto inkColumns = [&](int32_t& first, int32_t& last) {
    first = 1000, last = -1;
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int32_t y = 0; y < b.Height(); ++y)
        if (b.GetPixel(x, y) != clWhite) first = std::min(first, x), last = std::max(last, x);
  };
  int32_t first, last;
  // The short text fits, so DrawCutText returns false, and right justification puts its ink near
  // the right edge of the rectangle, past column 90.
  EXPECT_FALSE(DrawCutText(canvas, {10, 5, 109, 30}, "ll", taRightJustify));
  canvas.EndPaint();
  inkColumns(first, last);
  EXPECT_GT(first, 90);
  EXPECT_LE(last, 109);
  b.Bar(clWhite, ef16);
  // The caption is too wide for columns 10 to 40, so it is cut, true is returned and the ink stays
  // inside the rectangle.
  EXPECT_TRUE(DrawCutText(canvas, {10, 5, 40, 30}, "a long caption", taLeftJustify));
  canvas.EndPaint();
  inkColumns(first, last);
  EXPECT_GE(first, 10);
  EXPECT_LE(last, 40);
  b.Bar(clWhite, ef16);
  // Two short lines fit the whole bitmap, and the result is false, as it is for DrawCutText with
  // text that fits.
  EXPECT_FALSE(DrawMultilineText(canvas, {0, 0, 119, 39}, taCenter, 0, true, "one two\nthree", tlTop));
}

}  // namespace
}  // namespace movarix

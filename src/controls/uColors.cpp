/*
 * Converts between colour values, their RGB parts, an HLS form and text. System colours are
 * resolved through the application's current palette by ColorToRGB, which most helpers call before
 * they read components, so results follow the palette at the time of the call. The HLS helpers
 * share one hue scale of 0 to 1529, six sectors of 255 steps, with 65535 standing for no hue on
 * greys. Text goes out through ColorText or ColorToString and comes back through TextToColor,
 * which accepts names, "#RRGGBB" and the "$", decimal and negative decimal notations.
 */
#include "controls/uColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "util/uFormat.h"

namespace movarix {

namespace {

// A palette slot: the colour group (active, inactive or disabled) and the role that one system
// colour index reads.
struct TPaletteEntry {
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// How the system colour indexes map onto the application palette.
TPaletteEntry PaletteEntryOf(uint32_t index) {
  using P = QPalette;
  // Index 25 and any index above 30 fall to NoRole, which ColorToRGB turns into black. Several
  // indexes share a slot: 2, 13, 27 and 29 all read the active highlight.
  switch (index) {
    case 0:
      return {P::Active, P::Button};
    case 1:
      return {P::Active, P::Dark};
    case 2:
      return {P::Active, P::Highlight};
    case 3:
      return {P::Inactive, P::Mid};
    case 4:
      return {P::Active, P::Window};
    case 5:
      return {P::Active, P::Base};
    case 6:
      return {P::Active, P::Shadow};
    case 7:
      return {P::Active, P::WindowText};
    case 8:
      return {P::Active, P::Text};
    case 9:
      return {P::Active, P::HighlightedText};
    case 10:
      return {P::Active, P::Mid};
    case 11:
      return {P::Active, P::Midlight};
    case 12:
      return {P::Active, P::Mid};
    case 13:
      return {P::Active, P::Highlight};
    case 14:
      return {P::Active, P::HighlightedText};
    case 15:
      return {P::Active, P::Button};
    case 16:
      return {P::Active, P::Dark};
    case 17:
      return {P::Disabled, P::Text};
    case 18:
      return {P::Active, P::ButtonText};
    case 19:
      return {P::Inactive, P::WindowText};
    case 20:
      return {P::Active, P::Light};
    case 21:
      return {P::Active, P::Shadow};
    case 22:
      return {P::Active, P::Midlight};
    case 23:
      return {P::Active, P::ToolTipText};
    case 24:
      return {P::Active, P::ToolTipBase};
    case 26:
      return {P::Active, P::Link};
    case 27:
      return {P::Active, P::Highlight};
    case 28:
      return {P::Inactive, P::Highlight};
    case 29:
      return {P::Active, P::Highlight};
    case 30:
      return {P::Active, P::Window};
    default:
      return {P::Active, P::NoRole};
  }
}

// Limits a component to 0..255, so out-of-range sums and rounding overshoots saturate instead of
// wrapping.
uint32_t ClampByte(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
}

// Rounds to the nearest integer in the current floating-point rounding mode; under the default
// mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundBanker(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

struct TNamedColor {
  const char* Name;
  uint32_t RGB;  // 0xRRGGBB
};

// Indexed by TNamedColors' index, in name order. Aqua and Cyan share 0x00FFFF, so lookups by value
// (ColorText, NameOf) give Aqua for it.
constexpr TNamedColor NamedColors[TNamedColors::Count] = {
    {"AliceBlue", 0xF0F8FF},
    {"Amber", 0xFFBF00},
    {"AntiqueWhite", 0xFAEBD7},
    {"Aqua", 0x00FFFF},
    {"Aquamarine", 0x7FFFD4},
    {"Azure", 0xF0FFFF},
    {"Beige", 0xF5F5DC},
    {"Bisque", 0xFFE4C4},
    {"Black", 0x000000},
    {"BlanchedAlmond", 0xFFEBCD},
    {"Blue", 0x0000FF},
    {"BlueViolet", 0x8A2BE2},
    {"Brown", 0xA52A2A},
    {"BurlyWood", 0xDEB887},
    {"CadetBlue", 0x5F9EA0},
    {"Chartreuse", 0x7FFF00},
    {"Chocolate", 0xD2691E},
    {"Coral", 0xFF7F50},
    {"CornflowerBlue", 0x6495ED},
    {"Cornsilk", 0xFFF8DC},
    {"Cream", 0xF0FBFF},
    {"Crimson", 0xDC143C},
    {"Cyan", 0x00FFFF},
    {"DarkBlue", 0x00008B},
    {"DarkCyan", 0x008B8B},
    {"DarkGoldenrod", 0xB8860B},
    {"DarkGray", 0xA9A9A9},
    {"DarkGreen", 0x006400},
    {"DarkKhaki", 0xBDB76B},
    {"DarkMagenta", 0x8B008B},
    {"DarkOliveGreen", 0x556B2F},
    {"DarkOrange", 0xFF8C00},
    {"DarkOrchid", 0x9932CC},
    {"DarkRed", 0x8B0000},
    {"DarkSalmon", 0xE9967A},
    {"DarkSeaGreen", 0x8FBC8B},
    {"DarkSlateBlue", 0x483D8B},
    {"DarkSlateGray", 0x2F4F4F},
    {"DarkTurquoise", 0x00CED1},
    {"DarkViolet", 0x9400D3},
    {"DeepPink", 0xFF1493},
    {"DeepSkyBlue", 0x00BFFF},
    {"DimGray", 0x696969},
    {"DodgerBlue", 0x1E90FF},
    {"Firebrick", 0xB22222},
    {"Flesh", 0xFFAD98},
    {"FloralWhite", 0xFFFAF0},
    {"ForestGreen", 0x228B22},
    {"Gainsboro", 0xDCDCDC},
    {"GhostWhite", 0xF8F8FF},
    {"Gold", 0xFFD700},
    {"Goldenrod", 0xDAA520},
    {"Gray", 0x808080},
    {"Green", 0x008000},
    {"GreenYellow", 0xADFF2F},
    {"Honeydew", 0xF0FFF0},
    {"HotPink", 0xFF69B4},
    {"IndianRed", 0xCD5C5C},
    {"Indigo", 0x4B0082},
    {"Ivory", 0xFFFFF0},
    {"Khaki", 0xF0E68C},
    {"Lavender", 0xE6E6FA},
    {"LavenderBlush", 0xFFF0F5},
    {"LawnGreen", 0x7CFC00},
    {"LemonChiffon", 0xFFFACD},
    {"LightBlue", 0xADD8E6},
    {"LightCoral", 0xF08080},
    {"LightCyan", 0xE0FFFF},
    {"LightGoldenrodYellow", 0xFAFAD2},
    {"LightGray", 0xD3D3D3},
    {"LightGreen", 0x90EE90},
    {"LightPink", 0xFFB6C1},
    {"LightSalmon", 0xFFA07A},
    {"LightSeaGreen", 0x20B2AA},
    {"LightSkyBlue", 0x87CEFA},
    {"LightSlateGray", 0x778899},
    {"LightSteelBlue", 0xB0C4DE},
    {"LightYellow", 0xFFFFE0},
    {"Lime", 0x00FF00},
    {"LimeGreen", 0x32CD32},
    {"Linen", 0xFAF0E6},
    {"Magenta", 0xFF00FF},
    {"Maroon", 0x800000},
    {"MediumAquamarine", 0x66CDAA},
    {"MediumBlue", 0x0000CD},
    {"MediumOrchid", 0xBA55D3},
    {"MediumPurple", 0x9370DB},
    {"MediumSeaGreen", 0x3CB371},
    {"MediumSlateBlue", 0x7B68EE},
    {"MediumSpringGreen", 0x00FA9A},
    {"MediumTurquoise", 0x48D1CC},
    {"MediumVioletRed", 0xC71585},
    {"MidnightBlue", 0x191970},
    {"MintCream", 0xF5FFFA},
    {"MistyRose", 0xFFE4E1},
    {"Moccasin", 0xFFE4B5},
    {"MoneyGreen", 0xC0DCC0},
    {"NavajoWhite", 0xFFDEAD},
    {"Navy", 0x000080},
    {"OldLace", 0xFDF5E6},
    {"Olive", 0x808000},
    {"OliveDrab", 0x6B8E23},
    {"Orange", 0xFFA500},
    {"OrangeRed", 0xFF4500},
    {"Orchid", 0xDA70D6},
    {"PaleGoldenrod", 0xEEE8AA},
    {"PaleGreen", 0x98FB98},
    {"PaleTurquoise", 0xAFEEEE},
    {"PaleVioletRed", 0xDB7093},
    {"PapayaWhip", 0xFFEFD5},
    {"PeachPuff", 0xFFDAB9},
    {"Peru", 0xCD853F},
    {"Pink", 0xFFC0CB},
    {"Plum", 0xDDA0DD},
    {"PowderBlue", 0xB0E0E6},
    {"Purple", 0x800080},
    {"Red", 0xFF0000},
    {"RosyBrown", 0xBC8F8F},
    {"RoyalBlue", 0x4169E1},
    {"SaddleBrown", 0x8B4513},
    {"Salmon", 0xFA8072},
    {"SandyBrown", 0xF4A460},
    {"SeaGreen", 0x2E8B57},
    {"SeaShell", 0xFFF5EE},
    {"Sienna", 0xA0522D},
    {"Silver", 0xC0C0C0},
    {"SkyBlue", 0x87CEEB},
    {"SlateBlue", 0x6A5ACD},
    {"SlateGray", 0x708090},
    {"Snow", 0xFFFAFA},
    {"SpringGreen", 0x00FF7F},
    {"SteelBlue", 0x4682B4},
    {"Tan", 0xD2B48C},
    {"Teal", 0x008080},
    {"Thistle", 0xD8BFD8},
    {"Tomato", 0xFF6347},
    {"Turquoise", 0x40E0D0},
    {"Violet", 0xEE82EE},
    {"Water", 0x56D8D1},
    {"Wheat", 0xF5DEB3},
    {"White", 0xFFFFFF},
    {"WhiteSmoke", 0xF5F5F5},
    {"Yellow", 0xFFFF00},
    {"YellowGreen", 0x9ACD32},
};

// Takes red from bits 16-23, green from bits 8-15 and blue from bits 0-7 of a table value and
// packs them with RGBColor.
TColor FromRRGGBB(uint32_t rgb) {
  return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

// clNone and system indexes with no palette slot become black; other non-system colours keep only
// their low 24 bits, dropping whatever the top byte holds. System colours are read from the
// application palette at call time.
TColor ColorToRGB(TColor c) {
  if (c == clNone) return clBlack;
  if (!IsSystemColor(c)) return c & 0xFFFFFF;
  const TPaletteEntry entry = PaletteEntryOf(c & 0xFF);
  if (entry.Role == QPalette::NoRole) return clBlack;
  const QColor q = QGuiApplication::palette().color(entry.Group, entry.Role);
  return RGBColor(q.red(), q.green(), q.blue());
}

QColor ToQColor(TColor c) {
  c = ColorToRGB(c);
  return {static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c))};
}

// Lightness is the integer mean of the largest and smallest component; saturation divides their
// spread by their sum on the dark half and by 510 minus the sum on the light half. Pure red
// (255,0,0) gives L 127, divisor 255, S 255 and H 0; pure green gives H 510 and pure blue H 1020.
THLSColor RGBToHLS(TColor c) {
  c = ColorToRGB(c);
  const int32_t r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THLSColor hls{65535, static_cast<uint8_t>((mx + mn) / 2), 0};
  // Greys keep H 65535 and S 0, which HLSToRGB reads as grey. This return also keeps both divisors
  // away from zero, since a sum of 0 or of 510 only comes with mx equal to mn.
  if (mx == mn) return hls;
  const int32_t delta = mx - mn;
  const double divisor = hls.L < 128 ? mx + mn : 510 - mx - mn;
  hls.S = static_cast<uint8_t>(std::min(255, RoundBanker(delta * 255.0 / divisor)));
  int32_t h;
  // The red sector truncates with integer division while the other two round. A negative result,
  // where blue exceeds green, wraps to the top of the scale: (255,0,128) gives -128 and then 1402.
  if (r == mx) {
    h = (g - b) * 255 / delta;
    if (h < 0) h += 1530;
  } else if (g == mx) {
    h = 510 + RoundBanker((b - r) * 255.0 / delta);
  } else {
    h = 1020 + RoundBanker((r - g) * 255.0 / delta);
  }
  hls.H = static_cast<uint16_t>(h);
  return hls;
}

namespace {

// One RGB component for a hue, after wrapping any hue into 0..1529: a rise from m1 to m2 over the
// first 255 steps, m2 up to 764, a fall back over 765..1019, and m1 for the rest.
double HueToComponent(double m1, double m2, int32_t hue) {
  hue = ((hue % 1530) + 1530) % 1530;
  if (hue < 255) return m1 + (m2 - m1) * hue / 255.0;
  if (hue < 765) return m2;
  if (hue < 1020) return m1 + (m2 - m1) * (1020 - hue) / 255.0;
  return m1;
}

}  // namespace

TColor HLSToRGB(THLSColor hls) {
  // The 65535 hue from RGBToHLS means grey whatever the saturation.
  if (hls.S == 0 || hls.H == 65535) return RGBColor(hls.L, hls.L, hls.L);
  const double l = hls.L, s = hls.S;
  // Round trips can lose a step because RGBToHLS truncates L: (255,0,0) comes back with L 127 and
  // S 255, so m2 = 127 × 510 / 255 = 254 and m1 = 0, giving (254,0,0).
  const double m2 = hls.L < 128 ? l * (255 + s) / 255.0 : l + s - l * s / 255.0;
  const double m1 = 2 * l - m2;
  const auto comp = [&](int32_t hue) { return ClampByte(std::lround(HueToComponent(m1, m2, hue))); };
  // Red reads the hue shifted up by a third of the circle and blue shifted down by a third;
  // HueToComponent wraps the negative hues of the blue side.
  return RGBColor(comp(hls.H + 510), comp(hls.H), comp(hls.H - 510));
}

// Scales each component by f / 65536 with truncation and a cap at 255: f 65536 keeps the colour
// and 32768 halves it, so 200 becomes 100.
TColor ColorDiv(TColor c, uint32_t f) {
  c = ColorToRGB(c);
  const auto comp = [f](uint32_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(255, (uint64_t{v} * f) >> 16));
  };
  return RGBColor(comp(RedOf(c)), comp(GreenOf(c)), comp(BlueOf(c)));
}

// Shifts lightness by n, holds the result in 0..255 and converts back, keeping hue and saturation,
// so a grey stays grey. Bright colours can lose a step through the round trip (see HLSToRGB).
TColor LighterColor(TColor c, int32_t n) {
  THLSColor hls = RGBToHLS(c);
  hls.L = static_cast<uint8_t>(ClampByte(int64_t{hls.L} + n));
  return HLSToRGB(hls);
}

TColor DarkerColor(TColor c, int32_t n) {
  return LighterColor(c, -n);
}

// Two pairs of system colours give a system colour instead of an averaged value, in either
// argument order; all other inputs are resolved and averaged per component with truncation.
TColor MixColors(TColor a, TColor b) {
  const auto pair = [a, b](TColor x, TColor y) { return (a == x && b == y) || (a == y && b == x); };
  if (pair(clBtnShadow, clBtnHighlight)) return cl3DLight;
  if (pair(cl3DDkShadow, cl3DLight)) return clBtnShadow;
  a = ColorToRGB(a);
  b = ColorToRGB(b);
  return RGBColor((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2, (BlueOf(a) + BlueOf(b)) / 2);
}

// Weights are in 1/65536 parts and each sum is rounded by adding half before the shift: wa = wb =
// 32768 with 255 and 0 gives (255 × 32768 + 32768) >> 16 = 128. Weights adding up to more than
// 65536 can overshoot, and the clamp caps that at 255.
TColor MixColorsWeighted(TColor a, TColor b, uint32_t wa, uint32_t wb) {
  a = ColorToRGB(a);
  b = ColorToRGB(b);
  const auto comp = [wa, wb](uint32_t x, uint32_t y) {
    return static_cast<uint32_t>(ClampByte((uint64_t{x} * wa + uint64_t{y} * wb + 32768) >> 16));
  };
  return RGBColor(comp(RedOf(a), RedOf(b)), comp(GreenOf(a), GreenOf(b)), comp(BlueOf(a), BlueOf(b)));
}

// Black on colours with lightness 128 or more, white on darker ones.
TColor ContrastColor(TColor c) {
  return RGBToHLS(c).L >= 128 ? clBlack : clWhite;
}

// A fully saturated colour for a hue, wrapped into 0..1529 first; within each 255-step sector one
// component moves while the others stay at 0 or 255. Hue 300 is in sector 1 with f 45, giving
// (210,255,0); hue 255 starts that sector at (255,255,0).
TColor HueColor(int32_t h) {
  h = ((h % 1530) + 1530) % 1530;
  const uint32_t f = static_cast<uint32_t>(h % 255);
  switch (h / 255) {
    case 0:
      return RGBColor(255, f, 0);
    case 1:
      return RGBColor(255 - f, 255, 0);
    case 2:
      return RGBColor(0, 255, f);
    case 3:
      return RGBColor(0, 255 - f, 255);
    case 4:
      return RGBColor(f, 0, 255);
    default:
      return RGBColor(255, 0, 255 - f);
  }
}

// Reads the components as they stand, without ColorToRGB, so a system colour is not resolved
// through the palette.
std::string ColorName(TColor c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

// The "$" form prints all 32 bits with at least six hex digits, so values with a nonzero top byte,
// such as system colours, come out longer; the buffer holds "$", eight digits and the terminator.
std::string ColorToString(TColor c, TColorNotation notation) {
  if (notation == cnDecadic) return NumberText(c, 0, osRegional);
  if (notation == cnHTML) return ColorName(c);
  char text[12];
  std::snprintf(text, sizeof text, "$%06X", c);
  return text;
}

// System colours skip the name lookup, since NameOf would otherwise name whatever palette value
// they resolve to at the moment.
std::string ColorToStringNamed(TColor c, TColorNotation notation) {
  const std::string name = IsSystemColor(c) ? std::string() : TNamedColors::NameOf(c);
  return name.empty() ? ColorToString(c, notation) : name;
}

// The index is not checked and must lie in 0..Count-1; the same holds for GetRGBAColor and
// GetName.
TColor TNamedColors::GetColor(int index) {
  return FromRRGGBB(NamedColors[index].RGB);
}

// Puts a full 0xFF alpha in the top byte above the 0xRRGGBB table value.
uint32_t TNamedColors::GetRGBAColor(int index) {
  return 0xFF000000u | NamedColors[index].RGB;
}

std::string TNamedColors::GetName(int index) {
  return NamedColors[index].Name;
}

// Names indexed by the low byte of a system colour; TextToColor builds the colour back as
// clSystemColor with that index, and ColorText reads it the same way.
const char* const SystemColorNames[SystemColorNameCount] = {
    "ScrollBar",    "Background",     "ActiveCaption", "InactiveCaption", "Menu",
    "Window",       "WindowFrame",    "MenuText",      "WindowText",      "CaptionText",
    "ActiveBorder", "InactiveBorder", "AppWorkSpace",  "Highlight",       "HighlightText",
    "BtnFace",      "BtnShadow",      "GrayText",      "BtnText",         "InactiveCaptionText",
    "BtnHighlight", "3DDkShadow",     "3DLight",       "InfoText",        "InfoBk"};

namespace {

// ASCII case-insensitive equality: "none" and "NONE" both match "None".
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Digits of the base, the whole text, at most 32 bits.
bool ReadUnsigned(std::string_view text, int base, uint32_t& value) {
  // from_chars takes no sign, prefix or spaces, and a value too large for 32 bits gives an error,
  // so all these return false; the end check rejects trailing text.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// clNone, a system colour within the name table or the exact value of a named colour gives its
// name; anything else, including system colours past the table, gives "#RRGGBB" from the raw
// components.
std::string ColorText(TColor c) {
  if (c == clNone) return "None";
  if (IsSystemColor(c) && (c & 0xFF) < SystemColorNameCount) return SystemColorNames[c & 0xFF];
  if (!IsSystemColor(c)) {
    for (int i = 0; i < TNamedColors::Count; ++i)
      if (TNamedColors::GetColor(i) == c) return NamedColors[i].Name;
  }
  return ColorName(c);
}

// Tries the forms in a fixed order, with names matched case-insensitively, so a name always wins
// over a number. On failure it returns false and leaves c as it was; "#FFF" fails because the "#"
// form needs exactly six hex digits.
bool TextToColor(const std::string& text, TColor& c) {
  const std::string_view t = text;
  if (SameLetters(t, "None")) {
    c = clNone;
    return true;
  }
  for (int i = 0; i < SystemColorNameCount; ++i)
    if (SameLetters(t, SystemColorNames[i])) {
      c = clSystemColor | static_cast<TColor>(i);
      return true;
    }
  for (int i = 0; i < TNamedColors::Count; ++i)
    if (SameLetters(t, NamedColors[i].Name)) {
      c = TNamedColors::GetColor(i);
      return true;
    }
  uint32_t value = 0;
  if (t.size() == 7 && t.front() == '#' && ReadUnsigned(t.substr(1), 16, value)) {
    c = FromRRGGBB(value);
    return true;
  }
  // The "$" form takes up to eight hex digits as the raw value, top byte included, so system
  // colours can be written this way.
  if (t.size() > 1 && t.front() == '$' && ReadUnsigned(t.substr(1), 16, value)) {
    c = value;
    return true;
  }
  // A negative decimal is stored as its two's-complement bits: "-1" gives 0xFFFFFFFF. Magnitudes
  // above 0x80000000 are rejected.
  if (t.size() > 1 && t.front() == '-' && ReadUnsigned(t.substr(1), 10, value) && value <= 0x80000000u) {
    c = 0 - value;
    return true;
  }
  if (!ReadUnsigned(t, 10, value)) return false;
  c = value;
  return true;
}

// Resolves system colours first, so unlike ColorText it can name a system colour by its current
// palette value; clNone and values not in the table give an empty name.
std::string TNamedColors::NameOf(TColor c) {
  if (c == clNone) return {};
  c = ColorToRGB(c);
  for (int i = 0; i < Count; ++i)
    if (GetColor(i) == c) return NamedColors[i].Name;
  return {};
}

}  // namespace movarix

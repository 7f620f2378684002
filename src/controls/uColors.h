// Colour values (red in the low byte, a set top bit names a system colour), the colour arithmetic used by all
// custom drawing, the hue-lightness-saturation form on the 0..1529 hue scale and the table of named colours.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>

namespace movarix {

using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
// The top byte of the system colours as they are stored (the button face is -16777201); any value with the
// top bit set names a system colour by its low byte.
constexpr TColor clSystemColor = 0xFF000000;

// System colours: the top byte and the index of the system colour in the low byte.
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

// The depth colours of 3D frames: 0 dark shadow, 1 button shadow, 2 3D light, 3 button highlight.
constexpr TColor DepthColors[4] = {cl3DDkShadow, clBtnShadow, cl3DLight, clBtnHighlight};

constexpr TColor RGBColor(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}
constexpr uint32_t RedOf(TColor c) {
  return c & 0xFF;
}
constexpr uint32_t GreenOf(TColor c) {
  return (c >> 8) & 0xFF;
}
constexpr uint32_t BlueOf(TColor c) {
  return (c >> 16) & 0xFF;
}
constexpr bool IsSystemColor(TColor c) {
  return (c & 0x80000000) != 0;
}

// The components of a colour: a system colour through the application's palette; no colour gives black.
TColor ColorToRGB(TColor c);
// The same as a toolkit colour.
QColor ToQColor(TColor c);

// Hue 0..1529 (65535 for a gray), lightness and saturation 0..255.
struct THLSColor {
  uint16_t H;
  uint8_t L;
  uint8_t S;
  bool operator==(const THLSColor&) const = default;
};
THLSColor RGBToHLS(TColor c);
TColor HLSToRGB(THLSColor hls);

// Each component times f / 65536, at most 255 (65536 keeps the colour).
TColor ColorDiv(TColor c, uint32_t f);
TColor LighterColor(TColor c, int32_t n);
TColor DarkerColor(TColor c, int32_t n);
// The per-component mean, with the two depth-colour pairs mapped to the depth colour between them.
TColor MixColors(TColor a, TColor b);
// Each component (a × wa + b × wb + 32768) / 65536.
TColor MixColorsWeighted(TColor a, TColor b, uint32_t wa, uint32_t wb);
// Black on light colours (lightness 128 or more), white on dark ones.
TColor ContrastColor(TColor c);
// The fully saturated colour of hue h (taken modulo 1530).
TColor HueColor(int32_t h);
// "#RRGGBB" from the value's bytes; system colours are not resolved.
std::string ColorName(TColor c);

// The system colours by index, 0 "ScrollBar" to 24 "InfoBk".
inline constexpr int SystemColorNameCount = 25;
extern const char* const SystemColorNames[SystemColorNameCount];
// A colour as the user reads it: "None", a system colour's name ("BtnFace"), a named colour's name, else
// the "#" form.
std::string ColorText(TColor c);
// The reverse of ColorText, letter case ignored; also "#RRGGBB", "$BBGGRR" and a decimal number of 32 bits.
// False (and c unchanged) for anything else.
bool TextToColor(const std::string& text, TColor& c);

// How a whole colour is written for the user.
enum TColorNotation : uint8_t { cnHTML, cnHexadecimal, cnDecadic };
// HTML: "#" and the value's red, green and blue bytes; Hexadecimal: "$" and the value's hexadecimal digits,
// blue first, at least six; Decadic: the value as an unsigned decimal number in the user's regional form.
// System colours are not resolved.
std::string ColorToString(TColor c, TColorNotation notation);
// The name of the first named colour with exactly this value (system colours have none), else
// ColorToString.
std::string ColorToStringNamed(TColor c, TColorNotation notation);

enum TNamedColor : uint8_t {
  ncAliceBlue = 0,
  ncBlack = 8,
  ncBlue = 10,
  ncGreen = 53,
  ncNavy = 98,
  ncOrange = 102,
  ncRed = 116,
  ncWhite = 140,
  ncYellow = 142,
  ncYellowGreen = 143
};

class TNamedColors {
 public:
  static constexpr int Count = 144;
  static TColor GetColor(int index);
  // The colour as it lies in a 32-bit pixel (0xAARRGGBB with alpha 255).
  static uint32_t GetRGBAColor(int index);
  static std::string GetName(int index);
  // The name of the first entry with exactly this colour; empty when none has it.
  static std::string NameOf(TColor c);
};

}  // namespace movarix

/*
 * Implements a bitmap whose pixels sit in a vector of 32-bit values laid out as 0xFFRRGGBB, with a
 * QImage built over that same memory for painting, the clipboard and file output. Callers give
 * logical coordinates; ToPixels and PixelEdge turn them into stored pixels by the ratio, Clip and
 * ClipPixels limit them to the pixel clip set by CutWindow, and WithEffect picks one per-pixel
 * operation before the inner loops run. Text goes through TDCanvas, whose QPainter is created on
 * first use and must be ended before the pixel buffer is replaced, which Allocate and the
 * destructor do. Pictures are read and written through QImageReader and QImageWriter, with the
 * format chosen by the file extension alone.
 */
#include "controls/uDBitmap.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <unordered_set>

#include "log/uMessages.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Opaque alpha ORed into every stored pixel, so the buffer stays valid Format_RGB32 data and
// equality tests against ColorToPixel values match.
constexpr uint32_t kAlpha = 0xFF000000u;

// Indexed directly by TEffect: entries 0..16 are mixing levels in sixteenths, and WithEffect
// passes an effect's numeric value as the mix level.
const char* const EffectNames[] = {"0% (None)", "6.25%",  "12.5%", "18.75%", "25%",         "31.25%",
                                   "37.5%",     "43.75%", "50%",   "56.25%", "62.5%",       "68.75%",
                                   "75%",       "81.25%", "87.5%", "93.75%", "100% (Copy)", "Add",
                                   "Sub",       "Add-",   "Sub+",  "Xor",    "Neg",         "Dif"};

// Indexed directly by TGenFunc; the C digits list which of the colours c0..c3 the generator in
// GenerateRGBEx reads.
const char* const GenFuncNames[] = {"Spectrum",
                                    "Spectrum - Rotated",
                                    "Triangle",
                                    "Triangle - Rotated",
                                    "Linear (C012)",
                                    "Linear - Rotated (C012)",
                                    "Custom Linear (C012)",
                                    "Custom Linear -  Rotated (C012)",
                                    "Random Lines (C0)",
                                    "Random (C0)",
                                    "Fade (C01)",
                                    "Fade - Rotated (C23)",
                                    "Fade 2x (C0123)",
                                    "Fade IO (C01)",
                                    "Fade IO - Rotated (C23)",
                                    "Fade 2xx",
                                    "None (C0)"};

template <class F>
inline uint32_t PerComponent(uint32_t d, uint32_t s, F f) {
  // Red is taken from bits 16..23, green from 8..15 and blue from 0..7. f must return 0..255, or
  // its result spills into the neighbouring component.
  return kAlpha | (f((d >> 16) & 255, (s >> 16) & 255) << 16) | (f((d >> 8) & 255, (s >> 8) & 255) << 8) |
         f(d & 255, s & 255);
}

// The effects as per-pixel operations on (destination, source); each instantiates its own loops.
struct OpCopy {
  uint32_t operator()(uint32_t, uint32_t s) const { return s; }
};
struct OpMix {
  uint32_t N;
  // Computes (s × N + d × (16 − N)) / 16. Red and blue share one multiply because the 0xFF00FF
  // mask leaves 8 free bits between them, and N + m = 16 keeps each sum under 4096, so no carry
  // crosses. Example: N 8, source red 200, destination red 100 gives (1600 + 800) >> 4 = 150.
  uint32_t operator()(uint32_t d, uint32_t s) const {
    const uint32_t m = 16 - N;
    const uint32_t rb = (((s & 0xFF00FF) * N + (d & 0xFF00FF) * m) >> 4) & 0xFF00FF;
    const uint32_t g = (((s & 0xFF00) * N + (d & 0xFF00) * m) >> 4) & 0xFF00;
    return kAlpha | rb | g;
  }
};
struct OpAdd {
  uint32_t operator()(uint32_t d, uint32_t s) const {
    return PerComponent(d, s, [](uint32_t a, uint32_t b) { return std::min<uint32_t>(255, a + b); });
  }
};
struct OpSub {
  uint32_t operator()(uint32_t d, uint32_t s) const {
    return PerComponent(d, s, [](uint32_t a, uint32_t b) { return a > b ? a - b : 0; });
  }
};
// Source 127 leaves the destination as it is, higher values brighten it and lower ones darken it.
// Example: a 100, b 200 gives 173.
struct OpAdd127 {
  uint32_t operator()(uint32_t d, uint32_t s) const {
    return PerComponent(d, s, [](uint32_t a, uint32_t b) {
      return static_cast<uint32_t>(std::clamp<int32_t>(int32_t(a) + int32_t(b) - 127, 0, 255));
    });
  }
};
// The mirror of OpAdd127: source 127 is neutral, higher values darken and lower ones brighten.
struct OpSub127 {
  uint32_t operator()(uint32_t d, uint32_t s) const {
    return PerComponent(d, s, [](uint32_t a, uint32_t b) {
      return static_cast<uint32_t>(std::clamp<int32_t>(int32_t(a) - (int32_t(b) - 127), 0, 255));
    });
  }
};
struct OpXor {
  // The alpha bytes cancel in the XOR, so kAlpha is set again.
  uint32_t operator()(uint32_t d, uint32_t s) const { return kAlpha | (d ^ s); }
};
struct OpNeg {
  // Inverts every component of the destination and ignores the source; inverting also clears
  // alpha, which kAlpha restores.
  uint32_t operator()(uint32_t d, uint32_t) const { return kAlpha | ~d; }
};
struct OpDif {
  uint32_t operator()(uint32_t d, uint32_t s) const {
    return PerComponent(d, s, [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; });
  }
};

// The switch runs once per call, not once per pixel. ef00 never calls body, so the caller's loops
// are skipped entirely. Every value not listed is a mix level N equal to the effect's value.
template <class Body>
void WithEffect(TEffect e, Body&& body) {
  switch (e) {
    case ef00:
      return;
    case ef16:
      body(OpCopy{});
      return;
    case efAdd:
      body(OpAdd{});
      return;
    case efSub:
      body(OpSub{});
      return;
    case efAdd127:
      body(OpAdd127{});
      return;
    case efSub127:
      body(OpSub127{});
      return;
    case efXor:
      body(OpXor{});
      return;
    case efNeg:
      body(OpNeg{});
      return;
    case efDif:
      body(OpDif{});
      return;
    default:
      body(OpMix{static_cast<uint32_t>(e)});
      return;
  }
}

// The floor of the per-component mean of two pixels.
inline uint32_t MeanPixel(uint32_t a, uint32_t b) {
  // Halves each component before adding, so no carry crosses into the next component. The 0xFEFEFE
  // mask keeps the shifted bits inside their byte, and a & b & 1 adds back the unit lost when both
  // low bits are set. Example: 3 and 5 give 1 + 2 + 1 = 4.
  return kAlpha | (((a & 0xFEFEFE) >> 1) + ((b & 0xFEFEFE) >> 1) + (a & b & 0x010101));
}

// ((d - i) × a + i × b) / d per component, rounded.
uint32_t FadePixel(uint32_t a, uint32_t b, int64_t i, int64_t d) {
  // Adding d / 2 rounds to the nearest value; i 0 gives a and i d gives b, and d must be positive.
  // Example: a 0, b 255, i 1, d 3 gives (255 + 1) / 3 = 85.
  const auto comp = [&](int shift) {
    const int64_t x = (a >> shift) & 255, y = (b >> shift) & 255;
    return static_cast<uint32_t>(((d - i) * x + i * y + d / 2) / d) << shift;
  };
  return kAlpha | comp(16) | comp(8) | comp(0);
}

// Builds n entries from a to b; d is n − 1, so the last unshifted entry is exactly b. The clock
// rotates the phase, and the double modulo keeps j in 0..n−1 even for a negative clock. Example: n
// 5, clock 2 starts at the midpoint, and entry 3 wraps back to a. For n 1 the only entry is a.
std::vector<uint32_t> FadeTable(uint32_t a, uint32_t b, int32_t n, int32_t clock) {
  std::vector<uint32_t> table(static_cast<size_t>(n));
  const int64_t d = std::max(1, n - 1);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = static_cast<int32_t>((int64_t{i} + clock) % n + n) % n;
    table[static_cast<size_t>(i)] = FadePixel(a, b, j, d);
  }
  return table;
}

// In-out fade: a at both ends, b in the middle.
std::vector<uint32_t> FadeIOTable(uint32_t a, uint32_t b, int32_t n, int32_t clock) {
  std::vector<uint32_t> table(static_cast<size_t>(n));
  const int64_t half = std::max(1, (n - 1) / 2);
  for (int32_t i = 0; i < n; ++i) {
    int64_t j = ((int64_t{i} + clock) % n + n) % n;
    if (j > half) j = std::max<int64_t>(0, 2 * half - j);
    table[static_cast<size_t>(i)] = FadePixel(a, b, j, half);
  }
  return table;
}

// Gives the extension without its dot, lower-cased byte by byte. A name without an extension gives
// an empty string, which matches no format entry.
std::string LowerExtension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

std::string EffectName(TEffect e) {
  // e must be a TEffect value within the table.
  return EffectNames[e];
}
std::string GenFuncName(TGenFunc g) {
  return GenFuncNames[g];
}

// ---- canvas

void TDCanvas::SetFont(const QFont& font) {
  FFont = font;
  // The metrics are rebuilt on every font change so that TextOut's ascent matches FFont; the other
  // font setters all end here.
  FMetrics.emplace(FFont);
}

void TDCanvas::SetFontHeight(int32_t pixels) {
  QFont font = FFont;
  font.setPixelSize(std::max(1, pixels));
  SetFont(font);
}

void TDCanvas::SetFontStyle(bool bold, bool italic, bool underline, bool strikeOut) {
  // When no style changes, the metrics are not rebuilt.
  if (FFont.bold() == bold && FFont.italic() == italic && FFont.underline() == underline &&
      FFont.strikeOut() == strikeOut)
    return;
  QFont font = FFont;
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  SetFont(font);
}

QPainter& TDCanvas::Painter() {
  // The painter is created on the owner's paint target at first use and kept until EndPaint, so
  // consecutive TextOut calls share it.
  if (!FPainter) {
    FPainter = std::make_unique<QPainter>(&FOwner.PaintTarget());
    FPainter->setRenderHint(QPainter::TextAntialiasing);
  }
  return *FPainter;
}

void TDCanvas::EndPaint() {
  FPainter.reset();
}

void TDCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
  TextOut(x, y, text, FontColor);
}

void TDCanvas::TextOut(int32_t x, int32_t y, const QString& text, TColor color) {
  // Nothing is drawn on an empty bitmap or for empty text, so no painter is created then.
  if (FOwner.Empty() || text.isEmpty()) return;
  QPainter& p = Painter();
  p.setPen(ToQColor(color));
  p.setFont(FFont);
  // y is the top of the text, but drawText places the baseline at its y, so the font's ascent is
  // added.
  p.drawText(x, y + FMetrics->ascent(), text);
}

// ---- size and pixels

TDBitmap::TDBitmap() = default;

TDBitmap::TDBitmap(const std::string& fileName) {
  LoadFromFileEx(fileName);
}

TDBitmap::~TDBitmap() {
  // Ends an active painter before the members it may paint into are destroyed.
  FCanvas.EndPaint();
}

namespace {

// The pixel edge of a logical coordinate, kept within the range that pixel counts can take.
int32_t PixelEdge(int64_t v, double ratio) {
  // A ratio of exactly 1 skips floating point and only clamps, since callers pass v + 1 as an
  // int64 that may exceed INT32_MAX. Other ratios round half up. Example at ratio 1.5: logical
  // edges 0, 1 and 2 fall on stored pixels 0, 2 and 3.
  if (ratio == 1) return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 31), INT32_MAX));
  const double p = std::floor(static_cast<double>(v) * ratio + 0.5);
  return static_cast<int32_t>(std::clamp(p, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

int32_t TDBitmap::ToPixels(int32_t v) const {
  // The stored pixel where logical coordinate v begins.
  return PixelEdge(v, FRatio);
}

void TDBitmap::SetSize(int32_t width, int32_t height, TColor initialColor, double ratio) {
  width = std::clamp(width, 0, MaxWidth);
  height = std::clamp(height, 0, MaxHeight);
  // A bitmap with one zero dimension is stored as 0 × 0, so Empty has a single form.
  if (width == 0 || height == 0) width = height = 0;
  ratio = std::clamp(ratio, 1.0 / 64, 64.0);
  // When the size and ratio already match, nothing is reallocated, the pixels are kept and
  // initialColor is ignored; for an empty bitmap the ratio is not compared.
  if (width == FWidth && height == FHeight && (ratio == FRatio || width == 0)) return;
  // A nonempty bitmap gets at least one stored pixel per axis. Example: width 3 at ratio 1.5
  // stores 5 columns.
  const int32_t pixelWidth = std::clamp(PixelEdge(width, ratio), width ? 1 : 0, MaxWidth);
  const int32_t pixelHeight = std::clamp(PixelEdge(height, ratio), height ? 1 : 0, MaxHeight);
  Allocate(width, height, pixelWidth, pixelHeight, ratio, initialColor);
}

void TDBitmap::Allocate(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight, double ratio,
                        TColor initialColor) {
  try {
    // The painter may still hold the old image, so it is ended before that buffer goes away.
    FCanvas.EndPaint();
    // The new buffer is built completely before it is swapped in, so a failed allocation leaves
    // the old pixels and sizes in place; the error is reported in the catch and not thrown on.
    std::vector<uint32_t> pixels(static_cast<size_t>(int64_t{pixelWidth} * pixelHeight),
                                 ColorToPixel(initialColor));
    FPixels.swap(pixels);
    FWidth = width;
    FHeight = height;
    FRatio = ratio;
    FPixelWidth = pixelWidth;
    FPixelHeight = pixelHeight;
    FByteX = WidthToByte(pixelWidth);
    // QImage uses FPixels' memory without copying it, so FImage must be rebuilt each time the
    // vector is replaced, and drawing into FPixels shows up in FImage. A zero width gives a null
    // image.
    FImage = width ? QImage(reinterpret_cast<uchar*>(FPixels.data()), pixelWidth, pixelHeight, FByteX,
                            QImage::Format_RGB32)
                   : QImage();
    FImage.setDevicePixelRatio(ratio);
    SetFullRect();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TDBitmap::CutWindow(const TRect& r) {
  // The logical clip is first limited to the bitmap. The pixel clip then runs from the first
  // stored pixel of the top-left logical pixel to the last stored pixel of the bottom-right one,
  // found as the edge of Right + 1 minus 1. Example: ratio 1.5 and Right 1 end the clip at stored
  // pixel 2.
  FClip = {std::max(0, r.Left), std::max(0, r.Top), std::min(FWidth - 1, r.Right),
           std::min(FHeight - 1, r.Bottom)};
  FPixelClip = {std::max(0, ToPixels(FClip.Left)), std::max(0, ToPixels(FClip.Top)),
                std::min(FPixelWidth - 1, PixelEdge(int64_t{FClip.Right} + 1, FRatio) - 1),
                std::min(FPixelHeight - 1, PixelEdge(int64_t{FClip.Bottom} + 1, FRatio) - 1)};
}

TColor TDBitmap::GetPixel(int32_t x, int32_t y) const {
  // Outside the logical area the result is black; inside, the first stored pixel of the logical
  // pixel is read, and the min keeps it within the buffer at the far edge.
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
  return PixelToColor(
      *GetPixelAddr(std::min(ToPixels(x), FPixelWidth - 1), std::min(ToPixels(y), FPixelHeight - 1)));
}

// Interpolates bilinearly between the four stored pixels around the scaled point. At the last
// column or row x1 equals x0, so that pixel is used alone. Example: fx 0.25 takes 0.75 of the left
// pixel and 0.25 of the right one.
TColor TDBitmap::GetMixedColor(double x, double y) const {
  if (Empty()) return clBlack;
  x = std::clamp(x * FRatio, 0.0, double(FPixelWidth - 1));
  y = std::clamp(y * FRatio, 0.0, double(FPixelHeight - 1));
  const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
  const int32_t x1 = std::min(x0 + 1, FPixelWidth - 1), y1 = std::min(y0 + 1, FPixelHeight - 1);
  const double fx = x - x0, fy = y - y0;
  const auto comp = [&](int shift) {
    const auto c = [&](int32_t px, int32_t py) { return double((*GetPixelAddr(px, py) >> shift) & 255); };
    const double top = c(x0, y0) * (1 - fx) + c(x1, y0) * fx;
    const double bottom = c(x0, y1) * (1 - fx) + c(x1, y1) * fx;
    return static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy));
  };
  // Shifts 16, 8 and 0 read red, green and blue in stored order; RGBColor puts them back into
  // TColor order, with red in the low byte.
  return RGBColor(comp(16), comp(8), comp(0));
}

uint32_t TDBitmap::ColorToPixel(TColor c) {
  // System colours are resolved first and clNone becomes black. The components then swap places,
  // because TColor keeps red in its low byte while the stored form keeps blue there.
  c = ColorToRGB(c);
  return kAlpha | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
}

bool TDBitmap::Clip(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const {
  if (Empty()) return false;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int32_t px1 = ToPixels(x1), py1 = ToPixels(y1);
  // x2 becomes the last stored pixel of logical x2, but never lies before x1's pixel. Example: at
  // ratio 0.5, logical pixel 1 has both edges at 1 and covers no stored pixel, and the max still
  // gives it pixel 1.
  x2 = std::max(px1, PixelEdge(int64_t{x2} + 1, FRatio) - 1);
  y2 = std::max(py1, PixelEdge(int64_t{y2} + 1, FRatio) - 1);
  x1 = px1;
  y1 = py1;
  return ClipPixels(x1, y1, x2, y2);
}

bool TDBitmap::ClipPixels(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const {
  // Intersects the rectangle with the pixel clip. False means nothing is left to draw, and the
  // coordinates must then be ignored.
  x1 = std::max(x1, FPixelClip.Left);
  y1 = std::max(y1, FPixelClip.Top);
  x2 = std::min(x2, FPixelClip.Right);
  y2 = std::min(y2, FPixelClip.Bottom);
  return x1 <= x2 && y1 <= y2;
}

// ---- lines and shapes

void TDBitmap::Bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect) {
  // Corners are inclusive and may come in either order, because Clip orders them. clNone and ef00
  // draw nothing.
  if (c == clNone || effect == ef00 || !Clip(x1, y1, x2, y2)) return;
  FillPixels(x1, y1, x2, y2, ColorToPixel(c), effect);
}

void TDBitmap::FillPixels(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t src, TEffect effect) {
  // Here transparency is tested on the destination: pixels already equal to the transparent colour
  // keep their value.
  const bool transparent = Transparent && TransparentColor != clNone;
  const uint32_t skip = transparent ? ColorToPixel(TransparentColor) : 0;
  WithEffect(effect, [&](auto op) {
    for (int32_t y = y1; y <= y2; ++y) {
      uint32_t* p = GetPixelAddr(x1, y);
      uint32_t* const end = p + (x2 - x1 + 1);
      // The transparency test sits outside the inner loops, so the plain fill runs without a
      // comparison per pixel.
      if (transparent) {
        for (; p != end; ++p)
          if (*p != skip) *p = op(*p, src);
      } else {
        for (; p != end; ++p)
          *p = op(*p, src);
      }
    }
  });
}

void TDBitmap::Pixel(int32_t x, int32_t y, uint32_t color, TEffect effect) {
  // Coordinates are stored pixels and color is a stored pixel value. Points outside the pixel clip
  // are dropped one by one, so a line may run beyond the clip.
  if (x < FPixelClip.Left || x > FPixelClip.Right || y < FPixelClip.Top || y > FPixelClip.Bottom) return;
  uint32_t* p = GetPixelAddr(x, y);
  if (Transparent && TransparentColor != clNone && *p == ColorToPixel(TransparentColor)) return;
  WithEffect(effect, [&](auto op) { *p = op(*p, color); });
}

void TDBitmap::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect) {
  if (c == clNone || effect == ef00 || Empty()) return;
  // Axis-parallel lines go through Bar, so they cover whole logical pixels, every stored pixel
  // they span.
  if (x1 == x2 || y1 == y2) {
    Bar(x1, y1, x2, y2, c, effect);
    return;
  }
  // Between the middles of the end pixels, as thick as a logical pixel across the line.
  const uint32_t src = ColorToPixel(c);
  // The stored pixel halfway into the span of logical pixel v.
  const auto middle = [&](int32_t v) {
    const int32_t start = ToPixels(v);
    return start + (PixelEdge(int64_t{v} + 1, FRatio) - start) / 2;
  };
  x1 = middle(x1), y1 = middle(y1), x2 = middle(x2), y2 = middle(y2);
  const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // The ratio rounded, at least 1, centred on the line. Example: thickness 3 uses offsets −1, 0
  // and 1, and thickness 2 uses −1 and 0.
  const int32_t thickness = std::max(1, static_cast<int32_t>(std::lround(FRatio)));
  const int32_t first = -(thickness / 2);
  const bool across = dx >= -dy;  // the thickness runs along y for flat lines, along x for steep ones
  // Bresenham's error term, with dy negative. x steps when 2 × err ≥ dy and y steps when 2 × err ≤
  // dx, both on a diagonal. The loop stops only on reaching the end pixel exactly, which the steps
  // always do.
  int32_t err = dx + dy;
  for (;;) {
    for (int32_t t = first; t < first + thickness; ++t)
      Pixel(across ? x1 : x1 + t, across ? y1 + t : y1, src, effect);
    if (x1 == x2 && y1 == y2) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void TDBitmap::Rec(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect) {
  // The outline is one logical pixel wide and made of bars that never overlap, so a mixing effect
  // reaches each pixel once. A height of 1 draws only the top, a height of 2 only the top and the
  // bottom, and a width of 1 draws a single side.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Bar(x1, y1, x2, y1, c, effect);
  if (y2 == y1) return;
  Bar(x1, y2, x2, y2, c, effect);
  if (y2 - y1 < 2) return;
  Bar(x1, y1 + 1, x1, y2 - 1, c, effect);
  if (x2 != x1) Bar(x2, y1 + 1, x2, y2 - 1, c, effect);
}

namespace {

// One frame: the top edge (up to one before the right end) and the left edge in c1, the bottom and right
// edges in c2, the bottom-left and top-right corners in their mean; a frame one line high or wide in c1.
template <class TFill>
void Frame(int32_t l, int32_t t, int32_t r, int32_t b, TColor c1, TColor c2, TFill fill) {
  // A frame one line high or wide is filled whole in c1.
  if (l == r || t == b) {
    fill(l, t, r, b, c1);
    return;
  }
  // If either colour is clNone, the corners get clNone too, which the fill callbacks skip. Both
  // colours are resolved before they are mixed.
  const TColor mean = (c1 == clNone || c2 == clNone) ? clNone : MixColors(ColorToRGB(c1), ColorToRGB(c2));
  // The six fills cover each edge pixel once: the top takes the top-left corner, the bottom takes
  // the bottom-right corner, and the other two corners are drawn alone.
  fill(l, t, r - 1, t, c1);
  fill(l, t + 1, l, b - 1, c1);
  fill(l + 1, b, r, b, c2);
  fill(r, t + 1, r, b - 1, c2);
  fill(l, b, l, b, mean);
  fill(r, t, r, t, mean);
}

}  // namespace

void TDBitmap::Border(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2, int32_t lines,
                      TEffect effect) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Draws `lines` nested frames, one logical pixel inward each time, and stops once the next frame
  // would cross itself.
  for (int32_t i = 0; i < lines && x1 + i <= x2 - i && y1 + i <= y2 - i; ++i)
    Frame(x1 + i, y1 + i, x2 - i, y2 - i, c1, c2,
          [&](int32_t l, int32_t t, int32_t r, int32_t b, TColor c) { Bar(l, t, r, b, c, effect); });
}

void TDBitmap::PixelFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2,
                          TEffect effect) {
  // The same frame in stored-pixel coordinates, clipped directly by ClipPixels, so it can be finer
  // than a logical pixel.
  Frame(x1, y1, x2, y2, c1, c2, [&](int32_t l, int32_t t, int32_t r, int32_t b, TColor c) {
    if (c != clNone && effect != ef00 && ClipPixels(l, t, r, b))
      FillPixels(l, t, r, b, ColorToPixel(c), effect);
  });
}

void TDBitmap::Border(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2, double lineWidth,
                      TEffect effect) {
  if (Empty()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int32_t l = ToPixels(x1), t = ToPixels(y1);
  const int32_t r = PixelEdge(int64_t{x2} + 1, FRatio) - 1, b = PixelEdge(int64_t{y2} + 1, FRatio) - 1;
  // The width in stored pixels. Frames are drawn one stored pixel apart, and the last, partial
  // frame gets less cover.
  const double lines = lineWidth * FRatio;
  for (int32_t i = 0; i < lines && l + i <= r - i && t + i <= b - i; ++i) {
    const double cover = std::min(1.0, lines - i);
    TEffect e = effect;
    // For mixing levels the cover scales the level, and any other effect is drawn only when at
    // least half covered. Example: width 1 at ratio 1.5 gives a second frame with cover 0.5, so
    // ef16 becomes level 8.
    if (effect >= ef01 && effect <= ef16)
      e = static_cast<TEffect>(std::lround(static_cast<int>(effect) * cover));
    else if (cover < 0.5)
      e = ef00;
    PixelFrame(l + i, t + i, r - i, b - i, c1, c2, e);
  }
}

void TDBitmap::BarBorder(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The outline comes from Rec, then the inside is filled by Bar.
  Rec(x1, y1, x2, y2, c, effect);
  Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1, c, effect);
}

void TDBitmap::DrawArrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down, bool hot, int32_t orient,
                         TEffect effect) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The outline is light gray while pressed and white otherwise. The inside gets a two-way fade
  // between two blues, lighter when hot.
  Rec(x1, y1, x2, y2, down ? RGBColor(0xC0, 0xC0, 0xC0) : clWhite, effect);
  const TColor a = hot ? RGBColor(0xFD, 0xFF, 0xFF) : RGBColor(0xD6, 0xE7, 0xFF);
  const TColor b = hot ? RGBColor(0xB9, 0xDA, 0xFB) : RGBColor(0xAE, 0xC4, 0xF1);
  GenerateRGBEx(x1 + 1, y1 + 1, x2 - 1, y2 - 1, gfFade2x, a, b, a, b, effect);
  const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
  // Below 7 × 7 stored pixels per side there is no room for the chevron.
  if (w < 7 || h < 7) return;
  const TColor chevron = RGBColor(0x4D, 0x61, 0x85);
  const int32_t shift = down ? 1 : 0;
  // Pressing moves the chevron one pixel right and down. s is the arm size: a quarter of the
  // shorter side, at least 2.
  const int32_t cx = x1 + (w - 1) / 2 + shift, cy = y1 + (h - 1) / 2 + shift;
  const int32_t s = std::max(2, std::min(w, h) / 4);
  for (int32_t t = 0; t < 2; ++t) {  // two pixels thick
    // orient & 3 gives the direction of the apex: 0 up, 1 left, 2 down, 3 right. Each of the two
    // passes shifts the chevron by one pixel in y for up and down, and in x for left and right.
    switch (orient & 3) {
      case 0:
        Line(cx - s, cy + s / 2 + t, cx, cy - s / 2 + t, chevron, effect);
        Line(cx + 1, cy - s / 2 + 1 + t, cx + s, cy + s / 2 + t, chevron, effect);
        break;
      case 1:
        Line(cx + s / 2 + t, cy - s, cx - s / 2 + t, cy, chevron, effect);
        Line(cx - s / 2 + 1 + t, cy + 1, cx + s / 2 + t, cy + s, chevron, effect);
        break;
      case 2:
        Line(cx - s, cy - s / 2 + t, cx, cy + s / 2 + t, chevron, effect);
        Line(cx + 1, cy + s / 2 - 1 + t, cx + s, cy - s / 2 + t, chevron, effect);
        break;
      default:
        Line(cx - s / 2 + t, cy - s, cx + s / 2 + t, cy, chevron, effect);
        Line(cx + s / 2 - 1 + t, cy + 1, cx - s / 2 + t, cy + s, chevron, effect);
        break;
    }
  }
}

// ---- copying

void TDBitmap::Bmp(int32_t xd, int32_t yd, const TDBitmap& source, TEffect effect) {
  // Copies the whole source with its top-left corner at xd, yd.
  Bmp(xd, yd, source, source.GetFullRect(), effect);
}

void TDBitmap::Bmp(int32_t xd, int32_t yd, const TDBitmap& source, const TRect& sourceRect, TEffect effect) {
  if (effect == ef00 || source.Empty() || Empty()) return;
  // The source rectangle is limited to the source. The target origin then moves by the amount cut
  // off, so the remaining pixels land where they would have landed.
  const int32_t sx1 = std::max(0, sourceRect.Left), sy1 = std::max(0, sourceRect.Top);
  const int32_t sx2 = std::min(source.FWidth - 1, sourceRect.Right),
                sy2 = std::min(source.FHeight - 1, sourceRect.Bottom);
  if (sx1 > sx2 || sy1 > sy2) return;
  xd += sx1 - sourceRect.Left;
  yd += sy1 - sourceRect.Top;
  // The source pixels for each target pixel: one to one at the same ratio, else the nearest.
  const bool same = source.FRatio == FRatio;
  // For each target stored pixel along one axis, gives the source stored pixel to read. At the
  // same ratio this is one to one. Otherwise the centre of each target pixel is scaled into the
  // source, within the last source pixel. Example: source ratio 2, target ratio 1, logical 0..1
  // reads source pixels 1 and 3.
  const auto map = [&](int32_t d, int32_t s1, int32_t s2, int32_t sourcePixels) {
    const int32_t first = source.ToPixels(s1);
    const int32_t last = std::min(sourcePixels, PixelEdge(int64_t{s2} + 1, source.FRatio)) - 1;
    const int32_t count = same ? last - first + 1 : PixelEdge(int64_t{d} + s2 - s1 + 1, FRatio) - ToPixels(d);
    std::vector<int32_t> pixels(static_cast<size_t>(std::max(0, count)));
    for (int32_t i = 0; i < count; ++i)
      pixels[static_cast<size_t>(i)] =
          same ? first + i : std::min(last, first + static_cast<int32_t>((i + 0.5) * source.FRatio / FRatio));
    return pixels;
  };
  std::vector<int32_t> columns = map(xd, sx1, sx2, source.FPixelWidth);
  std::vector<int32_t> rows = map(yd, sy1, sy2, source.FPixelHeight);
  int32_t x1 = ToPixels(xd), y1 = ToPixels(yd);
  int32_t x2 = x1 + static_cast<int32_t>(columns.size()) - 1, y2 = y1 + static_cast<int32_t>(rows.size()) - 1;
  const int32_t left = x1, top = y1;
  // An empty table gives an end before the start, so the clip fails. After a successful clip the
  // tables are trimmed by the same amounts, so their entries still match the target pixels.
  if (!ClipPixels(x1, y1, x2, y2)) return;
  columns = std::vector<int32_t>(columns.begin() + (x1 - left), columns.begin() + (x2 - left + 1));
  rows = std::vector<int32_t>(rows.begin() + (y1 - top), rows.begin() + (y2 - top + 1));
  CopyPixels(x1, y1, source, columns, rows, effect);
}

void TDBitmap::CopyPixels(int32_t x1, int32_t y1, const TDBitmap& source, const std::vector<int32_t>& columns,
                          const std::vector<int32_t>& rows, TEffect effect) {
  // Here transparency is tested on each source pixel, unlike FillPixels, which tests the
  // destination.
  const bool skip = source.Transparent && source.TransparentColor != clNone;
  const uint32_t skipPixel = skip ? ColorToPixel(source.TransparentColor) : 0;
  WithEffect(effect, [&](auto op) {
    for (size_t j = 0; j < rows.size(); ++j) {
      uint32_t* d = GetPixelAddr(x1, y1 + static_cast<int32_t>(j));
      const uint32_t* s = source.GetPixelAddr(0, rows[j]);
      for (const int32_t column : columns) {
        const uint32_t p = s[column];
        if (!skip || p != skipPixel) *d = op(*d, p);
        ++d;
      }
    }
  });
}

void TDBitmap::Texture(const TDBitmap& source, TEffect effect) {
  Texture(source, GetFullRect(), effect);
}

void TDBitmap::Texture(const TDBitmap& source, const TRect& range, TEffect effect) {
  if (source.Empty() || Empty() || effect == ef00) return;
  int32_t x1 = range.Left, y1 = range.Top, x2 = range.Right, y2 = range.Bottom;
  // Reversed ranges are rejected here, although Clip would otherwise reorder them.
  if (x1 > x2 || y1 > y2 || !Clip(x1, y1, x2, y2)) return;
  // The tiles are anchored at the range's top-left pixel, not at the clipped corner, so clipping
  // does not move the pattern.
  const int32_t originX = ToPixels(range.Left), originY = ToPixels(range.Top);
  const auto tiles = [](int32_t first, int32_t last, int32_t origin, int32_t size) {
    std::vector<int32_t> pixels;
    pixels.reserve(static_cast<size_t>(last - first + 1));
    for (int32_t p = first; p <= last; ++p)
      pixels.push_back(((p - origin) % size + size) % size);
    return pixels;
  };
  CopyPixels(x1, y1, source, tiles(x1, x2, originX, source.FPixelWidth),
             tiles(y1, y2, originY, source.FPixelHeight), effect);
}

// ---- generators

void TDBitmap::GenerateRGB(TGenFunc func, TColor c0, TColor c1, TColor c2, TColor c3, TEffect effect,
                           const TInterrupt& interrupt) {
  // Covers the whole bitmap with clock 0.
  GenerateRGBEx(0, 0, FWidth - 1, FHeight - 1, func, c0, c1, c2, c3, effect, 0, interrupt);
}

void TDBitmap::GenerateRGBEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TGenFunc func, TColor c0,
                             TColor c1, TColor c2, TColor c3, TEffect effect, int32_t clock,
                             const TInterrupt& interrupt) {
  if (effect == ef00 || Empty()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The pattern spans the rectangle's stored pixels.
  const int32_t gx = ToPixels(x1), gy = ToPixels(y1);
  const int32_t w = std::max(1, PixelEdge(int64_t{x2} + 1, FRatio) - gx);
  const int32_t h = std::max(1, PixelEdge(int64_t{y2} + 1, FRatio) - gy);
  // The clock is given in logical pixels and shifts the pattern's phase in stored pixels.
  clock = static_cast<int32_t>(std::lround(clock * FRatio));
  if (!Clip(x1, y1, x2, y2)) return;
  const uint32_t p0 = ColorToPixel(c0), p1 = ColorToPixel(c1), p2 = ColorToPixel(c2), p3 = ColorToPixel(c3);
  // Per-column and per-row colour tables, computed once.
  std::vector<uint32_t> columns, rows;
  // With column entries alone the colour varies along x, with row entries alone along y, and with
  // both each pixel takes the mean of its column and row entries. Generators with no table fill
  // per pixel below.
  switch (func) {
    case gfFadeHorz:
      columns = FadeTable(p0, p1, w, clock);
      break;
    case gfFadeVert:
      rows = FadeTable(p2, p3, h, clock);
      break;
    case gfFade2x:
      columns = FadeTable(p0, p1, w, clock);
      rows = FadeTable(p2, p3, h, clock);
      break;
    case gfFadeIOH:
      columns = FadeIOTable(p0, p1, w, clock);
      break;
    case gfFadeIOV:
      rows = FadeIOTable(p2, p3, h, clock);
      break;
    case gfFade2xx:
      columns = FadeIOTable(p0, p1, w, clock);
      rows = FadeIOTable(p2, p3, h, clock);
      break;
    case gfSpecHorz:
    case gfTriaHorz:
    case gfLineHorz:
    case gfCLineHorz:
      columns.resize(static_cast<size_t>(w));
      for (int32_t i = 0; i < w; ++i) {
        const int32_t j = static_cast<int32_t>(((int64_t{i} + clock) % w + w) % w);
        // Spectrum runs through the hue scale across the width. Triangle has c0 at both ends and
        // moves toward c1 in the middle. The linear generators go from c0 to c1 over the first
        // half and from c1 to c2 over the second. Example: w 4 gives c0, the mean of c0 and c1,
        // c1, and the mean of c1 and c2.
        if (func == gfSpecHorz)
          columns[i] = ColorToPixel(HueColor(static_cast<int32_t>(int64_t{j} * 1530 / w)));
        else if (func == gfTriaHorz)
          columns[i] = FadePixel(p0, p1, j < w / 2 ? j : w - 1 - j, std::max(1, w / 2));
        else
          columns[i] = 2 * j < w ? FadePixel(p0, p1, j, std::max(1, w / 2))
                                 : FadePixel(p1, p2, j - w / 2, std::max(1, w - w / 2));
      }
      break;
    case gfSpecVert:
    case gfTriaVert:
    case gfLineVert:
    case gfCLineVert:
      rows.resize(static_cast<size_t>(h));
      for (int32_t i = 0; i < h; ++i) {
        const int32_t j = static_cast<int32_t>(((int64_t{i} + clock) % h + h) % h);
        if (func == gfSpecVert)
          rows[i] = ColorToPixel(HueColor(static_cast<int32_t>(int64_t{j} * 1530 / h)));
        else if (func == gfTriaVert)
          rows[i] = FadePixel(p0, p1, j < h / 2 ? j : h - 1 - j, std::max(1, h / 2));
        else
          rows[i] = 2 * j < h ? FadePixel(p0, p1, j, std::max(1, h / 2))
                              : FadePixel(p1, p2, j - h / 2, std::max(1, h - h / 2));
      }
      break;
    default:
      break;
  }
  // The noise depends only on the clock, so the same rectangle and clock draw the same noise
  // again.
  std::minstd_rand random(static_cast<uint32_t>(clock) + 1);
  std::vector<uint32_t> row(static_cast<size_t>(x2 - x1 + 1));
  const bool transparent = Transparent && TransparentColor != clNone;
  const uint32_t skip = transparent ? ColorToPixel(TransparentColor) : 0;
  WithEffect(effect, [&](auto op) {
    for (int32_t y = y1; y <= y2; ++y) {
      // Before each row the callback gets the progress on a 0..1023 scale; a true result stops the
      // work and keeps the rows already drawn.
      if (interrupt && interrupt(static_cast<int32_t>(int64_t{y - y1} * 1024 / (y2 - y1 + 1)))) return;
      const int32_t ry = y - gy;
      // One value per row is drawn for every generator. Random Lines dims each row to 9..16
      // sixteenths of c0, and Random dims each pixel to 0..15 sixteenths.
      const uint32_t lineNoise = random() % 64;
      for (int32_t x = x1; x <= x2; ++x) {
        const int32_t cx = x - gx;
        uint32_t color;
        if (!columns.empty() && !rows.empty())
          color = MeanPixel(columns[cx], rows[ry]);
        else if (!columns.empty())
          color = columns[cx];
        else if (!rows.empty())
          color = rows[ry];
        else if (func == gfRandom)
          color = OpMix{static_cast<uint32_t>(random() % 16)}(0, p0);
        else if (func == gfRandomLines)
          color = OpMix{16 - lineNoise / 8}(0, p0);
        else
          color = p0;
        row[x - x1] = color;
      }
      uint32_t* d = GetPixelAddr(x1, y);
      for (size_t i = 0; i < row.size(); ++i, ++d) {
        // As in FillPixels, transparency is tested on the destination.
        if (transparent && *d == skip) continue;
        *d = op(*d, row[i]);
      }
    }
  });
}

void TDBitmap::FormBitmap(TColor color, const TDBitmap* texture) {
  // A two-way fade from 64 steps lighter to 64 steps darker, then the texture mixed in at 25%.
  const TColor light = LighterColor(color, 64), dark = DarkerColor(color, 64);
  GenerateRGB(gfFade2x, light, dark, light, dark, ef16);
  if (texture) Texture(*texture, ef04);
}

// ---- geometry and colours

void TDBitmap::Resize(int32_t newWidth, int32_t newHeight, const TInterrupt& interrupt,
                      const TDBitmap* source) {
  newWidth = std::clamp(newWidth, 0, MaxWidth);
  newHeight = std::clamp(newHeight, 0, MaxHeight);
  TDBitmap copy;
  // Without a source the bitmap scales a copy of itself, keeping its transparency settings,
  // because its own pixels are about to be replaced.
  if (!source) {
    copy.FromImage(ToImage());
    copy.Transparent = Transparent;
    copy.TransparentColor = TransparentColor;
    source = &copy;
  }
  if (source->Empty() || newWidth == 0 || newHeight == 0) {
    SetSize(newWidth, newHeight, clBlack, FRatio);
    return;
  }
  // From the source's pixels straight to the stored pixels of the new size.
  const int32_t pixelWidth = std::max(1, PixelEdge(newWidth, FRatio));
  const int32_t pixelHeight = std::max(1, PixelEdge(newHeight, FRatio));
  // Each destination pixel averages the source area it covers, edge pixels weighted by their coverage.
  struct TSpan {
    int32_t First;
    std::vector<double> Weights;
  };
  // Destination pixel i covers the source interval from i × scale to (i + 1) × scale, and each
  // weight is the part of a source pixel inside it. Example: 3 to 2 gives weights 1 and 0.5 for
  // the first pixel, then 0.5 and 1 for the second.
  const auto spans = [](int32_t from, int32_t to) {
    std::vector<TSpan> result(static_cast<size_t>(to));
    const double scale = double(from) / to;
    for (int32_t i = 0; i < to; ++i) {
      const double a = i * scale, b = (i + 1) * scale;
      TSpan& span = result[static_cast<size_t>(i)];
      span.First = static_cast<int32_t>(a);
      for (int32_t s = span.First; s < from && s < b; ++s)
        span.Weights.push_back(std::min<double>(b, s + 1) - std::max<double>(a, s));
    }
    return result;
  };
  const std::vector<TSpan> xs = spans(source->FPixelWidth, pixelWidth),
                           ys = spans(source->FPixelHeight, pixelHeight);
  const bool skip = source->Transparent && source->TransparentColor != clNone;
  const uint32_t skipPixel = skip ? ColorToPixel(source->TransparentColor) : 0;
  std::vector<uint32_t> result(static_cast<size_t>(int64_t{pixelWidth} * pixelHeight));
  for (int32_t y = 0; y < pixelHeight; ++y) {
    // An interrupt returns before SetSize, so the bitmap keeps its old size and pixels.
    if (interrupt && interrupt(static_cast<int32_t>(int64_t{y} * 1024 / pixelHeight))) return;
    const TSpan& sy = ys[static_cast<size_t>(y)];
    for (int32_t x = 0; x < pixelWidth; ++x) {
      const TSpan& sx = xs[static_cast<size_t>(x)];
      double r = 0, g = 0, b = 0, total = 0;
      for (size_t j = 0; j < sy.Weights.size(); ++j) {
        const uint32_t* s = source->GetPixelAddr(sx.First, sy.First + static_cast<int32_t>(j));
        for (size_t i = 0; i < sx.Weights.size(); ++i) {
          const uint32_t p = s[i];
          // Transparent source pixels are left out of the average. A destination pixel covered by
          // nothing else gets the transparent pixel value.
          if (skip && p == skipPixel) continue;
          const double wgt = sx.Weights[i] * sy.Weights[j];
          r += wgt * ((p >> 16) & 255);
          g += wgt * ((p >> 8) & 255);
          b += wgt * (p & 255);
          total += wgt;
        }
      }
      result[static_cast<size_t>(int64_t{y} * pixelWidth + x)] =
          total > 0 ? kAlpha | (uint32_t(std::lround(r / total)) << 16) |
                          (uint32_t(std::lround(g / total)) << 8) | uint32_t(std::lround(b / total))
                    : skipPixel;
    }
  }
  SetSize(newWidth, newHeight, clBlack, FRatio);
  // The result is copied only when the new buffer has the computed size, which a failed allocation
  // in SetSize would prevent.
  if (FPixelWidth == pixelWidth && FPixelHeight == pixelHeight)
    std::copy(result.begin(), result.end(), FPixels.begin());
}

int32_t TDBitmap::ColorCount(int32_t limit) const {
  std::unordered_set<uint32_t> colors;
  // Counts distinct colours with alpha ignored and stops once the limit is reached; the result is
  // never above the limit and is 0 for a limit of 0 or less.
  for (uint32_t p : FPixels) {
    if (static_cast<int32_t>(colors.size()) >= limit) break;
    colors.insert(p & 0xFFFFFF);
  }
  return static_cast<int32_t>(std::min<size_t>(colors.size(), static_cast<size_t>(std::max(0, limit))));
}

void TDBitmap::FromImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  // The image's device pixel ratio becomes the bitmap's ratio, and the logical size is the pixel
  // count divided by it, rounded, at least 1.
  const double ratio = std::clamp(rgb.devicePixelRatio(), 1.0 / 64, 64.0);
  const int32_t pixelWidth = std::clamp(rgb.width(), 0, MaxWidth),
                pixelHeight = std::clamp(rgb.height(), 0, MaxHeight);
  if (pixelWidth == 0 || pixelHeight == 0) {
    FreeImage();
    return;
  }
  Allocate(std::max(1, static_cast<int32_t>(std::lround(pixelWidth / ratio))),
           std::max(1, static_cast<int32_t>(std::lround(pixelHeight / ratio))), pixelWidth, pixelHeight,
           ratio, clBlack);
  // If the allocation failed, the old content is kept and nothing is copied.
  if (FPixelWidth != pixelWidth || FPixelHeight != pixelHeight) return;
  // Rows are copied one by one because the image's row stride may differ from FByteX; alpha is
  // forced on each pixel.
  for (int32_t y = 0; y < FPixelHeight; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    uint32_t* d = GetPixelAddr(0, y);
    for (int32_t x = 0; x < FPixelWidth; ++x)
      d[x] = kAlpha | s[x];
  }
}

void TDBitmap::DrawTo(QPainter& painter, int32_t left, int32_t top) const {
  if (Empty()) return;
  // FImage carries the ratio, so Qt draws it at the bitmap's logical size.
  painter.drawImage(QPointF(left, top), FImage);
}

std::unique_ptr<TDBitmap> ScaledPicture(const TDBitmap& source, int32_t width, int32_t height, double ratio) {
  // A new bitmap of the given logical size and ratio, filled by area averaging from the source.
  // The transparency settings are copied for later drawing of the picture, since Resize reads the
  // source's own settings.
  auto picture = std::make_unique<TDBitmap>();
  picture->SetSize(width, height, clBlack, ratio);
  picture->Transparent = source.Transparent;
  picture->TransparentColor = source.TransparentColor;
  picture->Resize(width, height, {}, &source);
  return picture;
}

void TDBitmap::SaveToClipboard() const {
  if (Empty()) return;
  // An empty bitmap leaves the clipboard unchanged.
  QApplication::clipboard()->setImage(ToImage());
}

// ---- files

bool TDBitmap::LoadFromFileEx(const std::string& fileName) {
  try {
    // The existence check repeats as long as AskRetryIOError returns true; a false result clears
    // the bitmap and fails the load.
    while (!std::filesystem::exists(fileName)) {
      if (!AskRetryIOError(fileName, ENOENT)) {
        FreeImage();
        return false;
      }
    }
    const std::string ext = LowerExtension(fileName);
    // The format is taken from the extension alone and passed to the reader. An unknown extension,
    // like a read failure, throws into the catch, which clears the bitmap.
    static const std::vector<std::pair<std::string, const char*>> formats = {
        {"bmp", "bmp"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"jfif", "jpeg"}, {"png", "png"},
        {"gif", "gif"}, {"tga", "tga"},  {"tif", "tiff"},  {"tiff", "tiff"}, {"ico", "ico"}};
    const auto format =
        std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == ext; });
    if (format == formats.end()) throw Exception("Picture format not supported.");
    QImageReader reader(QString::fromStdString(fileName), format->second);
    const QImage image = reader.read();
    if (image.isNull()) throw Exception(reader.errorString().toStdString() + ": " + fileName);
    FromImage(image);
    // Succeeds only when the picture gave a nonempty bitmap.
    return !Empty();
  } catch (const std::exception& e) {
    FreeImage();
    ReportException(e);
    return false;
  }
}

bool TDBitmap::SaveToFileEx(const std::string& fileName, int32_t quality) {
  try {
    const std::string ext = LowerExtension(fileName);
    // Saving accepts fewer formats than loading: TIFF and ICO files can be read but not written.
    static const std::vector<std::pair<std::string, const char*>> formats = {
        {"bmp", "bmp"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"jfif", "jpeg"},
        {"gif", "gif"}, {"png", "png"},  {"tga", "tga"}};
    const auto format =
        std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == ext; });
    if (format == formats.end()) throw Exception("Picture format not supported.");
    QImageWriter writer(QString::fromStdString(fileName), format->second);
    // Quality is used only for JPEG and is limited to 1..100.
    if (std::string(format->second) == "jpeg") writer.setQuality(std::clamp(quality, 1, 100));
    // Writes FImage, which shares the pixel buffer, so the file gets the current pixels. On
    // failure the bitmap is left unchanged and the error is reported.
    if (!writer.write(FImage)) throw Exception(writer.errorString().toStdString() + ": " + fileName);
    return true;
  } catch (const std::exception& e) {
    ReportException(e);
    return false;
  }
}

}  // namespace movarix

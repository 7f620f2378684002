// TDBitmap: the off-screen 32-bit picture every custom-drawn control paints into, with direct pixel access,
// drawing with opacity effects, copying, gradients, area-averaging resize, files and a text canvas.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/uColors.h"
#include "settings/uDIniFile.h"  // TRect

class QPaintDevice;

namespace movarix {

enum TEffect : uint8_t {
  ef00,
  ef01,
  ef02,
  ef03,
  ef04,
  ef05,
  ef06,
  ef07,
  ef08,
  ef09,
  ef10,
  ef11,
  ef12,
  ef13,
  ef14,
  ef15,
  ef16,
  efAdd,
  efSub,
  efAdd127,
  efSub127,
  efXor,
  efNeg,
  efDif
};
std::string EffectName(TEffect e);

enum TGenFunc : uint8_t {
  gfSpecHorz,
  gfSpecVert,
  gfTriaHorz,
  gfTriaVert,
  gfLineHorz,
  gfLineVert,
  gfCLineHorz,
  gfCLineVert,
  gfRandomLines,
  gfRandom,
  gfFadeHorz,
  gfFadeVert,
  gfFade2x,
  gfFadeIOH,
  gfFadeIOV,
  gfFade2xx,
  gfNone
};
std::string GenFuncName(TGenFunc g);

// Called once per row with the progress in 1024ths; true stops the operation.
using TInterrupt = std::function<bool(int32_t progress)>;

class TDBitmap;

// The text side of a bitmap: font, brush and font colours, measuring and drawing through QPainter.
class TDCanvas {
 public:
  explicit TDCanvas(TDBitmap& owner) : FOwner(owner) {}
  // The bitmap the canvas draws on.
  TDBitmap& Bitmap() { return FOwner; }
  const QFont& Font() const { return FFont; }
  void SetFont(const QFont& font);
  void SetFontHeight(int32_t pixels);  // the text height in pixels
  void SetFontStyle(bool bold, bool italic, bool underline, bool strikeOut);
  void SetFontRegular() { SetFontStyle(false, false, false, false); }
  TColor BrushColor = clWhite;
  TColor FontColor = clBlack;
  int32_t TextWidth(const QString& text) const { return FMetrics->horizontalAdvance(text); }
  int32_t TextWidth(const std::string& text) const { return TextWidth(QString::fromStdString(text)); }
  int32_t TextHeight() const { return FMetrics->height(); }
  // Draws one line with its top-left corner at (x, y) in FontColor, with a transparent background.
  void TextOut(int32_t x, int32_t y, const QString& text);
  void TextOut(int32_t x, int32_t y, const QString& text, TColor color);
  // A painter on the bitmap, begun on first use and ended when the bitmap is resized or freed.
  QPainter& Painter();
  void EndPaint();

 private:
  TDBitmap& FOwner;
  QFont FFont;
  std::optional<QFontMetrics> FMetrics{QFontMetrics(QFont())};
  std::unique_ptr<QPainter> FPainter;
};

// The bitmap's geometry is that of the layout: Width() x Height() logical pixels, the coordinates every
// drawing operation takes. It stores PixelWidth() x PixelHeight() pixels of the screen, Ratio() of them per
// logical pixel along each axis, so that text, lines and pictures stay sharp on dense screens: a logical
// edge v lies on the pixel edge round(v x Ratio()), so shapes cover whole pixels and meet without gaps.
class TDBitmap {
 public:
  TDBitmap();
  explicit TDBitmap(const std::string& fileName);
  TDBitmap(const TDBitmap&) = delete;
  TDBitmap& operator=(const TDBitmap&) = delete;
  ~TDBitmap();

  static constexpr int32_t MaxWidth = 1 << 29;
  static constexpr int32_t MaxHeight = 1 << 30;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  double Ratio() const { return FRatio; }
  int32_t PixelWidth() const { return FPixelWidth; }
  int32_t PixelHeight() const { return FPixelHeight; }
  // The pixel edge of a logical coordinate: round(v x Ratio()), halves upwards.
  int32_t ToPixels(int32_t v) const;
  // Bytes per row of pixels; rows follow each other top-down from Data.
  int32_t ByteX() const { return FByteX; }
  uint8_t* Data() { return FWidth ? reinterpret_cast<uint8_t*>(FPixels.data()) : nullptr; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  static int32_t WidthToByte(int32_t width) { return ((width * 32 + 31) / 32) * 4; }
  int64_t DataSize() const { return int64_t{FByteX} * FPixelHeight; }

  bool Transparent = false;
  TColor TransparentColor = clNone;

  // Clamps the size, reallocates when the size or the ratio changed, fills with InitialColor and resets
  // the clipping window. The ratio is that of the screen the bitmap is shown on (at least 1/64).
  void SetSize(int32_t width, int32_t height, TColor initialColor = clBlack, double ratio = 1);
  void FreeImage() { SetSize(0, 0); }
  TRect GetFullRect() const { return {0, 0, FWidth - 1, FHeight - 1}; }
  void SetFullRect() { CutWindow(GetFullRect()); }
  // The clipping window of all drawing, kept inside the bitmap.
  void CutWindow(const TRect& r);
  const TRect& ClipRect() const { return FClip; }
  // Direct access to the stored pixels: x and y count pixels of the screen, not logical ones.
  bool PixelOnBitmap(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < FPixelWidth && y < FPixelHeight;
  }
  uint32_t* GetPixelAddr(int32_t x, int32_t y) { return FPixels.data() + int64_t{y} * FPixelWidth + x; }
  const uint32_t* GetPixelAddr(int32_t x, int32_t y) const {
    return FPixels.data() + int64_t{y} * FPixelWidth + x;
  }
  // The colour at a logical point (of its first stored pixel; red in the low byte); black outside.
  TColor GetPixel(int32_t x, int32_t y) const;
  // Bilinear sample at a fractional logical point.
  TColor GetMixedColor(double x, double y) const;
  // The 32-bit pixel of a colour (0xAARRGGBB, alpha 255), system colours resolved.
  static uint32_t ColorToPixel(TColor c);
  static TColor PixelToColor(uint32_t p) { return RGBColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

  void Bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect);
  void Bar(const TRect& r, TColor c, TEffect effect) { Bar(r.Left, r.Top, r.Right, r.Bottom, c, effect); }
  void Bar(TColor c, TEffect effect) { Bar(0, 0, FWidth - 1, FHeight - 1, c, effect); }
  // A line of one logical pixel's width; slanted lines are drawn in the stored pixels.
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect);
  void Rec(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect);
  void Border(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2, int32_t lines,
              TEffect effect);
  // The same frame with a fractional line width in logical pixels, drawn in stored pixels: whole lines
  // as above, the remaining fraction as one more line at that share of the effect's opacity.
  void Border(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2, double lineWidth,
              TEffect effect);
  void BarBorder(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c, TEffect effect);
  // Copies the source to a logical point. A source of another ratio is sampled to this one's pixels.
  void Bmp(int32_t xd, int32_t yd, const TDBitmap& source, TEffect effect);
  void Bmp(int32_t xd, int32_t yd, const TDBitmap& source, const TRect& sourceRect, TEffect effect);
  // Tiles the source from the range's top-left corner, one source pixel per stored pixel.
  void Texture(const TDBitmap& source, TEffect effect);
  void Texture(const TDBitmap& source, const TRect& range, TEffect effect);
  // Gradients are computed per stored pixel, so they stay smooth at every ratio.
  void GenerateRGB(TGenFunc func, TColor c0, TColor c1, TColor c2, TColor c3, TEffect effect,
                   const TInterrupt& interrupt = {});
  void GenerateRGBEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TGenFunc func, TColor c0, TColor c1,
                     TColor c2, TColor c3, TEffect effect, int32_t clock = 0,
                     const TInterrupt& interrupt = {});
  // The form background: a light-to-dark diagonal fade of the colour, then the form texture when given.
  void FormBitmap(TColor color, const TDBitmap* texture = nullptr);
  // An arrow button; orient 0 up, 1 left, 2 down, 3 right.
  void DrawArrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool down, bool hot, int32_t orient,
                 TEffect effect);
  // Scales the source (or the bitmap itself) by area averaging to the new logical size at this bitmap's
  // ratio: a picture is scaled from its own pixels straight to the stored ones.
  void Resize(int32_t newWidth, int32_t newHeight, const TInterrupt& interrupt = {},
              const TDBitmap* source = nullptr);
  int32_t ColorCount(int32_t limit) const;

  // Takes the image's pixels and its device pixel ratio.
  void FromImage(const QImage& image);
  QImage ToImage() const { return FImage.copy(); }
  // The stored pixels as a QImage sharing this bitmap's memory, with the ratio set (valid until the next
  // SetSize).
  const QImage& Image() const { return FImage; }
  // Draws the bitmap with its top-left corner at a logical point of the painter.
  void DrawTo(QPainter& painter, int32_t left, int32_t top) const;
  void SaveToClipboard() const;
  // Loads by extension through the picture decoders (ratio 1); failures are reported and leave an empty
  // bitmap.
  bool LoadFromFileEx(const std::string& fileName);
  bool SaveToFileEx(const std::string& fileName, int32_t quality = 90);

  TDCanvas& Canvas() { return FCanvas; }

 private:
  friend class TDCanvas;
  // The stored pixels of a logical rectangle (inclusive ends, in any order), at least one pixel wide and
  // high, clipped to the clipping window; false when nothing is left.
  bool Clip(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const;
  // Clips stored pixel coordinates (inclusive ends) to the clipping window.
  bool ClipPixels(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const;
  void Allocate(int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight, double ratio,
                TColor initialColor);
  void FillPixels(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, TEffect effect);
  void Pixel(int32_t x, int32_t y, uint32_t color, TEffect effect);
  // A one-pixel frame in stored pixels: top and left in c1, bottom and right in c2, two corners in mean.
  void PixelFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor c1, TColor c2, TEffect effect);
  // Copies source pixels to the stored pixels from (x1, y1): column i of the target takes source column
  // columns[i], row j source row rows[j].
  void CopyPixels(int32_t x1, int32_t y1, const TDBitmap& source, const std::vector<int32_t>& columns,
                  const std::vector<int32_t>& rows, TEffect effect);
  QImage& PaintTarget() { return FImage; }

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  double FRatio = 1;
  int32_t FPixelWidth = 0;
  int32_t FPixelHeight = 0;
  int32_t FByteX = 0;
  std::vector<uint32_t> FPixels;
  QImage FImage;
  TRect FClip{0, 0, -1, -1};
  TRect FPixelClip{0, 0, -1, -1};
  TDCanvas FCanvas{*this};
};

// The source scaled by area averaging to width x height logical pixels at the ratio: a picture drawn on a
// dense screen is made from its own pixels, not enlarged from a small copy.
std::unique_ptr<TDBitmap> ScaledPicture(const TDBitmap& source, int32_t width, int32_t height, double ratio);

}  // namespace movarix

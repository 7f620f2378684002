/*
 * Paints the About box animation one tick at a time. Step advances the clock, derives the effect
 * strength from the position in a 150-tick cycle, moves to the next effect type at each cycle's
 * end, and starts and ages particles. Draw paints the background, then the logo through DrawLogo
 * for the current type, the particles, the product name during the first ticks, and the frames.
 * Type 0 fades the logo, types 1 to 7 lay a blend over it and types 8 to 14 move or cut it.
 * GeneratedLogo gives the picture used when no logo file is read.
 */
#include "app/ui/uAboutAnimation.h"

#include <QFont>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/uDBitmap.h"
#include "controls/uDText.h"

namespace movarix {

namespace {

constexpr TColor clNavy = RGBColor(0x10, 0x20, 0x48);

// The blend of the typs that lay an effect over the plain logo, in typ order from 1.
constexpr TEffect BlendModes[] = {efAdd, efSub, efDif, efXor, efNeg, efAdd127, efSub127};
// With seven blend modes the blend types are 1..7, and the shape types 8..14 follow; the
// static_assert ties the enum's end to TypCount, 15.
constexpr uint8_t FirstBlendTyp = 1;
constexpr uint8_t LastBlendTyp = FirstBlendTyp + std::size(BlendModes) - 1;

enum TShapeTyp : uint8_t {
  stRowWave = LastBlendTyp + 1,
  stColumnWave,
  stBlinds,
  stColumnBlinds,
  stShrink,
  stShake,
  stMosaic,
  stShapeEnd
};
static_assert(stShapeEnd == TAboutAnimation::TypCount);

// True only for a bitmap marked transparent with a real key colour when the pixel equals that
// colour; the mosaic skips such blocks, so the background shows through.
bool IsKeyed(const TDBitmap& logo, TColor c) {
  return logo.Transparent && logo.TransparentColor != clNone && c == logo.TransparentColor;
}

}  // namespace

// The run count modulo 5 picks the pattern; run 7 gives 2, horizontal lines of red, green and
// blue. The light-to-dark fade is laid over every pattern at ef06.
std::unique_ptr<TDBitmap> GeneratedLogo(uint64_t runCount) {
  auto logo = std::make_unique<TDBitmap>();
  logo->SetSize(64, 64, clBlack);
  const TColor red = RGBColor(0xFF, 0, 0), green = RGBColor(0, 0xFF, 0), blue = RGBColor(0, 0, 0xFF);
  switch (runCount % 5) {
    case 0:
      logo->GenerateRGB(gfSpecHorz, 0, 0, 0, 0, ef16);
      break;
    case 1:
      logo->GenerateRGB(gfSpecVert, 0, 0, 0, 0, ef16);
      break;
    case 2:
      logo->GenerateRGB(gfLineHorz, red, green, blue, 0, ef16);
      break;
    case 3:
      logo->GenerateRGB(gfTriaVert, blue, RGBColor(0xFF, 0xC0, 0), 0, 0, ef16);
      break;
    default:
      logo->GenerateRGB(gfFade2x, red, blue, green, RGBColor(0xFF, 0xFF, 0), ef16);
      break;
  }
  // Light at the top left, dark at the bottom right, as the other generated pictures.
  logo->GenerateRGB(gfFade2x, clWhite, clBlack, clWhite, clBlack, ef06);
  return logo;
}

TAboutAnimation::TAboutAnimation(uint32_t seed) : FRandom(seed) {}

void TAboutAnimation::SetMousePosition(int32_t x, int32_t y) {
  FHasMouse = true;
  FMouseX = x;
  FMouseY = y;
}

void TAboutAnimation::Reset() {
  FTickCount = 0;
  FEffect = 0;
  FParticles.clear();
}

// With a 150-tick cycle, 50 rest ticks and half = 50: phases 0..49 give strength 0, phase 75 gives
// 16*25/50 = 8, phase 100 gives 16, and phase 149 gives 16*1/50 = 0. The type changes every 150
// ticks, 6 seconds at 40 ms a tick. A particle starts with life 160..270 and a hue 0..1529. Each
// tick it falls 2 pixels, drifts -2..+2 and loses 10 life, so it lasts 16 to 27 ticks unless it
// leaves the area first.
void TAboutAnimation::Step(int32_t width, int32_t height) {
  ++FTickCount;
  const int32_t phase = static_cast<int32_t>(FTickCount % CycleTicks);
  if (phase == 0) NextTyp();
  const int32_t half = (CycleTicks - RestTicks) / 2;
  const int32_t moving = phase - RestTicks;
  if (moving < 0)
    FEffect = 0;
  else
    FEffect = static_cast<uint8_t>(16 * (moving < half ? moving : 2 * half - moving) / half);
  if (FHasMouse)
    FParticles.push_back({FMouseX, FMouseY, 160 + static_cast<int32_t>(FRandom() % 111),
                          HueColor(static_cast<int32_t>(FRandom() % 1530))});
  for (TParticle& p : FParticles) {
    p.Y += 2;
    p.X += static_cast<int32_t>(FRandom() % 5) - 2;
    p.Life -= ParticleLifeLost;
  }
  std::erase_if(FParticles, [width, height](const TParticle& p) {
    return p.Life <= 0 || p.X < 0 || p.Y < 0 || p.X >= width || p.Y >= height;
  });
}

// An empty bitmap is left untouched. The logo is centred. A particle is a 3 x 3 square at strength
// life/10 clamped to 1..16, so life 85 gives 8. The name shows while fewer than 200 ticks have
// passed since the reset. The three white frames weaken from the edge inward, and the focus frame
// is the fourth.
void TAboutAnimation::Draw(TDBitmap& b, const TDBitmap* logo, const std::string& productName,
                           bool focused) const {
  if (b.Empty()) return;
  DrawBackground(b);
  if (logo && !logo->Empty())
    DrawLogo(b, *logo, (b.Width() - logo->Width()) / 2, (b.Height() - logo->Height()) / 2);
  for (const TParticle& p : FParticles)
    b.Bar(p.X - 1, p.Y - 1, p.X + 1, p.Y + 1, p.Color, static_cast<TEffect>(std::clamp(p.Life / 10, 1, 16)));
  if (FTickCount < NameTicks) DrawName(b, productName);
  const int32_t r = b.Width() - 1, bottom = b.Height() - 1;
  const TEffect strengths[] = {ef12, ef08, ef04};
  for (int32_t i = 0; i < 3; ++i)
    b.Border(i, i, r - i, bottom - i, clWhite, clWhite, 1, strengths[i]);
  if (focused) b.Border(3, 3, r - 3, bottom - 3, clHighlight, clHighlight, 1, ef12);
}

void TAboutAnimation::DrawBackground(TDBitmap& b) const {
  // Slowly turning hues, drifting to the right, under a dark veil.
  const int32_t hue = static_cast<int32_t>(FTickCount * 3 % 1530);
  // The corners use hues a sixth, a third and two thirds of the 1530-step circle apart; the hue
  // advances 3 a tick and the tick count shifts the pattern.
  b.GenerateRGBEx(0, 0, b.Width() - 1, b.Height() - 1, gfFade2x, HueColor(hue), HueColor(hue + 510),
                  HueColor(hue + 255), HueColor(hue + 1020), ef16, static_cast<int32_t>(FTickCount));
  b.GenerateRGB(gfFadeVert, 0, 0, clNavy, clBlack, ef11);
}

void TAboutAnimation::DrawLogo(TDBitmap& b, const TDBitmap& logo, int32_t x, int32_t y) const {
  const int32_t s = FEffect;
  const int32_t lw = logo.Width(), lh = logo.Height();
  // Strength 0 is the plain logo for every type, so each effect starts and ends at rest.
  if (s == 0) {
    b.Bmp(x, y, logo, ef16);
    return;
  }
  // At full strength 16 the logo is drawn at 16 - 8 = 8.
  if (FTyp == 0) {
    // Fades half-way into the background.
    b.Bmp(x, y, logo, static_cast<TEffect>(16 - s / 2));
    return;
  }
  if (FTyp >= FirstBlendTyp && FTyp <= LastBlendTyp) {
    // The plain logo, with the blend of logo and background laid over it at the strength.
    TDBitmap blended;
    // A full copy of the picture takes the blend, so the background under b is left as is until
    // the copy is laid over the plain logo at strength s.
    blended.SetSize(b.Width(), b.Height(), clBlack, b.Ratio());
    blended.Bmp(0, 0, b, ef16);
    blended.Bmp(x, y, logo, BlendModes[FTyp - FirstBlendTyp]);
    b.Bmp(x, y, logo, ef16);
    b.Bmp(0, 0, blended, static_cast<TEffect>(s));
    return;
  }
  // The waves advance one radian every 6 ticks and repeat every 16 rows or columns; at strength 16
  // the offset reaches 8 pixels.
  const double phase = static_cast<double>(FTickCount) / 6;
  switch (FTyp) {
    case stRowWave:
      for (int32_t row = 0; row < lh; ++row) {
        const auto dx =
            static_cast<int32_t>(std::lround(std::sin(row * std::numbers::pi / 8 + phase) * s / 2));
        b.Bmp(x + dx, y + row, logo, {0, row, lw - 1, row}, ef16);
      }
      return;
    case stColumnWave:
      for (int32_t column = 0; column < lw; ++column) {
        const auto dy =
            static_cast<int32_t>(std::lround(std::sin(column * std::numbers::pi / 8 + phase) * s / 2));
        b.Bmp(x + column, y + dy, logo, {column, 0, column, lh - 1}, ef16);
      }
      return;
    case stBlinds:
      // Bands of eight rows, up to half of each closed as the strength grows.
      for (int32_t row = 0; row < lh; ++row)
        if (row % 8 >= s / 4) b.Bmp(x, y + row, logo, {0, row, lw - 1, row}, ef16);
      return;
    case stColumnBlinds:
      for (int32_t column = 0; column < lw; ++column)
        if (column % 8 >= s / 4) b.Bmp(x + column, y, logo, {column, 0, column, lh - 1}, ef16);
      return;
    case stShake: {
      // A jolt that changes every tick, as far as a quarter of the strength.
      const auto jolt = [this, s](int64_t prime) {
        // At strength 16 the value is 0..8 less 4, so the jolt is -4..4; the two primes make the
        // two directions differ.
        return static_cast<int32_t>(FTickCount * prime % (s / 2 + 1)) - s / 4;
      };
      b.Bmp(x + jolt(7919), y + jolt(104729), logo, ef16);
      return;
    }
    case stShrink: {
      // At strength 16 the size is 32/48 of the logo, so 96 pixels become 64, centred; each side
      // keeps at least 1 pixel.
      const int32_t w = std::max(1, lw * (48 - s) / 48), h = std::max(1, lh * (48 - s) / 48);
      const std::unique_ptr<TDBitmap> small = ScaledPicture(logo, w, h, b.Ratio());
      b.Bmp(x + (lw - w) / 2, y + (lh - h) / 2, *small, ef16);
      return;
    }
    case stMosaic: {
      // Blocks of one colour, larger as the strength grows.
      const int32_t n = 1 + s / 2;
      for (int32_t by = 0; by < lh; by += n)
        for (int32_t bx = 0; bx < lw; bx += n) {
          const TColor c = logo.GetPixel(bx, by);
          if (IsKeyed(logo, c)) continue;
          b.Bar(x + bx, y + by, x + std::min(lw, bx + n) - 1, y + std::min(lh, by + n) - 1, c, ef16);
        }
      return;
    }
    default:
      b.Bmp(x, y, logo, ef16);
      return;
  }
}

void TAboutAnimation::DrawName(TDBitmap& b, const std::string& productName) const {
  TDCanvas& canvas = b.Canvas();
  QFont font(QStringLiteral("Times New Roman"));
  // The font is a seventh of the picture's height, at least 8 pixels. The name is cut to 16 pixels
  // under the width, centred, and set 8 pixels above the bottom with a grey outline.
  font.setPixelSize(std::max(8, b.Height() / 7));
  font.setBold(true);
  canvas.SetFont(font);
  const QString name = CutText(canvas, QString::fromStdString(productName), b.Width() - 16);
  canvas.FontColor = clWhite;
  DrawOutlinedText(canvas, (b.Width() - canvas.TextWidth(name)) / 2, b.Height() - canvas.TextHeight() - 8,
                   name, RGBColor(0x50, 0x50, 0x50));
  canvas.EndPaint();
}

}  // namespace movarix

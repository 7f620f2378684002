/*
 * Tests the drawing bitmap pixel by pixel. Each test builds a small TDBitmap with SetSize, draws
 * on it with Bar, Border, Line, Rec, the fade generators, Bmp or Resize, and reads pixels back
 * with GetPixel. The effect passed last to each call decides how the drawn colour combines with
 * the pixel already there, and ef16 is used wherever the new colour should simply replace it.
 * Clipping, transparency, empty bitmaps and loading files by extension are checked the same way.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ControlsTestSupport.h"
#include "controls/uDBitmap.h"

namespace movarix {
namespace {

// One single-pixel case: the destination fill, the colour drawn over it with Effect, and the
// colour that must result.
struct TEffectCase {
  TEffect Effect;
  TColor Destination, Source, Expected;
};

TEST(TDBitmap, EffectsOnOnePixel) {
  // Traced from the rows: ef04 gives (3 × 128 + 16) / 4 = 100, a quarter of the source; ef15 gives
  // 255 × 15 / 16 = 239; efAdd and efSub clamp at 255 and 0; efAdd127 gives 80 + 144 − 127 = 97
  // and efSub127 gives 80 − 144 + 127 = 63, both clamped; efDif gives |10 − 30| = 20; efNeg
  // ignores the source and inverts the destination.
  const TEffectCase cases[] = {
      {ef08, clBlack, clWhite, 0x7F7F7F},
      {ef04, RGBColor(128, 128, 128), RGBColor(16, 32, 64), RGBColor(100, 104, 112)},
      {ef15, RGBColor(0, 0, 0), RGBColor(255, 16, 1), RGBColor(239, 15, 0)},
      {ef16, RGBColor(1, 2, 3), RGBColor(200, 100, 50), RGBColor(200, 100, 50)},
      {ef00, RGBColor(1, 2, 3), RGBColor(200, 100, 50), RGBColor(1, 2, 3)},
      {efAdd, RGBColor(128, 10, 0), RGBColor(144, 20, 0), RGBColor(255, 30, 0)},
      {efSub, RGBColor(16, 40, 255), RGBColor(32, 10, 0), RGBColor(0, 30, 255)},
      {efAdd127, RGBColor(80, 10, 250), RGBColor(144, 0, 200), RGBColor(97, 0, 255)},
      {efSub127, RGBColor(80, 10, 250), RGBColor(144, 0, 200), RGBColor(63, 137, 177)},
      {efXor, RGBColor(0xF0, 0x0F, 0xAA), RGBColor(0xFF, 0xFF, 0x0F), RGBColor(0x0F, 0xF0, 0xA5)},
      {efNeg, RGBColor(0x10, 0x20, 0x30), RGBColor(0, 0, 0), RGBColor(0xEF, 0xDF, 0xCF)},
      {efDif, RGBColor(10, 200, 50), RGBColor(30, 100, 50), RGBColor(20, 100, 0)},
  };
  // A 3 × 2 bitmap checks that the whole-bitmap Bar treats every pixel alike.
  for (const TEffectCase& c : cases) {
    TDBitmap b;
    b.SetSize(3, 2, c.Destination);
    b.Bar(c.Source, c.Effect);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(b.GetPixel(x, y), c.Expected) << EffectName(c.Effect);
  }
}

TEST(TDBitmap, BarClipsToTheBitmapAndTheClippingWindow) {
  TDBitmap b;
  b.SetSize(4, 4, clBlack);
  // The bar reaches far past the bitmap on the left, right and bottom, so only rows 2 and 3 are
  // filled, across all four columns.
  b.Bar(-10, 2, 10, 20, clWhite, ef16);
  // The window is given as left, top, right, bottom, so only column 1, rows 0 to 3, stays
  // drawable.
  b.CutWindow({1, 0, 1, 3});
  b.Bar(0, 0, 3, 3, clNone, ef16);  // no colour draws nothing
  // Clipped to the window, this fills only column 1 of rows 0 and 1; rows 2 and 3 of that column
  // keep the earlier white.
  b.Bar(0, 0, 3, 1, RGBColor(9, 9, 9), ef16);
  // One string per row: w is white, x is the grey bar and a dot is the black fill.
  const char* expected[] = {".x..", ".x..", "wwww", "wwww"};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const TColor want = expected[y][x] == 'w'   ? clWhite
                          : expected[y][x] == 'x' ? RGBColor(9, 9, 9)
                                                  : clBlack;
      EXPECT_EQ(b.GetPixel(x, y), want) << x << "," << y;
    }
}

TEST(TDBitmap, BorderDrawsNestedFramesWithMixedCorners) {
  const TColor a = RGBColor(200, 0, 0), c = RGBColor(0, 0, 100), m = RGBColor(100, 0, 50), o = clWhite;
  TDBitmap b;
  b.SetSize(6, 6, o);
  // Width 2 draws two nested frames and leaves only the 2 × 2 centre in the fill colour; m is
  // ((200 + 0) / 2, 0, (0 + 100) / 2) = (100, 0, 50).
  b.Border(0, 0, 5, 5, a, c, 2, ef16);
  // Top and left in a, bottom and right in c, bottom-left and top-right corners in the mean.
  const TColor expected[6][6] = {{a, a, a, a, a, m}, {a, a, a, a, m, c}, {a, a, o, o, c, c},
                                 {a, a, o, o, c, c}, {a, m, c, c, c, c}, {m, c, c, c, c, c}};
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(b.GetPixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(TDBitmap, Fade2xTablesAndMeans) {
  const TColor c0 = RGBColor(10, 20, 30), c1 = RGBColor(200, 100, 0), c2 = RGBColor(41, 51, 61),
               c3 = RGBColor(0, 255, 100);
  TDBitmap one;
  one.SetSize(1, 1, clWhite);
  one.GenerateRGB(gfFade2x, c0, c1, c2, c3, ef16);
  // A single pixel is both the first and the last column and row; the expected value is the
  // truncated mean of C0 and C2, with 25.5 becoming 25.
  EXPECT_EQ(one.GetPixel(0, 0), RGBColor(25, 35, 45));

  TDBitmap b;
  b.SetSize(7, 5, clBlack);
  // The fade fills only the 5 × 3 area from (1, 1) to (5, 3), so the black around it stays.
  b.GenerateRGBEx(1, 1, 5, 3, gfFade2x, c0, c1, c2, c3, ef16);
  EXPECT_EQ(b.GetPixel(0, 0), clBlack);
  EXPECT_EQ(b.GetPixel(1, 1), MixColors(c0, c2));  // top left: first column, first row
  EXPECT_EQ(b.GetPixel(5, 3), MixColors(c1, c3));  // bottom right: last column, last row
  // Middle column of five: (2 × C0 + 2 × C1) / 4 = (105, 60, 15); middle row of three: (20.5, 153, 80.5)
  // rounded.
  EXPECT_EQ(b.GetPixel(3, 2), MixColors(RGBColor(105, 60, 15), RGBColor(21, 153, 81)));

  TDBitmap v;
  v.SetSize(2, 3, clBlack);
  // The expected rows come from C2 and C3 alone: row 0 is C2, row 2 is C3, and row 1 is their
  // midpoint, with 127.5 rounded up to 128.
  v.GenerateRGB(gfFadeVert, 0, 0, RGBColor(0, 0, 0), RGBColor(100, 200, 255), ef16);
  EXPECT_EQ(v.GetPixel(1, 0), RGBColor(0, 0, 0));
  EXPECT_EQ(v.GetPixel(0, 1), RGBColor(50, 100, 128));
  EXPECT_EQ(v.GetPixel(1, 2), RGBColor(100, 200, 255));
}

TEST(TDBitmap, EmptyBitmapIgnoresDrawing) {
  TDBitmap b;
  // A negative width empties the whole bitmap, so the height of 10 is dropped as well.
  b.SetSize(-5, 10, clWhite);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  TDBitmap source;
  source.SetSize(2, 2, clWhite);
  // Each drawing call below, the canvas text included, must leave the empty bitmap untouched.
  b.Bar(clWhite, ef16);
  b.Line(0, 0, 5, 5, clWhite, ef16);
  b.Border(0, 0, 5, 5, clWhite, clBlack, 2, ef16);
  b.GenerateRGB(gfFade2x, clWhite, clBlack, clWhite, clBlack, ef16);
  b.Bmp(0, 0, source, ef16);
  b.Texture(source, ef16);
  b.DrawArrow(0, 0, 10, 10, false, false, 0, ef16);
  b.Canvas().TextOut(0, 0, "x");
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.ColorCount(10), 0);
}

TEST(TDBitmap, LineIncludesBothEndsAndRecOutlines) {
  TDBitmap b;
  b.SetSize(5, 5, clBlack);
  // Drawn backwards from (4, 4) to (0, 0), the diagonal must still cover both end points, and
  // ColorCount must find only black and white.
  b.Line(4, 4, 0, 0, clWhite, ef16);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(b.GetPixel(i, i), clWhite);
  EXPECT_EQ(b.ColorCount(100), 2);
  TDBitmap r;
  r.SetSize(5, 4, clBlack);
  r.Rec(0, 0, 4, 3, RGBColor(16, 16, 16), efAdd);  // each outline pixel once
  int outline = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const bool edge = x == 0 || y == 0 || x == 4 || y == 3;
      EXPECT_EQ(r.GetPixel(x, y), edge ? RGBColor(16, 16, 16) : clBlack);
      outline += edge;
    }
  // A 5 × 4 outline has 2 × 5 + 2 × 2 = 14 pixels; with efAdd, any pixel drawn twice would read
  // (32, 32, 32).
  EXPECT_EQ(outline, 14);
}

TEST(TDBitmap, TransparencyOfDestinationAndSource) {
  TDBitmap d;
  d.SetSize(2, 1, clWhite);
  *d.GetPixelAddr(1, 0) = TDBitmap::ColorToPixel(RGBColor(1, 2, 3));
  // With Transparent set on the destination, its pixels of TransparentColor are protected: the
  // black bar paints pixel 0, but pixel 1 keeps (1, 2, 3).
  d.Transparent = true;
  d.TransparentColor = RGBColor(1, 2, 3);
  d.Bar(clBlack, ef16);
  EXPECT_EQ(d.GetPixel(0, 0), clBlack);
  EXPECT_EQ(d.GetPixel(1, 0), RGBColor(1, 2, 3));

  TDBitmap s;
  s.SetSize(2, 1, RGBColor(255, 0, 0));
  *s.GetPixelAddr(0, 0) = TDBitmap::ColorToPixel(clWhite);
  // With Transparent set on the source, its pixels of TransparentColor are skipped when copying,
  // so Bmp leaves black under the white pixel and only the red one arrives.
  s.Transparent = true;
  s.TransparentColor = clWhite;
  TDBitmap t;
  t.SetSize(3, 2, clBlack);
  t.Bmp(1, 1, s, ef16);
  EXPECT_EQ(t.GetPixel(1, 1), clBlack);
  EXPECT_EQ(t.GetPixel(2, 1), RGBColor(255, 0, 0));
  // Black and red are the only colours left in the target.
  EXPECT_EQ(t.ColorCount(10), 2);
}

TEST(TDBitmap, ResizeAveragesAreas) {
  TDBitmap checker;
  checker.SetSize(4, 4, clBlack);
  // x starts at y & 1, so white falls on alternate pixels and every 2 × 2 block holds two white
  // and two black.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = (y & 1); x < 4; x += 2)
      *checker.GetPixelAddr(x, y) = TDBitmap::ColorToPixel(clWhite);
  // Each target pixel averages one 2 × 2 block: 255 / 2 = 127.5, rounded to 128.
  checker.Resize(2, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x)
      EXPECT_EQ(checker.GetPixel(x, y), RGBColor(128, 128, 128));

  TDBitmap pair;
  pair.SetSize(3, 1, RGBColor(30, 60, 90));
  *pair.GetPixelAddr(2, 0) = TDBitmap::ColorToPixel(RGBColor(90, 0, 0));
  TDBitmap half;
  half.Resize(2, 1, {}, &pair);  // the middle source pixel counts half for each side
  EXPECT_EQ(half.GetPixel(0, 0), RGBColor(30, 60, 90));
  // Each target pixel covers 1.5 source pixels, so the right one is ((0.5 × 30 + 90) / 1.5, (0.5 ×
  // 60 + 0) / 1.5, (0.5 × 90 + 0) / 1.5) = (70, 20, 30).
  EXPECT_EQ(half.GetPixel(1, 0), RGBColor(70, 20, 30));

  TDBitmap up;
  up.SetSize(1, 1, RGBColor(5, 6, 7));
  // Enlarging a single pixel repeats it, so the 3 × 2 result has one colour.
  up.Resize(3, 2);
  EXPECT_EQ(up.ColorCount(10), 1);
  EXPECT_EQ(up.GetPixel(2, 1), RGBColor(5, 6, 7));
}

TEST(TDBitmap, FilesByExtension) {
  // The capture collects the messages reported during the test, which are read back through
  // Output->Messages.
  test::TOutputCapture capture;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "movarix_test_bitmap";
  std::filesystem::create_directories(dir);
  TDBitmap b;
  b.SetSize(3, 2, RGBColor(10, 20, 30));
  // A one-pixel-wide bar at column 1 gives row 1 two colours to compare after the round trip.
  b.Bar(1, 0, 1, 1, RGBColor(200, 100, 0), ef16);
  const std::string png = (dir / "a.png").string();
  ASSERT_TRUE(b.SaveToFileEx(png));
  TDBitmap loaded;
  ASSERT_TRUE(loaded.LoadFromFileEx(png));
  ASSERT_EQ(loaded.Width(), 3);
  for (int32_t x = 0; x < 3; ++x)
    EXPECT_EQ(loaded.GetPixel(x, 1), b.GetPixel(x, 1));

  const std::string xyz = (dir / "a.xyz").string();
  std::filesystem::copy_file(png, xyz, std::filesystem::copy_options::overwrite_existing);
  // Loading goes by the extension, not the content: PNG bytes under .xyz are refused, the bitmap
  // is left empty and one message is recorded.
  EXPECT_FALSE(loaded.LoadFromFileEx(xyz));
  EXPECT_TRUE(loaded.Empty());
  ASSERT_EQ(capture.Output->Messages.size(), 1u);
  EXPECT_EQ(capture.Output->Messages[0], "Picture format not supported.");
  EXPECT_FALSE(b.SaveToFileEx((dir / "a.xyz").string()));

  // A missing file asks whether to retry; the recording output answers No.
  EXPECT_FALSE(loaded.LoadFromFileEx((dir / "missing.png").string()));
  // After the refused save to .xyz and the missing file there are four messages, with the retry
  // question last.
  ASSERT_EQ(capture.Output->Messages.size(), 4u);
  EXPECT_EQ(capture.Output->Messages[3], "Retry?");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace movarix

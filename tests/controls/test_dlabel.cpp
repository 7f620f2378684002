/*
 * Tests the drawing of TDLabel and its accelerator. ExpectRing checks one frame ring, i pixels in
 * from the edge, at the middle of each side and at all four corners, so each case lists its rings
 * from the outside in; past the last ring the face is a fade from LighterColor to DarkerColor.
 * Difference compares two renderings pixel by pixel to show whether a caption was drawn and
 * whether it stayed inside the frames. Every bitmap is read after FillNow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>
#include <vector>

#include "controls/uDLabel.h"

namespace movarix {
namespace {

// One frame line around the label, i pixels in: C1 on the top and left, C2 on the bottom and right.
struct TRing {
  TColor C1, C2;
  bool Outline;  // a one-colour rectangle; otherwise a 3D line whose two odd corners mix C1 and C2
};

// System colours are resolved so that they compare with the RGB pixels of the bitmap.
TColor Rgb(TColor c) {
  return ColorToRGB(c);
}

void ExpectRing(const TDBitmap& b, int32_t i, const TRing& ring, const std::string& what) {
  SCOPED_TRACE(what + ", ring " + std::to_string(i));
  const int32_t w = b.Width(), h = b.Height();
  const TColor c1 = Rgb(ring.C1), c2 = Rgb(ring.C2);
  // The middle of each side and the corners on the main diagonal test the two colours; w / 2 and h
  // / 2 pick the middles.
  EXPECT_EQ(b.GetPixel(i, h / 2), c1);
  EXPECT_EQ(b.GetPixel(w / 2, i), c1);
  EXPECT_EQ(b.GetPixel(i, i), c1);
  EXPECT_EQ(b.GetPixel(w - 1 - i, h / 2), c2);
  EXPECT_EQ(b.GetPixel(w / 2, h - 1 - i), c2);
  EXPECT_EQ(b.GetPixel(w - 1 - i, h - 1 - i), c2);
  // The top-right and bottom-left corners are where a 3D ring's two colours meet; an outline ring
  // keeps its single colour there too.
  const TColor corner = ring.Outline ? c1 : MixColors(c1, c2);
  EXPECT_EQ(b.GetPixel(i, h - 1 - i), corner);
  EXPECT_EQ(b.GetPixel(w - 1 - i, i), corner);
}

TEST(TDLabel, DefaultsOfAFreshLabel) {
  TDLabel l;
  EXPECT_EQ(l.BevelOuter(), bvLowered);
  EXPECT_EQ(l.BevelInner(), bvNone);
  EXPECT_EQ(l.BevelWidth(), 1);
  EXPECT_EQ(l.BorderWidth(), 0);
  EXPECT_EQ(l.BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(l.FontEffect(), ef16);
  EXPECT_EQ(l.FontAngle(), 0);
  EXPECT_EQ(l.FontShadow(), 0);
  EXPECT_EQ(l.Layout(), tlCenter);
  EXPECT_FALSE(l.Displ());
  EXPECT_FALSE(l.WordWrap());
}

TEST(TDLabel, FramesWorkInwardAndTheRestIsAFade) {
  const TColor face = RGBColor(40, 120, 200);
  const TRing lowered{clBtnShadow, clBtnHighlight, false}, raised{clBtnHighlight, clBtnShadow, false};
  const TRing singleInner{cl3DDkShadow, cl3DLight, false}, outline{face, face, true};
  const struct {
    const char* Name;
    std::function<void(TDLabel&)> Setup;
    std::vector<TRing> Rings;
  } cases[] = {
      {"default", [](TDLabel&) {}, {lowered}},
      {"no bevel", [](TDLabel& l) { l.SetBevelOuter(bvNone); }, {}},
      {"raised, two lines",
       [](TDLabel& l) {
         l.SetBevelOuter(bvRaised);
         l.SetBevelWidth(2);
       },
       {raised, raised}},
      {"space bevel draws raised", [](TDLabel& l) { l.SetBevelOuter(bvSpace); }, {raised}},
      {"single border",
       [](TDLabel& l) {
         l.SetBevelOuter(bvNone);
         l.SetBorderStyle(TBorderStyle::bsSingle);
       },
       {lowered, singleInner}},
      {"everything",
       [](TDLabel& l) {
         l.SetBorderStyle(TBorderStyle::bsSingle);
         l.SetBorderWidth(2);
         l.SetBevelInner(bvRaised);
       },
       {lowered, singleInner, lowered, outline, outline, raised}},
  };
  // Rings run from the outside in. The single border style is drawn first, as a lowered line and
  // then a dark-shadow and 3D-light line; then come the outer bevel, the BorderWidth rings in the
  // face colour and the inner bevel. BevelWidth 2 doubles a bevel, and bvSpace draws like
  // bvRaised.
  for (const auto& c : cases) {
    TDLabel l;
    l.resize(20, 16);
    l.SetColor(face);
    c.Setup(l);
    l.FillNow();
    const TDBitmap& b = l.Bitmap();
    for (size_t i = 0; i < c.Rings.size(); ++i)
      ExpectRing(b, static_cast<int32_t>(i), c.Rings[i], c.Name);
    const auto n = static_cast<int32_t>(c.Rings.size());
    // n is the first pixel past the rings, where the fade starts at LighterColor(face, 64); it
    // ends at DarkerColor(face, 64) in the opposite corner.
    EXPECT_EQ(b.GetPixel(n, n), LighterColor(face, 64)) << c.Name;
    EXPECT_EQ(b.GetPixel(19 - n, 15 - n), DarkerColor(face, 64)) << c.Name;
  }
}

TEST(TDLabel, FramesOfATinyLabelStopWhenNoRoomIsLeft) {
  TDLabel l;
  l.resize(4, 4);
  l.SetBorderStyle(TBorderStyle::bsSingle);
  l.SetBevelInner(bvRaised);
  l.SetBorderWidth(2);
  l.FillNow();
  ExpectRing(l.Bitmap(), 0, {clBtnShadow, clBtnHighlight, false}, "single border");
  // The inner line of the single border is a 2 x 2 square that nothing draws over.
  const TColor dark = Rgb(cl3DDkShadow), light = Rgb(cl3DLight);
  EXPECT_EQ(l.Bitmap().GetPixel(1, 1), dark);
  EXPECT_EQ(l.Bitmap().GetPixel(2, 2), light);
  // The odd corner of the square mixes its two colours, as on any 3D ring.
  EXPECT_EQ(l.Bitmap().GetPixel(1, 2), MixColors(dark, light));
}

TEST(TDLabel, NoColourLeavesTheBaseFillInside) {
  TDWinControl plain;
  plain.resize(10, 6);
  // A plain TDWinControl with clNone gives the reference fill.
  plain.SetColor(clNone);
  plain.FillNow();
  TDLabel l;
  l.resize(10, 6);
  l.SetColor(clNone);
  l.SetBorderWidth(1);
  l.FillNow();
  ExpectRing(l.Bitmap(), 0, {clBtnShadow, clBtnHighlight, false}, "bevel");
  // Columns 1 to 8 and rows 1 to 4 include the BorderWidth ring, so with clNone that ring also
  // leaves the base fill.
  for (int32_t y = 1; y < 5; ++y)
    for (int32_t x = 1; x < 9; ++x)
      ASSERT_EQ(l.Bitmap().GetPixel(x, y), plain.Bitmap().GetPixel(x, y)) << x << "," << y;
}

// The pixels in which two bitmaps of the same size differ, and whether all of them lie inside r.
struct TDifference {
  int32_t Count = 0;
  bool Inside = true;
};

TDifference Difference(const TDBitmap& a, const TDBitmap& b, const TRect& r) {
  TDifference d;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      if (a.GetPixel(x, y) == b.GetPixel(x, y)) continue;
      ++d.Count;
      // Inside stays true when no pixel differs.
      d.Inside = d.Inside && x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
    }
  return d;
}

TEST(TDLabel, CaptionByEffectAndAngleStaysInsideTheFrames) {
  const auto make = [](TDLabel& l, const std::string& caption, TEffect effect, int32_t angle) {
    l.resize(60, 40);
    l.SetColor(RGBColor(255, 255, 200));
    l.SetFontColor(clBlack);
    l.SetBorderStyle(TBorderStyle::bsSingle);
    l.SetAlignment(taCenter);
    l.SetCaption(caption);
    l.SetFontEffect(effect);
    l.SetFontAngle(angle);
    l.FillNow();
  };
  TDLabel blank, straight;
  make(blank, "", ef16, 0);
  make(straight, "MWMWMWMW", ef16, 0);
  const TRect inside{3, 3, 56, 36};  // inside the single border and the lowered bevel
  const struct {
    TEffect Effect;
    int32_t Angle;
    bool Drawn;
    bool LikeStraight;
  } cases[] = {{ef16, 0, true, true},   {ef08, 0, true, false},  {ef16, 90, true, false},
               {ef04, 45, true, false}, {ef00, 0, false, false}, {ef00, 90, false, false}};
  // ef16 at angle 0 must match the reference caption; ef08, ef04 and the rotated captions change
  // pixels in other ways; ef00 draws nothing at either angle.
  for (const auto& c : cases) {
    SCOPED_TRACE(EffectName(c.Effect) + " at " + std::to_string(c.Angle));
    TDLabel l;
    make(l, "MWMWMWMW", c.Effect, c.Angle);
    // Against the blank label, any changed pixel means the caption was drawn, and every such pixel
    // must lie inside the frames.
    const TDifference d = Difference(l.Bitmap(), blank.Bitmap(), inside);
    EXPECT_EQ(d.Count > 0, c.Drawn);
    EXPECT_TRUE(d.Inside);
    if (c.Drawn) {
      EXPECT_EQ(Difference(l.Bitmap(), straight.Bitmap(), inside).Count == 0, c.LikeStraight);
    }
  }
  // Half opacity gives no pixel in the full font colour.
  TDLabel half;
  make(half, "MWMWMWMW", ef08, 0);
  // The corner pixel belongs to the frame and matches the blank label.
  EXPECT_EQ(half.Bitmap().GetPixel(0, 0), blank.Bitmap().GetPixel(0, 0));
  bool fullBlack = false;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x)
      fullBlack = fullBlack || half.Bitmap().GetPixel(x, y) == clBlack;
  EXPECT_FALSE(fullBlack);
}

TEST(TDLabel, AcceleratorMovesTheFocusToTheFocusControl) {
  const struct {
    const char* Caption;
    QKeySequence Key;
    bool Moves;
  } cases[] = {{"&Red", QKeySequence(Qt::ALT | Qt::Key_R), true},
               {"R&ed", QKeySequence(Qt::ALT | Qt::Key_E), true},
               {"&Red", QKeySequence(Qt::ALT | Qt::Key_E), false},
               {"&&Red", QKeySequence(), false}};
  // Alt plus the letter after a single & moves the focus, and a different letter does nothing; &&
  // is a literal &, which leaves no accelerator.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    QWidget window;
    QLineEdit other(&window), target(&window);
    TDLabel l(&window);
    l.SetCaption(c.Caption);
    l.SetFocusControl(&target);
    window.show();
    // Focus starts on other so that a move to target can be seen.
    other.setFocus();
    // The shortcut event, with id 0, goes straight to the label.
    QShortcutEvent shortcut(c.Key, 0);
    QApplication::sendEvent(&l, &shortcut);
    EXPECT_EQ(window.focusWidget() == &target, c.Moves);
  }
}

}  // namespace
}  // namespace movarix

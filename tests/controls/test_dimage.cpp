/*
 * Tests TDImage, a scrollable and zoomable view of a user area or user bitmap, through its public
 * state and through real Qt events. The fixture sizes the widget to 200 × 100 with zoom enabled.
 * Wheel and Mouse build the events and deliver them synchronously with QApplication::sendEvent, so
 * offsets and zoom can be read right after. Scroll bars, offsets and zoom all follow from the user
 * area measured against the visible size left once the bars take their space, and FillNow renders
 * the view into Bitmap for pixel checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "controls/uDImage.h"

namespace movarix {
namespace {

class DImageTest : public testing::Test {
 protected:
  void SetUp() override {
    Image.resize(200, 100);
    Image.SetEnableZoom(true);
  }
  // Sends one vertical wheel step at (50, 50); 120 is one notch up and −120 one notch down.
  void Wheel(int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent event(QPointF(50, 50), Image.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Image, &event);
  }
  void Mouse(QEvent::Type type, int x, int y, Qt::KeyboardModifiers mods = {}) {
    // Buttons stay held except on release, and only press and release name a button; a move names
    // none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), Image.mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
    QApplication::sendEvent(&Image, &event);
  }
  TDImage Image;
};

TEST_F(DImageTest, ScrollBarsAppearWhenTheContentNeedsThem) {
  // v and h are the bar thicknesses that the cases subtract from the 200 × 100 widget.
  const int32_t v = Image.ScrollBarVWidth(), h = Image.ScrollBarHHeight();
  const struct {
    int32_t Width, Height;
    bool HBar, VBar;
  } cases[] = {
      {200, 100, false, false},         {201, 50, true, false},         {150, 101, false, true},
      {200 - v, 100, false, false},     {200 - v, 101, false, true},    {200 - v + 1, 101, true, true},
      {200, 100 - h + 1, false, false}, {201, 100 - h + 1, true, true},
  };
  // A vertical bar narrows the view to 200 − v, so a width of 200 − v + 1 then needs a horizontal
  // bar too. A height of 100 − h + 1 needs no bar on its own, but it does once a width of 201 has
  // brought in the horizontal bar.
  for (const auto& c : cases) {
    // The area is given by its last pixel, so a width of 200 ends at 199.
    Image.SetUserArea({0, 0, c.Width - 1, c.Height - 1});
    EXPECT_EQ(Image.HType(), c.HBar) << c.Width << "x" << c.Height;
    EXPECT_EQ(Image.VType(), c.VBar) << c.Width << "x" << c.Height;
    EXPECT_EQ(Image.NowMaxWidth(), 200 - (c.VBar ? v : 0));
    // MaxOfsY is how far the content overhangs the visible height, and it is never negative.
    EXPECT_EQ(Image.MaxOfsY(), std::max(0, c.Height - Image.NowMaxHeight()));
  }
}

TEST_F(DImageTest, CtrlWheelZoomsByTheFourthRootOfTwo) {
  Wheel(120, Qt::ControlModifier);
  // One notch multiplies the zoom by 2^(1/4) = 1.1892…, so four notches make 2.0 and one notch
  // back leaves 2^(3/4) = 1.6818….
  EXPECT_DOUBLE_EQ(Image.Zoom(), 1.189207115002721);
  for (int i = 0; i < 3; ++i)
    Wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 2.0, 1e-12);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 1.681792830507429, 1e-12);
  // With LockZoom set, Ctrl+wheel leaves the zoom as it is.
  Image.LockZoom = true;
  Wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 1.681792830507429, 1e-12);
  Wheel(120, Qt::AltModifier);
  EXPECT_EQ(Image.OfsY(), 0);
}

TEST_F(DImageTest, WheelKeysAndOffsetsStayInRange) {
  Image.SetUserArea({0, 0, 999, 999});
  Wheel(-120, {});
  // A plain notch down scrolls wheelScrollLines() lines of LineStep pixels each; Shift turns the
  // same notch into a page of NowMaxHeight.
  EXPECT_EQ(Image.OfsY(), QApplication::wheelScrollLines() * TDImage::LineStep);
  Wheel(-120, Qt::ShiftModifier);
  EXPECT_EQ(Image.OfsY(), QApplication::wheelScrollLines() * TDImage::LineStep + Image.NowMaxHeight());
  // Offsets are clamped to the range from 0 to MaxOfsX and MaxOfsY.
  Image.ScrollTo(5000, -5);
  EXPECT_EQ(Image.OfsX(), Image.MaxOfsX());
  EXPECT_EQ(Image.OfsY(), 0);
  Image.OffsetOnRect({0, 500, 10, 520});  // below the view: the smaller move shows its bottom
  // The rectangle spans rows 500 to 520, so its bottom row becomes the last visible one.
  EXPECT_EQ(Image.OfsY(), 520 - Image.NowMaxHeight() + 1);
  Image.SetUserArea({0, 0, 50, 50});
  // A 51 × 51 area fits the view, so both maxima are 0 and any offset collapses to 0.
  Image.ScrollTo(10, 10);
  EXPECT_EQ(Image.OfsX(), 0);
  EXPECT_EQ(Image.OfsY(), 0);
}

TEST_F(DImageTest, FittingModesSetTheZoomFromTheVisibleSize) {
  const int32_t v = Image.ScrollBarVWidth(), h = Image.ScrollBarHHeight();
  const struct {
    TDisplayMode Mode;
    int32_t Width, Height;
    double Zoom;
  } cases[] = {
      {dmFitImage, 400, 200, 0.5},
      {dmFitImage, 100, 400, 0.25},
      {dmFitImage, 50, 20, 4.0},
      {dmFitWidth, 400, 50, 0.5},
      {dmFitWidth, 400, 400, (200.0 - v) / 400},
      {dmFitHeight, 50, 400, 0.25},
      {dmFitHeight, 400, 400, (100.0 - h) / 400},
      {dmCustom, 400, 400, 1.0},
  };
  // The fitted zoom is the visible size over the content size: 400 × 200 gives min(200 / 400, 100
  // / 200) = 0.5, and 50 × 20 gives min(4, 5) = 4. Fitting 400 × 400 to the width would make it
  // 200 tall, so the vertical bar appears and only 200 − v of width is left.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + ": " + std::to_string(c.Width) + "x" + std::to_string(c.Height));
    // A fresh widget for each case keeps an earlier zoom or mode from carrying over.
    TDImage image;
    image.resize(200, 100);
    image.SetEnableZoom(true);
    image.SetUserArea({0, 0, c.Width - 1, c.Height - 1});
    image.SetDisplayMode(c.Mode);
    image.FillNow();
    EXPECT_DOUBLE_EQ(image.ActualZoom(), c.Zoom);
    // Ctrl + wheel goes on from the zoom on show and leaves the fitting mode.
    QWheelEvent event(QPointF(50, 50), image.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&image, &event);
    EXPECT_EQ(image.DisplayMode(), dmCustom);
    // ZoomStep is the factor that one notch applies.
    EXPECT_DOUBLE_EQ(image.Zoom(), c.Zoom * TDImage::ZoomStep);
  }
}

// A picture whose pixel (x, y) has red x and green y.
std::shared_ptr<TDBitmap> Picture(int32_t w, int32_t h) {
  auto b = std::make_shared<TDBitmap>();
  b->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->Bar(x, y, x, y, RGBColor(x & 255, y & 255, 77), ef16);
  return b;
}

TEST_F(DImageTest, UserBitmapScaledCentredAndGrated) {
  const TColor background = ColorToRGB(clAppWorkSpace), grate = RGBColor(1, 2, 3);
  const struct {
    double Zoom;
    bool Center, Grate;
    int32_t Left, Top;
    bool Lines;
  } cases[] = {{2, true, false, 96, 47, false}, {2, false, true, 0, 0, false},
               {3, true, true, 94, 45, true},   {2.5, true, true, 95, 46, false},
               {4, false, true, 0, 0, true},    {3, true, false, 94, 45, false}};
  // Centred, the picture starts halfway into the space left over: at zoom 3 it is 12 × 9, so Left
  // = (200 − 12) / 2 = 94 and Top = (100 − 9) / 2 = 45; at 2.5 the height of 7.5 rounds to 8,
  // giving Top 46. In these cases grate lines appear at zooms 3 and 4 but not at 2 or 2.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Zoom) + (c.Center ? " centred" : "") + (c.Grate ? " grate" : ""));
    TDImage image;
    image.resize(200, 100);
    image.Center = c.Center;
    image.Grate = c.Grate;
    image.GrateColor = grate;
    image.SetUserBitmap(Picture(4, 3));
    image.SetZoom(c.Zoom);
    image.FillNow();
    const TDBitmap& b = image.Bitmap();
    EXPECT_EQ(image.UserWidth(), std::lround(4 * c.Zoom));
    EXPECT_EQ(image.UserHeight(), std::lround(3 * c.Zoom));
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        // Samples the centre of each enlarged source pixel, clear of any grate line.
        const auto px = c.Left + static_cast<int32_t>((x + 0.5) * c.Zoom);
        const auto py = c.Top + static_cast<int32_t>((y + 0.5) * c.Zoom);
        EXPECT_EQ(b.GetPixel(px, py), RGBColor(x, y, 77)) << x << "," << y;
      }
    // The left column of the first cell is a grate line when lines are drawn; otherwise it shows
    // source pixel (0, 0).
    EXPECT_EQ(b.GetPixel(c.Left, c.Top + 1), c.Lines ? grate : RGBColor(0, 0, 77));
    if (c.Left > 0) {
      EXPECT_EQ(b.GetPixel(c.Left - 1, c.Top), background);
    }
    // The column just past the picture shows the clAppWorkSpace background.
    EXPECT_EQ(b.GetPixel(c.Left + image.UserWidth(), c.Top + 1), background);
  }
}

TEST_F(DImageTest, UserBitmapScrollsAndFits) {
  Image.SetUserBitmap(Picture(300, 50));
  Image.ScrollTo(50, 0);
  Image.FillNow();
  // The picture, 50 pixels tall, is centred vertically in the visible height, while its width of
  // 300 overflows and brings in the horizontal bar.
  const int32_t top = (Image.NowMaxHeight() - 50) / 2;
  EXPECT_TRUE(Image.HType());
  // Scrolled 50 pixels to the right, screen column 0 shows source column 50.
  EXPECT_EQ(Image.Bitmap().GetPixel(0, top), RGBColor(50, 0, 77));
  EXPECT_EQ(Image.Bitmap().GetPixel(10, top + 49), RGBColor(60, 49, 77));
  Image.SetUserBitmap(Picture(400, 200));
  Image.SetDisplayMode(dmFitImage);
  Image.FillNow();
  // Halved, 400 × 200 fits 200 × 100 exactly, so no bar is needed.
  EXPECT_DOUBLE_EQ(Image.ActualZoom(), 0.5);
  EXPECT_EQ(Image.UserArea(), (TRect{0, 0, 199, 99}));
  EXPECT_FALSE(Image.HType());
  // At zoom 0.5 the last screen pixel shows source pixel (398, 198), the top-left of the final 2 ×
  // 2 block, whose red wraps to 398 & 255.
  EXPECT_EQ(Image.Bitmap().GetPixel(199, 99), RGBColor(398 & 255, 198, 77));
}

TEST_F(DImageTest, HandScrollingIgnoresSmallMovements) {
  Image.SetUserArea({0, 0, 999, 999});
  Image.SetHandScroll(true);
  Image.ScrollTo(100, 100);
  Mouse(QEvent::MouseButtonPress, 50, 50);
  // A drag of 5 and 4 pixels leaves the offsets alone, while a drag of 10 pixels to the left
  // raises OfsX by 10.
  Mouse(QEvent::MouseMove, 45, 46);
  EXPECT_EQ(Image.OfsX(), 100);
  EXPECT_EQ(Image.OfsY(), 100);
  Mouse(QEvent::MouseMove, 40, 50);
  EXPECT_EQ(Image.OfsX(), 110);
  EXPECT_EQ(Image.OfsY(), 100);
  Mouse(QEvent::MouseButtonRelease, 40, 50);
  // The down arrow of the vertical bar scrolls one line at once.
  const int32_t x = Image.width() - Image.ScrollBarVWidth() / 2, y = Image.NowMaxHeight() - 2;
  EXPECT_EQ(Image.ZoneAt(x, y), mwScrollVU);
  Mouse(QEvent::MouseButtonPress, x, y);
  EXPECT_EQ(Image.OfsY(), 100 + TDImage::LineStep);
  Mouse(QEvent::MouseButtonRelease, x, y);
}

}  // namespace
}  // namespace movarix

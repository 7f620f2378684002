#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "controls/uDImage.h"

namespace movarix {
namespace {

class DImageTest : public testing::Test {
 protected:
  void SetUp() override {
    Image.resize(200, 100);
    Image.SetEnableZoom(true);
  }
  void Wheel(int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent event(QPointF(50, 50), Image.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Image, &event);
  }
  void Mouse(QEvent::Type type, int x, int y, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), Image.mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
    QApplication::sendEvent(&Image, &event);
  }
  TDImage Image;
};

TEST_F(DImageTest, ScrollBarsAppearWhenTheContentNeedsThem) {
  const int32_t v = Image.ScrollBarVWidth(), h = Image.ScrollBarHHeight();
  const struct {
    int32_t Width, Height;
    bool HBar, VBar;
  } cases[] = {
      {200, 100, false, false},         {201, 50, true, false},         {150, 101, false, true},
      {200 - v, 100, false, false},     {200 - v, 101, false, true},    {200 - v + 1, 101, true, true},
      {200, 100 - h + 1, false, false}, {201, 100 - h + 1, true, true},
  };
  for (const auto& c : cases) {
    Image.SetUserArea({0, 0, c.Width - 1, c.Height - 1});
    EXPECT_EQ(Image.HType(), c.HBar) << c.Width << "x" << c.Height;
    EXPECT_EQ(Image.VType(), c.VBar) << c.Width << "x" << c.Height;
    EXPECT_EQ(Image.NowMaxWidth(), 200 - (c.VBar ? v : 0));
    EXPECT_EQ(Image.MaxOfsY(), std::max(0, c.Height - Image.NowMaxHeight()));
  }
}

TEST_F(DImageTest, CtrlWheelZoomsByTheFourthRootOfTwo) {
  Wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Image.Zoom(), 1.189207115002721);
  for (int i = 0; i < 3; ++i)
    Wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 2.0, 1e-12);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 1.681792830507429, 1e-12);
  Image.LockZoom = true;
  Wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Image.Zoom(), 1.681792830507429, 1e-12);
  Wheel(120, Qt::AltModifier);
  EXPECT_EQ(Image.OfsY(), 0);
}

TEST_F(DImageTest, WheelKeysAndOffsetsStayInRange) {
  Image.SetUserArea({0, 0, 999, 999});
  Wheel(-120, {});
  EXPECT_EQ(Image.OfsY(), QApplication::wheelScrollLines() * TDImage::LineStep);
  Wheel(-120, Qt::ShiftModifier);
  EXPECT_EQ(Image.OfsY(), QApplication::wheelScrollLines() * TDImage::LineStep + Image.NowMaxHeight());
  Image.ScrollTo(5000, -5);
  EXPECT_EQ(Image.OfsX(), Image.MaxOfsX());
  EXPECT_EQ(Image.OfsY(), 0);
  Image.OffsetOnRect({0, 500, 10, 520});  // below the view: the smaller move shows its bottom
  EXPECT_EQ(Image.OfsY(), 520 - Image.NowMaxHeight() + 1);
  Image.SetUserArea({0, 0, 50, 50});
  Image.ScrollTo(10, 10);
  EXPECT_EQ(Image.OfsX(), 0);
  EXPECT_EQ(Image.OfsY(), 0);
}

TEST_F(DImageTest, HandScrollingIgnoresSmallMovements) {
  Image.SetUserArea({0, 0, 999, 999});
  Image.SetHandScroll(true);
  Image.ScrollTo(100, 100);
  Mouse(QEvent::MouseButtonPress, 50, 50);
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

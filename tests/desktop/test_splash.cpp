// The splash screen: its size rules, the generated picture, the wait and the fade, and what closes it early.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "app/ui/uSplash.h"
#include "files/uStartupEnvironment.h"
#include "util/uMainTimer.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A logo of one colour in the run's folder; its path.
std::string PlainLogo(const std::string& name, const QSize& size, Qt::GlobalColor color) {
  // Written straight into the run folder under the given name; a save failure is only an EXPECT,
  // since ASSERT needs a void function.
  const std::string logo = test::RunFolder() + name;
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  EXPECT_TRUE(image.save(QString::fromStdString(logo)));
  return logo;
}

void MoveMouse(QWidget& window, int x, int y) {
  // The event carries the window position and its global equivalent, and sendEvent delivers it at
  // once, so the splash state is current when MoveMouse returns.
  QMouseEvent move(QEvent::MouseMove, QPointF(x, y), window.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
}

TEST(Splash, SizeFollowsThePictureAndTheWorkArea) {
  // Each size in the table is in 96-dpi units; other densities would scale them.
  ASSERT_EQ(ScreenDpi(), 96) << "the sizes below are those at 96 dots per inch";
  struct TCase {
    QSize Picture, WorkArea, Expected;
  };
  // For the generated 512 × 384, three quarters of a 600 × 400 area is 450 × 300, so it is halved
  // once to 256 × 192; for the 4000 × 3000 picture, three quarters of 1920 × 1080 is 1440 × 810,
  // reached after two halvings.
  const TCase cases[] = {
      {{}, {1920, 1080}, {512, 384}},         // no picture: the generated one
      {{100, 90}, {1920, 1080}, {400, 360}},  // 200 × 180 is still lower than 192
      {{300, 200}, {1920, 1080}, {300, 200}},
      {{4000, 3000}, {1920, 1080}, {1000, 750}},  // halved until it fits three quarters of the area
      {{}, {600, 400}, {256, 192}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SplashSize(c.Picture, c.WorkArea), c.Expected)
        << c.Picture.width() << "x" << c.Picture.height();
}

TEST(Splash, TheCopyrightLineNamesTheMakerOnce) {
  const struct {
    const char *Copyright, *Company, *Expected;
  } cases[] = {
      {"Copyright (C) 2026 Movarix", "Movarix", "Copyright (C) 2026 Movarix"},
      {"Copyright (C) 2026", "Movarix", "Copyright (C) 2026 Movarix"},
      {"Copyright (C) 2026 Someone", "", "Copyright (C) 2026 Someone"},
      {"", "Movarix", "Movarix"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CopyrightLine(c.Copyright, c.Company), c.Expected) << c.Copyright << " / " << c.Company;
}

TEST(Splash, TheFirstLogoInTheSearchOrderIsTaken) {
  const std::string folder = test::RunFolder() + "graphics-logo/";
  fs::create_directories(folder);
  EXPECT_EQ(FindLogo(folder), "");
  // Each newly added name wins over those already present, so Logo.tif ranks before Logo.png,
  // which ranks before Logo.bmp.
  for (const char* name : {"Logo.bmp", "Logo.png", "Logo.tif"}) {
    std::ofstream(folder + name) << "x";
    EXPECT_EQ(FindLogo(folder), folder + name);
  }
}

TEST(Splash, WithoutALogoTheGeneratedPictureIsShownFramedAndHalfTransparent) {
  // Asserted first, since with a logo present the window would take its picture and size from the
  // logo.
  ASSERT_EQ(FindLogo(GraphDir()), "");
  TfSplash splash;
  splash.show();
  EXPECT_EQ(splash.size(), QSize(ScaleByDpi(512), ScaleByDpi(384)));
  EXPECT_EQ(splash.Picture().Width(), splash.width());
  EXPECT_EQ(splash.State(), stWait);
  // The window opacity is 240 of 255.
  EXPECT_EQ(splash.windowOpacity(), 240 / 255.0);
  EXPECT_EQ(splash.LabelState()->pos(), QPoint(splash.BorderSize, splash.BorderSize));
  // A white frame BorderSize wide around the picture; inside it the colours of the gradient.
  EXPECT_EQ(splash.Picture().GetPixel(splash.BorderSize - 1, splash.height() / 2), clWhite);
  EXPECT_NE(splash.Picture().GetPixel(splash.BorderSize + 1, splash.BorderSize + 1), clWhite);
  // Two points on the same row differ, so the gradient runs across the picture.
  EXPECT_NE(splash.Picture().GetPixel(splash.BorderSize + 1, splash.BorderSize + 1),
            splash.Picture().GetPixel(splash.width() - splash.BorderSize - 2, splash.BorderSize + 1));
  TGUISplashScreen screen;
  // TGUISplashScreen shows a window of its own, and AddMessage writes into that window's state
  // label.
  screen.Show();
  screen.AddMessage("Initialization sequence done in 0.25 seconds.");
  EXPECT_EQ(screen.Window()->LabelState()->text(), "Initialization sequence done in 0.25 seconds.");
  EXPECT_TRUE(screen.Window()->grab().save(QString::fromStdString(test::OutputFile("desktop_splash.png"))));
}

TEST(Splash, ASmallLogoIsDoubledUntilItIsLargeEnough) {
  TfSplash splash;
  splash.FileName = PlainLogo("logo-100x90.png", {100, 90}, Qt::darkGreen);
  splash.show();
  // 100 × 90 becomes 200 × 180 and then 400 × 360, the first size high enough.
  EXPECT_EQ(splash.size(), QSize(ScaleByDpi(400), ScaleByDpi(360)));
  EXPECT_EQ(splash.Picture().Height(), splash.height());
}

TEST(Splash, OnADenseScreenThePictureIsMadeInTheScreensPixels) {
  TfSplash splash;
  // A plain logo, so that only the title can show detail.
  splash.FileName = PlainLogo("logo-plain.png", {400, 300}, Qt::darkBlue);
  splash.show();
  // On the normal screen the picture is made at one pixel per unit.
  EXPECT_EQ(splash.Picture().Ratio(), 1);
  test::MoveToScreen(splash, *test::ScreenWithRatio(2));
  EXPECT_TRUE(splash.grab().save(QString::fromStdString(test::OutputFile("desktop_splash_2x.png"))));
  // Moving to the dense screen remakes the picture at ratio 2, so its pixel width is twice the
  // window width.
  EXPECT_EQ(splash.Picture().Ratio(), 2);
  EXPECT_EQ(splash.Picture().Width(), splash.width());
  EXPECT_EQ(splash.Picture().PixelWidth(), 2 * splash.width());
  // A strip 24 units high across the middle, 16 units in from each side, where the title is drawn.
  EXPECT_TRUE(test::HasPixelDetail(splash.Picture().Image(),
                                   QRect(16, splash.height() / 2 - 12, splash.width() - 32, 24)));
}

TEST(Splash, AClickStartsTheFadeAndTheWindowIsGoneOneAndAHalfSecondsLater) {
  TfSplash splash;
  splash.show();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), splash.mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&splash, &press);
  // The press moves the state to stClosing at once.
  EXPECT_EQ(splash.State(), stClosing);
  TStopwatch fade;
  // The stopwatch starts after the press, so it measures the fade alone.
  fade.Start();
  ASSERT_TRUE(test::WaitUntil([&] { return splash.windowOpacity() < 0.5; }, 3s));
  EXPECT_TRUE(splash.isVisible()) << "half-way through the fade";
  ASSERT_TRUE(test::WaitUntil([&] { return !splash.isVisible(); }, 3s));
  // The window disappears about 1.5 seconds after the fade starts, within 200 ms either way.
  EXPECT_NEAR(fade.Elapsed().ToMilliseconds(), 1500, 200);
}

TEST(Splash, ClosingTheWindowFadesItOutInstead) {
  TfSplash splash;
  splash.show();
  // close() returns false, so the close is refused and the fade starts instead.
  EXPECT_FALSE(splash.close()) << "Alt+F4 while waiting";
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(splash.State(), stClosing);
}

TEST(Splash, TheMouseMovingSixteenPixelsStartsTheFade) {
  TfSplash splash;
  splash.show();
  // (10, 10) is the first position; each later position is measured from it, so (10, 25), 15
  // pixels away, still waits and (26, 10), 16 pixels away, closes.
  MoveMouse(splash, 10, 10);
  MoveMouse(splash, 20, 10);
  MoveMouse(splash, 10, 25);
  EXPECT_EQ(splash.State(), stWait) << "at most 15 pixels away from the first position";
  MoveMouse(splash, 26, 10);
  EXPECT_EQ(splash.State(), stClosing);
}

TEST(Splash, AfterTheMinimumTimeTheFadeStartsByItself) {
  TfSplash splash;
  // A minimum time of 100 ms lets the test see the fade start without any input, well inside the
  // 2-second wait.
  splash.MinimumTime = TTimeSpan::FromMilliseconds(int64_t{100});
  splash.show();
  EXPECT_TRUE(test::WaitUntil([&] { return splash.State() == stClosing; }, 2s));
}

}  // namespace
}  // namespace movarix

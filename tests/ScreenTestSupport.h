// The screens of the widget suites: on the offscreen platform, four screens side by side with the pixel
// ratios 1 (the primary one, of the offscreen default's size), 1.25, 1.5 and 2, so that a test can show a
// window on a dense screen and move it from one to another.
#pragma once

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <string>

namespace movarix::test {

// Called before the application object is created.
inline void UseTestScreens() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) != "offscreen") return;
  setenv("QT_QPA_PLATFORM", "offscreen:configfile=" MOVARIX_FIXTURES_DIR "/screens.json", 1);
}

// The screen of the ratio, or nullptr when the platform offers none.
inline QScreen* ScreenWithRatio(double ratio) {
  for (QScreen* screen : QGuiApplication::screens())
    if (std::abs(screen->devicePixelRatio() - ratio) < 1e-9) return screen;
  return nullptr;
}

// Moves the window onto the screen and lets it take the screen's ratio.
inline void MoveToScreen(QWidget& window, QScreen& screen) {
  window.move(screen.geometry().topLeft() + QPoint(20, 20));
  QApplication::processEvents();
}

// True when some block of ratio x ratio stored pixels inside the logical area is not of one colour: a
// picture drawn at ratio 1 and enlarged has none.
inline bool HasPixelDetail(const QImage& image, const QRect& area) {
  const int ratio = static_cast<int>(std::lround(image.devicePixelRatio()));
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb first = image.pixel(x * ratio, y * ratio);
      for (int dy = 0; dy < ratio; ++dy)
        for (int dx = 0; dx < ratio; ++dx)
          if (image.pixel(x * ratio + dx, y * ratio + dy) != first) return true;
    }
  return false;
}

}  // namespace movarix::test

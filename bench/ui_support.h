// What the user-interface benchmarks share: they draw offscreen when no display is available.
#pragma once

#include <cstdlib>

namespace movarix::bench {

// Chooses the offscreen platform unless a display is available or a platform is chosen already; called
// before the toolkit's application object is created.
inline void UseOffscreenWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (wayland && *wayland)) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace movarix::bench

// The About box's moving picture: a drifting background, the logo brought in by one of fifteen effects
// whose strength rises and falls, particles that fall from the mouse pointer, the product name for the
// first seconds and soft white frames. Drawn in the stored pixels of the picture's screen.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controls/uColors.h"

namespace movarix {

class TDBitmap;

// The picture shown when there is no logo file: 64 x 64 pixels in one of five patterns, chosen by the run
// count.
std::unique_ptr<TDBitmap> GeneratedLogo(uint64_t runCount);

struct TParticle {
  int32_t X, Y;
  int32_t Life;
  TColor Color;
};

class TAboutAnimation {
 public:
  static constexpr uint8_t TypCount = 15;
  // Ticks of one cycle of the effect: the logo rests, then the effect grows and shrinks again.
  static constexpr int32_t CycleTicks = 150;
  static constexpr int32_t RestTicks = 50;
  // The product name shows for this many ticks after a reset.
  static constexpr int32_t NameTicks = 200;
  static constexpr int32_t ParticleLifeLost = 10;

  explicit TAboutAnimation(uint32_t seed = std::random_device{}());

  // The effect type 0..14; left and right clicks step it.
  uint8_t Typ() const { return FTyp; }
  void NextTyp() { FTyp = static_cast<uint8_t>((FTyp + 1) % TypCount); }
  void PreviousTyp() { FTyp = static_cast<uint8_t>((FTyp + TypCount - 1) % TypCount); }
  // The effect's strength this tick, 0 (the plain logo) to 16.
  uint8_t Effect() const { return FEffect; }
  int64_t TickCount() const { return FTickCount; }
  const std::vector<TParticle>& Particles() const { return FParticles; }
  // Where new particles start, in the picture's logical pixels; none start before it is set.
  void SetMousePosition(int32_t x, int32_t y);
  // Starts again from the first tick: the name shows again, the particles are gone.
  void Reset();

  // One tick in a picture of width x height: the clock and the strength advance (and the type at the end
  // of a cycle), a particle starts at the mouse position, and every particle falls and fades.
  void Step(int32_t width, int32_t height);
  // Draws the whole picture into the bitmap at its own size and ratio. logo: the picture to show, made at
  // the bitmap's ratio (nullptr: none); focused adds the highlight frame.
  void Draw(TDBitmap& b, const TDBitmap* logo, const std::string& productName, bool focused) const;

 private:
  void DrawBackground(TDBitmap& b) const;
  void DrawLogo(TDBitmap& b, const TDBitmap& logo, int32_t x, int32_t y) const;
  void DrawName(TDBitmap& b, const std::string& productName) const;

  uint8_t FTyp = 0;
  uint8_t FEffect = 0;
  int64_t FTickCount = 0;
  bool FHasMouse = false;
  int32_t FMouseX = 0, FMouseY = 0;
  std::vector<TParticle> FParticles;
  std::minstd_rand FRandom;
};

}  // namespace movarix

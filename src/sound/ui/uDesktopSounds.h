// Connects the sounds to the desktop program for its lifetime: the sound output, the theme sounds of the
// message dialogs and of a finished long operation, the buttons' press sounds and the "Sounds..." command.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace movarix {

class TDesktopSoundOutput;

class TDesktopSounds {
 public:
  // Registers "BDown" and "BUp" after the sounds' own events.
  TDesktopSounds();
  // Disconnects everything and ends the sounds, which stores their options.
  ~TDesktopSounds();
  TDesktopSounds(const TDesktopSounds&) = delete;
  TDesktopSounds& operator=(const TDesktopSounds&) = delete;

  // The event number of "BDown"; "BUp" follows it.
  int32_t ButtonDown() const { return FButtonDown; }

 private:
  std::shared_ptr<TDesktopSoundOutput> FOutput;
  int32_t FButtonDown = -1;
};

// Plays the sound a message dialog or a long operation names: an event of the sound scheme
// ("SystemQuestion") or a sound of the desktop's theme ("complete").
void PlayNamedSound(const std::string& name);

}  // namespace movarix

// Where sounds are played: an output that the desktop program implements with its sound services. The core's
// default plays nothing, so a program without a sound device or a desktop stays silent.
#pragma once

#include <memory>
#include <string>

namespace movarix {

class TWave;

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Plays a 16-bit wave from memory and returns at once; the output keeps the wave while it plays, and
  // the wave replaces whatever this output played before.
  virtual void PlayWave(std::shared_ptr<const TWave> wave) = 0;
  // Stops the wave that PlayWave plays.
  virtual void Stop() = 0;
  // Plays a sound file (wave or Ogg) and returns at once.
  virtual void PlayFile(const std::string& fileName) = 0;
};

// The output the sounds play through; never null.
std::shared_ptr<ISoundOutput> SoundOutput();
// Installs an output; nullptr puts back the silent one.
void SetSoundOutput(std::shared_ptr<ISoundOutput> output);

}  // namespace movarix

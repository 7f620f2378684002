// The desktop program's sound output: waves from memory through Qt Multimedia, sound files and the theme's
// sounds through libcanberra. Without a sound device or server it plays nothing, never waits, and says so
// once in the main log.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "sound/uSoundOutput.h"
#include "sound/ui/uCanberraPlayer.h"
#include "sound/ui/uWavePlayer.h"

namespace movarix {

class TDesktopSoundOutput : public ISoundOutput {
 public:
  TDesktopSoundOutput();
  ~TDesktopSoundOutput() override;

  void PlayWave(std::shared_ptr<const TWave> wave) override;
  void Stop() override;
  // A missing file is a warning in the main log.
  void PlayFile(const std::string& fileName) override;

  const TWavePlayer& WavePlayer() const { return FWaves; }
  const TCanberraPlayer& FilePlayer() const { return *FFiles; }

 private:
  // Logs the first failure of either player; any thread.
  void Unavailable(const std::string& reason);

  std::atomic<bool> FWarned{false};
  TWavePlayer FWaves;
  std::unique_ptr<TCanberraPlayer> FFiles;
};

}  // namespace movarix

/*
 * Sends waves to TWavePlayer and sound files to TCanberraPlayer, and logs the first failure of
 * either player only once.
 */
#include "sound/ui/uDesktopSoundOutput.h"

#include "files/uFiles.h"
#include "log/uLogger.h"
#include "util/uFormat.h"

namespace movarix {

TDesktopSoundOutput::TDesktopSoundOutput()
    : FWaves([this](const std::string& reason) { Unavailable(reason); }),
      FFiles(std::make_unique<TCanberraPlayer>([this](const std::string& reason) { Unavailable(reason); })) {}

TDesktopSoundOutput::~TDesktopSoundOutput() {
  // The thread goes first: it may still report.
  FFiles.reset();
}

void TDesktopSoundOutput::Unavailable(const std::string& reason) {
  // exchange lets only the first report, from whichever thread, reach the log; every later failure
  // returns here.
  if (FWarned.exchange(true)) return;
  if (MainLogWarning()) MainLogAdd(InsertParameters("Sounds are not played: %1.", {reason}), mlWarning);
}

void TDesktopSoundOutput::PlayWave(std::shared_ptr<const TWave> wave) {
  FWaves.Play(std::move(wave));
}

void TDesktopSoundOutput::Stop() {
  FWaves.Stop();
}

void TDesktopSoundOutput::PlayFile(const std::string& fileName) {
  // A missing file is caught on the caller's thread, so it is logged each time and never queued
  // for the player.
  if (!FileExists(fileName)) {
    if (MainLogWarning()) MainLogAdd(InsertParameters("Sound file %1 not found.", {fileName}), mlWarning);
    return;
  }
  FFiles->PlayFile(fileName);
}

}  // namespace movarix

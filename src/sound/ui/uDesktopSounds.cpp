/*
 * Installs the sound output, event player, button sounds and "Sounds..." command on construction,
 * and removes them in reverse order on destruction.
 */
#include "sound/ui/uDesktopSounds.h"

#include <QTimer>

#include "app/ui/uCommonMenu.h"
#include "controls/uDButton.h"
#include "log/uMessages.h"
#include "log/ui/uMessageDialog.h"
#include "sound/uSoundOutput.h"
#include "sound/uSounds.h"
#include "sound/ui/uDesktopSoundOutput.h"
#include "sound/ui/uSoundsDialog.h"
#include "sound/ui/uXSettings.h"

namespace movarix {

// A name that the sound scheme knows plays that event; any other name goes to the desktop theme.
void PlayNamedSound(const std::string& name) {
  TWindowsSound sound;
  if (WindowsSoundByName(name, sound))
    PlayWindowsSound(sound);
  else
    PlayThemeSound(name);
}

TDesktopSounds::TDesktopSounds() : FOutput(std::make_shared<TDesktopSoundOutput>()) {
  // The session's sound theme, when it publishes one.
  const std::string theme = DesktopXSetting("Net/SoundThemeName");
  if (!theme.empty()) SetSoundThemeName(theme);
  SetSoundOutput(FOutput);
  EventSoundPlayer() = PlayNamedSound;
  // The returned number is "BDown"; "BUp" is registered right after it, so release plays down + 1.
  FButtonDown = RegisterSounds({"BDown", "BUp"}, true);
  TButtonSound::Play = [down = FButtonDown](bool pressed, int32_t pan, int32_t width) {
    try {
      PlaySoundPanned(pressed ? down : down + 1, pan, width);
    } catch (const std::exception& e) {
      // The button is being drawn: the message comes after.
      QTimer::singleShot(0, [message = ExceptionMessage(e)] { ShowError(message); });
    }
  };
  SoundsCommand() = ShowSoundsDialog;
}

// Hooks are cleared before FreeSounds, and the output and theme are reset only after the sounds
// have ended.
TDesktopSounds::~TDesktopSounds() {
  SoundsCommand() = nullptr;
  TButtonSound::Play = nullptr;
  EventSoundPlayer() = nullptr;
  FreeSounds();
  SetSoundOutput(nullptr);
  SetSoundThemeName("");
}

}  // namespace movarix

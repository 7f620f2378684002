// The framework's own sound events (registered by name, enabled and given wave files by the user, played
// panned after the screen position of the control that caused them), their options in the section
// "Sounds" of the main settings file, and the sounds of the system's events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/uSoundTheme.h"
#include "sound/uWaveItem.h"
#include "util/uData.h"

namespace movarix {

class TDIniFile;

inline constexpr const char* SoundsSection = "Sounds";

// One registered event.
struct TSound {
  // Loaded when the event first plays, or by the dialog's Apply.
  std::unique_ptr<TWaveItem> WaveItem;
  bool Enabled = false;
  bool Used = false;
  // Also the event's key in the settings file.
  std::string Name;
  // As entered: relative to the program's folder or with %VARIABLE% parts.
  std::string FileName;
  // "Sounds/" + Name + ".wav"; empty for "Warning".
  std::string DefaultFileName;
};

// The sounds dialog's copy of one event.
struct TDSound {
  // A wave chosen in this showing of the dialog.
  std::unique_ptr<TWave> Wave;
  bool Enabled = false;
  bool Exists = false;
  // Milliseconds; 0 for a missing file.
  uint32_t Length = 0;
  std::string FileName;
};

// Left and right gains in 65,536ths for a horizontal position x of a width; a position outside 0 .. width
// is held to the nearer end, and an empty width plays both sides at half.
struct TPanGains {
  uint32_t Left = 0;
  uint32_t Right = 0;
};
TPanGains PanGains(int32_t x, int32_t width);

// The headers-only length of a wave file in milliseconds (0 for a missing file).
uint32_t WaveFileLength(const std::string& fileName);
// Fills Exists and Length from the record's file.
void RefreshDialogRecord(TDSound& record);

// The events and their dialog records, the options and the wave being played. Everything runs on the main
// thread.
class TSounds {
 public:
  // Registers "Open Program" and "Close Program", disabled.
  TSounds();
  // Stops the sound, stores the options when they were loaded and frees the waves.
  ~TSounds();
  TSounds(const TSounds&) = delete;
  TSounds& operator=(const TSounds&) = delete;

  // Appends one event and one dialog record per name; returns the number of the first new event.
  int32_t RegisterSounds(const std::vector<std::string>& names, bool disabled);
  int32_t Count() const { return FSounds.Count(); }
  // nullptr outside 0 .. Count - 1.
  TSound* Sound(int32_t index) { return FSounds.Get(index); }
  TDSound* DialogRecord(int32_t index) { return FDialogRecords.Get(index); }
  // The number of the event of that name, -1 when none has it.
  int32_t IndexOf(const std::string& name) const;

  // The master switch: when off, no own event plays.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  // Stored and shown only.
  bool Music() const { return FMusic; }
  void SetMusic(bool value) { FMusic = value; }
  // Set when the user changed an event in the dialog; the events' keys are written only then.
  bool SoundsChanged() const { return FSoundsChanged; }
  void SetSoundsChanged() { FSoundsChanged = true; }

  // Registers RWOptions with the main settings file (which reads them at once) the first time it is
  // called while that file exists.
  void LoadOptions();
  bool OptionsLoaded() const { return FIni != nullptr; }
  // Reads (save false) or writes the section "Sounds" of the main settings file; nothing without one.
  void RWOptions(bool save);

  // Plays event index panned to position x of width: nothing when the master switch or the event is off
  // or the event has no file. Its wave is read on first use; a damaged file raises (once: the event then
  // keeps no wave and stays silent).
  void PlaySoundPanned(int32_t index, int32_t x, int32_t width);
  void StopSound();
  // The wave of the last own sound, kept while the output may play it.
  const TWave* CurrentWave() const { return FCurrentWave.get(); }

  // The dialog: every record takes its event's file and state, drops its chosen wave and is refreshed.
  void InitDialogRecords();
  // The dialog's Apply: the options take the switches, every event its record's file and state; an enabled
  // record's chosen wave, else its file, becomes the event's wave.
  void ApplyDialogRecords(bool soundsOn, bool musicOn);

 private:
  TData<TSound> FSounds;
  TData<TDSound> FDialogRecords;
  bool FEnabled = true;
  bool FMusic = true;
  bool FSoundsChanged = false;
  TDIniFile* FIni = nullptr;
  uint64_t FOptionsToken = 0;
  std::shared_ptr<const TWave> FCurrentWave;
};

// The process-wide sounds, made on first use.
TSounds& Sounds();
// The end of the sounds: stops playing, stores the options, frees the events; a later use starts afresh.
void FreeSounds();

// The process-wide sounds' operations.
int32_t RegisterSounds(const std::vector<std::string>& names, bool disabled);
void PlaySoundPanned(int32_t index, int32_t x, int32_t width);
void StopSound();

// The file of an event in the user's sound theme; empty when the theme has none.
std::string WindowsSoundFileName(TWindowsSound sound);
// Plays an event's sound of the user's theme.
void PlayWindowsSound(TWindowsSound sound);
// Plays a sound of the user's theme by its freedesktop name ("complete").
void PlayThemeSound(const std::string& name);
// Plays a sound file (expanded with ExpandPath) without waiting; an empty name plays nothing.
void PlaySoundFile(const std::string& fileName);

}  // namespace movarix

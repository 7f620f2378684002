/*
 * Keeps the program's own sound events in one TSounds that Sounds() makes on first use and
 * FreeSounds() destroys. Each event in FSounds has a dialog record at the same index.
 * InitDialogRecords copies events into the records and ApplyDialogRecords copies them back.
 * Playing first ties RWOptions to the main settings file and reads the event's wave once. It then
 * converts the wave to panned 16-bit stereo for the sound output, while FCurrentWave keeps it
 * alive. System event sounds are looked up in the sound theme on each call and played as files.
 */
#include "sound/uSounds.h"

#include <algorithm>

#include "files/uFiles.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "sound/uSoundOutput.h"

namespace movarix {

namespace {

// Unity gain: ConvertChannels divides each gain by 65,536.
constexpr int64_t FullGain = 65'536;

std::unique_ptr<TSounds> GSounds;

}  // namespace

TPanGains PanGains(int32_t x, int32_t width) {
  if (width <= 0) return {FullGain / 2, FullGain / 2};
  const auto gain = [width](int64_t distance) {
    return static_cast<uint32_t>(std::clamp<int64_t>(distance * FullGain / width, 0, FullGain));
  };
  // For width 100 and x 25 the left gain is 75 * 65,536 / 100 = 49,152 and the right 16,384. An x
  // of -10 gives a left of 72,089, clamped to 65,536, and a right of 0.
  return {gain(int64_t{width} - x), gain(x)};
}

uint32_t WaveFileLength(const std::string& fileName) {
  if (!FileExists(fileName)) return 0;
  TWave wave;
  // Only the headers are read, so the length comes from the chunk sizes without loading samples.
  wave.SetWithoutData(true);
  wave.ReadFromFile(fileName);
  return wave.Length();
}

void RefreshDialogRecord(TDSound& record) {
  const std::string path = ExpandPath(record.FileName);
  record.Exists = !record.FileName.empty() && FileExists(path);
  // Reset first so a record whose file is missing or unreadable shows 0.
  record.Length = 0;
  if (!record.Exists) return;
  try {
    record.Length = WaveFileLength(path);
  } catch (const std::exception& e) {
    // A damaged file shows no length; it is refused with its reason when it is chosen or played.
    if (MainLogWarning()) MainLogAdd(ExceptionMessage(e), mlWarning);
  }
}

TSounds::TSounds() {
  RegisterSounds({"Open Program", "Close Program"}, true);
}

TSounds::~TSounds() {
  try {
    StopSound();
    // Unregisters only from the settings file it registered with, should MainIni now return
    // another. Exceptions are reported rather than let out of the destructor.
    if (FIni && FIni == MainIni()) FIni->UnregisterRW(FOptionsToken);
  } catch (...) {
    ReportCurrentException();
  }
  FIni = nullptr;
}

int32_t TSounds::RegisterSounds(const std::vector<std::string>& names, bool disabled) {
  const int32_t first = FSounds.Count();
  for (const std::string& name : names) {
    FDialogRecords.Add();
    TSound& sound = FSounds.Add();
    sound.Name = name;
    // Dialog records grow in step with the events so both share indexes.
    sound.DefaultFileName = name == "Warning" ? std::string() : "Sounds/" + name + ".wav";
    sound.FileName = sound.DefaultFileName;
    sound.Enabled = !disabled;
  }
  return first;
}

int32_t TSounds::IndexOf(const std::string& name) const {
  for (int32_t i = 0; i < FSounds.Count(); ++i)
    if (FSounds[i].Name == name) return i;
  return -1;
}

void TSounds::LoadOptions() {
  if (FIni || !MainIni()) return;
  FIni = MainIni();
  FOptionsToken = FIni->RegisterRW([this](bool save) { RWOptions(save); });
  // A refused registration leaves FIni null, so a later call tries again.
  if (FOptionsToken == NoRWToken) FIni = nullptr;
}

void TSounds::RWOptions(bool save) {
  TDIniFile* ini = FIni ? FIni : MainIni();
  if (!ini) return;
  ini->RWBool(SoundsSection, "Enabled", FEnabled, save);
  ini->RWBool(SoundsSection, "Music", FMusic, save);
  // When saving with no event changed, only the two switches are written; reading always reads
  // every key.
  if (save && !FSoundsChanged) return;
  for (TSound& sound : FSounds) {
    ini->RWFileName(SoundsSection, sound.Name, sound.FileName, save);
    ini->RWBool(SoundsSection, sound.Name + " Enabled", sound.Enabled, save);
  }
}

void TSounds::PlaySoundPanned(int32_t index, int32_t x, int32_t width) {
  LoadOptions();
  TSound* sound = Sound(index);
  if (!FEnabled || !sound || !sound->Enabled || sound->FileName.empty()) return;
  // The item is kept even when its read raises, so a damaged file raises once and later plays stop
  // at the missing wave.
  if (!sound->WaveItem) {
    sound->WaveItem = std::make_unique<TWaveItem>();
    sound->WaveItem->ReadFromFile(sound->FileName);
  }
  const TWave* wave = sound->WaveItem->Wave();
  if (!wave) return;
  const TPanGains gains = PanGains(x, width);
  // The output is stopped before the previous wave is released, since it may still be playing it.
  StopSound();
  FCurrentWave.reset();
  std::unique_ptr<TWave> converted = wave->ConvertChannels(2, gains.Left, gains.Right);
  if (converted->SampleKind() != skInteger || converted->Format().BitsPerSample != 16)
    converted = converted->ConvertTo16Bits();
  FCurrentWave = std::move(converted);
  SoundOutput()->PlayWave(FCurrentWave);
}

void TSounds::StopSound() {
  SoundOutput()->Stop();
}

void TSounds::InitDialogRecords() {
  for (int32_t i = 0; i < Count(); ++i) {
    TDSound& record = FDialogRecords[i];
    record.FileName = FSounds[i].FileName;
    record.Enabled = FSounds[i].Enabled;
    record.Wave.reset();
    RefreshDialogRecord(record);
  }
}

void TSounds::ApplyDialogRecords(bool soundsOn, bool musicOn) {
  FEnabled = soundsOn;
  FMusic = musicOn;
  for (int32_t i = 0; i < Count(); ++i) {
    TSound& sound = FSounds[i];
    TDSound& record = FDialogRecords[i];
    sound.FileName = record.FileName;
    // A disabled record leaves the event's wave item as it was. An enabled one without a chosen
    // wave re-reads its file into a new item, and one with neither keeps the old item.
    if (record.Enabled) {
      if (record.Wave) {
        if (!sound.WaveItem) sound.WaveItem = std::make_unique<TWaveItem>();
        sound.WaveItem->SetWave(std::move(record.Wave));
      } else if (!sound.FileName.empty()) {
        sound.WaveItem = std::make_unique<TWaveItem>();
        sound.WaveItem->ReadFromFile(sound.FileName);
      }
    }
    sound.Enabled = record.Enabled;
    record.Wave.reset();
  }
}

TSounds& Sounds() {
  if (!GSounds) GSounds = std::make_unique<TSounds>();
  return *GSounds;
}

void FreeSounds() {
  GSounds.reset();
}

int32_t RegisterSounds(const std::vector<std::string>& names, bool disabled) {
  return Sounds().RegisterSounds(names, disabled);
}

void PlaySoundPanned(int32_t index, int32_t x, int32_t width) {
  Sounds().PlaySoundPanned(index, x, width);
}

void StopSound() {
  // Stops the output directly, without making the sounds object.
  SoundOutput()->Stop();
}

std::string WindowsSoundFileName(TWindowsSound sound) {
  // The theme name, data folders and theme chain are found anew on every call.
  return ThemeSoundFile(ThemeSoundNames(sound), SoundThemeName(), SoundDataFolders());
}

void PlayWindowsSound(TWindowsSound sound) {
  if (MainLogDebug())
    MainLogAdd(std::string("Play windows sound ") + WindowsSoundNames[sound] + ".", mlDebug);
  PlaySoundFile(WindowsSoundFileName(sound));
}

void PlayThemeSound(const std::string& name) {
  PlaySoundFile(ThemeSoundFile({name}, SoundThemeName(), SoundDataFolders()));
}

void PlaySoundFile(const std::string& fileName) {
  if (MainLogDebug()) MainLogAdd("Play sound " + fileName + ".", mlDebug);
  // The request is logged even for an empty name.
  if (fileName.empty()) return;
  SoundOutput()->PlayFile(ExpandPath(fileName));
}

}  // namespace movarix

// Playable sounds: TSoundItem, something that plays at a sample rate, and TWaveItem, one wave read from a
// file and held at the item's rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/uWave.h"

namespace movarix {

class TSoundItem {
 public:
  static constexpr uint32_t DefaultSampleRate = 96'000;

  virtual ~TSoundItem() = default;
  uint32_t SampleRate() const { return FSampleRate; }

 protected:
  uint32_t FSampleRate = DefaultSampleRate;
};

class TWaveItem : public TSoundItem {
 public:
  // Reads the file and keeps its wave at the item's rate. Waves of 8, 24 or 32 bits are taken to 16 bits
  // first; a wave that is not PCM, or a file that cannot be opened, raises "Invalid bits per sample. Only
  // 16 PCM is supported.", and malformed files raise EReadFileException. The wave held before stays.
  void ReadFromFile(const std::string& fileName);
  // The held wave; nullptr before the first successful read or SetWave.
  const TWave* Wave() const { return FWave.get(); }
  // Replaces the held wave.
  void SetWave(std::unique_ptr<TWave> wave) { FWave = std::move(wave); }

 private:
  std::unique_ptr<TWave> FWave;
};

}  // namespace movarix

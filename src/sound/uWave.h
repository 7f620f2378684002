// TWave: a RIFF WAVE sound held whole in memory behind its canonical 44-byte header, read from files
// (PCM of 8, 16, 24 and 32 bits, floating point, A-law and µ-law expanded to 16 bits), written back,
// and converted to a panned stereo wave or to another sample rate for playing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/uExceptions.h"

namespace movarix {

// A wave file that cannot be read: the message is the reason + ": " + the file's path.
class EReadFileException : public Exception {
 public:
  EReadFileException(const std::string& reason, const std::string& fileName)
      : Exception(reason + ": " + fileName) {}
  std::string ClassName() const override { return "EReadFileException"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EReadFileException>(*this); }
};
// An operation that the wave's format does not support.
MOVARIX_DECLARE_EXCEPTION(ENotImplemented, Exception);

// Format tags of the format chunk.
inline constexpr uint16_t WaveFormatPCM = 1;
inline constexpr uint16_t WaveFormatADPCM = 2;
inline constexpr uint16_t WaveFormatFloat = 3;
inline constexpr uint16_t WaveFormatALaw = 6;
inline constexpr uint16_t WaveFormatMuLaw = 7;
inline constexpr uint16_t WaveFormatIMAADPCM = 17;
inline constexpr uint16_t WaveFormatExtensible = 0xFFFE;

// The highest sample rate a wave may have; a header that claims more is taken as damaged.
inline constexpr uint32_t MaxWaveSampleRate = 768'000;

struct TWaveRIFFHeader {
  char GroupID[4];
  uint32_t BytesFollowing;
  char RiffType[4];
};

struct TWaveChunk {
  char ChunkId[4];
  uint32_t ChunkSize;
};

struct TWaveFormatChunk {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t BytesPerSecond = 0;
  // The bytes of one sample of all channels.
  uint16_t BytesPerSample = 0;
  uint16_t BitsPerSample = 0;
};

struct TCompleteWave {
  TWaveRIFFHeader Head;
  TWaveChunk FormatChunk;
  TWaveFormatChunk Format;
  TWaveChunk DataChunk;
};
static_assert(sizeof(TWaveRIFFHeader) == 12 && sizeof(TWaveChunk) == 8 && sizeof(TWaveFormatChunk) == 16 &&
              sizeof(TCompleteWave) == 44);

// The 16-bit linear value of an 8-bit A-law or µ-law code (ITU-T G.711).
int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);

// How the samples of a wave are stored.
enum TSampleKind : uint8_t { skNone, skInteger, skFloat };

// SampleCount counts sample frames: one sample of every channel.
class TWave {
 public:
  TWave() = default;
  // An empty wave of the given shape: 8 or 16 bits give integer samples, 32 bits floating-point ones;
  // any other count raises "Invalid bits per sample. Only 8, 16 or 32 is supported.".
  TWave(uint16_t channels, uint16_t bitsPerSample, uint32_t sampleRate);

  // Zeroes the format and the counts and frees the samples.
  void Clean();
  // Reads a RIFF WAVE file. A file that cannot be opened leaves the wave as it was; a damaged one raises
  // EReadFileException (truncated, not a wave, an unknown format tag, a second data chunk, a format that
  // contradicts itself, samples before the format) and leaves the wave empty.
  void ReadFromFile(const std::string& fileName);
  // Writes the canonical header and the samples; false when the file could not be written.
  bool WriteToFile(const std::string& fileName) const;

  const TWaveFormatChunk& Format() const { return FFormat; }
  uint32_t SampleRate() const { return FFormat.SampleRate; }
  // Also sets BytesPerSecond = rate × BytesPerSample.
  void SetSampleRate(uint32_t value);
  uint32_t SampleCount() const { return FSampleCount; }
  // Sizes the samples for n frames (contents zero) behind a new canonical header.
  void SetSampleCount(uint32_t value);
  // Milliseconds from the first sample to the last, halves rounded away from zero.
  uint32_t Length() const;
  uint64_t DataBytes() const { return FDataBytes; }
  uint32_t PreDataSize() const { return FPreDataSize; }
  // Read only the headers: ReadFromFile then fills the format and counts but no samples.
  bool WithoutData() const { return FWithoutData; }
  void SetWithoutData(bool value) { FWithoutData = value; }
  TSampleKind SampleKind() const { return FSampleKind; }

  // The whole block: a RIFF header first, the last sample last. Empty when no samples are held.
  const std::vector<uint8_t>& CompleteWave() const { return FCompleteWave; }
  const uint8_t* Data() const { return FCompleteWave.data() + FPreDataSize; }
  uint8_t* Data() { return FCompleteWave.data() + FPreDataSize; }

  // One sample: 8 bits as the unsigned byte, 16, 24 and 32 bits as signed values, floating-point samples
  // scaled to the 32-bit range. Raises EArgumentException outside the held samples.
  int32_t Sample(uint32_t index, uint16_t channel) const;
  // One sample of a floating-point wave.
  double FloatSample(uint32_t index, uint16_t channel) const;
  // Stores one integer sample (as Sample gives it) or floating-point sample.
  void SetSample(uint32_t index, uint16_t channel, int32_t value);
  void SetFloatSample(uint32_t index, uint16_t channel, double value);

  // A stereo wave of the same rate, bits and length from a wave of one or two channels; left and right are
  // gains in 65,536ths. Integer products are divided truncating toward zero; 8-bit samples are taken
  // around their silence, 128.
  std::unique_ptr<TWave> ConvertChannels(uint16_t newChannels, uint32_t left, uint32_t right) const;
  // The same wave at another rate, by linear interpolation; 16-bit waves only (ENotImplemented otherwise).
  std::unique_ptr<TWave> ConvertSampleRate(uint32_t newSampleRate) const;
  // The same wave with 16-bit integer samples, from any integer or floating-point wave.
  std::unique_ptr<TWave> ConvertTo16Bits() const;

 private:
  // The canonical header at the start of the block.
  void WriteCanonicalHeader();
  // Checks that the format describes samples that can be held: channels, rate, bits and sample size.
  void CheckFormat(const std::string& fileName);
  // Expands the A-law or µ-law samples of the block to 16-bit ones behind a canonical header.
  void ExpandCompanded();
  size_t SampleOffset(uint32_t index, uint16_t channel) const;
  uint32_t FramesHeld() const;

  TWaveFormatChunk FFormat;
  TSampleKind FSampleKind = skNone;
  uint32_t FSampleCount = 0;
  uint32_t FPreDataSize = 0;
  uint64_t FDataBytes = 0;
  std::vector<uint8_t> FCompleteWave;
  bool FWithoutData = false;
};

}  // namespace movarix

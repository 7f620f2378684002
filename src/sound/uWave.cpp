/*
 * Reads, holds, edits and converts RIFF wave audio. A TWave keeps a whole file image in
 * FCompleteWave, followed by samples from FPreDataSize on. The header bytes come either from the
 * file or from a canonical header it writes itself. FFormat, FSampleKind, FSampleCount and
 * FDataBytes describe that image. ReadFromFile walks the chunks, checks the format with
 * CheckFormat and expands A-law and μ-law samples to 16-bit PCM. The sample accessors all go
 * through SampleOffset, which checks against FramesHeld, and the Convert methods build new waves
 * through them.
 */
#include "sound/uWave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "files/uFile.h"
#include "files/uFiles.h"
#include "log/uLogger.h"
#include "util/uFormat.h"

namespace movarix {

// Header structs and samples are copied to and from bytes with memcpy and no byte swapping, which
// gives the file's values only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "wave headers are read as they lie in memory");

namespace {

// The parts of a file read at once; BlockRead takes 32-bit counts.
constexpr uint64_t ReadPiece = uint64_t{1} << 30;

// Chunk ids are four bytes without a terminator, so they are compared as fixed-length views.
bool SameId(const char (&id)[4], std::string_view expected) {
  return std::string_view(id, 4) == expected;
}

void CopyId(char (&id)[4], std::string_view text) {
  std::memcpy(id, text.data(), 4);
}

// Chunks listed here are passed over without the unknown-chunk warning.
bool SkippedChunk(std::string_view id) {
  static constexpr std::string_view skipped[] = {"cue ", "ICRD", "IENG", "ISBJ", "PEAK", "ICOP",
                                                 "DISP", "ISFT", "ICMT", "note", "afsp"};
  return std::find(std::begin(skipped), std::end(skipped), id) != std::end(skipped);
}

// Tags ReadFromFile accepts; any other is refused there.
bool KnownFormatTag(uint16_t tag) {
  switch (tag) {
    case WaveFormatPCM:
    case WaveFormatADPCM:
    case WaveFormatFloat:
    case WaveFormatALaw:
    case WaveFormatMuLaw:
    case WaveFormatIMAADPCM:
    case WaveFormatExtensible:
      return true;
    default:
      return false;
  }
}

// The kind of samples of a tag; the extensible format names its own tag at the start of its sub-format.
TSampleKind KindOfTag(uint16_t tag) {
  switch (tag) {
    case WaveFormatPCM:
    case WaveFormatALaw:
    case WaveFormatMuLaw:
      return skInteger;
    case WaveFormatFloat:
      return skFloat;
    default:
      // ADPCM tags give skNone, as does the extensible tag until ReadFromFile reads its
      // sub-format; such waves have no sample access or conversion.
      return skNone;
  }
}

// value / divisor (divisor > 0) rounded to the nearest integer, halves to the even one.
int64_t DivideRoundHalfEven(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor, remainder = value % divisor;
  // Integer division truncates toward zero, so a negative remainder is moved into 0 .. divisor - 1
  // with a floored quotient. For -7 / 2 the remainder -1 becomes 1 and the quotient -4, which is
  // even and kept at the half. For 7 / 2 the quotient 3 is odd and becomes 4.
  if (remainder < 0) {
    remainder += divisor;
    --quotient;
  }
  if (2 * remainder > divisor || (2 * remainder == divisor && (quotient & 1))) ++quotient;
  return quotient;
}

// Reads count bytes at pos; a short file is truncated, a refused read an I/O error.
void ReadAt(TFile& file, uint64_t pos, void* buffer, uint64_t count, const std::string& fileName) {
  auto* out = static_cast<uint8_t*>(buffer);
  file.Seek(pos);
  while (count > 0) {
    const auto piece = static_cast<uint32_t>(std::min(count, ReadPiece));
    if (!file.BlockRead(out, piece)) {
      // A failed read with an error code is an I/O error; one without is taken as the file ending
      // early.
      if (file.LastError() != 0) throw EIOException(fileName, file.LastError());
      throw EReadFileException("File is truncated.", fileName);
    }
    out += piece;
    count -= piece;
  }
}

}  // namespace

// A-law expansion: the top bit gives the sign, bits 4 to 6 the segment and the low four bits the
// mantissa, after the code's fixed bit flip. Higher segments shift the magnitude further left.
int16_t ALawToLinear(uint8_t code) {
  code ^= 0x55;
  const int segment = (code >> 4) & 7;
  int magnitude = (code & 0x0F) << 4;
  magnitude += segment == 0 ? 8 : 0x108;
  if (segment > 1) magnitude <<= segment - 1;
  return static_cast<int16_t>(code & 0x80 ? magnitude : -magnitude);
}

// μ-law expansion: the code is inverted, then the mantissa plus an offset is shifted by the
// segment and the offset taken off again; a set top bit gives a negative sample.
int16_t MuLawToLinear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  const int segment = (code >> 4) & 7;
  const int magnitude = ((((code & 0x0F) << 3) + 0x84) << segment) - 0x84;
  return static_cast<int16_t>(code & 0x80 ? -magnitude : magnitude);
}

// Builds an empty wave with a canonical header. Eight and 16 bits give integer PCM, 32 bits
// floating point, and any other width raises.
TWave::TWave(uint16_t channels, uint16_t bitsPerSample, uint32_t sampleRate) {
  switch (bitsPerSample) {
    case 8:
    case 16:
      FFormat.FormatTag = WaveFormatPCM;
      FSampleKind = skInteger;
      break;
    case 32:
      FFormat.FormatTag = WaveFormatFloat;
      FSampleKind = skFloat;
      break;
    default:
      throw Exception("Invalid bits per sample. Only 8, 16 or 32 is supported.");
  }
  FFormat.Channels = channels;
  FFormat.BitsPerSample = bitsPerSample;
  FFormat.SampleRate = sampleRate;
  // Two channels of 16 bits at 44,100 Hz give 176,400 bytes per second and 4 bytes per sample.
  FFormat.BytesPerSecond = static_cast<uint32_t>((uint64_t{channels} * bitsPerSample * sampleRate + 7) / 8);
  FFormat.BytesPerSample = static_cast<uint16_t>((uint32_t{channels} * bitsPerSample + 7) / 8);
  SetSampleCount(0);
}

void TWave::Clean() {
  FFormat = {};
  FSampleKind = skNone;
  FSampleCount = 0;
  FDataBytes = 0;
  FPreDataSize = 0;
  FCompleteWave.clear();
  FCompleteWave.shrink_to_fit();
}

void TWave::SetSampleRate(uint32_t value) {
  FFormat.SampleRate = value;
  FFormat.BytesPerSecond = value * FFormat.BytesPerSample;
  // The header is rewritten only when the image holds a canonical header; a header kept from a
  // file stays as read.
  if (FPreDataSize == sizeof(TCompleteWave)) WriteCanonicalHeader();
}

void TWave::SetSampleCount(uint32_t value) {
  // An unchanged count with an existing buffer keeps the samples. Any other call replaces the
  // image with a zeroed one and a fresh header, dropping the old samples.
  if (value == FSampleCount && !FCompleteWave.empty()) return;
  FSampleCount = value;
  // Rounded up to whole bytes: 3 frames of one 12-bit channel take (36 + 7) / 8 = 5 bytes.
  FDataBytes = (uint64_t{FFormat.BitsPerSample} * FFormat.Channels * value + 7) / 8;
  FPreDataSize = sizeof(TCompleteWave);
  FCompleteWave.assign(FPreDataSize + FDataBytes, 0);
  WriteCanonicalHeader();
}

uint32_t TWave::Length() const {
  if (FSampleCount == 0 || FFormat.SampleRate == 0) return 0;
  // The time from the first sample to the last, rounded to the nearest millisecond. For 44,100
  // samples at 44,100 Hz, (88,198,000 + 44,100) / 88,200 gives 1000 ms.
  const uint64_t numerator = (uint64_t{FSampleCount} - 1) * 1000;
  return static_cast<uint32_t>((2 * numerator + FFormat.SampleRate) / (2 * uint64_t{FFormat.SampleRate}));
}

// Overwrites the start of FCompleteWave, which must already hold at least sizeof(TCompleteWave)
// bytes, with RIFF, fmt and data headers made from FFormat and FDataBytes.
void TWave::WriteCanonicalHeader() {
  TCompleteWave head{};
  CopyId(head.Head.GroupID, "RIFF");
  head.Head.BytesFollowing = static_cast<uint32_t>(FDataBytes + 36);
  CopyId(head.Head.RiffType, "WAVE");
  CopyId(head.FormatChunk.ChunkId, "fmt ");
  head.FormatChunk.ChunkSize = sizeof(TWaveFormatChunk);
  head.Format = FFormat;
  CopyId(head.DataChunk.ChunkId, "data");
  head.DataChunk.ChunkSize = static_cast<uint32_t>(FDataBytes);
  std::memcpy(FCompleteWave.data(), &head, sizeof head);
}

// Refuses formats the sample accessors could not read, raising an EReadFileException that names
// the file.
void TWave::CheckFormat(const std::string& fileName) {
  const auto refuse = [&](const std::string& reason, const std::vector<std::string>& values) {
    throw EReadFileException(InsertParameters(reason, values), fileName);
  };
  if (FFormat.Channels == 0) refuse("Invalid wave format. The wave has no channels.", {});
  if (FFormat.SampleRate == 0 || FFormat.SampleRate > MaxWaveSampleRate)
    refuse("Invalid wave format. Sample rate %1 Hz is outside 1 to %2 Hz.",
           {std::to_string(FFormat.SampleRate), std::to_string(MaxWaveSampleRate)});
  if (FFormat.BitsPerSample == 0) refuse("Invalid wave format. Bits per sample are 0.", {});
  if (FFormat.BytesPerSample == 0) refuse("Invalid wave format. Bytes per sample are 0.", {});
  // Formats without sample access need only the checks above.
  if (FSampleKind == skNone) return;
  // Each channel's sample must lie in a whole number of bytes that holds its bits and that the samples
  // can be read in.
  const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
  const bool companded = FFormat.FormatTag == WaveFormatALaw || FFormat.FormatTag == WaveFormatMuLaw;
  // Per-channel sizes the accessors read: one byte for A-law and μ-law, one to four for integers,
  // four or eight for floats. Two channels of 24 bits in 6 bytes give size 3 and pass. The same
  // channels in 5 bytes leave a remainder and are refused.
  const bool readable = companded                  ? size == 1 && FFormat.BitsPerSample == 8
                        : FSampleKind == skInteger ? size >= 1 && size <= 4
                                                   : size == 4 || size == 8;
  if (FFormat.BytesPerSample % FFormat.Channels != 0 || !readable || FFormat.BitsPerSample > 8 * size)
    refuse("Invalid wave format. %1 channels of %2 bits do not fit %3 bytes per sample.",
           {std::to_string(FFormat.Channels), std::to_string(FFormat.BitsPerSample),
            std::to_string(FFormat.BytesPerSample)});
}

void TWave::ReadFromFile(const std::string& fileName) {
  TFile file;
  // When Open returns false, nothing is raised and the wave keeps its previous contents.
  if (!file.Open(fileName, fmReadOnly, OpenSequentialScan | OpenNoCharsetDetection)) return;
  // Cleared only once the file is open; any failure below clears again before re-raising, so a
  // refused file leaves an empty wave.
  Clean();
  try {
    const uint64_t size = file.FileSize();
    if (size < sizeof(TWaveRIFFHeader)) throw EReadFileException("File is truncated.", fileName);
    TWaveRIFFHeader head;
    ReadAt(file, 0, &head, sizeof head, fileName);
    if (!SameId(head.GroupID, "RIFF") || !SameId(head.RiffType, "WAVE"))
      throw EReadFileException("Invalid wave header (possibly not a wave file).", fileName);
    // A wrong RIFF size is only logged; the real file size bounds the chunk walk.
    if (head.BytesFollowing != size - 8 && MainLogWarning())
      MainLogAdd("Wave bytes following repaired in \"" + fileName + "\"", mlWarning);

    bool formatRead = false, dataRead = false;
    uint64_t pos = sizeof head;
    // The walk stops once fewer bytes than a chunk header remain, so trailing bytes are ignored.
    while (pos + sizeof(TWaveChunk) <= size) {
      TWaveChunk chunk;
      ReadAt(file, pos, &chunk, sizeof chunk, fileName);
      const uint64_t p = pos + sizeof chunk;
      const uint64_t end = p + chunk.ChunkSize;
      const std::string_view id(chunk.ChunkId, 4);
      // Chunks are padded to even sizes, so an odd ChunkSize skips one byte more. A chunk claiming
      // more than the file holds moves pos past the end and ends the walk.
      pos = end + (chunk.ChunkSize & 1);
      if (SkippedChunk(id)) continue;
      if (id == "LIST") {
        // A LIST chunk is entered rather than skipped: past its four-byte list type, its
        // sub-chunks are walked like top-level ones.
        pos = p + 4;
        continue;
      }
      if (id == "fmt ") {
        if (chunk.ChunkSize < sizeof(TWaveFormatChunk) || end > size)
          throw EReadFileException("File is truncated.", fileName);
        ReadAt(file, p, &FFormat, sizeof FFormat, fileName);
        if (!KnownFormatTag(FFormat.FormatTag))
          throw EReadFileException(InsertParameters("Invalid wave format. Chunk format tag is %1.",
                                                    {std::to_string(FFormat.FormatTag)}),
                                   fileName);
        FSampleKind = KindOfTag(FFormat.FormatTag);
        // The extensible format: cbSize, valid bits and channel mask, then the sub-format's own tag.
        if (FFormat.FormatTag == WaveFormatExtensible && chunk.ChunkSize >= 26) {
          // Only PCM and float sub-formats get sample access; any other sub-format keeps skNone.
          uint16_t subFormat = 0;
          ReadAt(file, p + 24, &subFormat, sizeof subFormat, fileName);
          FSampleKind =
              subFormat == WaveFormatPCM || subFormat == WaveFormatFloat ? KindOfTag(subFormat) : skNone;
        }
        CheckFormat(fileName);
        formatRead = true;
      } else if (id == "fact") {
        // A fact chunk too small for a count is ignored; a larger one sets the count that the data
        // chunk later caps.
        if (chunk.ChunkSize < 4) continue;
        ReadAt(file, p, &FSampleCount, sizeof FSampleCount, fileName);
      } else if (id == "data") {
        if (!formatRead) throw EReadFileException("Wave samples come before their format.", fileName);
        // Headers-only reads accept a second data chunk, whose size replaces the first's.
        if (dataRead && !FWithoutData) throw EReadFileException("Duplicate data chunk.", fileName);
        // The sample offset is kept as the 32-bit FPreDataSize, so samples must start below that
        // limit.
        if (end > size || p > UINT32_MAX) throw EReadFileException("File is truncated.", fileName);
        FDataBytes = chunk.ChunkSize;
        const uint32_t frames = static_cast<uint32_t>(FDataBytes / FFormat.BytesPerSample);
        // A fact count of 1000 with data for 800 frames gives 800; with no fact chunk the count is
        // 0 and becomes 800.
        FSampleCount = FSampleCount == 0 ? frames : std::min(FSampleCount, frames);
        dataRead = true;
        if (FWithoutData) continue;
        // The file is read again from byte 0 to the end of the data, so every earlier chunk stays
        // in front of the samples and FPreDataSize points past them.
        FPreDataSize = static_cast<uint32_t>(p);
        FCompleteWave.resize(p + FDataBytes);
        ReadAt(file, 0, FCompleteWave.data(), FCompleteWave.size(), fileName);
        // Expansion replaces the file image with a canonical header and 16-bit samples.
        if (FFormat.FormatTag == WaveFormatALaw || FFormat.FormatTag == WaveFormatMuLaw) ExpandCompanded();
      } else if (MainLogWarning()) {
        MainLogAdd(InsertParameters("Unknown chunk id %1 in file %2!", {std::string(id), fileName}),
                   mlWarning);
      }
    }
    // A count of a fact chunk after the samples, or without any, counts no more than is held.
    if (!dataRead)
      FSampleCount = 0;
    else
      FSampleCount = std::min(FSampleCount, static_cast<uint32_t>(FDataBytes / FFormat.BytesPerSample));
  } catch (...) {
    Clean();
    file.Close(false);
    throw;
  }
  file.Close(false);
}

void TWave::ExpandCompanded() {
  const bool aLaw = FFormat.FormatTag == WaveFormatALaw;
  // One code byte per channel sample, as CheckFormat allows only one byte per channel for these
  // tags; codes past FSampleCount frames are dropped.
  const uint64_t samples = uint64_t{FSampleCount} * FFormat.Channels;
  const std::vector<uint8_t> codes(FCompleteWave.begin() + FPreDataSize,
                                   FCompleteWave.begin() + FPreDataSize + static_cast<ptrdiff_t>(samples));
  // With 2 bytes per channel sample afterwards, the final count clamp in ReadFromFile leaves
  // FSampleCount unchanged.
  FFormat.FormatTag = WaveFormatPCM;
  FFormat.BitsPerSample = 16;
  FFormat.BytesPerSample = static_cast<uint16_t>(2 * FFormat.Channels);
  FFormat.BytesPerSecond = FFormat.SampleRate * FFormat.BytesPerSample;
  FDataBytes = 2 * samples;
  FPreDataSize = sizeof(TCompleteWave);
  FCompleteWave.assign(FPreDataSize + FDataBytes, 0);
  WriteCanonicalHeader();
  auto* out = reinterpret_cast<int16_t*>(Data());
  for (uint64_t i = 0; i < samples; ++i)
    out[i] = aLaw ? ALawToLinear(codes[i]) : MuLawToLinear(codes[i]);
}

// Always writes a canonical header from FFormat and FDataBytes followed by the samples; other
// chunks kept from a read file are not written.
bool TWave::WriteToFile(const std::string& fileName) const {
  TWave copy;
  copy.FFormat = FFormat;
  copy.FDataBytes = FDataBytes;
  copy.FPreDataSize = sizeof(TCompleteWave);
  copy.FCompleteWave.resize(sizeof(TCompleteWave));
  copy.WriteCanonicalHeader();
  if (!FCompleteWave.empty())
    copy.FCompleteWave.insert(copy.FCompleteWave.end(), Data(), Data() + FDataBytes);
  return WriteBufferToFile(fileName, copy.FCompleteWave.data(), copy.FCompleteWave.size());
}

// Frames really in the image: FSampleCount capped by the whole frames after FPreDataSize. A
// headers-only read has no image and gives 0.
uint32_t TWave::FramesHeld() const {
  if (FCompleteWave.empty() || FFormat.BytesPerSample == 0) return 0;
  const uint64_t held = (FCompleteWave.size() - FPreDataSize) / FFormat.BytesPerSample;
  return static_cast<uint32_t>(std::min<uint64_t>(FSampleCount, held));
}

size_t TWave::SampleOffset(uint32_t index, uint16_t channel) const {
  if (FSampleKind == skNone || channel >= FFormat.Channels || index >= FramesHeld())
    throw EArgumentException("Sample " + std::to_string(index) + " of channel " + std::to_string(channel) +
                             " is outside the wave.");
  // Channels are interleaved within each frame: for 2 channels of 16 bits, sample 10 of channel 1
  // lies at FPreDataSize + 10 * 4 + 2.
  return FPreDataSize + size_t{index} * FFormat.BytesPerSample +
         size_t{channel} * (FFormat.BytesPerSample / FFormat.Channels);
}

int32_t TWave::Sample(uint32_t index, uint16_t channel) const {
  const uint8_t* at = FCompleteWave.data() + SampleOffset(index, channel);
  if (FSampleKind == skFloat) {
    // Floats are scaled by 2^31 and clamped to the int32 range: 0.5 gives 1,073,741,824 and 1.0 is
    // held to 2,147,483,647.
    const double scaled = std::nearbyint(FloatSample(index, channel) * 2147483648.0);
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
  }
  // Integers come back as stored: 8-bit ones unsigned, 0 .. 255, wider ones signed.
  switch (FFormat.BytesPerSample / FFormat.Channels) {
    case 1:
      return at[0];
    case 2: {
      int16_t value;
      std::memcpy(&value, at, 2);
      return value;
    }
    case 3:
      // The three bytes go to the top 24 bits and are shifted back, which sign-extends: bytes 0x00
      // 0x00 0x80 give -8,388,608.
      return static_cast<int32_t>((uint32_t{at[0]} << 8) | (uint32_t{at[1]} << 16) |
                                  (uint32_t{at[2]} << 24)) >>
             8;
    default: {
      int32_t value;
      std::memcpy(&value, at, 4);
      return value;
    }
  }
}

double TWave::FloatSample(uint32_t index, uint16_t channel) const {
  const uint8_t* at = FCompleteWave.data() + SampleOffset(index, channel);
  if (FSampleKind == skInteger) {
    const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
    const int32_t value = Sample(index, channel);
    // Integers map to -1 .. just below 1: 8-bit 192 gives (192 - 128) / 128 = 0.5, and 16-bit
    // 16,384 gives 16,384 / 32,768 = 0.5.
    return size == 1 ? (value - 128) / 128.0 : value / std::ldexp(1.0, 8 * static_cast<int>(size) - 1);
  }
  // Eight bytes per channel hold doubles, otherwise floats.
  if (FFormat.BytesPerSample / FFormat.Channels == 8) {
    double value;
    std::memcpy(&value, at, 8);
    return value;
  }
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

void TWave::SetSample(uint32_t index, uint16_t channel, int32_t value) {
  uint8_t* at = FCompleteWave.data() + SampleOffset(index, channel);
  if (FSampleKind == skFloat) {
    SetFloatSample(index, channel, value / 2147483648.0);
    return;
  }
  const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
  // Copies the low bytes of value on this little-endian layout, so value must already fit the
  // width; 8-bit samples take 0 .. 255.
  std::memcpy(at, &value, size);
}

void TWave::SetFloatSample(uint32_t index, uint16_t channel, double value) {
  uint8_t* at = FCompleteWave.data() + SampleOffset(index, channel);
  if (FSampleKind == skInteger) {
    const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
    const double full = std::ldexp(1.0, 8 * static_cast<int>(size) - 1);
    // Scaled to the width and clamped: for 16 bits 1.0 gives 32,768, held to 32,767; for 8 bits
    // -1.0 gives -128, stored as 0.
    const double scaled = std::clamp(std::nearbyint(value * full), -full, full - 1);
    SetSample(index, channel, static_cast<int32_t>(scaled) + (size == 1 ? 128 : 0));
    return;
  }
  if (FFormat.BytesPerSample / FFormat.Channels == 8) {
    std::memcpy(at, &value, 8);
    return;
  }
  const auto single = static_cast<float>(value);
  std::memcpy(at, &single, 4);
}

// Makes a stereo copy with each side scaled by its gain in 65,536ths; a mono source feeds both
// sides.
std::unique_ptr<TWave> TWave::ConvertChannels(uint16_t newChannels, uint32_t left, uint32_t right) const {
  if (newChannels != 2 || FFormat.Channels < 1 || FFormat.Channels > 2 || FSampleKind == skNone)
    throw ENotImplemented("Invalid channels. Only 1 or 2 channels to 2 channels is supported.");
  const uint32_t frames = FramesHeld();
  std::unique_ptr<TWave> result;
  const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
  // 8- and 16-bit integers use the standard constructor; other widths copy the format and change
  // only the channel layout.
  if (FSampleKind == skInteger && (size == 1 || size == 2)) {
    result = std::make_unique<TWave>(uint16_t{2}, static_cast<uint16_t>(8 * size), FFormat.SampleRate);
    result->SetSampleCount(frames);
  } else {
    // Wider integers and floating-point samples: the same layout with two channels.
    result = std::make_unique<TWave>();
    result->FFormat = FFormat;
    result->FSampleKind = FSampleKind;
    result->FFormat.Channels = 2;
    result->FFormat.BytesPerSample = static_cast<uint16_t>(2 * size);
    result->FFormat.BytesPerSecond = FFormat.SampleRate * result->FFormat.BytesPerSample;
    // The extensible tag is replaced by the plain tag of its sample kind.
    if (result->FFormat.FormatTag == WaveFormatExtensible)
      result->FFormat.FormatTag = FSampleKind == skFloat ? WaveFormatFloat : WaveFormatPCM;
    // Bits per sample become the full container width: 20 valid bits in 3 bytes become 24.
    result->FFormat.BitsPerSample = static_cast<uint16_t>(8 * size);
    result->SetSampleCount(frames);
  }
  const int64_t gains[2] = {left, right};
  // 8-bit samples are unsigned around 128, so the gain scales the distance from 128: sample 200 at
  // gain 32,768 gives 72 * 32,768 / 65,536 + 128 = 164.
  const int32_t silence = FSampleKind == skInteger && size == 1 ? 128 : 0;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < 2; ++c) {
      const uint16_t from = FFormat.Channels == 1 ? 0 : c;
      if (FSampleKind == skFloat) {
        result->SetFloatSample(i, c, FloatSample(i, from) * static_cast<double>(gains[c]) / 65536.0);
        continue;
      }
      const int64_t s = Sample(i, from) - silence;
      result->SetSample(i, c, static_cast<int32_t>(gains[c] * s / 65536 + silence));
    }
  return result;
}

std::unique_ptr<TWave> TWave::ConvertSampleRate(uint32_t newSampleRate) const {
  if (FSampleKind != skInteger || FFormat.BitsPerSample != 16 ||
      FFormat.BytesPerSample != 2 * FFormat.Channels)
    throw ENotImplemented("Invalid bits per sample. Only 16 PCM is supported.");
  if (newSampleRate == 0 || newSampleRate > MaxWaveSampleRate)
    throw EArgumentException("Invalid sample rate " + std::to_string(newSampleRate) + ".");
  const uint32_t frames = FramesHeld();
  const uint64_t oldRate = FFormat.SampleRate, newRate = newSampleRate;
  // Frames scale by new / old, rounded down: 44,100 frames converted from 44,100 to 48,000 Hz give
  // 48,000.
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(frames * newRate / oldRate, UINT32_MAX));
  auto result = std::make_unique<TWave>(FFormat.Channels, uint16_t{16}, newSampleRate);
  result->SetSampleCount(count);
  const auto* in = reinterpret_cast<const int16_t*>(Data());
  auto* out = reinterpret_cast<int16_t*>(result->Data());
  const uint16_t channels = FFormat.Channels;
  for (uint32_t c = 0; c < count; ++c) {
    // Output frame c lies at source position c * old / new, with whole part i and remainder
    // fraction. From 44,100 to 48,000 Hz, c = 1 gives i = 0 and fraction 44,100, so the sample is
    // (a * 3,900 + b * 44,100) / 48,000.
    const uint64_t position = c * oldRate;
    const uint64_t i = position / newRate, fraction = position % newRate;
    // At the last source frame the next frame is the same one, so no read passes the end; with no
    // frames the count is 0 and the loop never runs.
    const uint64_t next = std::min<uint64_t>(i + 1, frames - 1);
    for (uint16_t channel = 0; channel < channels; ++channel) {
      const int64_t a = in[i * channels + channel], b = in[next * channels + channel];
      const int64_t weighted =
          a * static_cast<int64_t>(newRate - fraction) + b * static_cast<int64_t>(fraction);
      out[uint64_t{c} * channels + channel] =
          static_cast<int16_t>(DivideRoundHalfEven(weighted, static_cast<int64_t>(newRate)));
    }
  }
  return result;
}

// A 16-bit PCM copy, with the same channels and rate, of any wave with sample access.
std::unique_ptr<TWave> TWave::ConvertTo16Bits() const {
  if (FSampleKind == skNone)
    throw ENotImplemented("Invalid wave format. Format tag " + std::to_string(FFormat.FormatTag) +
                          " can not be converted.");
  const uint32_t frames = FramesHeld();
  auto result = std::make_unique<TWave>(FFormat.Channels, uint16_t{16}, FFormat.SampleRate);
  result->SetSampleCount(frames);
  const uint32_t size = FFormat.BytesPerSample / FFormat.Channels;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < FFormat.Channels; ++c) {
      if (FSampleKind == skFloat) {
        result->SetFloatSample(i, c, FloatSample(i, c));
        continue;
      }
      // 24-bit samples shift right by 8 and 32-bit ones by 16; 8-bit 255 becomes 127 * 256 =
      // 32,512.
      const int32_t s = Sample(i, c);
      // Integers keep their top 16 bits; 8-bit samples move from around 128 to around 0.
      result->SetSample(i, c, size == 1 ? (s - 128) * 256 : s >> (8 * (static_cast<int>(size) - 2)));
    }
  return result;
}

}  // namespace movarix

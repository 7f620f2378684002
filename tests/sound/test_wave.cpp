// Reading and writing wave files: each sample format against known values, the chunk rules, and damaged
// files refused with their reason without reading past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "SoundTestSupport.h"
#include "sound/uWave.h"

namespace movarix::test {
namespace {

struct TFormatCase {
  const char* Name;
  uint16_t Tag;
  uint16_t Channels;
  uint16_t Bits;
  std::string Data;
  std::vector<int32_t> Samples;  // Sample(i, c), frame after frame
  std::vector<int16_t> Sixteen;  // the same samples taken to 16 bits
};

std::string Float32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Each case writes a one-channel or stereo 8000 Hz file from Data, reads it back, and compares the
// raw samples with Samples and the 16-bit copy with Sixteen.
TEST(WaveFormats, EachFormatReadsItsKnownSamplesAndTakesThemTo16Bits) {
  // 8-bit samples are unsigned around 128, so the 16-bit value is (s - 128) * 256: 255 gives 127 *
  // 256 = 32512 and 127 gives -256. For 24 and 32 bits only the top 16 bits survive: 0x123456
  // becomes 0x1234. Float samples are scaled by 2^31 and clamped: 0.5 gives 1 << 30, and 2.0 stops
  // at INT32_MAX.
  const std::vector<TFormatCase> cases = {
      {"8-bit",
       WaveFormatPCM,
       1,
       8,
       std::string("\x00\x80\xFF\x7F", 4),
       {0, 128, 255, 127},
       {-32768, 0, 32512, -256}},
      {"16-bit stereo",
       WaveFormatPCM,
       2,
       16,
       Le16(1000) + Le16(static_cast<uint16_t>(-2)) + Le16(0x7FFF) + Le16(0x8000),
       {1000, -2, 32767, -32768},
       {1000, -2, 32767, -32768}},
      {"24-bit",
       WaveFormatPCM,
       1,
       24,
       std::string("\x00\x00\x80\xFF\xFF\x7F\x56\x34\x12", 9),
       {-8388608, 8388607, 0x123456},
       {-32768, 32767, 0x1234}},
      {"32-bit",
       WaveFormatPCM,
       1,
       32,
       Le32(0x80000000u) + Le32(0x12345678u),
       {INT32_MIN, 0x12345678},
       {-32768, 0x1234}},
      {"float",
       WaveFormatFloat,
       1,
       32,
       Float32(0.5f) + Float32(-1.0f) + Float32(2.0f),
       {1 << 30, INT32_MIN, INT32_MAX},
       {16384, -32768, 32767}},
      // G.711: A-law D5 and 55 are the smallest steps (+8, -8), AA and 2A the largest (+-32256); µ-law FF and
      // 7F are both 0, 80 and 00 the largest (+-32124), 8F the lowest step of the top segment (+16764).
      {"A-law", WaveFormatALaw, 1, 8, "\xD5\x55\xAA\x2A", {8, -8, 32256, -32256}, {8, -8, 32256, -32256}},
      {"mu-law",
       WaveFormatMuLaw,
       1,
       8,
       std::string("\xFF\x7F\x80\x00\x8F", 5),
       {0, 0, 32124, -32124, 16764},
       {0, 0, 32124, -32124, 16764}},
  };
  TTempFolder folder;
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own file in the temporary folder, named after the case.
    const std::string path = folder / (std::string(c.Name) + ".wav");
    WriteBytes(path, WaveFile(c.Tag, c.Channels, 8000, c.Bits, c.Data));
    TWave wave;
    wave.ReadFromFile(path);
    // SampleCount counts frames, so it is multiplied by the channel count to match the flat
    // Samples list. A failing ASSERT returns from the whole test, so later cases are skipped
    // rather than indexed past their data.
    ASSERT_EQ(wave.SampleCount() * c.Channels, c.Samples.size());
    std::vector<int32_t> samples;
    // Frame by frame with channels inside, the same interleaved order in which Samples is listed.
    for (uint32_t i = 0; i < wave.SampleCount(); ++i)
      for (uint16_t channel = 0; channel < c.Channels; ++channel)
        samples.push_back(wave.Sample(i, channel));
    EXPECT_EQ(samples, c.Samples);
    // ConvertTo16Bits hands back a new wave, and the wave just read stays as it was.
    const std::unique_ptr<TWave> sixteen = wave.ConvertTo16Bits();
    EXPECT_EQ(sixteen->Format().BitsPerSample, 16);
    std::vector<int16_t> converted;
    for (uint32_t i = 0; i < sixteen->SampleCount(); ++i)
      for (uint16_t channel = 0; channel < c.Channels; ++channel)
        converted.push_back(static_cast<int16_t>(sixteen->Sample(i, channel)));
    EXPECT_EQ(converted, c.Sixteen);
    // One past the last frame must be refused with an exception instead of being read from beyond
    // the data.
    EXPECT_THROW(wave.Sample(wave.SampleCount(), 0), EArgumentException);
  }
}

// A mu-law file is kept as 16-bit PCM. With 2 channels that is 4 bytes per frame and 8000 * 4 =
// 32000 bytes a second. The 4 input bytes make 2 frames, so 8 data bytes follow the 44-byte
// header, 52 in all.
TEST(WaveFormats, CompandedSamplesBecome16BitPcmBehindTheCanonicalHeader) {
  TTempFolder folder;
  WriteBytes(folder / "mulaw.wav", WaveFile(WaveFormatMuLaw, 2, 8000, 8, std::string("\x80\x00\xFF\x7F", 4)));
  TWave wave;
  wave.ReadFromFile(folder / "mulaw.wav");
  const TWaveFormatChunk& f = wave.Format();
  EXPECT_EQ(f.FormatTag, WaveFormatPCM);
  EXPECT_EQ(f.BitsPerSample, 16);
  EXPECT_EQ(f.BytesPerSample, 4);
  EXPECT_EQ(f.BytesPerSecond, 32000u);
  EXPECT_EQ(wave.SampleCount(), 2u);
  EXPECT_EQ(wave.DataBytes(), 8u);
  EXPECT_EQ(wave.PreDataSize(), 44u);
  ASSERT_EQ(wave.CompleteWave().size(), 52u);
  // The first 44 bytes must equal a plain 16-bit PCM header of the same shape, so nothing of the
  // mu-law format chunk is kept.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave.CompleteWave().data()), 44),
            WaveFile(WaveFormatPCM, 2, 8000, 16, std::string(8, '\0')).substr(0, 44));
  EXPECT_EQ(wave.Sample(0, 0), 32124);
  EXPECT_EQ(wave.Sample(1, 1), 0);
}

TEST(WaveFormats, AWrittenWaveReadsBackTheSame) {
  TTempFolder folder;
  const std::unique_ptr<TWave> sine = Sine(22050, 440, 12000, 300, 2);
  ASSERT_TRUE(sine->WriteToFile(folder / "sine.wav"));
  // 300 stereo frames take 4 bytes each, so 1200 data bytes follow the 44-byte header.
  EXPECT_EQ(ReadBytes(folder / "sine.wav").size(), 44u + 300 * 4);
  TWave read;
  read.ReadFromFile(folder / "sine.wav");
  EXPECT_EQ(read.SampleCount(), 300u);
  EXPECT_EQ(read.SampleRate(), 22050u);
  EXPECT_EQ(read.Format().Channels, 2);
  // Written and read back, the whole byte image must be identical, header included.
  EXPECT_EQ(read.CompleteWave(), sine->CompleteWave());
}

// Only the bit count picks the tag: 32 bits gives float, 8 bits gives PCM. Two 8-bit channels make
// 2 bytes per frame, so 11025 * 2 = 22050 bytes a second, and one float channel at 48000 Hz makes
// 192000. A built wave holds just its 44-byte header.
TEST(WaveFormats, BuiltWavesTakeTheirFormatFromTheBits) {
  const TWave eight(2, 8, 11025), floats(1, 32, 48000);
  EXPECT_EQ(eight.Format().FormatTag, WaveFormatPCM);
  EXPECT_EQ(eight.Format().BytesPerSample, 2);
  EXPECT_EQ(eight.Format().BytesPerSecond, 22050u);
  EXPECT_EQ(floats.Format().FormatTag, WaveFormatFloat);
  EXPECT_EQ(floats.Format().BytesPerSecond, 192000u);
  EXPECT_EQ(floats.CompleteWave().size(), 44u);
  try {
    TWave wave(1, 24, 8000);
    FAIL() << "24 bits were accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid bits per sample. Only 8, 16 or 32 is supported.");
  }
}

// The length is (count - 1) * 1000 / rate milliseconds, rounded half up. For example, 22051
// samples at 22050 Hz give 1000 ms. At 8000 Hz, 5 samples give 0.5, which becomes 1; 13 give 1.5,
// which becomes 2; and 12 give 1.375, which becomes 1. Both 0 and 1 samples give 0.
TEST(WaveLength, CountsFromTheFirstSampleToTheLastRoundingHalvesUp) {
  struct {
    uint32_t Rate, Count, Milliseconds;
  } const cases[] = {{22050, 22051, 1000}, {22050, 1, 0}, {22050, 0, 0},
                     {8000, 5, 1},         {8000, 13, 2}, {8000, 12, 1}};
  for (const auto& c : cases) {
    TWave wave(1, 16, c.Rate);
    wave.SetSampleCount(c.Count);
    EXPECT_EQ(wave.Length(), c.Milliseconds) << c.Count << " samples at " << c.Rate;
  }
}

TEST(WaveChunks, ChunksOfOddSizeListsAndUnknownIdsAreWalkedOver) {
  TTempFolder folder;
  // The log is captured so that the test can search its text for the messages the reader writes.
  TMainLogScope log;
  const std::string path = folder / "chunks.wav";
  // An unknown chunk of odd size, a list with an info entry, a skipped chunk, a fact count below the data.
  const std::string chunks = Chunk("junk", "abc") + Chunk("LIST", "INFO" + Chunk("ISFT", "tool")) +
                             Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 8000, 2, 16)) +
                             Chunk("fact", Le32(2)) + Chunk("cue ", "x") +
                             Chunk("data", Le16(7) + Le16(8) + Le16(9));
  std::string bytes = RiffFile(chunks);
  // Bytes 4 to 7 hold the RIFF size. A wrong value there must still read, and the repair must be
  // logged.
  bytes.replace(4, 4, Le32(12345));  // a wrong count of the bytes that follow
  WriteBytes(path, bytes);
  TWave wave;
  wave.ReadFromFile(path);
  // The fact chunk says 2 while the data holds three 16-bit samples, and the smaller fact count
  // wins.
  EXPECT_EQ(wave.SampleCount(), 2u);
  EXPECT_EQ(wave.Sample(1, 0), 8);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Unknown chunk id 'junk' in file '" + path + "'!"), std::string::npos) << text;
  EXPECT_NE(text.find("Wave bytes following repaired in \"" + path + "\""), std::string::npos) << text;
  // The four bytes right after LIST name the list's type, so they must not be reported as an
  // unknown chunk id.
  EXPECT_EQ(text.find("'INFO'"), std::string::npos) << "the list's type is not a chunk";
}

TEST(WaveChunks, HeadersOnlyGiveTheLengthWithoutSamples) {
  TTempFolder folder;
  WriteBytes(folder / "a.wav", WaveFile(WaveFormatPCM, 1, 1000, 16, std::string(2 * 1501, '\1')));
  TWave wave;
  // This must be set before the read, so that only the headers are taken in.
  wave.SetWithoutData(true);
  wave.ReadFromFile(folder / "a.wav");
  // 1501 samples at 1000 Hz span 1500 ms, and that length comes from the data size alone.
  EXPECT_EQ(wave.Length(), 1500u);
  EXPECT_TRUE(wave.CompleteWave().empty());
}

TEST(WaveChunks, AFactCountBeyondTheSamplesCountsOnlyTheHeldOnes) {
  TTempFolder folder;
  // The fact count of a million is far beyond the two A-law bytes, so the count falls back to the
  // samples present. Two frames stored as 16 bits give 44 + 4 = 48 bytes.
  WriteBytes(folder / "a.wav", RiffFile(Chunk("fmt ", FormatBody(WaveFormatALaw, 1, 8000, 1, 8)) +
                                        Chunk("fact", Le32(1'000'000)) + Chunk("data", "\xD5\xD5")));
  TWave wave;
  wave.ReadFromFile(folder / "a.wav");
  EXPECT_EQ(wave.SampleCount(), 2u);
  EXPECT_EQ(wave.CompleteWave().size(), 48u);
}

TEST(WaveChunks, ARiffHeaderWithNothingElseIsAnEmptyWave) {
  TTempFolder folder;
  // The RIFF size of 4 covers only "WAVE", so there is no format and no data, and the read still
  // succeeds.
  WriteBytes(folder / "empty.wav", "RIFF" + Le32(4) + "WAVE");
  TWave wave;
  wave.ReadFromFile(folder / "empty.wav");
  EXPECT_EQ(wave.SampleCount(), 0u);
  EXPECT_EQ(wave.Length(), 0u);
}

TEST(WaveChunks, AFileThatCannotBeOpenedLeavesTheWaveAsItWas) {
  TTempFolder folder;
  // The scope counts the questions put to the user while a read fails.
  movarix::testing::TOutputScope files;
  TWave wave(1, 16, 8000);
  wave.SetSampleCount(3);
  wave.ReadFromFile(folder / "missing.wav");
  // A file that cannot be opened does not reset the earlier sample count of 3.
  EXPECT_EQ(wave.SampleCount(), 3u);
  EXPECT_EQ(files.Output().Questions, 1) << "the user is asked whether to try again";
}

struct TDamagedCase {
  const char* Name;
  std::string Bytes;
  std::string Reason;
};

TEST(WaveDamaged, EachDamageIsRefusedWithItsReasonAndLeavesAnEmptyWave) {
  // FormatBody takes tag, channels, rate, bytes per sample and bits, as the messages for the bad
  // cases show.
  const std::string format = Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 8000, 2, 16));
  const std::string data = Chunk("data", Le16(1) + Le16(2));
  std::string beyond = RiffFile(format + data);
  // The last 8 bytes are the data chunk's size field followed by its 4 sample bytes, so only the
  // size grows to 100.
  beyond.replace(beyond.size() - 8, 4, Le32(100));  // the data chunk claims more than the file holds
  const std::vector<TDamagedCase> cases = {
      {"11 bytes", "RIFF" + Le32(3) + "WAV", "File is truncated."},
      {"not a wave", "RIFF" + Le32(4) + "AVI ", "Invalid wave header (possibly not a wave file)."},
      {"not riff", "RIFX" + Le32(4) + "WAVE", "Invalid wave header (possibly not a wave file)."},
      {"unknown format", RiffFile(Chunk("fmt ", FormatBody(85, 1, 8000, 1, 8)) + data),
       "Invalid wave format. Chunk format tag is '85'."},
      {"two data chunks", RiffFile(format + data + data), "Duplicate data chunk."},
      {"data beyond the end", beyond, "File is truncated."},
      {"short format chunk",
       RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 8000, 2, 16).substr(0, 14)) + data),
       "File is truncated."},
      {"samples before the format", RiffFile(data + format), "Wave samples come before their format."},
      {"no channels", RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 0, 8000, 2, 16)) + data),
       "Invalid wave format. The wave has no channels."},
      {"huge sample rate",
       RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 4'000'000'000u, 2, 16)) + data),
       "Invalid wave format. Sample rate '4000000000' Hz is outside 1 to '768000' Hz."},
      {"no sample rate", RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 0, 2, 16)) + data),
       "Invalid wave format. Sample rate '0' Hz is outside 1 to '768000' Hz."},
      {"no bits", RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 8000, 2, 0)) + data),
       "Invalid wave format. Bits per sample are 0."},
      {"samples larger than their place",
       RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 2, 8000, 2, 16)) + data),
       "Invalid wave format. '2' channels of '16' bits do not fit '2' bytes per sample."},
      {"no bytes per sample", RiffFile(Chunk("fmt ", FormatBody(WaveFormatPCM, 1, 8000, 0, 16)) + data),
       "Invalid wave format. Bytes per sample are 0."},
  };
  TTempFolder folder;
  for (const TDamagedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder / "damaged.wav";
    WriteBytes(path, c.Bytes);
    // The wave starts with 4 samples, so a refused read must be seen to clear what was there.
    TWave wave(1, 16, 8000);
    wave.SetSampleCount(4);
    try {
      wave.ReadFromFile(path);
      ADD_FAILURE() << "read without complaint";
    } catch (const EReadFileException& e) {
      // Each reason is followed by ": " and the file's path.
      EXPECT_EQ(e.Message(), c.Reason + ": " + path);
    }
    EXPECT_EQ(wave.SampleCount(), 0u);
    EXPECT_TRUE(wave.CompleteWave().empty());
  }
}

// Every cut of a good file and hundreds of files with changed bytes: each read ends in a wave or a refusal,
// and the samples a wave counts lie inside the memory it holds (the address sanitizer build watches every
// read).
TEST(WaveDamaged, CutAndChangedFilesNeverReadPastTheirEnd) {
  TTempFolder folder;
  // A good file with a list, a stereo mu-law format, a fact count of 3 and 6 data bytes is the
  // base for every cut and change.
  const std::string good = RiffFile(Chunk("LIST", "INFO" + Chunk("ICMT", "x")) +
                                    Chunk("fmt ", FormatBody(WaveFormatMuLaw, 2, 8000, 2, 8)) +
                                    Chunk("fact", Le32(3)) + Chunk("data", "\x01\x02\x03\x04\x05\x06"));
  const std::string path = folder / "cut.wav";
  int read = 0, refused = 0;
  const auto readAll = [&](const std::string& bytes) {
    WriteBytes(path, bytes);
    TWave wave;
    try {
      wave.ReadFromFile(path);
    } catch (const EReadFileException&) {
      ++refused;
      return;
    }
    ++read;
    // The sum is taken in 64 bits, so a huge count from a changed fact chunk cannot wrap around to
    // a small number.
    const uint64_t counted = wave.PreDataSize() + uint64_t{wave.SampleCount()} * wave.Format().BytesPerSample;
    // Taking the maximum with PreDataSize lets a wave with no samples hold no bytes at all.
    ASSERT_LE(counted, std::max<uint64_t>(wave.CompleteWave().size(), wave.PreDataSize()));
    if (wave.SampleKind() == skNone) return;
    for (uint32_t i = 0; i < wave.SampleCount(); ++i)
      for (uint16_t c = 0; c < wave.Format().Channels; ++c)
        wave.Sample(i, c);
    // ConvertChannels accepts only mono or stereo sources, so waves with other channel counts are
    // not converted.
    if (wave.Format().Channels <= 2) {
      EXPECT_EQ(wave.ConvertChannels(2, 65536, 0)->SampleCount(), wave.SampleCount());
    }
  };
  // Every prefix of the good file is read, from empty to complete.
  for (size_t length = 0; length <= good.size(); ++length)
    readAll(good.substr(0, length));
  // The fixed seed gives the same changed files on every run.
  std::mt19937 random(23);
  for (int round = 0; round < 400; ++round) {
    std::string changed = good;
    for (int n = 0; n < 3; ++n)
      changed[random() % changed.size()] = static_cast<char>(random());
    readAll(changed);
  }
  // Both outcomes must occur often, so that both the reading path and the refusing path are really
  // exercised.
  EXPECT_GT(read, 20);
  EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace movarix::test

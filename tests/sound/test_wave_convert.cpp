// The conversions for playing: panning into two channels, and another sample rate by interpolation, checked
// on single samples and on generated sines (frequency and level kept).
#include <gtest/gtest.h>

#include <cmath>

#include "SoundTestSupport.h"
#include "sound/uWave.h"

namespace movarix::test {
namespace {

// Builds an 8000 Hz wave from interleaved samples: item i goes to frame i / channels, channel i %
// channels. The count is rounded down to whole frames.
std::unique_ptr<TWave> WaveOf(uint16_t channels, uint16_t bits, const std::vector<int32_t>& samples) {
  auto wave = std::make_unique<TWave>(channels, bits, 8000);
  wave->SetSampleCount(static_cast<uint32_t>(samples.size() / channels));
  for (size_t i = 0; i < samples.size(); ++i)
    wave->SetSample(static_cast<uint32_t>(i / channels), static_cast<uint16_t>(i % channels), samples[i]);
  return wave;
}

// The inverse of WaveOf: returns the samples interleaved, frame by frame.
std::vector<int32_t> SamplesOf(const TWave& wave) {
  std::vector<int32_t> samples;
  for (uint32_t i = 0; i < wave.SampleCount(); ++i)
    for (uint16_t c = 0; c < wave.Format().Channels; ++c)
      samples.push_back(wave.Sample(i, c));
  return samples;
}

// Gains are fractions of 65536, so 32768 halves a side and the product is truncated: -3 * 0.5 =
// -1.5 gives -1. 8-bit samples are taken about 128 first: 0 is -128, halved to -64, and stored as
// 64; 125 is -3, which becomes -1 and is stored as 127.
TEST(ConvertChannels, GainsScaleEachSideTruncatingTowardZero) {
  struct {
    const char* Name;
    uint16_t Channels, Bits;
    std::vector<int32_t> In;
    uint32_t Left, Right;
    std::vector<int32_t> Out;
  } const cases[] = {
      {"16-bit mono", 1, 16, {1000, -3, -32768}, 65536, 32768, {1000, 500, -3, -1, -32768, -16384}},
      {"16-bit stereo", 2, 16, {100, 200, -7, 7}, 16384, 65536, {25, 200, -1, 7}},
      {"16-bit silent side", 1, 16, {32767}, 0, 65536, {0, 32767}},
      // 8-bit samples around 128: 0 is -128, 255 is +127.
      {"8-bit mono", 1, 8, {0, 255, 125}, 32768, 65536, {64, 0, 191, 255, 127, 125}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TWave> source = WaveOf(c.Channels, c.Bits, c.In);
    const std::unique_ptr<TWave> stereo = source->ConvertChannels(2, c.Left, c.Right);
    EXPECT_EQ(stereo->Format().Channels, 2);
    EXPECT_EQ(stereo->Format().BitsPerSample, c.Bits);
    EXPECT_EQ(stereo->SampleRate(), 8000u);
    EXPECT_EQ(SamplesOf(*stereo), c.Out);
  }
}

TEST(ConvertChannels, FloatingPointSamplesKeepTheirFraction) {
  TWave source(1, 32, 8000);
  source.SetSampleCount(1);
  // A 32-bit wave holds floats, so the sample is set and read as a double.
  source.SetFloatSample(0, 0, -0.75);
  const std::unique_ptr<TWave> stereo = source.ConvertChannels(2, 65536, 16384);
  EXPECT_DOUBLE_EQ(stereo->FloatSample(0, 0), -0.75);
  // -0.75 * 16384 / 65536 = -0.1875, with no truncation for floats.
  EXPECT_DOUBLE_EQ(stereo->FloatSample(0, 1), -0.1875);
}

// The target must be 2 channels, and the source must have 1 or 2.
TEST(ConvertChannels, OnlyMonoOrStereoBecomesStereo) {
  EXPECT_THROW(WaveOf(1, 16, {1})->ConvertChannels(1, 65536, 65536), ENotImplemented);
  EXPECT_THROW(TWave(3, 16, 8000).ConvertChannels(2, 65536, 65536), ENotImplemented);
}

// Output sample k lies at position k * from / to in the input, and beyond the last input sample
// the last value repeats. Halves round to even: 0.5 gives 0, 1.5 gives 2 and -1.5 gives -2.
// Halving the rate keeps every second sample.
TEST(ConvertSampleRate, InterpolatesBetweenNeighboursRoundingHalvesToEven) {
  struct {
    const char* Name;
    std::vector<int32_t> In;
    uint32_t To;
    std::vector<int32_t> Out;
  } const cases[] = {
      // positions 0, 0.5, 1, 1.5: the last repeats the last sample
      {"doubled", {0, 100}, 16000, {0, 50, 100, 100}},
      {"half to even, down", {0, 1}, 16000, {0, 0, 1, 1}},
      {"half to even, up", {1, 2}, 16000, {1, 2, 2, 2}},
      {"negative halves", {-1, -2}, 16000, {-1, -2, -2, -2}},
      {"thirds", {0, 300, 600}, 12000, {0, 200, 400, 600}},
      {"halved", {10, 20, 30, 40}, 4000, {10, 30}},
      {"same rate", {5, -5, 7}, 8000, {5, -5, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TWave> converted = WaveOf(1, 16, c.In)->ConvertSampleRate(c.To);
    EXPECT_EQ(converted->SampleRate(), c.To);
    EXPECT_EQ(SamplesOf(*converted), c.Out);
  }
  // Each channel by itself.
  EXPECT_EQ(SamplesOf(*WaveOf(2, 16, {0, 1000, 100, -1000})->ConvertSampleRate(16000)),
            (std::vector<int32_t>{0, 1000, 50, 0, 100, -1000, 100, -1000}));
}

// Both 8 and 32 bits must throw the same message.
TEST(ConvertSampleRate, OnlySixteenBitWavesAreConverted) {
  for (uint16_t bits : {8, 32}) {
    try {
      TWave(1, bits, 8000).ConvertSampleRate(16000);
      ADD_FAILURE() << bits << " bits were converted";
    } catch (const ENotImplemented& e) {
      EXPECT_EQ(e.Message(), "Invalid bits per sample. Only 16 PCM is supported.");
    }
  }
}

// The level (root mean square) of one channel, and its frequency from the crossings of zero.
struct TSignal {
  double Level;
  double Frequency;
};

// The level is the root mean square of all samples. The frequency comes from sign changes: between
// the first and the last change lie (crossings - 1) half periods over (last - first) samples. At
// 1000 Hz and 44100 Hz a second holds about 2000 changes, so (2000 - 1) / 2 periods over about
// 44100 samples gives about 1000 Hz.
TSignal Measure(const TWave& wave, uint16_t channel) {
  double squares = 0;
  int crossings = 0;
  uint32_t first = 0, last = 0;
  for (uint32_t i = 0; i < wave.SampleCount(); ++i) {
    const double s = wave.Sample(i, channel);
    squares += s * s;
    if (i > 0 && (wave.Sample(i - 1, channel) < 0) != (s < 0)) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  const double periods = (crossings - 1) / 2.0;
  return {std::sqrt(squares / wave.SampleCount()), periods * wave.SampleRate() / (last - first)};
}

TEST(ConvertSine, RateAndChannelConversionsKeepFrequencyAndLevel) {
  // The root mean square of a sine is its amplitude divided by √2.
  const double amplitude = 20000, level = amplitude / std::sqrt(2.0);
  const std::unique_ptr<TWave> sine = Sine(44100, 1000, amplitude, 44100);
  const TSignal original = Measure(*sine, 0);
  ASSERT_NEAR(original.Frequency, 1000, 1);
  ASSERT_NEAR(original.Level, level, level * 0.002);
  for (uint32_t rate : {96000u, 48000u, 22050u, 8000u}) {
    SCOPED_TRACE(rate);
    const std::unique_ptr<TWave> converted = sine->ConvertSampleRate(rate);
    // One second in keeps one second out, so the count equals the new rate.
    EXPECT_EQ(converted->SampleCount(), rate);
    const TSignal s = Measure(*converted, 0);
    EXPECT_NEAR(s.Frequency, 1000, 1);
    // Linear interpolation loses a little of the top at low rates: 1 % at 8 kHz.
    EXPECT_NEAR(s.Level, level, level * 0.015);
  }
  // The right gain is 16384 / 65536, so that channel's level must be a quarter.
  const std::unique_ptr<TWave> stereo = sine->ConvertChannels(2, 65536, 16384);
  const TSignal left = Measure(*stereo, 0), right = Measure(*stereo, 1);
  EXPECT_NEAR(left.Frequency, 1000, 1);
  EXPECT_NEAR(right.Frequency, 1000, 1);
  EXPECT_NEAR(left.Level, level, level * 0.002);
  EXPECT_NEAR(right.Level, level / 4, level * 0.002);
}

}  // namespace
}  // namespace movarix::test

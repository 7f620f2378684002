// Helpers of the sound tests: wave files built byte by byte, a main log whose lines a test can read, an
// output that records what would have been played, and environment variables set for one test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/test_file_support.h"
#include "log/uFileLogger.h"
#include "sound/uSoundOutput.h"
#include "sound/uWave.h"

namespace movarix::test {

using movarix::testing::ReadBytes;
using movarix::testing::TTempFolder;
using movarix::testing::WriteBytes;

inline std::string Le16(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string Le32(uint32_t value) {
  return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16));
}

// A chunk: id, size, the body and a pad byte after a body of odd size.
inline std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// The 16 bytes of a format chunk's body.
inline std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bytesPerSample,
                              uint16_t bits) {
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * bytesPerSample) + Le16(bytesPerSample) +
         Le16(bits);
}

// "RIFF", the size of what follows, "WAVE" and the chunks.
inline std::string RiffFile(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// A file of one format chunk and one data chunk.
inline std::string WaveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                            const std::string& data) {
  const auto bytesPerSample = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return RiffFile(Chunk("fmt ", FormatBody(tag, channels, rate, bytesPerSample, bits)) + Chunk("data", data));
}

// A 16-bit sine of the given frequency and amplitude.
inline std::unique_ptr<TWave> Sine(uint32_t rate, double frequency, double amplitude, uint32_t frames,
                                   uint16_t channels = 1) {
  auto wave = std::make_unique<TWave>(channels, uint16_t{16}, rate);
  wave->SetSampleCount(frames);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c)
      wave->SetSample(
          i, c, static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate))));
  return wave;
}

// The main log in a folder of its own at debug level, for one test; Lines() closes it and gives its text.
class TMainLogScope {
 public:
  TMainLogScope() {
    CreateMainLog(FFolder / "main.log");
    MainLog()->SetLoggingLevel(mlDebug);
  }
  ~TMainLogScope() {
    if (MainLog()) FreeMainLog();
  }
  std::string Text() {
    if (MainLog()) FreeMainLog();
    return ReadBytes(FFolder / "main.log");
  }
  // How often the text occurs in the log.
  size_t Count(const std::string& text) {
    const std::string log = Text();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++count;
    return count;
  }

 private:
  TTempFolder FFolder;
};

// Records what is played instead of playing it.
class TRecordingOutput : public ISoundOutput {
 public:
  void PlayWave(std::shared_ptr<const TWave> wave) override {
    Calls.push_back("wave");
    Waves.push_back(std::move(wave));
  }
  void Stop() override { Calls.push_back("stop"); }
  void PlayFile(const std::string& fileName) override { Calls.push_back("file " + fileName); }

  std::vector<std::string> Calls;
  std::vector<std::shared_ptr<const TWave>> Waves;
};

// Installs a recording output for the life of the object.
class TOutputScope {
 public:
  TOutputScope() : FOutput(std::make_shared<TRecordingOutput>()) { SetSoundOutput(FOutput); }
  ~TOutputScope() { SetSoundOutput(nullptr); }
  TRecordingOutput& Output() { return *FOutput; }

 private:
  std::shared_ptr<TRecordingOutput> FOutput;
};

// Sets environment variables for the life of the object, then puts back what they were.
class TEnvironmentScope {
 public:
  TEnvironmentScope() = default;
  TEnvironmentScope(const TEnvironmentScope&) = delete;
  TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;
  ~TEnvironmentScope() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      if (it->second.first)
        setenv(it->first.c_str(), it->second.second.c_str(), 1);
      else
        unsetenv(it->first.c_str());
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    FSaved.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> FSaved;
};

}  // namespace movarix::test

// Plays one wave from memory through Qt Multimedia's audio sink on the main thread, without waiting: a new
// wave stops the one before.
#pragma once

#include <QBuffer>
#include <functional>
#include <memory>
#include <string>

class QAudioSink;

namespace movarix {

class TWave;

class TWavePlayer {
 public:
  // Told once per failure kind when the system has no sound output or refuses to play.
  using TUnavailable = std::function<void(const std::string& reason)>;
  explicit TWavePlayer(TUnavailable onUnavailable);
  ~TWavePlayer();
  TWavePlayer(const TWavePlayer&) = delete;
  TWavePlayer& operator=(const TWavePlayer&) = delete;

  // Starts a 16-bit wave and returns; the wave is kept until it has played or another one starts.
  void Play(std::shared_ptr<const TWave> wave);
  void Stop();
  bool Playing() const { return FSink != nullptr; }

 private:
  TUnavailable FOnUnavailable;
  std::unique_ptr<QAudioSink> FSink;
  QBuffer FBuffer;
  std::shared_ptr<const TWave> FWave;
};

}  // namespace movarix

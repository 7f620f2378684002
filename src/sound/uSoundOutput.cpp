/*
 * Holds one process-wide sound output behind a mutex. SoundOutput returns a shared_ptr copy, so a
 * caller keeps a working output even after another thread replaces it. The output starts silent
 * and goes back to silent when null is installed.
 */
#include "sound/uSoundOutput.h"

#include <mutex>

namespace movarix {

namespace {

class TSilentOutput : public ISoundOutput {
 public:
  void PlayWave(std::shared_ptr<const TWave>) override {}
  void Stop() override {}
  void PlayFile(const std::string&) override {}
};

std::mutex OutputMutex;
std::shared_ptr<ISoundOutput>& CurrentOutput() {
  static std::shared_ptr<ISoundOutput> output = std::make_shared<TSilentOutput>();
  return output;
}

}  // namespace

std::shared_ptr<ISoundOutput> SoundOutput() {
  std::lock_guard lock(OutputMutex);
  return CurrentOutput();
}

void SetSoundOutput(std::shared_ptr<ISoundOutput> output) {
  std::lock_guard lock(OutputMutex);
  CurrentOutput() = output ? std::move(output) : std::make_shared<TSilentOutput>();
}

}  // namespace movarix

#include "sound/ui/uCanberraPlayer.h"

#include <canberra.h>

#include "files/uProjectInfo.h"

namespace movarix {

namespace {

// The one sound id of this program: a new sound does not cancel the one before, the end cancels all.
constexpr uint32_t SoundId = 1;

}  // namespace

TCanberraPlayer::TCanberraPlayer(TUnavailable onUnavailable)
    : TQoThread("Theme sounds"), FOnUnavailable(std::move(onUnavailable)) {
  Start();
}

TCanberraPlayer::~TCanberraPlayer() {
  TerminateAndWaitFor();
}

void TCanberraPlayer::PlayFile(const std::string& fileName) {
  {
    auto lock = LockState();
    FWaiting.push_back(fileName);
    while (FWaiting.size() > MaxWaiting) {
      FWaiting.pop_front();
      ++FHandled;
    }
  }
  Wake();
}

void TCanberraPlayer::Execute() {
  ca_context* context = nullptr;
  int opened = ca_context_create(&context);
  if (opened == CA_SUCCESS) {
    const std::string name = ProjectInfo().GetProjectInfo(piProductName);
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, name.c_str(), nullptr);
    opened = ca_context_open(context);
  }
  while (true) {
    SuspendUntil([this] { return !FWaiting.empty(); });
    if (Terminated()) break;
    std::string fileName;
    {
      auto lock = LockState();
      fileName = std::move(FWaiting.front());
      FWaiting.pop_front();
    }
    // Without a device the context still opens, and playing an existing file fails.
    const int error = opened != CA_SUCCESS
                          ? opened
                          : ca_context_play(context, SoundId, CA_PROP_MEDIA_FILENAME, fileName.c_str(),
                                            CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    if (error != CA_SUCCESS) FOnUnavailable(ca_strerror(error));
    ++FHandled;
  }
  if (context) {
    ca_context_cancel(context, SoundId);
    ca_context_destroy(context);
  }
}

}  // namespace movarix

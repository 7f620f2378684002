// What a long operation shows on the desktop: the busy cursor over the whole program while it runs, and its
// end sound, the sound theme's "complete". There is no taskbar progress.
#pragma once

#include "process/uLongOperation.h"

namespace movarix {

class TGUILongOperationView : public ILongOperationView {
 public:
  // The wait cursor, or the arrow with the busy mark for work in the background; nested operations stack.
  void SetBusyCursor(bool background) override;
  void RestoreCursor() override;
  bool SetTaskbarProgressState(TTaskbarProgressState) override { return false; }
  void PlayEventSound(const std::string& eventName) override;
};

}  // namespace movarix

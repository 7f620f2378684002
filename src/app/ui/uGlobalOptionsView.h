// What the windows do with the global look options: the menu item height, the background texture and
// colour of every window, and the visual style; and with a new language: their texts translated again.
#pragma once

#include "app/uGlobalOptions.h"

namespace movarix {

class TGlobalOptionsView : public IGlobalOptionsView {
 public:
  void Apply(TGlobalOption option, bool changed) override;
};

}  // namespace movarix

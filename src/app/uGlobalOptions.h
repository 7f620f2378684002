// The global options of the program: language, desktop entries, start at log-on, menu item height, window
// background and visual style, kept in section "Global Options" of MainIni, and their effects.
#pragma once

#include <cstdint>
#include <memory>

#include "settings/uOptions.h"

namespace movarix {

enum TGlobalOption : uint8_t {
  goLanguage,
  goStartMenuIcon,
  goDesktopIcon,
  goQuickLaunchIcon,
  goRunAfterStartUp,
  goMenuItemHeightScale,
  goWindowBackgroundTexture,
  goWindowBackgroundColor,
  goVisualStyle
};
inline constexpr int32_t GlobalOptionCount = 9;
inline constexpr const char* GlobalOptionsSection = "Global Options";
// The system button face as a stored colour value.
inline constexpr int32_t ButtonFaceColorValue = -16777201;

// The descriptors and the values of the global options (the values start at the defaults).
TOptions& GlobalOptions();
TParams& GlobalParams();

// What the windows do with the look options; the desktop program sets it.
class IGlobalOptionsView {
 public:
  virtual ~IGlobalOptionsView() = default;
  // The option's value holds from now on: goLanguage, goMenuItemHeightScale, goWindowBackgroundTexture,
  // goWindowBackgroundColor and goVisualStyle. changed: the user changed it and the windows show it at
  // once; otherwise the options were just read.
  virtual void Apply(TGlobalOption option, bool changed) = 0;
};
void SetGlobalOptionsView(std::shared_ptr<IGlobalOptionsView> view);

// Fills the language list and limits and the visual-style default when reading, then reads or writes the
// values; after reading, the dictionary takes the stored language, the windows take the look options and
// the visual style is applied.
void RWGlobalOptions(bool save);
// Gives effect to a changed option: the dictionary's language, a desktop entry created or deleted, the
// look of the windows. An index beyond the table does nothing.
void ApplyGlobalOption(int32_t index);
// The four options that mirror the system take what exists: the menu entry, the desktop launcher and the
// autostart entry (the quick launch, which these desktops lack, keeps its value).
void ReadGlobalOptionsFromSystem();

}  // namespace movarix

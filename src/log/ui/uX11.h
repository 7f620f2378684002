// Small questions to the X server the program is connected to: the owner of a screen's selection and a
// window's property. Without X11 (another platform, or a build without xcb) every answer is "none".
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

// The window that owns the selection prefix + the default screen's number ("_NET_WM_CM_S0"); 0 for none.
uint32_t ScreenSelectionOwner(const std::string& prefix);
// The bytes of a window's property, whatever its type; empty when it is missing.
std::string WindowProperty(uint32_t window, const std::string& property);

}  // namespace movarix

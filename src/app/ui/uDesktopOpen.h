// Opening a file, a folder or a web address in the program that the desktop associates with it.
#pragma once

#include <functional>
#include <string>

namespace movarix {

// Opens the target and tells whether the desktop took it; the default asks the desktop's services (which
// start the program and do not wait for it). Tests replace it.
using TDesktopOpener = std::function<bool(const std::string& target)>;
TDesktopOpener& DesktopOpener();

// Opens a file or folder (a path) or an address ("https://..."); a failure is reported as an error.
void OpenWithDesktop(const std::string& target);

}  // namespace movarix

// Desktop notifications: a short message (a summary and a body) shown by the desktop's notification
// service (freedesktop, over D-Bus), sent without waiting for it; without a service nothing happens.
#pragma once

#include <functional>
#include <string>

namespace movarix {

// Sends one notification; the default hands it to the session's notification service. Tests replace it.
using TDesktopNotifier = std::function<void(const std::string& summary, const std::string& body)>;
TDesktopNotifier& DesktopNotifier();

void NotifyDesktop(const std::string& summary, const std::string& body);

}  // namespace movarix

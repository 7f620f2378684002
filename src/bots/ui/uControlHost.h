// The desktop program's side of the control server: commands run on the GUI thread, and "reload" reads
// the bot root folder through the main window, as its own command does.
#pragma once

#include <functional>
#include <string>

#include "bots/uControlServer.h"

namespace movarix {

class TfMain;

class TDesktopControlHost : public IControlHost {
 public:
  explicit TDesktopControlHost(TfMain& form) : FForm(form) {}
  // Runs the job in the window's event loop; a job still waiting when the window goes is dropped.
  void Post(std::function<void()> job) override;
  std::string Reload() override;

 private:
  TfMain& FForm;
};

}  // namespace movarix

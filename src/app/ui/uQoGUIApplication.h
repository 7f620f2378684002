// The application object of this program: the common menu, the web update check, the splash screen, the
// usage report, and a seasonal mark in the caption.
#pragma once

#include <memory>
#include <string>

#include "app/ui/uGUIApplication.h"

namespace movarix {

class TCustomSplashScreen;

// The caption on the program's start date: a snowman after it on 24 December, around it on 1 January.
std::string SeasonalCaption(const std::string& caption, int month, int day);

class TQoGUIApplication : public TGUIApplication {
 public:
  TQoGUIApplication();
  ~TQoGUIApplication() override;
  TCustomSplashScreen* SplashScreen() const { return FSplashScreen.get(); }

 protected:
  void AddModules() override;
  // The windowed sequence, then the splash screen (unless minimized) and the usage report.
  void Initialize() override;
  void Finalize() override;
  // Marks the caption by the start date and hands the splash screen the initialization time.
  void DoRun() override;

 private:
  std::unique_ptr<TCustomSplashScreen> FSplashScreen;
  int FStartMonth = 0;
  int FStartDay = 0;
};

}  // namespace movarix

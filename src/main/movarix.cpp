// The desktop program: the main window over the bots of a bot root folder, until the window closes or the
// program is ended.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "app/uArguments.h"
#include "app/ui/uCommonMenu.h"
#include "app/ui/uQoGUIApplication.h"
#include "bots/uControlServer.h"
#include "bots/uMovarix.h"
#include "bots/ui/uControlHost.h"
#include "bots/ui/uMain.h"
#include "expr/ui/uOptionsDialog.h"
#include "log/uMessages.h"
#include "main/uLimitArguments.h"
#include "sound/ui/uDesktopSounds.h"

using namespace movarix;

namespace {

// The desktop program's application object, with the arguments of the bots' limits.
class TMovarixApplication : public TQoGUIApplication {
 public:
  TLimitArguments& Limits() { return FLimits; }

 protected:
  void AddArguments() override {
    TQoGUIApplication::AddArguments();
    FLimits.AddTo(*Arguments());
  }

 private:
  TLimitArguments FLimits;
};

}  // namespace

int main(int argc, char* argv[]) {
  // The toolkit first: the application object's initialization shows dialogs and the splash screen.
  QApplication toolkit(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/movarix.png")));
  SetProcessCommandLine(CommandLineFromArgv(std::vector<std::string>(argv, argv + argc)));
  GlobalOptionsCommand() = [] { ShowGlobalOptionsDialog(); };
  {
    auto application = CreateApplication<TMovarixApplication>();
    if (application->Initialized() && !application->VersionOnly()) {
      try {
        // the sounds end, storing their options, before the application object frees the settings files
        TDesktopSounds sounds;
        // the manager is freed before the main window; the window shows what an earlier run left running
        TMovarix movarix(TMovarix::lrKeep);
        application->Limits().ApplyTo(movarix);
        TfMain* fMain = application->CreateForm<TfMain>();
        fMain->SetMovarix(&movarix);
        // Commands from other shells reach the bots through the window's event loop, until the bots stop.
        TDesktopControlHost controlHost(*fMain);
        std::unique_ptr<TControlServer> controlServer = StartControlServer(movarix, controlHost);
        // After the main window closed, the bots stop while a small window counts them.
        TEndingWork ending = BotsEndingWork(movarix);
        ending.Start = [&controlServer, start = std::move(ending.Start)] {
          controlServer.reset();
          if (start) start();
        };
        application->SetEndingWork(std::move(ending));
        application->Run();
        application->SetEndingWork({});
        controlServer.reset();
        fMain->SetMovarix(nullptr);
      } catch (const std::exception& e) {
        ReportException(e);
      }
    }
  }
  return ApplicationExitCode();
}

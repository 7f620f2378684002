// The headless program: supervises the bots of a bot root folder until SIGINT or SIGTERM, or, given a
// command ("status", "stop NAME" ...), sends it to the supervisor that runs on the same settings.
#include <signal.h>

#include <string>
#include <vector>

#include "app/uArguments.h"
#include "bots/uMovarix.h"
#include "main/uConsoleApplication.h"
#include "main/uControlClient.h"

using namespace movarix;

int main(int argc, char* argv[]) {
  if (argc > 1 && IsControlCommand(argv[1]))
    return RunControlCommand(std::vector<std::string>(argv + 1, argv + argc));
  // The signals are taken by the main loop; every thread started later inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A closed output (a pipe whose reader ended) must not end the program before it has stopped the bots.
  signal(SIGPIPE, SIG_IGN);

  SetProcessCommandLine(CommandLineFromArgv(std::vector<std::string>(argv, argv + argc)));
  {
    auto application = CreateApplication<TConsoleApplication>();
    if (application->Initialized()) {
      if (application->HelpOnly()) {
        application->Run();
      } else {
        // the manager is freed, stopping every bot, before the application object
        TMovarix movarix;
        application->SetMovarix(&movarix);
        application->Run();
        application->SetMovarix(nullptr);
      }
    }
  }
  return ApplicationExitCode();
}

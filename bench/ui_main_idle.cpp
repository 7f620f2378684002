// The idle cost of the main window: CPU time of the main thread per minute while the window shows 100
// running bots that print nothing, beside the same window showing no bots, measured in the same run. The bots
// are light stand-ins (a shell script that prints the connected line and sleeps) run through the manager's
// "Python" setting. The whole process's CPU time (supervision and pipe readers included) is printed too.
// Usage: bench_ui_main_idle [bots (100)] [seconds per measurement (30)]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "bots/ui/uMain.h"
#include "controls/uDView.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDIniFile.h"
#include "ui_support.h"

namespace {

using namespace movarix;

double ThreadCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TCost {
  double MainThread;  // CPU seconds per minute
  double Process;
};

// Runs the message loop for the period and gives the CPU time it took, per minute.
TCost IdleCost(int seconds) {
  const double thread = ThreadCpuSeconds(), process = ProcessCpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double scale = 60.0 / seconds;
  return {(ThreadCpuSeconds() - thread) * scale, (ProcessCpuSeconds() - process) * scale};
}

void WaitUntil(const std::function<bool()>& condition) {
  while (!condition()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int botCount = argc > 1 ? std::atoi(argv[1]) : 100;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  // Settings, logs and bots in a folder of their own, before the program's folders are first read.
  bench::TBenchFolder work("main");
  bench::UseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  {
    bench::TBenchSettings settings;
    TDIniFile& mainIni = settings.Main;
    const std::string root = work.Path() + "bots/";
    CreateDirectoryChain(root);
    std::ofstream(root + "lichess-bot.py") << "echo \"You're now connected to https://lichess.org/ and "
                                              "awaiting challenges.\"\nexec sleep 100000\n";
    mainIni.WriteString("Bots", "RootDirectory", root);
    mainIni.WriteString("Bots", "Python", "/bin/sh");
    {
      TMovarix movarix;
      TfMain window;
      window.SetMovarix(&movarix);
      window.resize(1200, 800);
      window.show();
      // The baseline: the same window over a folder without bots, once its first paint is done.
      IdleCost(2);
      const TCost empty = IdleCost(seconds);

      for (int i = 0; i < botCount; ++i)
        std::ofstream(root + "bot-" + std::to_string(i) + ".yml") << "token: \"bench\"\n";
      window.ReadBotFolder();
      for (TLichessBot* bot : movarix.LichessBots())
        bot->ForceStart();
      WaitUntil([&] { return movarix.RunningBotCount() == static_cast<uint32_t>(botCount); });
      for (TLichessBot* bot : movarix.LichessBots())
        WaitUntil([bot] { return bot->State() == bsStarted; });
      IdleCost(2);  // the first looks at the new rows and their repaint
      const TCost running = IdleCost(seconds);

      std::printf("main window idle, %d s per measurement, CPU seconds per minute (share of one core):\n",
                  seconds);
      std::printf("  no bots:            main thread %.4f (%.3f %%), process %.4f\n", empty.MainThread,
                  empty.MainThread / 0.6, empty.Process);
      std::printf("  %3d running bots:   main thread %.4f (%.3f %%), process %.4f\n", botCount,
                  running.MainThread, running.MainThread / 0.6, running.Process);
      std::printf("  ratio of the main thread's cost, %d bots to none: %.2f\n", botCount,
                  empty.MainThread > 0 ? running.MainThread / empty.MainThread : 0.0);
      window.SetMovarix(nullptr);
    }
  }
  return 0;
}

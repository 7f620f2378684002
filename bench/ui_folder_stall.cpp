// How long the main thread stops while the main window reads a bot root folder of 100 configuration files:
// the longest time between two events of a 10 ms timer while the folder is read again and again, beside the
// longest such time of the same timer with nothing to do, measured in the same run. The reads are measured
// twice: with the system bus as the machine has it, and with a logind that takes the Inhibit call and never
// answers (a hung bus), whose power request must not hold the window either.
// Usage: bench_ui_folder_stall [files (100)] [reads per measurement (20)]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "bots/uMovarix.h"
#include "bots/ui/uMain.h"
#include "files/uFiles.h"
#include "process/FakeLogind.h"
#include "ui_support.h"

namespace {

using namespace movarix;

constexpr int TimerMs = 10;
constexpr int SpacingMs = 250;  // between two reads

struct TStall {
  double LongestMs = 0;
  int Events = 0;
};

// Runs the message loop with a 10 ms timer for the given number of steps of SpacingMs, calling work at each
// step, and gives the longest time between two timer events.
TStall LongestStall(int steps, const std::function<void()>& work) {
  TStall stall;
  QElapsedTimer clock;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(TimerMs);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (stall.Events++ > 0) stall.LongestMs = std::max(stall.LongestMs, clock.nsecsElapsed() / 1e6);
    clock.restart();
  });
  QTimer steady;
  steady.setInterval(SpacingMs);
  int done = 0;
  QEventLoop loop;
  QObject::connect(&steady, &QTimer::timeout, [&] {
    if (done++ == steps) {
      loop.quit();
      return;
    }
    if (work) work();
  });
  timer.start();
  steady.start();
  loop.exec();
  return stall;
}

}  // namespace

int main(int argc, char** argv) {
  const int fileCount = argc > 1 ? std::atoi(argv[1]) : 100;
  const int reads = argc > 2 ? std::atoi(argv[2]) : 20;
  bench::TBenchFolder work("stall");
  bench::UseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  bench::TBenchSettings settings;
  const std::string root = work.Path() + "bots/";
  for (int i = 0; i < fileCount; ++i) {
    const std::string folder = root + "bot-" + std::to_string(i) + "/";
    CreateDirectoryChain(folder);
    std::ofstream(folder + "config.yml") << "token: \"bench\"\nurl: \"https://lichess.org/\"\n";
  }
  settings.Main.WriteString("Bots", "RootDirectory", root);
  TMovarix movarix;
  TfMain window;
  window.SetMovarix(&movarix);
  window.resize(1200, 800);
  window.show();
  LongestStall(4, {});  // the first paint and the first read of the folder
  const TStall idle = LongestStall(reads, {});
  const TStall normal = LongestStall(reads, [&] { window.ReadBotFolder(); });
  TStall hung;
  {
    test::TFakeLogind logind;  // takes the connection and the call and never answers
    hung = LongestStall(reads, [&] { window.ReadBotFolder(); });
  }
  std::printf("main thread stalls, %d ms timer, %d reads of a folder of %zu configuration files:\n", TimerMs,
              reads, movarix.BotCount());
  std::printf("  nothing to do:            longest %.2f ms (%d events)\n", idle.LongestMs, idle.Events);
  std::printf("  reading, this system bus: longest %.2f ms (%d events), ratio to idle %.2f\n",
              normal.LongestMs, normal.Events, idle.LongestMs > 0 ? normal.LongestMs / idle.LongestMs : 0.0);
  std::printf("  reading, a hung logind:   longest %.2f ms (%d events), ratio to idle %.2f\n", hung.LongestMs,
              hung.Events, idle.LongestMs > 0 ? hung.LongestMs / idle.LongestMs : 0.0);
  window.SetMovarix(nullptr);
  return 0;
}

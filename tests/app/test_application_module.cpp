/*
 * Tests the module manager and delayed modules with modules that write each load and unload into a
 * shared journal, so a test can compare the exact order of calls. For the manager it covers
 * required, optional and disabled modules and a load that throws. For the delayed module it covers
 * work that runs once after its delay, and work that never runs when the module is unloaded first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/uApplicationModule.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

struct Journal {
  std::vector<std::string> Calls;
};

// The load step writes its journal entry before it throws, so a failing load still shows in the
// journal.
class RecordingModule : public TApplicationModule {
 public:
  RecordingModule(Journal& journal, std::string name, TModuleStartupType type, bool failLoad = false)
      : FJournal(journal), FName(std::move(name)), FFailLoad(failLoad) {
    SetStartupType(type);
  }

 protected:
  void DoLoad() override {
    FJournal.Calls.push_back("load " + FName);
    if (FFailLoad) throw Exception("load of " + FName + " failed");
  }
  void DoUnload() override { FJournal.Calls.push_back("unload " + FName); }

 private:
  Journal& FJournal;
  std::string FName;
  bool FFailLoad;
};

// Module b is optional and fails, and c is disabled. Loading goes on to d, and only a and d end up
// loaded.
TEST(ModuleManager, OptionalFailureGoesOnAndDisabledModulesAreSkipped) {
  Journal journal;
  TApplicationModuleManager manager;
  manager.Add(std::make_unique<RecordingModule>(journal, "a", stRequired));
  manager.Add(std::make_unique<RecordingModule>(journal, "b", stOptional, true));
  manager.Add(std::make_unique<RecordingModule>(journal, "c", stDisabled));
  manager.Add(std::make_unique<RecordingModule>(journal, "d", stOptional));
  manager.LoadModules();
  EXPECT_FALSE(manager.AreAllLoaded());
  EXPECT_TRUE(manager.Items(0).Loaded());
  EXPECT_FALSE(manager.Items(1).Loaded());
  EXPECT_FALSE(manager.Items(2).Loaded());
  EXPECT_TRUE(manager.Items(3).Loaded());
  // the failed load is cleaned up by its unload work at once
  EXPECT_EQ(journal.Calls, (std::vector<std::string>{"load a", "load b", "unload b", "load d"}));
  manager.UnloadModules();
  EXPECT_EQ(journal.Calls.back(), "unload d");
  EXPECT_FALSE(manager.Items(0).Loaded());
  EXPECT_GT(manager.LoadTime().Ticks, 0);
}

// The required a throws, so b is never loaded and the exception reaches the caller of LoadModules.
TEST(ModuleManager, RequiredFailureStopsLoadingAndIsRaised) {
  Journal journal;
  TApplicationModuleManager manager;
  manager.Add(std::make_unique<RecordingModule>(journal, "a", stRequired, true));
  manager.Add(std::make_unique<RecordingModule>(journal, "b", stRequired));
  EXPECT_THROW(manager.LoadModules(), Exception);
  EXPECT_FALSE(manager.AreAllLoaded());
  EXPECT_EQ(journal.Calls, (std::vector<std::string>{"load a", "unload a"}));
}

class CountingDelayedModule : public TDelayedApplicationModule {
 public:
  std::atomic<int> Loads{0};

 protected:
  void DoLoad() override { ++Loads; }
  void DoUnload() override { ADD_FAILURE() << "a delayed module's unload work never runs"; }
};

// The delay is left as constructed. Unload must return within a second without waiting for it, and
// the work must not have run.
TEST(DelayedModule, UnloadBeforeTheDelayNeverRunsTheWorkAndEndsQuickly) {
  CountingDelayedModule module;
  module.Load();
  const auto start = std::chrono::steady_clock::now();
  module.Unload();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(module.Loads.load(), 0);
}

TEST(DelayedModule, RunsItsWorkOnceAfterTheDelay) {
  CountingDelayedModule module;
  module.SetDelayTime(TTimeSpan::FromMilliseconds(int64_t{20}));
  module.Load();
  module.Load();  // a second load starts no second thread
  // Waits at most 500 × 10 ms, five seconds, for the 20 ms delay to pass and the work to run.
  for (int i = 0; i < 500 && module.Loads.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  module.Unload();
  EXPECT_EQ(module.Loads.load(), 1);
}

}  // namespace
}  // namespace movarix

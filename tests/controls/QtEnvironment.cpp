// Creates the one QApplication of the controls tests before any test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ScreenTestSupport.h"

namespace {

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    movarix::test::UseTestScreens();
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  // Resetting the pointer destroys the application after the last test.
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

// Google Test takes ownership of the environment and calls SetUp before the first test.
[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

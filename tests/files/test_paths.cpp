// Shortened paths: which environment variables may stand for a folder at the front of a path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"

namespace movarix {
namespace {

// Sets environment variables for one test and restores them afterwards.
class TEnvironmentScope {
 public:
  // Each saved pair is put back: a saved value is set again, and a name that had no value before
  // is unset. The startup environment is then reloaded so that lookups through it see the restored
  // state.
  ~TEnvironmentScope() {
    for (const auto& [name, value] : FSaved)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    StartupEnvironment().ReloadVariables();
  }
  // The old value is recorded before it is overwritten, as std::nullopt when the variable was
  // absent, so the destructor knows whether to set it again or unset it. The reload after setenv
  // lets ShortenPath use the new value at once.
  void Set(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
    StartupEnvironment().ReloadVariables();
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// In these cases /srv/bots/beta takes MOVARIX_BOTS, not the shorter MOVARIX_ONE_PART or the
// partial name MOVARIX_HALF_NAME. config.yml takes MOVARIX_DEEPER, not MOVARIX_FILE, which is the
// whole path. /srv/bots itself and /tmpfiles stay as written, and paths under ExeDir become
// relative.
TEST(ShortenPath, OnlyFolderVariablesStandForAPrefixAndOnlyAtAFolderBoundary) {
  TEnvironmentScope environment;
  environment.Set("MOVARIX_ONE", "1");
  environment.Set("MOVARIX_SHORT", "bo");
  environment.Set("MOVARIX_SLASH", "/");
  environment.Set("MOVARIX_ONE_PART", "/srv");
  environment.Set("MOVARIX_BOTS", "/srv/bots");
  environment.Set("MOVARIX_BOTS_SLASH", "/srv/bots/");
  environment.Set("MOVARIX_DEEPER", "/srv/bots/alpha/");
  environment.Set("MOVARIX_HALF_NAME", "/srv/bots/be");
  environment.Set("MOVARIX_FILE", "/srv/bots/alpha/config.yml");
  environment.Set("TEMP", "/tmp");
  const struct {
    std::string Path;
    std::string Short;
  } cases[] = {
      {ExeDir() + "1bot.yml", "1bot.yml"},
      {ExeDir() + "bots/1/a.yml", "bots/1/a.yml"},
      {"/srv/other/a.yml", "/srv/other/a.yml"},
      {"/srv/bots/beta/a.yml", "%MOVARIX_BOTS%/beta/a.yml"},
      {"/srv/botsX/a.yml", "/srv/botsX/a.yml"},
      {"/srv/bots/alpha/config.yml", "%MOVARIX_DEEPER%/config.yml"},
      {"/srv/bots", "/srv/bots"},
      {"/tmp/movarix/x.log", "%TEMP%/movarix/x.log"},
      {"/tmpfiles/x", "/tmpfiles/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenPath(c.Path), c.Short) << c.Path;
    // Only paths outside the program folder must expand back to exactly the input.
    if (!c.Path.starts_with(ExeDir())) {
      EXPECT_EQ(ExpandPath(ShortenPath(c.Path)), c.Path) << c.Path;
    }
  }
}

}  // namespace
}  // namespace movarix

// The web update check: a delayed module that, at most once per period, fetches the newest version number
// from the program's web site and tells the user when a newer version exists.
#pragma once

#include <memory>
#include <string>

#include "app/uApplicationModule.h"
#include "app/uArguments.h"
#include "util/uDateTime.h"

namespace movarix {

inline constexpr const char* OptionsSection = "Options";

class TWebUpdateApplicationModule : public TDelayedApplicationModule {
 public:
  TWebUpdateApplicationModule();
  ~TWebUpdateApplicationModule() override;

  // The time of the last successful check, from the local settings file ("Options", "LastUpdate").
  TDateTime LastUpdate() const;
  void SetLastUpdate(TDateTime value);
  bool ShowMessageIfSuccess() const { return FShowMessageIfSuccess; }
  void SetShowMessageIfSuccess(bool value) { FShowMessageIfSuccess = value; }
  const std::string& WebVersionURL() const { return FWebVersionURL; }
  void SetWebVersionURL(const std::string& value) { FWebVersionURL = value; }
  const std::string& WebDownloadURL() const { return FWebDownloadURL; }
  void SetWebDownloadURL(const std::string& value) { FWebDownloadURL = value; }
  TSwitchArgument& AutomaticallyCheckForUpdate() { return *FAutomaticallyCheckForUpdate; }
  TTimeArgument& CheckForUpdateDaysPeriod() { return *FCheckForUpdateDaysPeriod; }

  // Fetches the web version, records the check and compares it with the program's version.
  void CheckForUpdate();

 protected:
  // The check when the period has passed since the last one.
  void DoLoad() override;
  void DoUnload() override {}
  // The program's own version text (the completed product version).
  virtual std::string ProgramVersion() const;
  virtual void OpenDownloadPage();

 private:
  // The body of the version file, or "?" when it could not be fetched (the failure is reported).
  std::string FetchVersion();

  TDateTime FLastUpdate = 0;
  bool FShowMessageIfSuccess = true;
  std::string FWebVersionURL;
  std::string FWebDownloadURL;
  std::unique_ptr<TSwitchArgument> FAutomaticallyCheckForUpdate;
  std::unique_ptr<TTimeArgument> FCheckForUpdateDaysPeriod;
};

class TApplicationModuleManager;
// Adds the web update module when the program has a web address: the version file is its "/version.txt",
// the download page the address itself.
void AddWebUpdateModule(TApplicationModuleManager& manager);

}  // namespace movarix

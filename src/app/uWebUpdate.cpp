/*
 * Checks at load whether a newer program version is published and offers the download page. DoLoad
 * runs the check when automatic checking is on and more days than the period have passed since the
 * last check stored in the local main settings file. CheckForUpdate fetches a version text,
 * compares it with the program's product version as TProjectVersion, and warns, asks or informs. A
 * failed fetch shows a message and leaves the last check date as it was, so the next load tries
 * again.
 */
#include "app/uWebUpdate.h"

#include <string_view>

#include "app/uHttp.h"
#include "app/uProjectVersion.h"
#include "files/uProjectInfo.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uExternalApplication.h"
#include "settings/uDIniFile.h"

namespace movarix {

namespace {

constexpr int64_t DefaultPeriodDays = 14;

// The text without blanks, tabs, line ends, vertical tabs, NUL and no-break spaces at both ends.
std::string TrimWhiteSpace(std::string_view text) {
  // The no-break space is matched as its two-byte UTF-8 form; the NUL needs an explicit length
  // because a literal would end at it.
  static const std::string_view blanks[] = {" ",       "\t", "\n", "\r", "\v", std::string_view("\0", 1),
                                            "\xC2\xA0"};
  auto trimmed = [&](auto matches, auto drop) {
    // Passes repeat until nothing matches, so a mixed run such as "\r\n " is removed whole from
    // that end.
    for (bool again = true; again;) {
      again = false;
      for (std::string_view blank : blanks)
        if (matches(blank)) {
          drop(blank.size());
          again = true;
        }
    }
  };
  trimmed([&](std::string_view b) { return text.starts_with(b); }, [&](size_t n) { text.remove_prefix(n); });
  trimmed([&](std::string_view b) { return text.ends_with(b); }, [&](size_t n) { text.remove_suffix(n); });
  return std::string(text);
}

}  // namespace

// Automatic checking defaults to on and the period to 14 days; SetDefault makes these defaults the
// current values.
TWebUpdateApplicationModule::TWebUpdateApplicationModule()
    : FAutomaticallyCheckForUpdate(std::make_unique<TSwitchArgument>("Automatically Check For Update", "")),
      FCheckForUpdateDaysPeriod(
          std::make_unique<TTimeArgument>("Check For Update Days Period", "", rcOptional)) {
  FAutomaticallyCheckForUpdate->SetDefaultValue(true);
  FAutomaticallyCheckForUpdate->SetDefault();
  FCheckForUpdateDaysPeriod->SetDefaultValue(TTimeSpan::FromDays(DefaultPeriodDays));
  FCheckForUpdateDaysPeriod->SetDefault();
  SetStartupType(stOptional);
}

// The worker thread refers to this object: it is stopped before the members go.
TWebUpdateApplicationModule::~TWebUpdateApplicationModule() {
  Unload();
}

TDateTime TWebUpdateApplicationModule::LastUpdate() const {
  // The stored date wins; the member is the fallback when there is no settings file or no key.
  if (TDIniFile* ini = LocalMainIni()) return ini->ReadDateTime(OptionsSection, "LastUpdate", FLastUpdate);
  return FLastUpdate;
}

void TWebUpdateApplicationModule::SetLastUpdate(TDateTime value) {
  FLastUpdate = value;
  if (TDIniFile* ini = LocalMainIni()) ini->WriteDateTime(OptionsSection, "LastUpdate", value);
}

void TWebUpdateApplicationModule::DoLoad() {
  if (!FAutomaticallyCheckForUpdate->Value()) return;
  const TDateTime lastUpdate = LastUpdate();
  FLastUpdate = lastUpdate;
  const int64_t periodDays = FCheckForUpdateDaysPeriod->Value().ToDays();
  // Dates count in days, so 14 days and one hour after the last check a check runs, while exactly
  // 14 days does not.
  if (Now() - lastUpdate > static_cast<double>(periodDays)) CheckForUpdate();
}

std::string TWebUpdateApplicationModule::FetchVersion() {
  if (MainLogDebug()) MainLogAdd("Download data \"" + FWebVersionURL + "\"", mlDebug);
  try {
    return HttpGet(FWebVersionURL, ProjectInfo().GetProjectInfo(piInternalName));
  } catch (const EHttpError& e) {
    if (e.SocketErrorCode() == HostNotFoundSocketError)
      ShowWarning("No internet connection available!");
    else
      ShowError("%1, can not receive project version from %2!",
                {TrimWhiteSpace(e.Message()), FWebVersionURL});
  }
  return "?";
}

void TWebUpdateApplicationModule::CheckForUpdate() {
  const std::string webText = FetchVersion();
  if (webText == "?") return;
  // Stored only after a successful fetch, so the period restarts now whatever the comparison
  // gives.
  SetLastUpdate(Now());
  const std::string programText = ProgramVersion();
  const TProjectVersion web = TProjectVersion::FromString(webText);
  const TProjectVersion program = TProjectVersion::FromString(programText);
  if (program > web) {
    ShowWarning("You are using newer version " + programText + " that version " + webText + " on the web!");
  } else if (web > program) {
    if (AskConfirmation("New version " + webText + " is available. Your version is " + programText +
                            ". Do you want to download it?",
                        DlgButtons({mbYes, mbNo})) == mbYes)
      OpenDownloadPage();
  } else if (FShowMessageIfSuccess) {
    ShowInformation("You are using the latest version " + programText + ".");
  }
}

std::string TWebUpdateApplicationModule::ProgramVersion() const {
  return ProjectInfo().GetProjectInfo(piProductVersion);
}

void TWebUpdateApplicationModule::OpenDownloadPage() {
  ShellOpen(FWebDownloadURL);
}

void AddWebUpdateModule(TApplicationModuleManager& manager) {
  const std::string& web = ProjectInfo().GetProjectInfo(piWeb);
  if (web.empty()) return;
  auto module = std::make_unique<TWebUpdateApplicationModule>();
  // The version is read from version.txt under the site, and the download page is the site itself;
  // a program without a web address gets no module.
  module->SetWebVersionURL(web + "/version.txt");
  module->SetWebDownloadURL(web);
  manager.Add(std::move(module));
}

}  // namespace movarix

/*
 * Builds the program's version information from the generated table and hands out one completed
 * copy per process. The constructor copies the table entries into FProjectInfoNames and normalises
 * the two version strings. Complete then fills an empty InternalName and CompanyName and replaces
 * ProductVersion with its shortened form plus GetSuffix. ProjectInfo runs both steps once, on its
 * first call, with the executable path from ModuleFileName.
 */
#include "files/uProjectInfo.h"

#include <array>
#include <vector>

#include "ProjectInfoTable.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"

namespace movarix {

const char* ProjectInfoKeyName(TProjectInfoName name) {
  // The order follows TProjectInfoName, so each enumerator indexes its own key; name must be one
  // of the enumerators, since the array index is not checked.
  static constexpr std::array<const char*, ProjectInfoNameCount> names = {"FileVersion",
                                                                          "FileDescription",
                                                                          "LegalCopyright",
                                                                          "CompanyName",
                                                                          "InternalName",
                                                                          "LegalTrademarks",
                                                                          "OriginalFilename",
                                                                          "ProductName",
                                                                          "ProductVersion",
                                                                          "Author",
                                                                          "EMail",
                                                                          "Release",
                                                                          "Web"};
  return names[name];
}

TProjectInfo::TProjectInfo(const std::string& applicationFileName)
    : FApplicationFileName(applicationFileName) {
  namespace g = movarix::generated;
  // Author, EMail and Release are never assigned here and stay empty; FileVersion and
  // ProductVersion are set below, after normalising.
  FProjectInfoNames[piFileDescription] = g::FileDescription;
  FProjectInfoNames[piLegalCopyright] = g::LegalCopyright;
  FProjectInfoNames[piCompanyName] = g::CompanyName;
  FProjectInfoNames[piInternalName] = g::InternalName;
  FProjectInfoNames[piLegalTrademarks] = g::LegalTrademarks;
  FProjectInfoNames[piOriginalFilename] = g::OriginalFilename;
  FProjectInfoNames[piProductName] = g::ProductName;
  FProjectInfoNames[piWeb] = g::Web;
  std::string productVersion = g::ProductVersion;
  for (size_t pos = productVersion.find(", "); pos != std::string::npos; pos = productVersion.find(", ", pos))
    productVersion.replace(pos, 2, ".");
  FProjectInfoNames[piProductVersion] = productVersion;
  std::string fileVersion = g::FileVersion;
  // A missing or all-zero file version shows as N/A.
  if (fileVersion.empty() || fileVersion == "0.0.0.0") fileVersion = "N/A";
  if (fileVersion.find('.') == std::string::npos && productVersion.find('.') != std::string::npos)
    fileVersion = productVersion + "." + fileVersion;
  FProjectInfoNames[piFileVersion] = fileVersion;
}

std::string TProjectInfo::GetSuffix() const {
  std::string suffix;
  // Both flags together give "pre-α"; the other flags follow in a fixed order, so PreRelease with
  // Debug gives "α debug".
  if (PreRelease && SpecialBuild)
    suffix = "pre-α";
  else if (PreRelease)
    suffix = "α";
  else if (SpecialBuild)
    suffix = "β";
  if (Patched) suffix += " patched";
  if (PrivateBuild) suffix += " private";
  if (Debug) suffix += " debug";
  return suffix;
}

void TProjectInfo::Complete() {
  std::string& internalName = FProjectInfoNames[piInternalName];
  // Falls back to the executable's file name without folder and extension; "Unknown" is used only
  // when that is empty too.
  if (internalName.empty()) internalName = RemoveExtension(ExtractFileName(FApplicationFileName));
  if (internalName.empty()) internalName = "Unknown";
  if (FProjectInfoNames[piCompanyName].empty()) FProjectInfoNames[piCompanyName] = "Unknown";
  FProjectInfoNames[piProductVersion] = ShortenVersion(FProjectInfoNames[piProductVersion]) + GetSuffix();
}

std::string ShortenVersion(const std::string& version) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = version.find_first_of(".,", start);
    parts.push_back(version.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  auto isZero = [](const std::string& part) { return part.find_first_not_of('0') == std::string::npos; };
  while (parts.size() > 1 && isZero(parts.back()))
    parts.pop_back();
  if (parts.size() == 1 && parts[0].empty()) return std::string();
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i)
    result += (i > 0 ? "." : "") + parts[i];
  return result;
}

const TProjectInfo& ProjectInfo() {
  // The lambda runs once, on the first call, and the language makes that initialisation
  // thread-safe; every later call returns the same completed object.
  static const TProjectInfo info = [] {
    TProjectInfo created(ModuleFileName());
    created.Complete();
    return created;
  }();
  return info;
}

}  // namespace movarix

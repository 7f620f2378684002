// The program's version information: the compiled-in version table, its flags and the completed values
// (internal name, company, shortened product version with the build suffix).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace movarix {

enum TProjectInfoName : uint8_t {
  piFileVersion,
  piFileDescription,
  piLegalCopyright,
  piCompanyName,
  piInternalName,
  piLegalTrademarks,
  piOriginalFilename,
  piProductName,
  piProductVersion,
  piAuthor,
  piEMail,
  piRelease,
  piWeb
};
inline constexpr size_t ProjectInfoNameCount = piWeb + 1;

// The key name: the enumeration name without "pi".
const char* ProjectInfoKeyName(TProjectInfoName name);

class TProjectInfo {
 public:
  // Reads the compiled-in version table; values stay empty when it has none.
  explicit TProjectInfo(const std::string& applicationFileName);
  // Empty values, for filling by hand.
  TProjectInfo() = default;

  const std::string& GetProjectInfo(TProjectInfoName name) const { return FProjectInfoNames[name]; }
  void SetProjectInfo(TProjectInfoName name, const std::string& value) { FProjectInfoNames[name] = value; }
  // "pre-α", "α" or "β" by the release flags, then " patched", " private", " debug".
  std::string GetSuffix() const;
  // InternalName from the file name (else "Unknown"), CompanyName "Unknown" when empty, ProductVersion
  // shortened with the suffix appended.
  void Complete();

  const std::string& ApplicationFileName() const { return FApplicationFileName; }
  bool Patched = false;
  bool PreRelease = false;
  bool Debug = false;
  bool SpecialBuild = false;
  bool InfoInferred = false;
  bool PrivateBuild = false;

 private:
  std::array<std::string, ProjectInfoNameCount> FProjectInfoNames;
  std::string FApplicationFileName;
};

// Drops trailing zero components: 1.0.0.0 gives 1, 1.2.0.0 gives 1.2, 1.0.0.10 stays.
std::string ShortenVersion(const std::string& version);

// The process-wide project information, completed, created on first use from ExeFileName.
const TProjectInfo& ProjectInfo();

}  // namespace movarix

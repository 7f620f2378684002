// The folder reader (recursive, filtered, sorted), the simple masks and the thinning of backup folders.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/uFiles.h"
#include "util/uData.h"

namespace movarix {

// Entry attributes.
inline constexpr int32_t faReadOnly = 0x01;
inline constexpr int32_t faHidden = 0x02;  // names beginning with "."
inline constexpr int32_t faSysFile = 0x04;
inline constexpr int32_t faDirectory = 0x10;
inline constexpr int32_t faArchive = 0x20;
inline constexpr int32_t faNormal = 0x80;

enum TSortBy : uint8_t { fsNone, fsFileName, fsDateTime, fsFileSize };
enum TSortOrder : uint8_t { soAscending, soDescending };

struct TFileItem {
  std::string Name;  // relative to the folder; a folder's name ends with "/"
  TDateTime DateTime = 0;
  uint64_t Size = 0;
  int32_t Attr = 0;
};

// The simple mask rule: name and mask split at their last "." when the mask has one; each part matches
// "*", "*text*" (contains), "text*" (starts with) or exactly. Letter case counts.
bool MatchesSimpleMask(const std::string& name, const std::string& mask);
// Letters without regard to case, runs of digits compared as numbers; <0, 0, >0.
int CompareLogical(const std::string& a, const std::string& b);

class TFolder {
 public:
  TFolder() = default;

  std::string Path;                     // the folder, ending with "/"
  std::vector<std::string> Extensions;  // without dots, any letter case; empty = any
  bool AcceptFiles = true;
  bool AcceptDirs = true;
  bool SubDirs = true;
  TSortBy SortBy = fsNone;
  TSortOrder SortOrder = soAscending;
  // Directories are listed only with faDirectory, hidden entries only with faHidden.
  int32_t AttributeMask = faReadOnly | faDirectory | faArchive;
  std::string FileMask = "*.*";
  std::string DirMask = "*.*";
  std::function<void(const std::string&)> OnAddFile;
  std::function<void(const std::string&)> OnAddFileP;
  TData<std::unique_ptr<TFileItem>> Files;

  void AllMask(const std::string& mask) { FileMask = DirMask = mask; }
  int32_t Count() const { return Files.Count(); }
  // Raises EDirectoryNotFoundException for a missing Path; appends to Files (not cleared). Each folder's
  // entries are listed in the natural order of their names (fsNone) or sorted by SortBy, and a folder's
  // own entries come before those of its subfolders; a folder already entered (through a symbolic
  // link) is not read again; a subfolder that cannot be listed is reported and skipped.
  void Read();
  // Path + the first item's name, or empty.
  std::string FirstFileName() const;

 private:
  struct TEntry;
  void ReadFolder(const std::string& relative, std::vector<std::pair<uint64_t, uint64_t>>& entered);
  bool Accepted(const TEntry& entry) const;
  void Report(const std::string& name, const TEntry& entry);
};

enum TSelectionType : uint8_t { stDifference };

struct TDeleteOptions {
  std::string Mask = "*.*";
  int MaxDirs = 100;
  TSelectionType SelectionType = stDifference;
  bool AcceptFiles = true;
  bool Recursive = false;
  bool Test = false;
  bool DisableLog = false;
  double TimeLimit = 0;
};

// Keeps at most MaxDirs entries of the folder, deleting those closest in time to a newer one; the newest
// and read-only entries and those protected by an entry + "_delete.ini" marker always stay.
void ThinFolder(const std::string& folder, const TDeleteOptions& options);

}  // namespace movarix

/*
 * Lists a folder's entries with TFolder and thins a folder to a maximum count. Read seeds the set
 * of visited folders with the root's device and inode, then ReadFolder lists one level, filters
 * entries by attributes and masks, orders them, hands each to Report and only then descends into
 * subfolders. Report passes each relative name to a callback or collects a TFileItem in Files.
 * ThinFolder reads one level newest first and deletes as many entries as exceed MaxDirs, choosing
 * those closest in time to their newer neighbour.
 */
#include "files/uFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <numeric>

#include "files/uFileReport.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Case-sensitive match of one mask part: stars at both ends need the inner text anywhere ("*ab*"
// matches "cabin"), a final star needs a prefix, and any other mask must equal the name.
bool MatchesMaskPart(const std::string& name, const std::string& mask) {
  if (mask.empty()) return false;
  if (mask == "*") return true;
  const bool leading = mask.front() == '*';
  const bool trailing = mask.back() == '*';
  if (leading && trailing && mask.size() >= 2)
    return name.find(mask.substr(1, mask.size() - 2)) != std::string::npos;
  if (trailing) return name.starts_with(mask.substr(0, mask.size() - 1));
  return name == mask;
}

// Splits at the last dot only, so "a.b.txt" gives "a.b" and "txt"; without a dot the extension is
// empty.
void SplitAtLastDot(const std::string& text, std::string& base, std::string& extension) {
  const size_t dot = text.rfind('.');
  base = dot == std::string::npos ? text : text.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool MatchesSimpleMask(const std::string& name, const std::string& mask) {
  // A mask without a dot tests the whole name; otherwise base and extension match separately, so
  // "*.*" matches "README" (empty extension against "*") while "*.txt" does not.
  if (mask.find('.') == std::string::npos) return MatchesMaskPart(name, mask);
  std::string nameBase, nameExtension, maskBase, maskExtension;
  SplitAtLastDot(name, nameBase, nameExtension);
  SplitAtLastDot(mask, maskBase, maskExtension);
  return MatchesMaskPart(nameBase, maskBase) && MatchesMaskPart(nameExtension, maskExtension);
}

// Natural order returning -1, 0 or 1: digit runs compare as numbers, other characters
// case-insensitively, so "file9" sorts before "file10".
int CompareLogical(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA]))
        ++endA;
      while (endB < b.size() && IsDigit(b[endB]))
        ++endB;
      size_t startA = i, startB = j;
      // Leading zeros are skipped but one digit is kept, so "007" equals "7" and "0" stays "0".
      while (startA + 1 < endA && a[startA] == '0')
        ++startA;
      while (startB + 1 < endB && b[startB] == '0')
        ++startB;
      const size_t lengthA = endA - startA, lengthB = endB - startB;
      // A longer run without leading zeros is the larger number and equal lengths compare digit by
      // digit, so runs of any length compare without conversion or overflow.
      if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
      const int digits = a.compare(startA, lengthA, b, startB, lengthB);
      if (digits != 0) return digits < 0 ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // When one string runs out first, the shorter one sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// --- TFolder ---

struct TFolder::TEntry {
  std::string Name;
  bool IsDir = false;
  TDateTime DateTime = 0;
  uint64_t Size = 0;
  int32_t Attr = 0;
  // Device and inode identify a folder so ReadFolder never enters it twice through links.
  uint64_t Device = 0;
  uint64_t Inode = 0;
};

bool TFolder::Accepted(const TEntry& entry) const {
  // Folders are judged by DirMask alone; files also need AcceptFiles, FileMask and, if Extensions
  // is not empty, one of them case-insensitively; those are stored without the dot prepended here.
  if (entry.IsDir) return MatchesSimpleMask(entry.Name, DirMask);
  if (!AcceptFiles || !MatchesSimpleMask(entry.Name, FileMask)) return false;
  if (Extensions.empty()) return true;
  const std::string extension = ExtractFileExt(entry.Name);
  return std::any_of(Extensions.begin(), Extensions.end(), [&](const std::string& wanted) {
    return SameTextIgnoringCase(extension, "." + wanted);
  });
}

void TFolder::Report(const std::string& name, const TEntry& entry) {
  // OnAddFile takes precedence over OnAddFileP; Files is filled only when neither is set.
  if (OnAddFile) {
    OnAddFile(name);
    return;
  }
  if (OnAddFileP) {
    OnAddFileP(name);
    return;
  }
  auto item = std::make_unique<TFileItem>();
  item->Name = name;
  item->DateTime = entry.DateTime;
  item->Size = entry.Size;
  item->Attr = entry.Attr;
  Files.Add(std::move(item));
}

// relative is empty or ends with "/"; entered holds the (device, inode) pairs of folders already
// read across the whole recursion.
void TFolder::ReadFolder(const std::string& relative, std::vector<std::pair<uint64_t, uint64_t>>& entered) {
  const std::string folder = IncludeTrailingPathDelimiter(Path) + relative;
  std::vector<TEntry> entries;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) {
      // An unreadable folder is reported and skipped without raising, so the rest of the read goes
      // on.
      FileReport().ReportIOError(folder, errno);
      return;
    }
    while (true) {
      // Cleared because readdir returns null both at the end and on error; only a nonzero errno
      // marks a failure.
      errno = 0;
      const dirent* found = readdir(listing.get());
      if (!found) {
        if (errno != 0) FileReport().ReportIOError(folder, errno);
        break;
      }
      TEntry entry;
      entry.Name = found->d_name;
      if (entry.Name == "." || entry.Name == "..") continue;
      struct stat st {};
      const std::string full = folder + entry.Name;
      // A link is taken as what it points to; a broken link is skipped.
      if (stat(full.c_str(), &st) != 0) continue;
      entry.IsDir = S_ISDIR(st.st_mode);
      entry.Attr = entry.IsDir ? faDirectory : faArchive;
      if (!(st.st_mode & S_IWUSR)) entry.Attr |= faReadOnly;
      if (entry.Name[0] == '.') entry.Attr |= faHidden;
      // A folder dropped here, or by DirMask in Accepted, is neither reported nor descended into.
      if ((entry.Attr & faHidden) && !(AttributeMask & faHidden)) continue;
      if (entry.IsDir && !(AttributeMask & faDirectory)) continue;
      if (!Accepted(entry)) continue;
      entry.DateTime = TimespecToLocalDateTime(st.st_mtim);
      entry.Size = entry.IsDir ? 0 : static_cast<uint64_t>(st.st_size);
      entry.Device = st.st_dev;
      entry.Inode = st.st_ino;
      entries.push_back(std::move(entry));
    }
  }

  // The listing order is the names' natural order, whatever order the file system keeps them in (ext4
  // lists them by hash): the order a file manager shows, and the same on every machine.
  const auto byName = [](const TEntry& a, const TEntry& b) {
    const int order = CompareLogical(a.Name, b.Name);
    // The ordinal tie-break gives names equal in natural order, such as "a07" and "a7", a fixed
    // order.
    return order != 0 ? order < 0 : a.Name < b.Name;
  };
  std::sort(entries.begin(), entries.end(), byName);
  if (SortBy != fsNone) {
    auto less = [&](const TEntry& a, const TEntry& b) {
      switch (SortBy) {
        case fsDateTime:
          return a.DateTime < b.DateTime;
        case fsFileSize:
          return a.Size < b.Size;
        default:
          return byName(a, b);
      }
    };
    // Stable sorting keeps name order among equal dates or sizes, also when descending.
    if (SortOrder == soDescending)
      std::stable_sort(entries.begin(), entries.end(),
                       [&](const TEntry& a, const TEntry& b) { return less(b, a); });
    else
      std::stable_sort(entries.begin(), entries.end(), less);
  }

  // All entries of a level are reported before any subfolder is read; folders get a trailing "/".
  for (const TEntry& entry : entries) {
    if (!entry.IsDir)
      Report(relative + entry.Name, entry);
    else if (AcceptDirs)
      Report(relative + entry.Name + "/", entry);
  }
  if (!SubDirs) return;
  for (const TEntry& entry : entries) {
    if (!entry.IsDir) continue;
    const std::pair<uint64_t, uint64_t> id{entry.Device, entry.Inode};
    if (std::find(entered.begin(), entered.end(), id) != entered.end()) continue;
    entered.push_back(id);
    ReadFolder(relative + entry.Name + "/", entered);
  }
}

void TFolder::Read() {
  RequireDirectory(Path);
  std::vector<std::pair<uint64_t, uint64_t>> entered;
  struct stat st {};
  // Seeding the root's identity stops a link back to it from being followed.
  if (stat(Path.c_str(), &st) == 0) entered.emplace_back(st.st_dev, st.st_ino);
  ReadFolder(std::string(), entered);
}

std::string TFolder::FirstFileName() const {
  if (Files.IsEmpty()) return std::string();
  return IncludeTrailingPathDelimiter(Path) + Files[0]->Name;
}

// --- Thinning ---

void ThinFolder(const std::string& folder, const TDeleteOptions& options) {
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  std::unique_ptr<ILineLog> log;
  if (!options.DisableLog) {
    try {
      // A log that cannot be created is shown as an error and thinning continues unlogged.
      log = FileReport().CreateLog(dir + "_QoDelete.log");
    } catch (const Exception& e) {
      FileReport().Show(mlError, e.Message());
    }
  }
  auto logLine = [&](const std::string& line) {
    if (IsLoggerFor(log.get(), mlInformation)) log->Add(line, mlInformation);
  };

  TFolder reader;
  reader.Path = dir;
  // One level, either files or folders only, hidden entries excluded, newest first by modification
  // time.
  reader.AllMask(options.Mask);
  reader.AcceptFiles = options.AcceptFiles;
  reader.AcceptDirs = !options.AcceptFiles;
  reader.SubDirs = false;
  reader.AttributeMask = faDirectory;
  reader.SortBy = fsDateTime;
  reader.SortOrder = soDescending;
  reader.Read();

  auto bareName = [](const std::string& name) {
    return name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
  };
  std::vector<const TFileItem*> entries;
  for (const auto& item : reader.Files) {
    const std::string name = bareName(item->Name);
    // These entries are kept and do not count toward MaxDirs.
    if (name == "_QoDelete.log" || name == "_delete.ini" || FileExists(dir + name + "_delete.ini")) continue;
    entries.push_back(item.get());
  }
  // For example 7 counted entries and MaxDirs 5 give an excess of 2.
  const int excess = static_cast<int>(entries.size()) - options.MaxDirs;
  if (excess <= 0) return;

  // Every entry but the newest, by its distance in time to the next newer entry, closest first.
  std::vector<size_t> order(entries.size() - 1);
  // Starting at 1 leaves the newest entry, which has no newer neighbour, out of the candidates.
  std::iota(order.begin(), order.end(), size_t{1});
  auto gap = [&](size_t i) { return std::fabs(entries[i - 1]->DateTime - entries[i]->DateTime); };
  // Times 10, 9, 8.9, 5, 1 give gaps 1, 0.1, 3.9, 4 for entries 1 to 4, so entry 2 goes first;
  // equal gaps keep the newer entry first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return gap(a) < gap(b); });

  for (int k = 0; k < excess && k < static_cast<int>(order.size()); ++k) {
    const TFileItem& entry = *entries[order[static_cast<size_t>(k)]];
    // Skipped read-only entries still use one of the excess turns.
    if (entry.Attr & faReadOnly) continue;
    const std::string name = bareName(entry.Name);
    bool deleted = false;
    // In Test mode nothing is deleted and each chosen entry is logged as selected, as is a failed
    // deletion.
    if (!options.Test) {
      try {
        deleted =
            (entry.Attr & faDirectory) ? DeleteDirectoryTree(dir + name, true) : DeleteFileLogged(dir + name);
      } catch (const Exception& e) {
        FileReport().Show(mlError, e.Message());
      }
    }
    logLine(name + (deleted ? " deleted." : " selected."));
  }
}

}  // namespace movarix

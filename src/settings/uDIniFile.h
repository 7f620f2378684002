// The settings file: an INI layout kept whole in memory, loaded on first use and written back only when
// it changed, with read-or-write operations so that each class keeps its settings in one routine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/uTextMacro.h"

namespace movarix {

using TDateTime = double;

struct TIniSection {
  std::string Name;
  std::vector<TStringPair> Keys;
  int32_t Reserved = 0;

  int32_t KeyCount() const { return static_cast<int32_t>(Keys.size()); }
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// An enumeration as the settings file sees it: the type's name ("TWindowState") and the names of its
// elements in ordinal order ("wsNormal", ...).
struct TEnumTypeInfo {
  std::string Name;
  std::vector<std::string> ElementNames;
};

// A settings routine: reads its values with Save false, writes them with Save true.
using TRWOptions = std::function<void(bool save)>;
// What RegisterRW returns and UnregisterRW takes; 0 stands for no registration.
using TRWToken = uint64_t;
inline constexpr TRWToken NoRWToken = 0;

// A settings store bound to a file name; a change of the name makes every client reload.
class TRWFile {
 public:
  TRWFile() = default;
  virtual ~TRWFile() = default;
  TRWFile(const TRWFile&) = delete;
  TRWFile& operator=(const TRWFile&) = delete;

  const std::string& FileName() const { return FFileName; }
  // A different name calls ReadWriteAll(false).
  void SetFileName(const std::string& value);
  void Open(const std::string& fileName) { SetFileName(fileName); }
  virtual void ReadWriteAll(bool save) = 0;

 protected:
  std::string FFileName;
};

class TDIniFile : public TRWFile {
 public:
  // Unloaded, with nothing to save; the file is read on first use.
  TDIniFile() = default;
  explicit TDIniFile(const std::string& fileName);
  // Saves when memory and file differ. Registered routines are not called: clients unregister first.
  ~TDIniFile() override;

  // Memory and file agree.
  bool FileSaved() const { return FFileSaved; }
  // The file has been loaded, or found missing (or damaged and kept aside).
  bool InMemory() const { return FInMemory; }
  // The file exists but could not be read: reads give the defaults, and it is not written over.
  bool LoadFailed() const { return FLoadFailed; }
  int32_t SectionCount();

  // Plain access. Every operation but AddSection, AddValue, GetSectionName and GetKeyValue loads the
  // file first when it is not in memory.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
  // Creates the section and key when missing. Raises EArgumentException for a section name or a value
  // with a line end or another control character but the tab, and for a key name with one or with "=" or
  // starting with "[": they would break the layout (RWString stores any value).
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  bool ReadBool(const std::string& section, const std::string& ident, bool def);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  int32_t ReadNum(const std::string& section, const std::string& ident, int32_t def);
  int64_t ReadNum(const std::string& section, const std::string& ident, int64_t def);
  uint64_t ReadNum(const std::string& section, const std::string& ident, uint64_t def);
  double ReadNum(const std::string& section, const std::string& ident, double def);
  long double ReadNum(const std::string& section, const std::string& ident, long double def);
  void WriteNum(const std::string& section, const std::string& ident, int32_t value);
  void WriteNum(const std::string& section, const std::string& ident, int64_t value);
  void WriteNum(const std::string& section, const std::string& ident, uint64_t value);
  void WriteNum(const std::string& section, const std::string& ident, double value);
  void WriteNum(const std::string& section, const std::string& ident, long double value);
  TDateTime ReadDate(const std::string& section, const std::string& ident, TDateTime def);
  void WriteDate(const std::string& section, const std::string& ident, TDateTime value);
  TDateTime ReadTime(const std::string& section, const std::string& ident, TDateTime def);
  void WriteTime(const std::string& section, const std::string& ident, TDateTime value);
  // A missing key reads as zero, an empty value as the default.
  TDateTime ReadDateTime(const std::string& section, const std::string& ident, TDateTime def);
  void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);

  // Append without looking for an existing entry, without loading and without marking anything;
  // return the new index.
  int32_t AddSection(const std::string& section);
  int32_t AddValue(int32_t sectionIndex, const std::string& ident);

  void EmptySection(const std::string& section);
  void DeleteSection(const std::string& section);
  void DeleteValue(const std::string& section, const std::string& ident);

  // -1 when missing; lookups find the first of equal names.
  int32_t GetSectionIndex(const std::string& section);
  // nullptr when missing; valid until the next change.
  const TIniSection* GetSection(const std::string& section);
  // Empty for an index out of range.
  std::string GetSectionName(int32_t sectionIndex) const;
  int32_t GetValueIndex(int32_t sectionIndex, const std::string& ident);
  int32_t GetValueIndex(const std::string& section, const std::string& ident);
  // The value; empty for indexes out of range.
  std::string GetKeyValue(int32_t sectionIndex, int32_t valueIndex) const;
  bool SectionExists(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& ident);
  // Clears the list and adds name + "=" + value for each key of the section.
  void ReadSection(const std::string& section, std::vector<std::string>& strings);

  // Appends the sections of an INI text to memory.
  void ParseString(std::string_view data);
  // Loads the file when it exists; a missing file gives an empty object. A file that cannot be read is
  // reported and left as it is: the object stays unloaded, is not loaded again and does not save. A file
  // whose text holds control characters (other than line ends and tabs, which is never what Save writes)
  // is damaged: it is renamed to "<name>.damaged-<date>_<time>" with one warning, and the object starts
  // empty.
  void LoadFromFile(const std::string& fileName);
  // The text that Save writes after the byte-order mark.
  std::string AsString();
  // Writes the file when its bytes change (a missing file only when there is content);
  // FileSaved becomes the result.
  bool Save();
  // Forgets everything in memory: the object is unloaded.
  void FreeData();

  // Appends the routine and calls it at once with Save false; an empty routine gives NoRWToken. A routine
  // that raises is not kept.
  TRWToken RegisterRW(TRWOptions rwOptions);
  // Calls the routine with Save true, then removes it (also when it raises).
  void UnregisterRW(TRWToken token);
  // false: forget the data and make every registered routine reload; true: every routine stores its
  // values, then the file is saved.
  void ReadWriteAll(bool save) override;

  // Read-or-write: Save true stores the variable, Save false loads it, its present value the default.
  // A string with a line end or another control character but the tab (or one starting with
  // EscapedValuePrefix) is stored escaped behind that prefix and reads back unchanged.
  void RWString(const std::string& section, const std::string& ident, std::string& value, bool save);
  void RWFileName(const std::string& section, const std::string& ident, std::string& value, bool save) {
    RWString(section, ident, value, save);
  }
  void RWMultilineString(const std::string& section, const std::string& ident, std::string& value, bool save);
  void RWBool(const std::string& section, const std::string& ident, bool& value, bool save);
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) void RWNum(const std::string& section,
                                                                           const std::string& ident, T& value,
                                                                           bool save);
  void RWDate(const std::string& section, const std::string& ident, TDateTime& value, bool save);
  void RWTime(const std::string& section, const std::string& ident, TDateTime& value, bool save);
  void RWDateTime(const std::string& section, const std::string& ident, TDateTime& value, bool save);
  void RWPoint(const std::string& section, const std::string& ident, TPoint& value, bool save);
  void RWRect(const std::string& section, const std::string& ident, TRect& value, bool save);
  // Writing stores Value; reading adds the stored number to Value.
  void ReadAndIncrementOrWrite(const std::string& section, const std::string& ident, uint64_t& value,
                               bool save);
  // Key: the type's name without a leading "T". Reading takes the element whose name matches (letter
  // case ignored), else a number that is a valid ordinal; anything else leaves the value unchanged.
  void RWEnum(const std::string& section, const TEnumTypeInfo& typeInfo, int32_t& value, bool save);
  template <typename E>
  requires std::is_enum_v<E>
  void RWEnum(const std::string& section, const TEnumTypeInfo& typeInfo, E& value, bool save) {
    auto ordinal = static_cast<int32_t>(value);
    RWEnum(section, typeInfo, ordinal, save);
    value = static_cast<E>(ordinal);
  }

  // Writing stores SaveVal and returns it; reading returns the stored value or DefVal.
  std::string RWStringF(const std::string& section, const std::string& ident, const std::string& saveVal,
                        const std::string& defVal, bool save);
  int32_t RWSGF(const std::string& section, const std::string& ident, int32_t saveVal, int32_t defVal,
                bool save);
  bool RWBGF(const std::string& section, const std::string& ident, bool saveVal, bool defVal, bool save);
  double RWFGF(const std::string& section, const std::string& ident, double saveVal, double defVal,
               bool save);
  long double RWFAF(const std::string& section, const std::string& ident, long double saveVal,
                    long double defVal, bool save);

  // "LineCount" and "Line" + i. Writing deletes the keys of lines beyond the list; reading appends the
  // stored lines to the list (nothing when no "LineCount" is stored).
  void RWStrings(const std::string& section, std::vector<std::string>& val, bool save);
  // "Count" and one key per entry named by its index; reading empties the list first. The keys go to
  // MainIni when it exists, whichever object is called (Ident is not used).
  void RWFileNames(const std::string& section, const std::string& ident, std::vector<std::string>& values,
                   bool save);

 private:
  void EnsureLoaded();
  // Renames the damaged file aside and starts empty; when that fails, the file stays and is not written.
  void KeepDamagedFile(const std::string& fileName);
  void RemoveRW(TRWToken token);
  void Changed() { FFileSaved = false; }
  TIniSection* FindSection(const std::string& section);
  int64_t ReadInteger(const std::string& section, const std::string& ident, int64_t def);
  double ReadFloat(const std::string& section, const std::string& ident, double def);
  // A string as RWString stores it, and back.
  std::string ReadEncodedString(const std::string& section, const std::string& ident, const std::string& def);
  void WriteEncodedString(const std::string& section, const std::string& ident, const std::string& value);

  bool FInMemory = false;
  bool FLoadFailed = false;
  bool FFileSaved = true;
  std::vector<TIniSection> FSections;
  struct TRWEntry {
    TRWToken Token;
    TRWOptions RWOptions;
  };
  std::vector<TRWEntry> FRWList;
  TRWToken FLastToken = NoRWToken;
};

// The prefix of a string value that RWString stored escaped (it had a line end).
inline constexpr std::string_view EscapedValuePrefix = "\\:";

// A settings key from a component name: trailing decimal digits removed, and an underscore directly
// before them.
std::string StripNumberSuffix(const std::string& name);
// A leading "DBUTTON", "BUTTON", "COMBOBOX", "EDIT" or "MEMO" (in any letter case, tried in that order)
// removed; a name with none of them goes through StripNumberSuffix.
std::string KeyFromControlName(const std::string& name);

// The main settings file (user settings, roaming) and the local one (machine-bound state). The
// application object owns both; these are nullptr before it sets them and after it clears them.
TDIniFile* MainIni();
TDIniFile* LocalMainIni();
void SetMainIni(TDIniFile* value);
void SetLocalMainIni(TDIniFile* value);

template <typename T>
requires(std::is_arithmetic_v<T> &&
         !std::is_same_v<T, bool>) void TDIniFile::RWNum(const std::string& section, const std::string& ident,
                                                         T& value, bool save) {
  // Integers are stored through Int64 (UInt64 for unsigned 64-bit types), floats through Double or
  // Extended.
  using TStored =
      std::conditional_t<std::is_floating_point_v<T>,
                         std::conditional_t<std::is_same_v<T, long double>, long double, double>,
                         std::conditional_t<std::is_unsigned_v<T> && sizeof(T) == 8, uint64_t, int64_t>>;
  if (save) {
    WriteNum(section, ident, static_cast<TStored>(value));
    return;
  }
  value = static_cast<T>(ReadNum(section, ident, static_cast<TStored>(value)));
}

}  // namespace movarix

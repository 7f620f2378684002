/*
 * Keeps an INI-style settings file in memory as ordered sections of ordered name=value pairs,
 * loaded lazily by EnsureLoaded on first access and written back with CRLF line ends by Save, or
 * by the destructor when unsaved. A file that cannot be read is never written over; a file holding
 * control characters is moved aside and the defaults are used. Clients register a routine that
 * takes a save flag: it is called with false on registration and on ReadWriteAll(false), and with
 * true on unregistration and on ReadWriteAll(true) before Save. Typed readers and writers turn
 * numbers, dates, points, rectangles, enums and lists into text, escaping strings behind
 * EscapedValuePrefix when they hold control characters.
 */
#include "settings/uDIniFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "files/uFiles.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "util/uData.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// Not owned here; SetMainIni and SetLocalMainIni only store the pointers, and RWFileNames reads
// through MainIni when it is set.
TDIniFile* GMainIni = nullptr;
TDIniFile* GLocalMainIni = nullptr;

// Room for one more entry, by the framework's growth rule.
template <class T>
void ReserveOneMore(std::vector<T>& items) {
  // The capacity is settled by GrowCapacity before the following push adds one element.
  items.reserve(static_cast<size_t>(
      GrowCapacity(static_cast<int32_t>(items.capacity()), static_cast<int32_t>(items.size()) + 1)));
}

// Characters that the file never holds inside a line: line ends and the other controls but the tab.
bool IsStoredControl(unsigned char c) {
  // Bytes 0 to 31 except the tab, and 127; bytes from 128 up, as in UTF-8, do not count.
  return (c < 32 && c != '\t') || c == 127;
}

bool HasStoredControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return IsStoredControl(static_cast<unsigned char>(c)); });
}

// Text that the settings file cannot have been written as: it holds a control character other than a
// line end and the tab (a file of binary data, or one zeroed by a crash of the file system).
bool IsDamagedSettingsText(std::string_view text) {
  // CR and LF are allowed here because they end lines; any other control, such as a zero byte,
  // marks the whole file as damaged.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return IsStoredControl(u) && u != '\r' && u != '\n';
  });
}

// The log escaping, with the controls that it leaves as they are written as \ooo: a stored value holds
// no control character but the tab.
std::string EscapeValue(const std::string& value) {
  std::string escaped;
  // EscapeText's output passes through; any control it leaves is written as a backslash and three
  // octal digits, e.g. byte 1 as "\001" and byte 127 as "\177".
  for (const char c : EscapeText(value)) {
    const auto u = static_cast<unsigned char>(c);
    if (!IsStoredControl(u)) {
      escaped += c;
      continue;
    }
    escaped += '\\';
    for (int shift = 6; shift >= 0; shift -= 3)
      escaped += static_cast<char>('0' + ((u >> shift) & 7));
  }
  return escaped;
}

// Where a damaged settings file is kept: beside it, "<name>.damaged-<year-month-day_hour-minute-second>".
std::string DamagedFileName(const std::string& fileName) {
  std::string stamp = DateTimeText(0, osPlain, Now());
  // Spaces and colons in the stamp are replaced, so the stamp can be part of a file name.
  std::replace(stamp.begin(), stamp.end(), ' ', '_');
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  std::string name = fileName + ".damaged-" + stamp;
  // MakeUniqueName receives the name before it is returned.
  MakeUniqueName(name);
  return name;
}

// The integer rule of the settings file: all "," removed, then ParseInt64; an empty text gives def.
int64_t IntegerFromText(std::string text, int64_t def) {
  // def is used only for empty text; any other text goes to ParseInt64 with the commas removed, so
  // "1,234,567" is read as 1234567.
  if (text.empty()) return def;
  std::erase(text, ',');
  int32_t position = 1;
  return ParseInt64(text, position);
}

char UpperAscii(char c) {
  // Only a to z are upcased, so comparisons do not depend on the locale, and other bytes must
  // match exactly.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::vector<std::string> SplitAtSemicolons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    // Every ';' yields a part, so "1;;3" gives {"1", "", "3"}, "" gives {""}, and a trailing ';'
    // gives an empty last part.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Reads "a;b;..." into the given integers; a missing or empty part leaves its integer unchanged.
void ReadIntegerList(const std::string& text, std::initializer_list<int32_t*> values) {
  if (text.empty()) return;
  const std::vector<std::string> parts = SplitAtSemicolons(text);
  size_t i = 0;
  for (int32_t* value : values) {
    // An empty part gives the current value as the default and so leaves it unchanged; integers
    // beyond the last part are untouched and extra parts are ignored. E.g. "10;20" read into a
    // rectangle sets Left and Top only.
    if (i < parts.size()) *value = static_cast<int32_t>(IntegerFromText(parts[i], *value));
    ++i;
  }
}

}  // namespace

TDIniFile* MainIni() {
  return GMainIni;
}
TDIniFile* LocalMainIni() {
  return GLocalMainIni;
}
void SetMainIni(TDIniFile* value) {
  GMainIni = value;
}
void SetLocalMainIni(TDIniFile* value) {
  GLocalMainIni = value;
}

void TRWFile::SetFileName(const std::string& value) {
  // The same name does nothing; a new name goes through ReadWriteAll(false), which in TDIniFile
  // drops the data so that every client reads again from the new file.
  if (value == FFileName) return;
  FFileName = value;
  ReadWriteAll(false);
}

// --- Construction and file ---

TDIniFile::TDIniFile(const std::string& fileName) {
  SetFileName(fileName);
}

TDIniFile::~TDIniFile() {
  try {
    // Writes only when changes are pending; any exception is reported because a destructor must
    // not throw.
    if (!FFileSaved) Save();
  } catch (...) {
    ReportCurrentException();
  }
}

void TDIniFile::EnsureLoaded() {
  // After a failed load there is no retry until FreeData clears the flag.
  if (!FInMemory && !FLoadFailed) LoadFromFile(FFileName);
}

void TDIniFile::LoadFromFile(const std::string& fileName) {
  // No name, or no file yet: an empty, saved state, so Save creates no file until a section is
  // added.
  if (fileName.empty() || !FileExists(fileName)) {
    FInMemory = true;
    FFileSaved = true;
    return;
  }
  std::string text;
  if (!ReadFileToString(fileName, text)) {
    // The reading reported the path and the reason; the file is kept as it is.
    FLoadFailed = true;
    ShowWarning(
        "The settings file %1 could not be read: this run uses the defaults and does not write over it.",
        {fileName});
    return;
  }
  if (IsDamagedSettingsText(text)) {
    KeepDamagedFile(fileName);
    return;
  }
  // The data in memory now matches the file, so nothing is pending.
  FFileSaved = true;
  ParseString(text);
  FInMemory = true;
}

void TDIniFile::KeepDamagedFile(const std::string& fileName) {
  const std::string kept = DamagedFileName(fileName);
  try {
    // On failure FLoadFailed makes Save refuse, so the damaged file stays in place. On success
    // memory is empty and counted as saved, so nothing is written until a value changes.
    MoveFileReplacing(fileName, kept);
  } catch (const Exception& e) {
    FLoadFailed = true;
    ShowWarning(
        "The settings file %1 is damaged and could not be kept aside: this run uses the defaults and "
        "does not write over it.\n" +
            e.Message(),
        {fileName});
    return;
  }
  ShowWarning("The settings file %1 is damaged: it was kept as %2, and the defaults are used.",
              {fileName, kept});
  FInMemory = true;
  FFileSaved = true;
}

void TDIniFile::ParseString(std::string_view data) {
  int32_t sectionIndex = -1;
  const size_t size = data.size();
  size_t pos = 0;
  // CR, LF and CRLF each end a line. Empty lines are skipped, and lines before the first section
  // are dropped.
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n')
      ++end;
    const std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    // CRLF counts as one line end: in "a\r\nb" pos moves past both bytes to 'b'.
    if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n') ++pos;
    if (line.empty()) continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      // The closing bracket is optional, so "[Main" names section Main. AddSection always appends,
      // so a repeated section becomes a second entry that lookups never reach.
      if (!name.empty() && name.back() == ']') name.remove_suffix(1);
      sectionIndex = AddSection(std::string(name));
      continue;
    }
    if (sectionIndex < 0) continue;
    const size_t equals = line.find('=');
    std::vector<TStringPair>& keys = FSections[sectionIndex].Keys;
    ReserveOneMore(keys);
    TStringPair& pair = keys.emplace_back();
    // A line without '=' becomes a key with an empty value; names and values are not trimmed, so
    // "a = b" gives name "a " and value " b". Only the first '=' splits.
    if (equals == std::string_view::npos) {
      pair.Name = line;
      continue;
    }
    pair.Name = line.substr(0, equals);
    pair.Value = line.substr(equals + 1);
  }
}

std::string TDIniFile::AsString() {
  EnsureLoaded();
  // The text starts with an empty line and puts an empty line between sections: one section Main
  // holding A=1 gives "\r\n[Main]\r\nA=1\r\n". Keys read without '=' are written back with one.
  std::string text = "\r\n";
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += '[';
    text += FSections[i].Name;
    text += "]\r\n";
    for (const TStringPair& pair : FSections[i].Keys) {
      text += pair.Name;
      text += '=';
      text += pair.Value;
      text += "\r\n";
    }
  }
  return text;
}

bool TDIniFile::Save() {
  // Loading first keeps a file that has not been read yet from being replaced by empty memory.
  EnsureLoaded();
  // A file that exists but could not be read is not replaced by what little is in memory.
  if (!FInMemory || FLoadFailed) {
    // FFileSaved stays false, so the destructor calls Save again, which refuses again.
    FFileSaved = false;
    return false;
  }
  if (FFileName.empty()) return false;
  // With nothing to store and no file, no empty file is created.
  if (FSections.empty() && !FileExists(FFileName)) {
    FFileSaved = true;
    return true;
  }
  FFileSaved = WriteStringToFile(FFileName, AsString(), false, bfNone, true, OpenSequentialScan, fcUTF8);
  return FFileSaved;
}

void TDIniFile::FreeData() {
  // Back to the unloaded state: the next access reloads, a failed load may be retried, and the
  // discarded data is not written by the destructor.
  FSections.clear();
  FInMemory = false;
  FLoadFailed = false;
  FFileSaved = true;
}

// --- Registration ---

TRWToken TDIniFile::RegisterRW(TRWOptions rwOptions) {
  // An empty routine gets NoRWToken and is not registered. Otherwise each registration takes the
  // next token, and the entry is listed before the routine first reads.
  if (!rwOptions) return NoRWToken;
  MainLogAdd("RegisterRW", mlDebug);
  const TRWToken token = ++FLastToken;
  FRWList.push_back({token, rwOptions});
  try {
    rwOptions(false);
  } catch (...) {
    // The client does not exist when its registration fails: no call may reach it later.
    RemoveRW(token);
    throw;
  }
  return token;
}

void TDIniFile::UnregisterRW(TRWToken token) {
  // An unknown token does nothing.
  auto found =
      std::find_if(FRWList.begin(), FRWList.end(), [token](const TRWEntry& e) { return e.Token == token; });
  if (found == FRWList.end()) return;
  MainLogAdd("UnregisterRW", mlDebug);
  // A copy: the routine may register or unregister others. The entry goes even when the routine fails.
  const TRWOptions rwOptions = found->RWOptions;
  try {
    // The routine writes its values into memory before its entry is removed; nothing is saved to
    // the file here.
    rwOptions(true);
  } catch (...) {
    RemoveRW(token);
    throw;
  }
  RemoveRW(token);
}

void TDIniFile::RemoveRW(TRWToken token) {
  // Removes every entry with the token; an absent one changes nothing.
  std::erase_if(FRWList, [token](const TRWEntry& e) { return e.Token == token; });
}

void TDIniFile::ReadWriteAll(bool save) {
  // A load drops the data first, so the clients read from the file again.
  if (!save) FreeData();
  // The loop runs on a copy, so a routine may register or unregister clients; one removed
  // meanwhile is still called in this pass. A routine that throws stops the loop, and Save is then
  // skipped.
  const std::vector<TRWEntry> entries = FRWList;
  for (const TRWEntry& entry : entries)
    entry.RWOptions(save);
  if (save) Save();
}

// --- Sections and keys ---

int32_t TDIniFile::SectionCount() {
  EnsureLoaded();
  return static_cast<int32_t>(FSections.size());
}

int32_t TDIniFile::AddSection(const std::string& section) {
  // No duplicate check and no load; callers look the name up first. Returns the new index.
  ReserveOneMore(FSections);
  FSections.push_back({section, {}, 0});
  return static_cast<int32_t>(FSections.size()) - 1;
}

int32_t TDIniFile::AddValue(int32_t sectionIndex, const std::string& ident) {
  // An out-of-range section gives -1; the key is appended without a duplicate check.
  if (sectionIndex < 0 || sectionIndex >= static_cast<int32_t>(FSections.size())) return -1;
  std::vector<TStringPair>& keys = FSections[sectionIndex].Keys;
  ReserveOneMore(keys);
  keys.push_back({ident, std::string()});
  return static_cast<int32_t>(keys.size()) - 1;
}

int32_t TDIniFile::GetSectionIndex(const std::string& section) {
  EnsureLoaded();
  // Exact, case-sensitive comparison; the first match wins.
  for (size_t i = 0; i < FSections.size(); ++i)
    if (FSections[i].Name == section) return static_cast<int32_t>(i);
  return -1;
}

TIniSection* TDIniFile::FindSection(const std::string& section) {
  const int32_t index = GetSectionIndex(section);
  // The pointer stays valid only until FSections grows or loses an entry.
  return index < 0 ? nullptr : &FSections[index];
}

const TIniSection* TDIniFile::GetSection(const std::string& section) {
  return FindSection(section);
}

std::string TDIniFile::GetSectionName(int32_t sectionIndex) const {
  // Does not load the file; before a load every index is out of range and "" is returned.
  if (sectionIndex < 0 || sectionIndex >= static_cast<int32_t>(FSections.size())) return std::string();
  return FSections[sectionIndex].Name;
}

int32_t TDIniFile::GetValueIndex(int32_t sectionIndex, const std::string& ident) {
  EnsureLoaded();
  if (sectionIndex < 0 || sectionIndex >= static_cast<int32_t>(FSections.size())) return -1;
  const std::vector<TStringPair>& keys = FSections[sectionIndex].Keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].Name == ident) return static_cast<int32_t>(i);
  return -1;
}

int32_t TDIniFile::GetValueIndex(const std::string& section, const std::string& ident) {
  return GetValueIndex(GetSectionIndex(section), ident);
}

std::string TDIniFile::GetKeyValue(int32_t sectionIndex, int32_t valueIndex) const {
  // Like GetSectionName, does not load; an index out of range in either vector gives "".
  if (sectionIndex < 0 || sectionIndex >= static_cast<int32_t>(FSections.size())) return std::string();
  const std::vector<TStringPair>& keys = FSections[sectionIndex].Keys;
  if (valueIndex < 0 || valueIndex >= static_cast<int32_t>(keys.size())) return std::string();
  return keys[valueIndex].Value;
}

bool TDIniFile::SectionExists(const std::string& section) {
  return GetSectionIndex(section) >= 0;
}

bool TDIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return GetValueIndex(section, ident) >= 0;
}

void TDIniFile::ReadSection(const std::string& section, std::vector<std::string>& strings) {
  strings.clear();
  const TIniSection* found = FindSection(section);
  if (!found) return;
  // Lines come back as "name=value", in file order.
  for (const TStringPair& pair : found->Keys)
    strings.push_back(pair.Name + "=" + pair.Value);
}

void TDIniFile::EmptySection(const std::string& section) {
  TIniSection* found = FindSection(section);
  if (!found) return;
  found->Keys.clear();
  Changed();
}

void TDIniFile::DeleteSection(const std::string& section) {
  const int32_t index = GetSectionIndex(section);
  if (index < 0) return;
  FSections.erase(FSections.begin() + index);
  Changed();
}

void TDIniFile::DeleteValue(const std::string& section, const std::string& ident) {
  const int32_t sectionIndex = GetSectionIndex(section);
  // A missing section gives -1, which GetValueIndex turns into -1, so FSections is never indexed
  // with -1.
  const int32_t valueIndex = GetValueIndex(sectionIndex, ident);
  if (valueIndex < 0) return;
  std::vector<TStringPair>& keys = FSections[sectionIndex].Keys;
  keys.erase(keys.begin() + valueIndex);
  Changed();
}

// --- Plain values ---

std::string TDIniFile::ReadString(const std::string& section, const std::string& ident,
                                  const std::string& def) {
  const int32_t sectionIndex = GetSectionIndex(section);
  const int32_t valueIndex = GetValueIndex(sectionIndex, ident);
  // A key that exists with an empty value gives "", not def.
  if (valueIndex < 0) return def;
  return FSections[sectionIndex].Keys[valueIndex].Value;
}

void TDIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  // Checking comes before any change, so a refused write leaves the data as it was.
  if (HasStoredControl(section))
    throw EArgumentException(
        InsertParameters("Settings section name %1 contains a line end or a control character.", {section}));
  // A name holding '=' would split at the wrong place when read back, and one starting with '['
  // would be read as a section; a value may hold '=' because only the first one splits.
  if (HasStoredControl(ident) || ident.find('=') != std::string::npos || ident.starts_with('['))
    throw EArgumentException(InsertParameters("Settings key name %1 cannot be stored.", {ident}));
  if (HasStoredControl(value))
    throw EArgumentException(
        InsertParameters("Settings value of key %1 in section %2 contains a line end or a control character.",
                         {ident, section}));
  // Missing section and key are appended; an existing key keeps its place and only its value
  // changes.
  int32_t sectionIndex = GetSectionIndex(section);
  if (sectionIndex < 0) sectionIndex = AddSection(section);
  int32_t valueIndex = GetValueIndex(sectionIndex, ident);
  if (valueIndex < 0) valueIndex = AddValue(sectionIndex, ident);
  FSections[sectionIndex].Keys[valueIndex].Value = value;
  Changed();
}

int64_t TDIniFile::ReadInteger(const std::string& section, const std::string& ident, int64_t def) {
  // A missing or empty value gives def.
  return IntegerFromText(ReadString(section, ident, std::string()), def);
}

double TDIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) {
  const std::string text = ReadString(section, ident, std::string());
  if (text.empty()) return def;
  return ParseFloat(text, osPlain);
}

bool TDIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
  // Any nonzero integer is true.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TDIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

int32_t TDIniFile::ReadNum(const std::string& section, const std::string& ident, int32_t def) {
  // The 64-bit result is cast to 32 bits.
  return static_cast<int32_t>(ReadInteger(section, ident, def));
}

int64_t TDIniFile::ReadNum(const std::string& section, const std::string& ident, int64_t def) {
  return ReadInteger(section, ident, def);
}

uint64_t TDIniFile::ReadNum(const std::string& section, const std::string& ident, uint64_t def) {
  return static_cast<uint64_t>(ReadInteger(section, ident, static_cast<int64_t>(def)));
}

double TDIniFile::ReadNum(const std::string& section, const std::string& ident, double def) {
  return ReadFloat(section, ident, def);
}

long double TDIniFile::ReadNum(const std::string& section, const std::string& ident, long double def) {
  const std::string text = ReadString(section, ident, std::string());
  if (text.empty()) return def;
  return ParseFloat(text, osPlain);
}

void TDIniFile::WriteNum(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, NumberText(value));
}

void TDIniFile::WriteNum(const std::string& section, const std::string& ident, int64_t value) {
  WriteString(section, ident, NumberText(value));
}

void TDIniFile::WriteNum(const std::string& section, const std::string& ident, uint64_t value) {
  WriteString(section, ident, NumberText(value));
}

void TDIniFile::WriteNum(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatText(osPlain, value));
}

void TDIniFile::WriteNum(const std::string& section, const std::string& ident, long double value) {
  // Written with double precision.
  WriteString(section, ident, FloatText(osPlain, static_cast<double>(value)));
}

TDateTime TDIniFile::ReadDate(const std::string& section, const std::string& ident, TDateTime def) {
  const std::string text = ReadString(section, ident, std::string());
  if (text.empty()) return def;
  return ParseDate(text, osPlain);
}

void TDIniFile::WriteDate(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, DateText(osPlain, value));
}

TDateTime TDIniFile::ReadTime(const std::string& section, const std::string& ident, TDateTime def) {
  const std::string text = ReadString(section, ident, std::string());
  if (text.empty()) return def;
  // The parsed milliseconds become a fraction of a day: half of MillisecondsPerDay gives 0.5.
  return static_cast<TDateTime>(ParseTime(text, osPlain)) / MillisecondsPerDay;
}

void TDIniFile::WriteTime(const std::string& section, const std::string& ident, TDateTime value) {
  // Only the time of day is kept, as a positive fraction: 45000.75 and -1.75 both write the time
  // of 0.75.
  WriteString(section, ident, TimeText(-3, osPlain, std::fabs(value - std::trunc(value))));
}

TDateTime TDIniFile::ReadDateTime(const std::string& section, const std::string& ident, TDateTime def) {
  const std::string text = ReadString(section, ident, "~");
  if (text.empty()) return def;
  return ParseDateTime(text, osPlain);
}

void TDIniFile::WriteDateTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, DateTimeText(-3, osPlain, value));
}

// --- Read or write ---

std::string TDIniFile::ReadEncodedString(const std::string& section, const std::string& ident,
                                         const std::string& def) {
  const int32_t sectionIndex = GetSectionIndex(section);
  const int32_t valueIndex = GetValueIndex(sectionIndex, ident);
  if (valueIndex < 0) return def;
  const std::string& stored = FSections[sectionIndex].Keys[valueIndex].Value;
  // Only values behind the prefix are unescaped; any other value comes back as stored.
  if (!stored.starts_with(EscapedValuePrefix)) return stored;
  return UnescapeText(stored.substr(EscapedValuePrefix.size()));
}

void TDIniFile::WriteEncodedString(const std::string& section, const std::string& ident,
                                   const std::string& value) {
  // The prefix is added when the value holds a control character or itself starts with the prefix,
  // so such a plain value reads back unchanged.
  if (!HasStoredControl(value) && !value.starts_with(EscapedValuePrefix)) {
    WriteString(section, ident, value);
    return;
  }
  WriteString(section, ident, std::string(EscapedValuePrefix) + EscapeValue(value));
}

void TDIniFile::RWString(const std::string& section, const std::string& ident, std::string& value,
                         bool save) {
  if (save) {
    WriteEncodedString(section, ident, value);
    return;
  }
  value = ReadEncodedString(section, ident, value);
}

void TDIniFile::RWMultilineString(const std::string& section, const std::string& ident, std::string& value,
                                  bool save) {
  if (save) {
    // Always escaped and never prefixed; the read always unescapes.
    WriteString(section, ident, EscapeValue(value));
    return;
  }
  // A missing key leaves the value unchanged.
  if (!ValueExists(section, ident)) return;
  value = UnescapeText(ReadString(section, ident, std::string()));
}

void TDIniFile::RWBool(const std::string& section, const std::string& ident, bool& value, bool save) {
  if (save) {
    WriteBool(section, ident, value);
    return;
  }
  // The current value is the default, so a missing key leaves it unchanged.
  value = ReadBool(section, ident, value);
}

void TDIniFile::RWDate(const std::string& section, const std::string& ident, TDateTime& value, bool save) {
  if (save) {
    WriteDate(section, ident, value);
    return;
  }
  value = ReadDate(section, ident, value);
}

void TDIniFile::RWTime(const std::string& section, const std::string& ident, TDateTime& value, bool save) {
  if (save) {
    WriteTime(section, ident, value);
    return;
  }
  value = ReadTime(section, ident, value);
}

void TDIniFile::RWDateTime(const std::string& section, const std::string& ident, TDateTime& value,
                           bool save) {
  if (save) {
    WriteDateTime(section, ident, value);
    return;
  }
  value = ReadDateTime(section, ident, value);
}

void TDIniFile::RWPoint(const std::string& section, const std::string& ident, TPoint& value, bool save) {
  if (save) {
    // Stored as "X;Y", e.g. "10;-5".
    WriteString(section, ident, NumberText(value.X) + ";" + NumberText(value.Y));
    return;
  }
  // A missing key gives "", which leaves both coordinates unchanged.
  ReadIntegerList(ReadString(section, ident, std::string()), {&value.X, &value.Y});
}

void TDIniFile::RWRect(const std::string& section, const std::string& ident, TRect& value, bool save) {
  if (save) {
    // Stored as "Left;Top;Right;Bottom".
    WriteString(section, ident,
                NumberText(value.Left) + ";" + NumberText(value.Top) + ";" + NumberText(value.Right) + ";" +
                    NumberText(value.Bottom));
    return;
  }
  ReadIntegerList(ReadString(section, ident, std::string()),
                  {&value.Left, &value.Top, &value.Right, &value.Bottom});
}

void TDIniFile::ReadAndIncrementOrWrite(const std::string& section, const std::string& ident, uint64_t& value,
                                        bool save) {
  if (save) {
    WriteNum(section, ident, value);
    return;
  }
  // A load adds the stored count to value, a missing key adding 0: value 3 with 10 stored becomes
  // 13. A save writes value.
  value += ReadNum(section, ident, uint64_t{0});
}

void TDIniFile::RWEnum(const std::string& section, const TEnumTypeInfo& typeInfo, int32_t& value, bool save) {
  // The key is the type name without a leading 'T': TColorMode is stored as ColorMode.
  const std::string ident = typeInfo.Name.starts_with('T') ? typeInfo.Name.substr(1) : typeInfo.Name;
  const auto count = static_cast<int32_t>(typeInfo.ElementNames.size());
  if (save) {
    // An ordinal outside the names is written as its number.
    WriteString(section, ident,
                value >= 0 && value < count ? typeInfo.ElementNames[value] : NumberText(value));
    return;
  }
  const std::string text = ReadString(section, ident, std::string());
  // With names {"Off", "On"}: "on" and "1" give 1, while "5", "-1" and "x" leave value unchanged.
  for (int32_t i = 0; i < count; ++i) {
    if (!SameTextAscii(text, typeInfo.ElementNames[i])) continue;
    value = i;
    return;
  }
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return;
  const int64_t ordinal = IntegerFromText(text, -1);
  if (ordinal >= 0 && ordinal < count) value = static_cast<int32_t>(ordinal);
}

// These return the result instead of setting a reference: saveVal after a save, the stored value
// or defVal after a load.
std::string TDIniFile::RWStringF(const std::string& section, const std::string& ident,
                                 const std::string& saveVal, const std::string& defVal, bool save) {
  if (save) {
    WriteEncodedString(section, ident, saveVal);
    return saveVal;
  }
  return ReadEncodedString(section, ident, defVal);
}

int32_t TDIniFile::RWSGF(const std::string& section, const std::string& ident, int32_t saveVal,
                         int32_t defVal, bool save) {
  if (save) {
    WriteNum(section, ident, saveVal);
    return saveVal;
  }
  return ReadNum(section, ident, defVal);
}

bool TDIniFile::RWBGF(const std::string& section, const std::string& ident, bool saveVal, bool defVal,
                      bool save) {
  if (save) {
    WriteBool(section, ident, saveVal);
    return saveVal;
  }
  return ReadBool(section, ident, defVal);
}

double TDIniFile::RWFGF(const std::string& section, const std::string& ident, double saveVal, double defVal,
                        bool save) {
  if (save) {
    WriteNum(section, ident, saveVal);
    return saveVal;
  }
  return ReadNum(section, ident, defVal);
}

long double TDIniFile::RWFAF(const std::string& section, const std::string& ident, long double saveVal,
                             long double defVal, bool save) {
  if (save) {
    WriteNum(section, ident, saveVal);
    return saveVal;
  }
  return ReadNum(section, ident, defVal);
}

void TDIniFile::RWStrings(const std::string& section, std::vector<std::string>& val, bool save) {
  if (save) {
    const auto count = static_cast<int32_t>(val.size());
    // Writes LineCount, then Line0 up to the last line.
    WriteNum(section, "LineCount", count);
    for (int32_t i = 0; i < count; ++i)
      WriteEncodedString(section, "Line" + NumberText(i), val[i]);
    // Deletes the surplus lines of an earlier, longer list, stopping at the first missing number.
    for (int32_t i = count; ValueExists(section, "Line" + NumberText(i)); ++i)
      DeleteValue(section, "Line" + NumberText(i));
    return;
  }
  const TIniSection* found = GetSection(section);
  // A load appends to val without clearing it; no section or no LineCount leaves val unchanged. An
  // empty LineCount counts as val's size, and a missing line reads as "".
  if (!found || GetValueIndex(section, "LineCount") < 0) return;
  // A section cannot hold more lines than keys: a damaged count reads no further.
  const int64_t count = std::min<int64_t>(ReadInteger(section, "LineCount", static_cast<int64_t>(val.size())),
                                          found->KeyCount());
  for (int64_t i = 0; i < count; ++i)
    val.push_back(ReadEncodedString(section, "Line" + NumberText(i), std::string()));
}

void TDIniFile::RWFileNames(const std::string& section, const std::string& /*ident*/,
                            std::vector<std::string>& values, bool save) {
  // Uses the main settings file whenever one is set, whichever object is called; ident is ignored,
  // and the keys are Count, 0, 1 and so on.
  TDIniFile& target = MainIni() ? *MainIni() : *this;
  if (save) {
    const auto count = static_cast<int32_t>(values.size());
    target.WriteNum(section, "Count", count);
    // Keys above the new count stay in the section; Count bounds what a load reads.
    for (int32_t i = 0; i < count; ++i)
      target.WriteEncodedString(section, NumberText(i), values[i]);
    return;
  }
  // Unlike RWStrings, a load clears the list first.
  values.clear();
  const TIniSection* found = target.GetSection(section);
  if (!found) return;
  const int64_t count = std::min<int64_t>(target.ReadInteger(section, "Count", 0), found->KeyCount());
  for (int64_t i = 0; i < count; ++i)
    values.push_back(target.ReadEncodedString(section, NumberText(i), std::string()));
}

// --- Key names from component names ---

std::string StripNumberSuffix(const std::string& name) {
  // "Edit12" gives "Edit" and "Name_3" gives "Name"; an all-digit name such as "123", or "_5",
  // gives "".
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
    --end;
  if (end < name.size() && end > 0 && name[end - 1] == '_') --end;
  return name.substr(0, end);
}

std::string KeyFromControlName(const std::string& name) {
  static constexpr std::string_view Prefixes[] = {"DBUTTON", "BUTTON", "COMBOBOX", "EDIT", "MEMO"};
  // The prefix matches case-insensitively and the rest is returned with its digits kept:
  // "EditName2" gives "Name2". Without a prefix the number suffix is stripped: "Label_3" gives
  // "Label".
  for (std::string_view prefix : Prefixes) {
    if (name.size() < prefix.size() ||
        !SameTextAscii(std::string_view(name).substr(0, prefix.size()), prefix))
      continue;
    return name.substr(prefix.size());
  }
  return StripNumberSuffix(name);
}

}  // namespace movarix

#include "settings/uDictionary.h"

#include <array>
#include <cwctype>
#include <string_view>

#include "files/uCSVFile.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "util/uFormat.h"
#include "util/uTable.h"
#include "util/uUtf8.h"

namespace movarix {

namespace {

TDictionary* GDictionary = nullptr;

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Phrases are replaced only between separators: ASCII characters other than letters and "_"; the start
// and the end of the text count as separators, a "/" before the phrase does not.
bool IsSeparator(unsigned char c) {
  return c < 128 && !IsAsciiLetter(c) && c != '_';
}

// The arguments of a phrase with placeholders as the text holds them, by number ("%1" is [1]).
using TPhraseArguments = std::array<std::string_view, 10>;

bool IsPlaceholderAt(std::string_view phrase, size_t i) {
  return phrase[i] == '%' && i + 1 < phrase.size() && phrase[i + 1] >= '1' && phrase[i + 1] <= '9';
}

// Whether the phrase stands at pos of the text, letters in either case; `end` becomes the end of what it
// covers. A placeholder "%1".."%9" of the phrase stands for itself or for an argument as messages insert
// it: a text in single quotes, or a list of such ("'a', 'b'"), the shortest that lets the rest fit.
bool FitsAt(std::string_view text, size_t pos, std::string_view phrase, size_t& end, TPhraseArguments& args) {
  for (size_t i = 0; i < phrase.size(); ++i, ++pos) {
    if (IsPlaceholderAt(phrase, i) && pos < text.size() && text[pos] == '\'') {
      const size_t number = static_cast<size_t>(phrase[i + 1] - '0');
      for (size_t close = text.find('\'', pos + 1); close != std::string_view::npos;
           close = text.find('\'', close + 1)) {
        if (!FitsAt(text, close + 1, phrase.substr(i + 2), end, args)) continue;
        args[number] = text.substr(pos, close + 1 - pos);
        return true;
      }
    }
    if (pos >= text.size() || UpperAscii(text[pos]) != UpperAscii(phrase[i])) return false;
  }
  end = pos;
  return true;
}

// The translation with each placeholder that stood for an argument replaced by it.
std::string WithArguments(std::string translation, const TPhraseArguments& args) {
  for (size_t i = 0; i + 1 < translation.size(); ++i) {
    if (!IsPlaceholderAt(translation, i)) continue;
    const std::string_view argument = args[static_cast<size_t>(translation[i + 1] - '0')];
    if (argument.empty()) continue;
    translation.replace(i, 2, argument);
    i += argument.size() - 1;
  }
  return translation;
}

// The byte offset of the last character (UTF-8 continuation bytes belong to the character before).
size_t LastCharacterStart(const std::string& text) {
  if (text.empty()) return 0;
  size_t pos = text.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
    --pos;
  return pos;
}

// The first code point of a UTF-8 text and its length in bytes (a byte that starts no valid sequence is
// taken as itself).
char32_t FirstCodePoint(const std::string& text, size_t& length) {
  length = 0;
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t size = lead < 0x80           ? 1
                      : (lead >> 5) == 0x6  ? 2
                      : (lead >> 4) == 0xE  ? 3
                      : (lead >> 3) == 0x1E ? 4
                                            : 1;
  if (size > text.size()) {
    length = 1;
    return lead;
  }
  char32_t code = size == 1 ? lead : size == 2 ? (lead & 0x1F) : size == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      length = 1;
      return lead;
    }
    code = (code << 6) | (next & 0x3F);
  }
  length = size;
  return code;
}

// A translation that starts the text gets a capital first letter when the text's first character differs
// from the translation's and is not a small letter.
void MatchCapital(const std::string& text, std::string& translation) {
  size_t textLength = 0;
  size_t translationLength = 0;
  const char32_t first = FirstCodePoint(text, textLength);
  const char32_t translated = FirstCodePoint(translation, translationLength);
  if (translationLength == 0 || first == translated || std::iswlower(static_cast<wint_t>(first))) return;
  const auto upper = static_cast<char32_t>(std::towupper(static_cast<wint_t>(translated)));
  if (upper == translated) return;
  translation.replace(0, translationLength, Utf8Of(upper));
}

// The rows of a CSV file, each with the values of the wanted columns in their order; a missing file gives
// no rows. Problems of the file's layout are not reported: a broken table only translates less.
std::vector<std::vector<std::string>> ReadCsvTable(const std::string& fileName,
                                                   const std::vector<std::string>& columns) {
  std::vector<std::vector<std::string>> rows;
  if (!FileExists(fileName)) return rows;
  TCSVFile csv;
  csv.SetColumnNames(columns);
  if (!csv.Open(fileName)) return rows;
  while (!csv.Eof()) {
    rows.push_back(csv.ReadLine());
    rows.back().resize(columns.size());
  }
  csv.Close();
  return rows;
}

}  // namespace

std::string RemoveAccelerators(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '&') {
      result += '&';
      ++i;
    }
  }
  return result;
}

TDictionary::TDictionary() : TDictionary(ExeDir() + "Languages/") {}

TDictionary::TDictionary(const std::string& languagesDir)
    : FLanguagesDir(IncludeTrailingPathDelimiter(languagesDir)) {
  ReadLanguages();
}

void TDictionary::ReadLanguages() {
  for (std::vector<std::string>& row : ReadCsvTable(FLanguagesDir + "Codes.csv", {"Code", "Title"})) {
    TLanguage language{std::move(row[0]), std::move(row[1])};
    if (language.Name.empty()) language.Name = language.Code;
    // A language without a name has no files.
    if (language.Name.empty()) continue;
    FAvailableLanguages.push_back(std::move(language));
  }
}

void TDictionary::SetLanguageIndex(int32_t value) {
  if (value == FLanguageIndex) return;
  FLanguageIndex = value;
  FLoaded = loNo;
  FEntries.clear();
  FAIndex.clear();
  FAValue.clear();
  for (std::vector<int32_t>& list : FIndexByFirst)
    list.clear();
}

std::string TDictionary::GetLanguages() const {
  std::string text =
      LanguageDisplayName(DefaultLanguageIndex) + "\t" + LanguageDisplayName(EnglishLanguageIndex);
  for (const TLanguage& language : FAvailableLanguages)
    text += "\t" + language.Name;
  return text;
}

std::string TDictionary::LanguageDisplayName(int32_t index) const {
  if (index == DefaultLanguageIndex) return "Default";
  if (index == EnglishLanguageIndex) return "English";
  if (index < 0 || index >= AvailableLanguageCount()) return "Unknown";
  return FAvailableLanguages[index].Name;
}

bool TDictionary::LanguageActive() const {
  return FLanguageIndex >= 0 && FLanguageIndex < AvailableLanguageCount();
}

void TDictionary::ReadTable(const std::string& fileName) {
  for (std::vector<std::string>& row : ReadCsvTable(fileName, {"original", "translated"})) {
    // A row without a translation would make its phrase vanish from the screen; an empty phrase would fit
    // everywhere without covering anything.
    if (row[0].empty() || row[1].empty()) continue;
    FEntries.push_back({std::move(row[0]), std::move(row[1])});
  }
}

void TDictionary::LoadEntries() {
  FLoaded = loProcess;
  FEntries.clear();
  const std::string& name = FAvailableLanguages[FLanguageIndex].Name;
  ReadTable(FLanguagesDir + "Common" + name + ".csv");
  ReadTable(FLanguagesDir + name + ".csv");
  FAIndex = IdentityIndexes(EntryCount());
  FAValue.clear();
  for (const TDictEntry& entry : FEntries)
    FAValue.push_back(static_cast<int32_t>(entry.En.size()));
  SortIndexes(FAIndex, FAValue, true);
  for (std::vector<int32_t>& list : FIndexByFirst)
    list.clear();
  for (int32_t index : FAIndex)
    FIndexByFirst[static_cast<unsigned char>(UpperAscii(FEntries[index].En.front()))].push_back(index);
  FLoaded = loYes;
}

bool TDictionary::Cover(std::string& text, bool& skipped) const {
  skipped = false;
  size_t pos = 0;
  while (pos < LastCharacterStart(text)) {
    if (text[pos] == ' ') ++pos;
    const TDictEntry* fit = nullptr;
    size_t end = pos;
    TPhraseArguments args;
    const auto find = [&](unsigned char first) {
      for (int32_t index : FIndexByFirst[first]) {
        args = {};
        if (!FitsAt(text, pos, FEntries[index].En, end, args)) continue;
        fit = &FEntries[index];
        return;
      }
    };
    find(static_cast<unsigned char>(UpperAscii(text[pos])));
    // An argument in quotes may begin a phrase that begins with its placeholder.
    if (!fit && text[pos] == '\'') find('%');
    if (!fit) return false;
    const bool separatorBefore =
        pos == 0 || (IsSeparator(static_cast<unsigned char>(text[pos - 1])) && text[pos - 1] != '/');
    const bool separatorAfter = end == text.size() || IsSeparator(static_cast<unsigned char>(text[end]));
    if (!separatorBefore || !separatorAfter) {
      skipped = true;
      pos = end;
      continue;
    }
    std::string translation = WithArguments(fit->Other, args);
    if (pos == 0) MatchCapital(text, translation);
    text.replace(pos, end - pos, translation);
    pos += translation.size();
  }
  return true;
}

std::string TDictionary::Translate(const std::string& line) {
  if (!LanguageActive() || FLoaded == loProcess) return line;
  if (FLoaded == loNo) LoadEntries();
  std::string text = RemoveAccelerators(line);
  const bool ellipsis = text.size() >= 3 && text.find("...") == text.size() - 3;
  if (ellipsis) text.resize(text.size() - 3);
  bool skipped = false;
  if (!Cover(text, skipped)) return line;
  // A phrase inside a longer word: the text is not made of known phrases and stays English.
  if (skipped) return RemoveAccelerators(line);
  if (ellipsis) text += "...";
  return text;
}

void TDictionary::TranslateTexts(std::vector<std::string>& s) {
  if (!LanguageActive()) return;
  for (std::string& text : s)
    text = Translate(text);
}

std::string TranslateText(const std::string& line) {
  if (!GDictionary) return line;
  return GDictionary->Translate(line);
}

TDictionary* Dictionary() {
  return GDictionary;
}

void SetDictionary(TDictionary* value) {
  GDictionary = value;
  SetFormatTranslateHook(value ? &TranslateText : nullptr);
}

}  // namespace movarix

// The localization dictionary: English user-interface texts translated into the chosen language by
// covering them with known phrases read from the CSV tables of the "Languages" folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace movarix {

struct TLanguage {
  std::string Code;
  // The title: shown to the user and naming the language's files.
  std::string Name;
};

struct TDictEntry {
  std::string En;
  std::string Other;
};

enum TLoaded : uint8_t { loNo, loProcess, loYes };

inline constexpr int32_t DefaultLanguageIndex = -2;
inline constexpr int32_t EnglishLanguageIndex = -1;

class TDictionary {
 public:
  // Reads the language list of the program folder's "Languages/" (or of the given folder); the language
  // is Default.
  TDictionary();
  explicit TDictionary(const std::string& languagesDir);
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;

  const std::string& LanguagesDir() const { return FLanguagesDir; }
  // -2 Default, -1 English, 0 .. AvailableLanguageCount() - 1 a listed language.
  int32_t LanguageIndex() const { return FLanguageIndex; }
  // A different value drops the phrase table; the new one is read on the next translation.
  void SetLanguageIndex(int32_t value);
  int32_t AvailableLanguageCount() const { return static_cast<int32_t>(FAvailableLanguages.size()); }
  const std::vector<TLanguage>& AvailableLanguages() const { return FAvailableLanguages; }
  int32_t EntryCount() const { return static_cast<int32_t>(FEntries.size()); }
  TLoaded Loaded() const { return FLoaded; }

  // "Default", "English", then the titles, joined by TAB.
  std::string GetLanguages() const;
  // "Default", "English", the title, or "Unknown" for an index outside the list.
  std::string LanguageDisplayName(int32_t index) const;

  // The translation when the text (accelerators removed) can be covered by known phrases, else the text.
  std::string Translate(const std::string& line);
  void TranslateTexts(std::vector<std::string>& s);

 private:
  bool LanguageActive() const;
  void ReadLanguages();
  void LoadEntries();
  void ReadTable(const std::string& fileName);
  // Covers the text with phrases from the left, replacing those that stand between separators; false
  // when some part fits no phrase. Skipped tells whether a fitting phrase was part of a longer word.
  bool Cover(std::string& text, bool& skipped) const;

  std::string FLanguagesDir;
  int32_t FLanguageIndex = DefaultLanguageIndex;
  std::vector<TLanguage> FAvailableLanguages;
  std::vector<TDictEntry> FEntries;
  TLoaded FLoaded = loNo;
  // Entry numbers by descending length of the English phrase, and the lengths.
  std::vector<int32_t> FAIndex;
  std::vector<int32_t> FAValue;
  // FAIndex split by the phrase's first byte (ASCII letters in capitals), order kept.
  std::array<std::vector<int32_t>, 256> FIndexByFirst;
};

// Each single "&" dropped, "&&" made "&".
std::string RemoveAccelerators(const std::string& text);

// The dictionary's translation when a dictionary exists, else the text.
std::string TranslateText(const std::string& line);

// The global dictionary. The application object owns it; nullptr before it sets it and after it clears it.
TDictionary* Dictionary();
void SetDictionary(TDictionary* value);

}  // namespace movarix

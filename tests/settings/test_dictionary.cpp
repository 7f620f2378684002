/*
 * Tests the translation dictionary against a fixture Languages folder whose codes list has two
 * languages: Czech at index 0 and one with code "xx" and no phrase tables at index 1. The negative
 * indices are Default and English. Translate replaces an English text only when known phrases
 * cover all of it, and quoted arguments stand in for placeholders. The phrase tables are read on
 * the first translation after a language is chosen, and switching language drops them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/uDictionary.h"

namespace movarix {
namespace {

const std::string LanguagesDir = std::string(MOVARIX_FIXTURES_DIR) + "/Languages/";
constexpr int32_t Czech = 0;
constexpr int32_t NoFiles = 1;

TEST(Dictionary, ListsTheLanguagesOfCodesCsv) {
  TDictionary dictionary(LanguagesDir);
  EXPECT_EQ(dictionary.LanguageIndex(), DefaultLanguageIndex);
  ASSERT_EQ(dictionary.AvailableLanguageCount(), 2);
  EXPECT_EQ(dictionary.AvailableLanguages()[Czech].Code, "cs");
  // An empty title is replaced by the code.
  EXPECT_EQ(dictionary.AvailableLanguages()[NoFiles].Name, "xx");
  // The list starts with Default and English, followed by the available names, all separated by
  // tabs.
  EXPECT_EQ(dictionary.GetLanguages(), "Default\tEnglish\tCzech\txx");
  // Valid indices run from -2 to the last available language, here 1. The -3 and 2 fall outside
  // that range and give "Unknown".
  const std::pair<int32_t, std::string> names[] = {{-3, "Unknown"}, {-2, "Default"}, {-1, "English"},
                                                   {0, "Czech"},    {1, "xx"},       {2, "Unknown"}};
  for (const auto& [index, name] : names)
    EXPECT_EQ(dictionary.LanguageDisplayName(index), name) << index;

  // A missing folder leaves only the two built-in entries and raises nothing.
  TDictionary missing(LanguagesDir + "missing/");
  EXPECT_EQ(missing.AvailableLanguageCount(), 0);
  EXPECT_EQ(missing.GetLanguages(), "Default\tEnglish");
}

TEST(Dictionary, TranslatesTextsMadeOfKnownPhrases) {
  TDictionary dictionary(LanguagesDir);
  dictionary.SetLanguageIndex(Czech);
  // Matching ignores letter case and accelerator marks, so "&Open F&ile" is found and comes back
  // without its marks. An all-lowercase input gets a lowercase translation, while "OPEN" gets the
  // table's own form. Untranslated texts are returned as given, with one exception: "&Open Files"
  // comes back without its accelerator.
  const std::pair<std::string, std::string> cases[] = {
      {"Open File...", "Otevrit soubor..."},
      {"&Open F&ile", "Otevrit soubor"},
      {"open file", "otevrit soubor"},
      {"OPEN", "Otevrit"},
      {"File", "Soubor"},
      // The longest phrase wins.
      {"Save As", "Ulo\xC5\xBEit jako"},
      {"Save", "Ulo\xC5\xBEit"},
      {"Open, Close", "Otev\xC5\x99\xC3\xADt, zav\xC5\x99\xC3\xADt"},
      // One last character needs no phrase; digits and punctuation separate phrases.
      {"Name:", "Jm\xC3\xA9no:"},
      {"File2", "Soubor2"},
      {"...", "..."},
      {"Save&&", "Ulo\xC5\xBEit&"},
      // Not covered: unchanged, accelerators and all.
      {"&Open Folder", "&Open Folder"},
      {"Open  File", "Open  File"},
      {"Open :", "Open :"},
      {"File 2 Name", "File 2 Name"},
      {"Open/File", "Open/File"},
      {"File...x", "File...x"},
      {"Open \xC3\xA9", "Open \xC3\xA9"},
      // A fitting phrase inside a longer word: the text stays English.
      {"Open Files", "Open Files"},
      {"&Open Files", "Open Files"},
      {"File_", "File_"},
      {"Filesave", "Filesave"},
  };
  for (const auto& [text, translated] : cases)
    EXPECT_EQ(dictionary.Translate(text), translated) << text;
}

TEST(Dictionary, APlaceholderStandsForAnArgumentInQuotes) {
  TDictionary dictionary(LanguagesDir);
  dictionary.SetLanguageIndex(Czech);
  // A quoted argument matches a placeholder in a phrase and is carried over unchanged into the
  // translation. "Copy 'a' to 'b'" shows that the translation may reorder the arguments. An empty
  // pair of quotes still counts as an argument, while "%1" is matched as written.
  const std::pair<std::string, std::string> cases[] = {
      {"Bot 'a' has no log yet.", "Bot 'a' zatim nema protokol."},
      {"Bot 'a', 'b c' has no log yet", "Bot 'a', 'b c' zatim nema protokol"},  // a list of names
      {"Bot 'File' has no log yet", "Bot 'File' zatim nema protokol"},          // arguments stay as they are
      {"Bot %1 has no log yet", "Bot %1 zatim nema protokol"},                  // the message as written
      {"'x.txt' was saved", "'x.txt' bylo ulozeno"},
      {"Copy 'a' to 'b'", "Do 'b' kopirovat 'a'"},
      // Not an argument in quotes: unchanged.
      {"Bot a has no log yet", "Bot a has no log yet"},
      {"Bot 'a has no log yet", "Bot 'a has no log yet"},
      {"Bot '' has no log yet!", "Bot '' zatim nema protokol!"},
  };
  for (const auto& [text, translated] : cases)
    EXPECT_EQ(dictionary.Translate(text), translated) << text;
}

TEST(Dictionary, TranslatesNothingWithoutAnActiveLanguage) {
  TDictionary dictionary(LanguagesDir);
  // Default and English translate nothing. 2 and 7 lie past the two available languages, and
  // NoFiles has no phrase tables, so every one of these returns its input.
  for (int32_t index : {DefaultLanguageIndex, EnglishLanguageIndex, 2, 7, NoFiles}) {
    dictionary.SetLanguageIndex(index);
    EXPECT_EQ(dictionary.Translate("&File"), "&File") << index;
    EXPECT_EQ(dictionary.Translate("Open File..."), "Open File...") << index;
  }
}

TEST(Dictionary, ReadsThePhraseTablesOnFirstUseOfALanguage) {
  TDictionary dictionary(LanguagesDir);
  dictionary.SetLanguageIndex(Czech);
  // Choosing a language reads nothing yet; the Translate call below loads the tables.
  EXPECT_EQ(dictionary.Loaded(), loNo);
  EXPECT_EQ(dictionary.EntryCount(), 0);
  EXPECT_EQ(dictionary.Translate("Save"), "Ulo\xC5\xBEit");
  EXPECT_EQ(dictionary.Loaded(), loYes);
  // Common + the language's own table; rows with one field or an empty phrase are skipped.
  EXPECT_EQ(dictionary.EntryCount(), 9);
  // Switching to another language drops the loaded entries, and NoFiles has none to load.
  dictionary.SetLanguageIndex(NoFiles);
  EXPECT_EQ(dictionary.Loaded(), loNo);
  EXPECT_EQ(dictionary.EntryCount(), 0);
  std::vector<std::string> texts = {"Save", "File"};
  // TranslateTexts replaces each string of the vector in place.
  dictionary.TranslateTexts(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Save", "File"}));
  dictionary.SetLanguageIndex(Czech);
  dictionary.TranslateTexts(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Ulo\xC5\xBEit", "Soubor"}));
}

TEST(Dictionary, TranslateTextUsesTheGlobalDictionary) {
  // Without a global dictionary, TranslateText returns its input unchanged. Resetting to nullptr
  // at the end keeps this dictionary, which is about to be destroyed, out of later tests.
  EXPECT_EQ(TranslateText("File"), "File");
  TDictionary dictionary(LanguagesDir);
  dictionary.SetLanguageIndex(Czech);
  SetDictionary(&dictionary);
  EXPECT_EQ(Dictionary(), &dictionary);
  EXPECT_EQ(TranslateText("File"), "Soubor");
  SetDictionary(nullptr);
  EXPECT_EQ(TranslateText("File"), "File");
}

TEST(Dictionary, RemovesAccelerators) {
  // "&&" stands for one literal "&", and a lone "&" is dropped, even at the end. In "a&&&b", the
  // "&&" gives "&" and the mark of "&b" is removed.
  const std::pair<std::string, std::string> cases[] = {
      {"&File", "File"}, {"Save && Exit", "Save & Exit"}, {"a&&&b", "a&b"}, {"end&", "end"}, {"", ""}};
  for (const auto& [text, plain] : cases)
    EXPECT_EQ(RemoveAccelerators(text), plain) << text;
}

}  // namespace
}  // namespace movarix

// The shipped language tables against the desktop program's sources: every text the program shows must
// be translatable into each shipped language, and each table row must keep its placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "files/uCSVFile.h"
#include "files/uFile.h"
#include "settings/uDictionary.h"
#include "util/uUtf8.h"

namespace movarix {
namespace {

namespace fs = std::filesystem;

const fs::path SourceDir = fs::path(MOVARIX_SOURCE_DIR) / "src";
const fs::path ShippedLanguages = fs::path(MOVARIX_SOURCE_DIR) / "resources" / "Languages";

// Calls whose string literals reach the screen: captions, menu items, labels, hints, messages and
// questions. A literal inside such a call that names a component ("File1", "DView1") is skipped.
const std::set<std::string> TextCalls = {"TranslateText",
                                         "Translated",
                                         "Tr",
                                         "TrQ",
                                         "DialogCaption",
                                         "SetCaption",
                                         "SetTitle",
                                         "setText",
                                         "setTitle",
                                         "setToolTip",
                                         "setWindowTitle",
                                         "setPlaceholderText",
                                         "addAction",
                                         "addMenu",
                                         "addItem",
                                         "addItems",
                                         "QLabel",
                                         "QPushButton",
                                         "QCheckBox",
                                         "QGroupBox",
                                         "QRadioButton",
                                         "QCommandLinkButton",
                                         "LogAndShow",
                                         "ShowInformation",
                                         "ShowWarning",
                                         "ShowError",
                                         "AskConfirmation",
                                         "AskRetry",
                                         "ConfirmationYesNo",
                                         "AddMessage",
                                         "AddError",
                                         "AddWarning",
                                         "AddInfo",
                                         "AddCaption",
                                         "SetColumn",
                                         "menu",
                                         "item",
                                         "MenuItem",
                                         "AddItem",
                                         "AddButton",
                                         "Button",
                                         "Label",
                                         "CheckBox",
                                         "GroupBox",
                                         "SetHint",
                                         "Hint",
                                         "Caption",
                                         "Title",
                                         "AddSubmenu"};

// Tables and functions whose every literal is a text on the screen: the grid's column titles, the
// status and activity words, the dialog buttons and the message captions.
const std::set<std::string> TextTables = {"BotColumnCaptions", "StateLooks",   "ActivityNames",
                                          "captions",          "LevelCaption", "ColumnCaptions",
                                          "Captions",          "Texts",        "LevelDisplayNames"};

// Functions that build an option table: the names become the options dialog's labels and the TAB
// lists its drop-down items.
const std::set<std::string> OptionTables = {"MakeGlobalOptions"};

// Texts that are not words of any language: names.
const std::set<std::string> NotWords = {
    "Movarix",  // the program's name
    "Lichess",  // the chess server's name
    "HTML",     // the colour notation of web pages
};

// Texts no table row can hold: a row's line break reads as CR LF, so a lone LF never fits a phrase.
const std::set<std::string> Untranslatable = {
    "Parsing\n%1",  // its line "Parsing" is in the tables
};

// Source files of the desktop program; the headless program's own entry and output are not shown by it.
bool IsDesktopSource(const fs::path& path) {
  const std::string name = path.filename().string();
  if (path.extension() != ".cpp" && path.extension() != ".h") return false;
  return name != "movarix-console.cpp" && name.rfind("uConsole", 0) != 0;
}

// The text without comments; literals are kept as they are.
std::string WithoutComments(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t start = i++;
      while (i < text.size() && text[i] != c)
        i += text[i] == '\\' ? 2 : 1;
      result.append(text, start, i - start + 1);
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      result += '\n';
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
      continue;
    }
    result += c;
  }
  return result;
}

// The value of the C++ literal whose opening quote is at pos; pos moves past its closing quote.
std::string LiteralAt(const std::string& text, size_t& pos) {
  std::string value;
  for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
    if (text[pos] != '\\') {
      value += text[pos];
      continue;
    }
    const char escaped = text[++pos];
    if (escaped == 'u') {
      value += Utf8Of(static_cast<char32_t>(std::stoul(text.substr(pos + 1, 4), nullptr, 16)));
      pos += 4;
    } else if (escaped == 'n') {
      value += '\n';
    } else if (escaped == 'r') {
      value += '\r';
    } else if (escaped == 't') {
      value += '\t';
    } else {
      value += escaped;
    }
  }
  ++pos;
  return value;
}

// The end of the bracketed span that opens at pos (the position after its closing bracket).
size_t SpanEnd(const std::string& text, size_t pos) {
  const char open = text[pos];
  const char close = open == '(' ? ')' : '}';
  int depth = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '"') {
      LiteralAt(text, pos);
      --pos;
      continue;
    }
    if (text[pos] == '\'') {
      pos = text.find('\'', pos + (text[pos + 1] == '\\' ? 3 : 2));
      continue;
    }
    if (text[pos] == open) ++depth;
    if (text[pos] == close && --depth == 0) return pos + 1;
  }
  return text.size();
}

// The literals of a span; adjacent literals are joined as the compiler joins them.
std::vector<std::string> LiteralsIn(const std::string& text, size_t begin, size_t end) {
  std::vector<std::string> literals;
  bool adjacent = false;
  for (size_t pos = begin; pos < end;) {
    if (text[pos] == '\'') {
      pos = text.find('\'', pos + (text[pos + 1] == '\\' ? 3 : 2)) + 1;
      adjacent = false;
      continue;
    }
    if (text[pos] != '"') {
      if (!std::isspace(static_cast<unsigned char>(text[pos]))) adjacent = false;
      ++pos;
      continue;
    }
    std::string value = LiteralAt(text, pos);
    if (adjacent)
      literals.back() += value;
    else
      literals.push_back(std::move(value));
    adjacent = true;
  }
  return literals;
}

// Whether a literal is a text: it has a letter and is neither a component name ("File1", "ButtonOK")
// nor a folder.
bool IsText(const std::string& literal) {
  static const std::regex componentName("[A-Za-z]+[0-9]+|[A-Z][a-z]+([A-Z][A-Za-z]*)+");
  return !std::regex_match(literal, componentName) && !literal.ends_with('/') &&
         std::any_of(literal.begin(), literal.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// The labels and items of an option table: each name split into words, each item of a TAB list.
std::vector<std::string> OptionTexts(const std::vector<std::string>& literals) {
  std::vector<std::string> texts;
  for (const std::string& literal : literals) {
    std::stringstream items(literal);
    for (std::string item; std::getline(items, item, '\t');)
      texts.push_back(item.find(' ') == std::string::npos ? SplitWords(item) : item);
  }
  return texts;
}

// Each text the desktop program's sources show, with the first place it was found.
std::map<std::string, std::string> ShownTexts() {
  static const std::regex name("[A-Za-z_][A-Za-z_0-9]*");
  std::map<std::string, std::string> texts;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir)) {
    if (!entry.is_regular_file() || !IsDesktopSource(entry.path())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = WithoutComments(buffer.str());
    const std::string place = fs::relative(entry.path(), SourceDir).string();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
      const std::string word = it->str();
      const bool call = TextCalls.contains(word);
      const bool options = OptionTables.contains(word);
      if (!call && !options && !TextTables.contains(word)) continue;
      size_t pos = static_cast<size_t>(it->position() + it->length());
      // A call's arguments; a table's initializer or a function's body.
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
      if (call && (pos >= text.size() || text[pos] != '(')) continue;
      if (!call) {
        pos = text.find_first_of("{;", pos);
        if (pos == std::string::npos || text[pos] == ';') continue;
      }
      std::vector<std::string> literals = LiteralsIn(text, pos, SpanEnd(text, pos));
      if (options) literals = OptionTexts(literals);
      for (std::string& literal : literals)
        if (IsText(literal)) texts.emplace(std::move(literal), place);
    }
  }
  return texts;
}

struct TTableRow {
  std::string Original;
  std::string Translated;
};

std::vector<TTableRow> ReadTable(const fs::path& file) {
  std::vector<TTableRow> rows;
  TCSVFile csv;
  csv.SetColumnNames({"original", "translated"});
  if (!csv.Open(file.string())) return rows;
  while (!csv.Eof()) {
    std::vector<std::string> row = csv.ReadLine();
    rows.push_back({row[0], row[1]});
  }
  EXPECT_EQ(csv.Errors(), "") << file;
  csv.Close();
  return rows;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder("%[0-9]");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator();
       ++it)
    found.insert(it->str());
  return found;
}

class ShippedTranslations : public testing::Test {
 protected:
  void SetUp() override {
    TDictionary shipped(ShippedLanguages.string());
    Languages = shipped.AvailableLanguages();
  }

  // A copy of the language's tables whose every translation is marked, so that a text the tables cover
  // always comes back changed, even where a translation equals its English phrase.
  std::unique_ptr<TDictionary> MarkedDictionary(const std::string& language) {
    const fs::path folder = fs::path(testing::TempDir()) / "MarkedLanguages";
    fs::create_directories(folder);
    fs::copy_file(ShippedLanguages / "Codes.csv", folder / "Codes.csv", fs::copy_options::overwrite_existing);
    for (const std::string& file : {"Common" + language + ".csv", language + ".csv"}) {
      std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
      out << "\xEF\xBB\xBF\"original\",\"translated\"\r\n";
      for (const TTableRow& row : ReadTable(ShippedLanguages / file))
        out << Quoted(row.Original) << "," << Quoted("[" + row.Translated + "]") << "\r\n";
    }
    auto dictionary = std::make_unique<TDictionary>(folder.string());
    for (int32_t index = 0; index < dictionary->AvailableLanguageCount(); ++index)
      if (dictionary->AvailableLanguages()[static_cast<size_t>(index)].Name == language)
        dictionary->SetLanguageIndex(index);
    return dictionary;
  }

  std::vector<TLanguage> Languages;
};

TEST_F(ShippedTranslations, CzechAndGermanAreShipped) {
  std::vector<std::pair<std::string, std::string>> listed;
  for (const TLanguage& language : Languages)
    listed.emplace_back(language.Code, language.Name);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"cs", "Czech"}, {"de", "German"}}));
  TDictionary dictionary(ShippedLanguages.string());
  const std::pair<int32_t, std::string> cases[] = {{0, "&Soubor"}, {1, "&Datei"}};
  for (const auto& [index, file] : cases) {
    dictionary.SetLanguageIndex(index);
    EXPECT_EQ(dictionary.Translate("&File"), RemoveAccelerators(file)) << index;
  }
}

TEST_F(ShippedTranslations, EveryShownTextIsTranslated) {
  std::map<std::string, std::string> texts = ShownTexts();
  // The language list of the options dialog.
  for (const TLanguage& language : Languages)
    texts.emplace(language.Name, "Codes.csv");
  // The scan finds the texts of the main window, its menus and grid and of the common dialogs.
  for (const char* known : {"&Add New Bots From Folder", "Configuration Path", "Running", "Yes", "E&xit"})
    EXPECT_TRUE(texts.contains(known)) << known;
  for (const TLanguage& language : Languages) {
    std::unique_ptr<TDictionary> marked = MarkedDictionary(language.Name);
    std::string missing;
    for (const auto& [text, place] : texts) {
      if (NotWords.contains(RemoveAccelerators(text)) || Untranslatable.contains(text)) continue;
      if (marked->Translate(text) == text || marked->Translate(text) == RemoveAccelerators(text))
        missing += "\n  " + Quoted(text) + "  (" + place + ")";
    }
    EXPECT_EQ(missing, "") << language.Name << " has no translation of:";
  }
}

TEST_F(ShippedTranslations, EveryRowIsCompleteAndKeepsItsPlaceholders) {
  for (const TLanguage& language : Languages)
    for (const std::string& file : {"Common" + language.Name + ".csv", language.Name + ".csv"}) {
      const std::vector<TTableRow> rows = ReadTable(ShippedLanguages / file);
      EXPECT_FALSE(rows.empty()) << file;
      std::set<std::string> originals;
      for (const TTableRow& row : rows) {
        EXPECT_FALSE(row.Original.empty() || row.Translated.empty()) << file << ": " << row.Original;
        EXPECT_EQ(row.Original.find('&'), std::string::npos) << file << ": accelerator in " << row.Original;
        EXPECT_EQ(Placeholders(row.Original), Placeholders(row.Translated)) << file << ": " << row.Original;
        EXPECT_TRUE(originals.insert(row.Original).second) << file << ": twice " << row.Original;
      }
    }
}

}  // namespace
}  // namespace movarix

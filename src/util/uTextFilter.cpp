/*
 * Folds texts for comparison and matches them against a filter pattern. RemoveDiacriticMarks maps
 * each code point through the letter tables, then through the pair and punctuation lists.
 * LocaleUpperCase upper-cases ASCII by hand and everything else with towupper_l in a UTF-8 locale
 * made once. TTextFilter holds the options, and every setter that changes one marks the cached
 * normalised pattern stale and fires OnUpdate. Accept rebuilds that cache on its next call,
 * normalises the text the same way, and then tests prefix, containment or word prefixes.
 */
#include "util/uTextFilter.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/uUtf8.h"

namespace movarix {

namespace {

// The plain letter of each character from U+00C0 to U+017F; "*" for the ones that become two letters
// (Latin1Pairs), "?" for the ones kept as they are.
constexpr std::string_view Latin1Letters =
    "AAAAAA*CEEEEIIIIDNOOOOOxOUUUUY**"
    "aaaaaa*ceeeeiiiidnooooo?ouuuuy*y";
// Holds one plain letter for each code from U+0100 to U+017F, indexed by code - 0x100. The
// static_asserts below hold both tables to their exact ranges.
constexpr std::string_view LatinExtendedALetters =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo**RrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(Latin1Letters.size() == 0x100 - 0xC0);
static_assert(LatinExtendedALetters.size() == 0x180 - 0x100);

struct TLetterPair {
  char32_t Code;
  const char* Letters;
};
// These entries are looked up by exact code for characters that a table marks "*". Codes from both
// letter tables appear here.
constexpr TLetterPair Latin1Pairs[] = {{0xC6, "AE"},  {0xDE, "TH"},  {0xDF, "ss"},
                                       {0xE6, "ae"},  {0xFE, "th"},  {0x132, "IJ"},
                                       {0x133, "ij"}, {0x152, "OE"}, {0x153, "oe"}};

// Punctuation that has a plain ASCII look-alike.
constexpr TLetterPair Punctuation[] = {{0xA0, " "},    {0x2010, "-"},  {0x2011, "-"}, {0x2012, "-"},
                                       {0x2013, "-"},  {0x2014, "-"},  {0x2018, "'"}, {0x2019, "'"},
                                       {0x201C, "\""}, {0x201D, "\""}, {0x2212, "-"}};

// U+FFFD. LocaleUpperCase treats a real U+FFFD in the text the same as an undecodable byte and
// keeps its bytes.
constexpr char32_t NoCharacter = 0xFFFD;

// Calls f with each code point of the text and its bytes; a byte that starts no valid sequence is passed as
// NoCharacter with that one byte.
template <class F>
void ForEachCode(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    uint32_t code = 0;
    size_t length = DecodeUtf8(text, pos, code);
    // DecodeUtf8 gives 0 for a byte that starts no valid sequence. Advancing one byte keeps the
    // walk going over broken text.
    if (length == 0) {
      f(NoCharacter, text.substr(pos, 1));
      ++pos;
      continue;
    }
    f(static_cast<char32_t>(code), text.substr(pos, length));
    pos += length;
  }
}

const char* PlainLetters(char32_t code) {
  for (const TLetterPair& p : Latin1Pairs)
    if (p.Code == code) return p.Letters;
  for (const TLetterPair& p : Punctuation)
    if (p.Code == code) return p.Letters;
  return nullptr;
}

locale_t UserUtf8Locale() {
  // The static initialiser makes this once per process and it is never freed. If the user's locale
  // is not UTF-8 and C.UTF-8 cannot be made, it is null, and LocaleUpperCase then keeps non-ASCII
  // bytes unchanged.
  static const locale_t locale = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
    if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
    if (user) freelocale(user);
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  }();
  return locale;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The words of a text, split at runs of blanks.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != ' ')
      ++pos;
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

}  // namespace

std::string RemoveDiacriticMarks(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string result;
  result.reserve(text.size());
  ForEachCode(text, [&](char32_t code, std::string_view bytes) {
    // Below the first letter with a mark every character stays (the tables begin at U+00A0).
    if (code < 0xA0) {
      result += bytes;
      return;
    }
    if (code >= 0x300 && code <= 0x36F) return;  // combining marks
    char plain = 0;
    if (code >= 0xC0 && code < 0x100) plain = Latin1Letters[code - 0xC0];
    if (code >= 0x100 && code < 0x180) plain = LatinExtendedALetters[code - 0x100];
    // Table entries '*' and '?' fall through to the pair and punctuation lookup. A code found in
    // neither keeps its own bytes.
    if (plain != 0 && plain != '*' && plain != '?') {
      result += plain;
      return;
    }
    // For example, U+2014 is in no letter table, and PlainLetters gives "-".
    if (const char* letters = PlainLetters(code)) {
      result += letters;
      return;
    }
    result += bytes;
  });
  return result;
}

std::string LocaleUpperCase(std::string_view text) {
  // ASCII is upper-cased without the locale, so a plain text needs no locale at all.
  if (IsAscii(text)) {
    std::string result(text);
    for (char& c : result)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
  }
  const locale_t locale = UserUtf8Locale();
  std::string result;
  result.reserve(text.size());
  ForEachCode(text, [&](char32_t code, std::string_view bytes) {
    if (code < 0x80) {
      result += static_cast<char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
      return;
    }
    if (!locale || code == NoCharacter) {
      result += bytes;
      return;
    }
    AppendUtf8(result, static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), locale)));
  });
  return result;
}

template <class T>
void TTextFilter::Change(T& field, const T& value) {
  // Setting an equal value changes nothing and fires no OnUpdate.
  if (field == value) return;
  field = value;
  Update();
}

void TTextFilter::Update() {
  // Marks the normalised pattern stale so that Accept rebuilds it on its next call.
  FNormalizedValid = false;
  if (OnUpdate) OnUpdate();
}

void TTextFilter::Clear() {
  FPattern.clear();
  // Unlike the setters, Clear fires OnUpdate even when nothing changed.
  FIgnoreCaseSensitive = true;
  FIgnoreDiacriticMarks = true;
  FWholeWords = false;
  FIntelligentMode = true;
  Update();
}

void TTextFilter::SetPattern(const std::string& value) {
  Change(FPattern, value);
}
void TTextFilter::SetIgnoreCaseSensitive(bool value) {
  Change(FIgnoreCaseSensitive, value);
}
void TTextFilter::SetIgnoreDiacriticMarks(bool value) {
  Change(FIgnoreDiacriticMarks, value);
}
void TTextFilter::SetWholeWords(bool value) {
  Change(FWholeWords, value);
}
void TTextFilter::SetIntelligentMode(bool value) {
  Change(FIntelligentMode, value);
}

std::string TTextFilter::Normalize(std::string_view text) const {
  std::string result = FIgnoreDiacriticMarks ? RemoveDiacriticMarks(text) : std::string(text);
  // Marks are removed before upper-casing, so the case fold works on the plain letters.
  return FIgnoreCaseSensitive ? LocaleUpperCase(result) : result;
}

bool TTextFilter::Accept(std::string_view text) const {
  // The pattern is built lazily inside a const method, which is why the cache fields are mutable.
  if (!FNormalizedValid) {
    FNormalizedPattern = Normalize(FPattern);
    FNormalizedValid = true;
  }
  const std::string& pattern = FNormalizedPattern;
  const std::string normalized = Normalize(text);
  // An empty pattern is a prefix of every text, so it accepts all of them.
  if (!FIntelligentMode || pattern.empty()) return normalized.starts_with(pattern);
  uint32_t code = 0;
  const size_t first = DecodeUtf8(pattern, 0, code);
  // first is the byte length of the pattern's first code point, or 0 for a bad byte, which is
  // taken as 1. When that length is the whole pattern, a one-character pattern tests only the
  // start.
  if (std::max<size_t>(first, 1) == pattern.size()) return normalized.starts_with(pattern);
  if (normalized.find(pattern) != std::string::npos) return true;
  const std::vector<std::string_view> wanted = Words(pattern);
  if (wanted.empty()) return false;
  // A text whose first word begins with the pattern, when that is one word alone, contains it: found above.
  if (wanted.size() == 1 && wanted[0].size() == pattern.size()) return false;
  const std::vector<std::string_view> words = Words(normalized);
  // Word i of the pattern must begin word i of the text: "JO SM" accepts "JOHN SMITH" by word
  // prefixes, but "SMITH JOHN" does not match word for word. Words split only at spaces.
  if (wanted.size() > words.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i)
    if (!words[i].starts_with(wanted[i])) return false;
  return true;
}

}  // namespace movarix

/*
 * Checks TTextFilter, a pattern matcher with case, diacritic, whole-word and intelligent-mode
 * options whose setters call OnUpdate after a change, and the RemoveDiacriticMarks and
 * LocaleUpperCase helpers. Each Accept case runs once as set and again with whole words on,
 * expecting the same answer both times.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/uTextFilter.h"

namespace movarix {
namespace {

TEST(TTextFilter, StartsWithTheDefaultsAndClearRestoresThem) {
  TTextFilter filter;
  EXPECT_TRUE(filter.IsEmpty());
  EXPECT_TRUE(filter.IgnoreCaseSensitive());
  EXPECT_TRUE(filter.IgnoreDiacriticMarks());
  EXPECT_FALSE(filter.WholeWords());
  EXPECT_TRUE(filter.IntelligentMode());
  filter.SetPattern("x");
  filter.SetIgnoreCaseSensitive(false);
  filter.SetIgnoreDiacriticMarks(false);
  filter.SetWholeWords(true);
  filter.SetIntelligentMode(false);
  int updates = 0;
  filter.OnUpdate = [&] { ++updates; };
  // Clear resets all five values but calls OnUpdate only once.
  filter.Clear();
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(filter.IsEmpty());
  EXPECT_TRUE(filter.IgnoreCaseSensitive());
  EXPECT_TRUE(filter.IgnoreDiacriticMarks());
  EXPECT_FALSE(filter.WholeWords());
  EXPECT_TRUE(filter.IntelligentMode());
}

TEST(TTextFilter, EverySetterThatChangesAValueFiresOnce) {
  TTextFilter filter;
  std::vector<std::string> seen;
  // The handler reads the pattern, so OnUpdate runs after the new value is stored. Setters that
  // leave a value unchanged fire nothing, so the repeated "a" and the unchanged case option add no
  // entry.
  filter.OnUpdate = [&] { seen.push_back(filter.Pattern()); };
  filter.SetPattern("a");
  filter.SetPattern("a");
  filter.SetIgnoreCaseSensitive(true);  // unchanged
  filter.SetIgnoreCaseSensitive(false);
  filter.SetIgnoreDiacriticMarks(false);
  filter.SetWholeWords(true);
  filter.SetIntelligentMode(false);
  filter.SetPattern("ab");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "a", "a", "a", "ab"}));
}

// In intelligent mode several pattern words match the starts of text words in order, while fewer
// text words or a mismatched word refuse the text. Folding can widen one letter to two, as the
// "strasse" row shows.
TEST(TTextFilter, AcceptsByModeCaseAndDiacriticMarks) {
  // Option bits for intelligent mode, ignoring case and ignoring diacritic marks.
  enum : unsigned { Smart = 1, Case = 2, Marks = 4, All = Smart | Case | Marks };
  const struct {
    const char* Pattern;
    unsigned Options;
    const char* Text;
    bool Accepted;
  } cases[] = {
      {"t", All, "test", true},
      {"t", All, "bat", false},  // one character: only at the start
      {"at", All, "bat", true},  // longer: contained
      {"t i m p", All, "this is my pen", true},
      {"t i m p", All, "this is my pen and more", true},
      {"t i m p", All, "this  is my   pen", true},  // runs of blanks split once
      {"t i m p", All, "this is my", false},        // more pattern words than text words
      {"t i x p", All, "this is my pen", false},
      {"is my", All, "this is my pen", true},
      {"resume", All, "R\u00e9sum\u00e9", true},
      {"resume", Smart | Case, "R\u00e9sum\u00e9", false},
      {"R\u00c9SUM\u00c9", All, "resume", true},
      {"\u00e9t\u00e9", Smart | Case, "\u00c9T\u00c9 2024", true},  // accented capitals by the locale
      {"TEST", Smart | Marks, "test", false},
      {"test", Smart | Marks, "test", true},
      {"strasse", All, "Stra\u00dfe", true},
      {"lodz", All, "\u0141\u00f3d\u017a", true},
      {"cafe", All, "cafe\u0301", true},  // a combining accent
      {"\u65e5\u672c", All, "\u65e5\u672c\u8a9e", true},
      {"\u65e5\u672c", All, "\u4e2d\u6587", false},  // letters without an ASCII form are not all alike
      {"at", Case | Marks, "bat", false},            // without intelligent mode: the beginning only
      {"ba", Case | Marks, "bat", true},
      {"b", Case | Marks, "Bat", true},
      {"", All, "anything", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Pattern) + " / " + c.Text);
    TTextFilter filter;
    filter.SetPattern(c.Pattern);
    filter.SetIntelligentMode((c.Options & Smart) != 0);
    filter.SetIgnoreCaseSensitive((c.Options & Case) != 0);
    filter.SetIgnoreDiacriticMarks((c.Options & Marks) != 0);
    EXPECT_EQ(filter.Accept(c.Text), c.Accepted);
    // Whole words must not change any of these answers.
    filter.SetWholeWords(true);
    EXPECT_EQ(filter.Accept(c.Text), c.Accepted) << "with whole words";
  }
}

TEST(TTextFilter, PlainLettersAndUpperCase) {
  // Accented letters lose their marks, ligatures become two letters, and punctuation and spaces
  // outside ASCII become their ASCII forms.
  EXPECT_EQ(RemoveDiacriticMarks("\u00c0\u00e7\u00f1\u00d8 \u00c6 \u0153 \u017e \u2013\u00a0x"),
            "AcnO AE oe z - x");
  EXPECT_EQ(RemoveDiacriticMarks("\xff plain"), "\xff plain");  // a byte that is no UTF-8 stays
  // Upper-casing reaches letters beyond ASCII and leaves a byte that is not UTF-8 as it is.
  EXPECT_EQ(LocaleUpperCase("abc \u00e9\u0161\u03b1 \xff"), "ABC \u00c9\u0160\u0391 \xff");
}

}  // namespace
}  // namespace movarix

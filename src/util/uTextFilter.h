// TTextFilter: the pattern a grid's rows are filtered by (find dialog); texts are compared after an optional
// fold of case and of diacritic marks, by prefix, by containment or word by word.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace movarix {

class TTextFilter {
 public:
  TTextFilter() = default;
  virtual ~TTextFilter() = default;
  TTextFilter(const TTextFilter&) = delete;
  TTextFilter& operator=(const TTextFilter&) = delete;

  // Empty pattern, ignore case on, ignore diacritic marks on, whole words off, intelligent mode on; fires
  // OnUpdate.
  void Clear();
  bool IsEmpty() const { return FPattern.empty(); }
  // Intelligent mode: a one-character pattern accepts texts that begin with it; a longer one texts that
  // contain it, or whose words (split at blanks) begin with the pattern's words at the same positions.
  // Otherwise the text must begin with the pattern. WholeWords does not change the result.
  bool Accept(std::string_view text) const;

  const std::string& Pattern() const { return FPattern; }
  void SetPattern(const std::string& value);
  bool IgnoreCaseSensitive() const { return FIgnoreCaseSensitive; }
  void SetIgnoreCaseSensitive(bool value);
  bool IgnoreDiacriticMarks() const { return FIgnoreDiacriticMarks; }
  void SetIgnoreDiacriticMarks(bool value);
  bool WholeWords() const { return FWholeWords; }
  void SetWholeWords(bool value);
  bool IntelligentMode() const { return FIntelligentMode; }
  void SetIntelligentMode(bool value);

  // Fired by every setter that changes a value, and by Clear.
  std::function<void()> OnUpdate;

 protected:
  // The form in which texts are compared: without diacritic marks and upper-cased by the user's locale, as
  // the options ask.
  virtual std::string Normalize(std::string_view text) const;

 private:
  template <class T>
  void Change(T& field, const T& value);
  void Update();

  std::string FPattern;
  bool FIgnoreCaseSensitive = true;
  bool FIgnoreDiacriticMarks = true;
  bool FWholeWords = false;
  bool FIntelligentMode = true;
  // The normalised pattern, made again after every change.
  mutable std::string FNormalizedPattern;
  mutable bool FNormalizedValid = false;
};

// Letters with diacritic marks as their plain ASCII letters ("é" as "e", "Æ" as "AE"), combining marks
// dropped; characters without an ASCII counterpart stay as they are.
std::string RemoveDiacriticMarks(std::string_view text);
// Upper case by the user's locale (a UTF-8 locale; C.UTF-8 when the user's is none).
std::string LocaleUpperCase(std::string_view text);

}  // namespace movarix

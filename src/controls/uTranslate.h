// Window texts through the dictionary. A translated text keeps its English original beside it, so that a
// change of language translates again from English and never translates a translation.
#pragma once

#include <QString>
#include <string>

class QObject;

namespace movarix {

// The slots of the texts that TDForm translates: a button's, label's or menu item's text, a menu's or
// group box's title.
inline constexpr char TextSlot[] = "text";
inline constexpr char TitleSlot[] = "title";

// The dictionary's translation of an English text (unchanged without a language).
QString Translated(const std::string& english);

// The translation of the English original of a text that object shows in its slot ("text", "title", a
// column's name): the original kept at the last translation while the object still shows that
// translation, otherwise the shown text itself (set anew since). Keeps the original and the result.
QString TranslateKept(QObject& object, const QString& shown, const char* slot);

}  // namespace movarix

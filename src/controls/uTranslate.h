// Window texts through the dictionary. A translated text keeps its English original beside it, so that a
// change of language translates again from English and never translates a translation.
#pragma once

#include <QList>
#include <QString>
#include <string>

class QAction;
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
// translation, otherwise the shown text itself (set anew since). Keeps the original and the result. A
// translated caption keeps a mnemonic: the original's letter where the translation has it, else its
// first letter.
QString TranslateKept(QObject& object, const QString& shown, const char* slot);

// Gives each translated item of a menu or menu bar whose mnemonic repeats an earlier item's the first
// letter of its caption that no other item uses (items in English keep theirs).
void MakeMnemonicsUnique(const QList<QAction*>& items);

}  // namespace movarix

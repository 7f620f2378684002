/*
 * Translates window captions from their English originals. The originals are kept as dynamic
 * properties of the object, under "englishText." and "translatedText." plus the slot name.
 * TranslateKept decides whether the shown text is still the last translation, in which case the
 * kept English is used, or is new text, then translates it and stores both. A mnemonic the
 * dictionary drops is put back, and MakeMnemonicsUnique moves repeated mnemonics of translated
 * menu items to free letters.
 */
#include "controls/uTranslate.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QVariant>
#include <utility>

#include "settings/uDictionary.h"

namespace movarix {

namespace {

QByteArray OriginalKey(const char* slot) {
  return QByteArray("englishText.") + slot;
}

QByteArray TranslatedKey(const char* slot) {
  return QByteArray("translatedText.") + slot;
}

// The position of the "&" that marks a caption's mnemonic, -1 without one ("&&" is a literal "&").
qsizetype MnemonicAt(const QString& caption) {
  // Example: "Save && &Close" gives 8, the "&" before "C". A "&" as the last character has no
  // letter after it and counts as none.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return i;
    ++i;
  }
  return -1;
}

// The caption with "&" before its first letter that `usable` accepts, `preferred` first; unchanged when
// no letter is usable.
template <typename TUsable>
QString WithMnemonic(const QString& caption, QChar preferred, TUsable usable) {
  qsizetype chosen = -1;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skipping the character after "&" passes over "&&" pairs. Both callers pass captions that
    // have no single "&" left.
    if (caption[i] == u'&') {
      ++i;  // a literal "&&"
      continue;
    }
    // Letters compare in lower case. The first usable letter is kept as a fallback, and the
    // preferred letter, when found, wins at once.
    if (!caption[i].isLetter() || !usable(caption[i].toLower())) continue;
    if (caption[i].toLower() == preferred.toLower()) {
      chosen = i;
      break;
    }
    if (chosen < 0) chosen = i;
  }
  if (chosen < 0) return caption;
  QString result = caption;
  result.insert(chosen, u'&');
  return result;
}

}  // namespace

QString Translated(const std::string& english) {
  return QString::fromStdString(TranslateText(english));
}

QString TranslateKept(QObject& object, const QString& shown, const char* slot) {
  const QByteArray originalKey = OriginalKey(slot);
  const QByteArray translatedKey = TranslatedKey(slot);
  const QVariant original = object.property(originalKey.constData());
  // The kept English is used only while the object still shows exactly the kept translation. Any
  // other shown text is taken as new English.
  const QString english = original.isValid() && object.property(translatedKey.constData()).toString() == shown
                              ? original.toString()
                              : shown;
  // An empty text stays empty and is not looked up.
  QString translated = english.isEmpty() ? english : Translated(english.toStdString());
  // The dictionary drops accelerators: a translated caption gets its mnemonic back.
  const qsizetype mnemonic = MnemonicAt(english);
  if (translated != english && mnemonic >= 0 && MnemonicAt(translated) < 0)
    translated = WithMnemonic(translated, english[mnemonic + 1], [](QChar) { return true; });
  object.setProperty(originalKey.constData(), english);
  object.setProperty(translatedKey.constData(), translated);
  return translated;
}

void MakeMnemonicsUnique(const QList<QAction*>& items) {
  // Where a menu's caption is kept: on the menu, under its title.
  const auto keeper = [](QAction* item) -> std::pair<QObject*, const char*> {
    if (item->menu()) return {item->menu(), TitleSlot};
    return {item, TextSlot};
  };
  const auto translated = [&](QAction* item) {
    const auto [object, slot] = keeper(item);
    const QString shown = item->text();
    return object->property(TranslatedKey(slot).constData()).toString() == shown &&
           object->property(OriginalKey(slot).constData()).toString() != shown;
  };
  QList<QChar> taken;
  const auto letterOf = [](const QString& caption) {
    const qsizetype at = MnemonicAt(caption);
    return at < 0 ? QChar() : caption[at + 1].toLower();
  };
  // The first pass reserves the letters of untranslated items, so English items never lose their
  // mnemonic.
  for (QAction* item : items)
    if (!item->isSeparator() && !translated(item) && !letterOf(item->text()).isNull())
      taken.append(letterOf(item->text()));
  for (QAction* item : items) {
    if (item->isSeparator() || !translated(item)) continue;
    const QString shown = item->text();
    const QChar letter = letterOf(shown);
    if (letter.isNull()) continue;
    // The first translated item with a given letter keeps it. Only later repeats are moved.
    if (!taken.contains(letter)) {
      taken.append(letter);
      continue;
    }
    QString plain = shown;
    // The old "&" is removed and the first letter not yet taken gets a new one. A null preferred
    // letter means no preference.
    plain.remove(MnemonicAt(shown), 1);
    const QString moved = WithMnemonic(plain, QChar(), [&](QChar c) { return !taken.contains(c); });
    if (moved == plain) continue;  // every letter is taken: the repeat stays
    taken.append(letterOf(moved));
    const auto [object, slot] = keeper(item);
    item->setText(moved);
    // The moved caption is stored as the translation, so the next TranslateKept still recognises
    // the shown text and translates from English.
    object->setProperty(TranslatedKey(slot).constData(), moved);
  }
}

}  // namespace movarix

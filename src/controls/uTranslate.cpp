#include "controls/uTranslate.h"

#include <QObject>
#include <QVariant>

#include "settings/uDictionary.h"

namespace movarix {

QString Translated(const std::string& english) {
  return QString::fromStdString(TranslateText(english));
}

QString TranslateKept(QObject& object, const QString& shown, const char* slot) {
  const QByteArray originalKey = QByteArray("englishText.") + slot;
  const QByteArray translatedKey = QByteArray("translatedText.") + slot;
  const QVariant original = object.property(originalKey.constData());
  const QString english = original.isValid() && object.property(translatedKey.constData()).toString() == shown
                              ? original.toString()
                              : shown;
  const QString translated = english.isEmpty() ? english : Translated(english.toStdString());
  object.setProperty(originalKey.constData(), english);
  object.setProperty(translatedKey.constData(), translated);
  return translated;
}

}  // namespace movarix

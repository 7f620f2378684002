/*
 * Turns a target into a URL and opens it through a replaceable opener, reporting a refusal as an
 * error.
 */
#include "app/ui/uDesktopOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include "log/uMessages.h"

namespace movarix {

namespace {

QUrl TargetUrl(const std::string& target) {
  const QString text = QString::fromStdString(target);
  // Anything containing "://" is taken as an address; everything else, relative paths included, is
  // taken as a local file.
  if (text.contains(QStringLiteral("://"))) return QUrl(text);
  return QUrl::fromLocalFile(text);
}

}  // namespace

TDesktopOpener& DesktopOpener() {
  static TDesktopOpener opener = [](const std::string& target) {
    return QDesktopServices::openUrl(TargetUrl(target));
  };
  return opener;
}

void OpenWithDesktop(const std::string& target) {
  if (!DesktopOpener()(target)) ShowError("Can not open %1.", {target});
}

}  // namespace movarix

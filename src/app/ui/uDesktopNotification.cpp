#include "app/ui/uDesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include "files/uProjectInfo.h"

namespace movarix {

namespace {

// Whether a session bus is there to be reached: never start one (the bus library would launch a daemon
// for a session that has none).
bool SessionBusKnown() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void SendNotification(const std::string& summary, const std::string& body) {
  if (!SessionBusKnown()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  const QString program = QString::fromStdString(ProjectInfo().GetProjectInfo(piInternalName)).toLower();
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), program);
  call << QGuiApplication::applicationDisplayName() << 0u << program << QString::fromStdString(summary)
       << QString::fromStdString(body) << QStringList() << hints << -1;
  // The answer (or the error of a session without a notification service) is not waited for.
  bus.send(call);
}

}  // namespace

TDesktopNotifier& DesktopNotifier() {
  static TDesktopNotifier notifier = SendNotification;
  return notifier;
}

void NotifyDesktop(const std::string& summary, const std::string& body) {
  if (DesktopNotifier()) DesktopNotifier()(summary, body);
}

}  // namespace movarix

#include "app/ui/uMultiIns.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdio>

#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uMessages.h"

namespace movarix {

namespace {

constexpr int ConnectTimeoutMs = 1000;

// FNV-1a: the same text gives the same name in every build.
uint32_t StableHash(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string UserName() {
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
    return entry->pw_name;
  return std::to_string(geteuid());
}

std::string RuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime.toStdString();
  return QDir::tempPath().toStdString();
}

}  // namespace

std::string InstanceServerName(const std::string& exeFileName) {
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", StableHash(ExpandFileCase(exeFileName)));
  return RuntimeFolder() + "/" + ExtractFileName(exeFileName) + "-" + UserName() + "-" + hash;
}

TInstanceGuard::TInstanceGuard(std::string serverName) : FServerName(std::move(serverName)) {}

TInstanceGuard::~TInstanceGuard() {
  if (FServer) FServer->close();
}

bool TInstanceGuard::RegisterInstance(bool allowMultipleInstance, const std::string& commandLine) {
  // Two programs starting at once must not both take themselves for the first one.
  // Two programs starting at once must not both take themselves for the first one; a lock that cannot be
  // had within a few seconds is left alone.
  QLockFile starting(QString::fromStdString(FServerName + ".lock"));
  starting.tryLock(ConnectTimeoutMs * 5);
  if (AnotherInstanceRuns(allowMultipleInstance, commandLine)) return allowMultipleInstance;
  Serve();
  return true;
}

bool TInstanceGuard::AnotherInstanceRuns(bool allowMultipleInstance, const std::string& commandLine) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FServerName));
  if (!socket.waitForConnected(ConnectTimeoutMs)) return false;
  if (!allowMultipleInstance) {
    socket.write(QByteArray::fromStdString(commandLine + "\n"));
    socket.waitForBytesWritten(ConnectTimeoutMs);
  }
  socket.disconnectFromServer();
  return true;
}

void TInstanceGuard::Serve() {
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(FServerName);
  // A socket left by an instance that ended without closing it answers no one.
  QLocalServer::removeServer(name);
  if (!server->listen(name)) {
    ShowError("%1: " + server->errorString().toStdString(), {FServerName});
    return;
  }
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
      // A later start writes its command line and disconnects; one allowed to run beside this one
      // writes nothing.
      const auto finish = [this, socket] {
        const std::string commandLine = socket->readAll().trimmed().toStdString();
        socket->deleteLater();
        if (!commandLine.empty() && OnActivate) OnActivate(commandLine);
      };
      if (socket->state() == QLocalSocket::UnconnectedState) {
        finish();
        continue;
      }
      QObject::connect(socket, &QLocalSocket::disconnected, socket, finish);
    }
  });
  FServer = std::move(server);
}

}  // namespace movarix

/*
 * Queues control-server jobs onto the main window's event loop and reloads the bot folder through
 * the window's ReadBotFolder, returning a failure text or an empty string.
 */
#include "bots/ui/uControlHost.h"

#include <QAction>
#include <QMetaObject>

#include "bots/uMovarix.h"
#include "bots/ui/uMain.h"

namespace movarix {

void TDesktopControlHost::Post(std::function<void()> job) {
  QMetaObject::invokeMethod(&FForm, std::move(job), Qt::QueuedConnection);
}

std::string TDesktopControlHost::Reload() {
  // This text stays only when ReadBotFolder never calls the read, which happens when the window
  // has no TMovarix.
  std::string failure = "No bots are supervised.";
  FForm.ReadBotFolder([&] {
    failure.clear();
    FForm.Movarix()->AddNewBotsFromRootFolder(FForm.StartBotsAfterApplicationStart1->isChecked(), &failure);
  });
  return failure;
}

}  // namespace movarix

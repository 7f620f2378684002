#include "app/ui/uBusyCursor.h"

#include <QApplication>
#include <QCursor>

#include "log/ui/uMessageDialog.h"

namespace movarix {

void TGUILongOperationView::SetBusyCursor(bool background) {
  QApplication::setOverrideCursor(QCursor(background ? Qt::BusyCursor : Qt::WaitCursor));
}

void TGUILongOperationView::RestoreCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void TGUILongOperationView::PlayEventSound(const std::string&) {
  // The end of a long operation sounds as the desktop's completion, whatever scheme event the core names.
  movarix::PlayEventSound("complete");
}

}  // namespace movarix

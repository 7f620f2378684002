/*
 * Applies Qt style sheets to the whole application and gives the application palette the colours
 * of the sheet's rules. ApplyVisualStyle expands the file name and picks the desktop style for an
 * empty name, a folder or the desktop style's file name. Otherwise it reads the sheet and checks
 * it with IsValidStyleSheet, which counts the toolkit's "Could not parse" messages while a probe
 * widget is polished. Activate records the sheet, sets the palette before the sheet, and repaints
 * the top-level windows.
 */
#include "app/ui/uVisualStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "files/uFiles.h"
#include "log/uMessages.h"

namespace movarix {

namespace {

// The sheet last given to Activate, kept in a function-local static; empty while the desktop style
// is active.
std::string& ActiveSheet() {
  static std::string sheet;
  return sheet;
}

// The palette of the desktop's own style, taken before the first style sheet replaced it.
const QPalette& DesktopPalette() {
  // Copied once, on the first call; Activate makes that call before any setPalette, so the copy is
  // the desktop's palette.
  static const QPalette palette = QApplication::palette();
  return palette;
}

// Counts the toolkit's complaints about a style sheet while it lives.
class TSheetComplaints {
 public:
  TSheetComplaints() {
    Count = 0;
    // While installed, every message goes only to Handle; the destructor puts the previous handler
    // back.
    FPrevious = qInstallMessageHandler(&TSheetComplaints::Handle);
  }
  ~TSheetComplaints() { qInstallMessageHandler(FPrevious); }
  TSheetComplaints(const TSheetComplaints&) = delete;
  TSheetComplaints& operator=(const TSheetComplaints&) = delete;

  static inline int Count = 0;

 private:
  static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Only parse failures count; other warnings are dropped.
    if (message.contains(QLatin1String("Could not parse"))) ++Count;
  }
  QtMessageHandler FPrevious;
};

// A plain widget of that name whose background and text take the roles, polished by the style sheet of its
// parent.
QPalette ProbedPalette(QWidget& parent, const std::string& name, QPalette::ColorRole background,
                       QPalette::ColorRole text) {
  // A child of parent, so the parent's style sheet reaches it; it is destroyed on return, and only
  // its palette is returned.
  QWidget probe(&parent);
  probe.setObjectName(QString::fromStdString(name));
  probe.setBackgroundRole(background);
  probe.setForegroundRole(text);
  probe.ensurePolished();
  return probe.palette();
}

// The colours of the style sheet's rules for the palette widgets, as the application palette.
QPalette PaletteOfSheet(const std::string& sheet) {
  // A widget of its own carries the sheet, so the probes are polished with it without touching the
  // application.
  QWidget sheetHolder;
  sheetHolder.setStyleSheet(QString::fromStdString(sheet));
  const std::string name = PaletteProbeName;
  const QPalette w = ProbedPalette(sheetHolder, name, QPalette::Window, QPalette::WindowText);
  const QPalette e = ProbedPalette(sheetHolder, name + "Base", QPalette::Base, QPalette::Text);
  const QPalette b = ProbedPalette(sheetHolder, name + "Button", QPalette::Button, QPalette::ButtonText);
  // This constructor derives every role from the button and window colours; the calls below then
  // override roles for the Active and Inactive groups only, so Disabled keeps the derived colours.
  QPalette palette(b.color(QPalette::Button), w.color(QPalette::Window));
  const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
  };
  set(QPalette::WindowText, w.color(QPalette::WindowText));
  set(QPalette::Base, e.color(QPalette::Base));
  set(QPalette::AlternateBase, e.color(QPalette::Base).lighter(115));
  set(QPalette::Text, e.color(QPalette::Text));
  set(QPalette::ButtonText, b.color(QPalette::ButtonText));
  set(QPalette::Highlight, w.color(QPalette::Highlight));
  set(QPalette::HighlightedText, w.color(QPalette::HighlightedText));
  set(QPalette::ToolTipBase, b.color(QPalette::Button));
  set(QPalette::ToolTipText, b.color(QPalette::ButtonText));
  set(QPalette::Link, w.color(QPalette::Highlight).lighter(130));
  return palette;
}

void Activate(const std::string& sheet) {
  // Captures the desktop palette before the first setPalette below could replace it.
  DesktopPalette();
  ActiveSheet() = sheet;
  // The palette first: the style sheet then polishes every widget with it.
  QApplication::setPalette(sheet.empty() ? DesktopPalette() : PaletteOfSheet(sheet));
  qApp->setStyleSheet(QString::fromStdString(sheet));
  // Repaints the custom-drawn windows with the new palette.
  for (QWidget* window : QApplication::topLevelWidgets())
    window->update();
}

}  // namespace

bool IsValidStyleSheet(const std::string& text) {
  // Lives for the whole check, so the handler counts only what polishing this probe reports, and
  // is restored on return.
  TSheetComplaints complaints;
  QWidget probe;
  probe.setStyleSheet(QString::fromStdString(text));
  probe.ensurePolished();
  return TSheetComplaints::Count == 0;
}

const std::string& ActiveVisualStyle() {
  return ActiveSheet();
}

bool ApplyVisualStyle(const std::string& fileName) {
  const std::string expanded = fileName.empty() ? std::string() : ExpandPath(fileName);
  if (expanded.empty() || DirectoryExists(expanded) || ExtractFileName(expanded) == DesktopStyleFileName) {
    // Already the desktop style: nothing changes.
    if (ActiveSheet().empty()) return false;
    Activate({});
    return true;
  }
  if (!FileExists(expanded)) return false;
  std::string sheet;
  // An unreadable or invalid sheet falls back to the desktop style and reports it; true even if
  // the desktop style was active already.
  if (!ReadFileToString(expanded, sheet) || !IsValidStyleSheet(sheet)) {
    if (!ActiveSheet().empty()) Activate({});
    ShowError("Style %1 is not valid.", {ExtractFileName(expanded)});
    return true;
  }
  // The same sheet again changes nothing.
  if (sheet == ActiveSheet()) return false;
  Activate(sheet);
  return true;
}

}  // namespace movarix

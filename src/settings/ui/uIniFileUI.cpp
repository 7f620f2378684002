/*
 * These helpers move widget state to and from TDIniFile. RWFormPos keeps a window's place in
 * LocalMainIni together with the screen DPI and the work area at saving time. On reading, it
 * rescales the size by the DPI change, then the position and size by the work area change, and
 * finally fits the rectangle into the current work area. The control helpers use MainIni, take the
 * key from the control's name and block signals while setting. The menu helpers take the file as a
 * parameter and on reading check the matching sub-item.
 */
#include "settings/ui/uIniFileUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QWidget>
#include <cmath>

#include "controls/uDButton.h"
#include "controls/uDForm.h"

namespace movarix {

// Names in TWindowState order, so the state is stored by name.
const TEnumTypeInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};

namespace {

enum TWindowState : int32_t { wsNormal, wsMinimized, wsMaximized };

// The result is value * to / from, rounded; for example, 800 saved at 96 DPI and read at 144 gives
// 1200. A from of 0, or equal scales, leaves the value unchanged.
int32_t Scaled(int32_t value, int32_t to, int32_t from) {
  if (from == 0 || to == from) return value;
  return static_cast<int32_t>(std::lround(double(value) * to / from));
}

// A window whose minimum and maximum sizes are equal is fixed; only sizeable windows store their
// state and size.
bool IsSizeable(const QWidget* form) {
  return form->minimumSize() != form->maximumSize();
}

// The window's screen, else the primary screen, else a 1024x768 area. Right and bottom are
// inclusive edges.
TRect WorkAreaOf(const QWidget* form) {
  const QScreen* s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  return {a.left(), a.top(), a.right(), a.bottom()};
}

// Fits [start, end] into [areaStart, areaEnd] on one axis.
void FitAxis(int32_t& start, int32_t& end, int32_t areaStart, int32_t areaEnd) {
  // For example, the span -10..49 in the area 0..99 becomes 0..59. A span longer than the area is
  // cut at areaEnd.
  if (start < areaStart) {
    end = std::min(areaEnd, end + (areaStart - start));
    start = areaStart;
    return;
  }
  // For example, the span 80..119 in the area 0..99 becomes 60..99.
  if (end > areaEnd) {
    start = std::max(areaStart, start - (end - areaEnd));
    end = areaEnd;
  }
}

}  // namespace

void RWFormPos(QWidget* form, bool save) {
  TDIniFile* ini = LocalMainIni();
  if (!ini || !form) return;
  const std::string section = form->objectName().toStdString();
  const bool sizeable = IsSizeable(form);
  int32_t state = form->isMaximized() ? wsMaximized : wsNormal;
  if (sizeable) {
    ini->RWEnum(section, WindowStateInfo, state, save);
    // Only maximized has an effect later, so a stored minimized state restores as normal; the
    // clamp bounds out-of-range numbers.
    state = std::clamp(state, int32_t{wsNormal}, int32_t{wsMaximized});
  }
  // Saving a maximized window skips the geometry, so the stored normal place stays as it was.
  if (!save || !form->isMaximized()) {
    int32_t ppi = ScreenDpi();
    const int32_t current = ppi;
    // On reading, ppi becomes the stored DPI while current keeps today's DPI. For example, a width
    // of 800 stored at 96 and read at 120 gives 1000.
    ini->RWNum(section, "PixelsPerInch", ppi, save);
    const QRect g = form->isMaximized() ? form->normalGeometry() : form->geometry();
    int32_t width = g.width(), height = g.height();
    if (sizeable) {
      ini->RWNum(section, "Width", width, save);
      ini->RWNum(section, "Height", height, save);
      if (!save) {
        width = Scaled(width, current, ppi);
        height = Scaled(height, current, ppi);
      }
    }
    int32_t left = g.left(), top = g.top();
    if (!save) {
      // Reading starts from the TDForm's CenterPoint, or from the current place for other widgets.
      const auto* dform = dynamic_cast<const TDForm*>(form);
      QPoint center = dform ? dform->CenterPoint() : QPoint(left, top);
      left = center.x();
      top = center.y();
    }
    ini->RWNum(section, "Left", left, save);
    ini->RWNum(section, "Top", top, save);
    const TRect area = WorkAreaOf(form);
    // The current area serves as the starting value of stored.
    TRect stored = area;
    ini->RWRect(section, "WorkArea", stored, save);
    if (!save) {
      const int32_t storedW = stored.Right - stored.Left + 1, storedH = stored.Bottom - stored.Top + 1;
      const int32_t areaW = area.Right - area.Left + 1, areaH = area.Bottom - area.Top + 1;
      // For example, a left of 960 saved on a 1920-wide area and read on a 1280-wide one gives
      // 640.
      if (!(stored == area)) {
        if (storedW != 0) {
          left = Scaled(left, areaW, storedW);
          if (sizeable) width = Scaled(width, areaW, storedW);
        }
        if (storedH != 0) {
          top = Scaled(top, areaH, storedH);
          if (sizeable) height = Scaled(height, areaH, storedH);
        }
      }
      // The current work area, so that a window of a monitor no longer present stays visible.
      int32_t right = left + width - 1, bottom = top + height - 1;
      FitAxis(left, right, area.Left, area.Right);
      FitAxis(top, bottom, area.Top, area.Bottom);
      form->setGeometry(left, top, right - left + 1, bottom - top + 1);
    }
  }
  // Maximizing comes after setGeometry, so the restored rectangle becomes the normal geometry.
  if (sizeable && !save) form->setWindowState(state == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
  // On reading, the window's section is removed from MainIni when that is a different file from
  // LocalMainIni.
  if (!save && MainIni() && MainIni() != ini) MainIni()->DeleteSection(section);
}

void RWFormPosV(QWidget* form, bool save) {
  RWFormPos(form, save);
  TDIniFile* ini = LocalMainIni();
  if (!ini || !form) return;
  // Reading starts from true; the value read then shows or hides the window.
  bool visible = save ? form->isVisible() : true;
  ini->RWBool(form->objectName().toStdString(), "Visible", visible, save);
  if (!save) form->setVisible(visible);
}

void RWComboBox(const std::string& section, QComboBox* control, bool save) {
  TDIniFile* ini = MainIni();
  if (!ini || !control) return;
  const std::string key = KeyFromControlName(control->objectName().toStdString());
  const QSignalBlocker blocker(control);
  // A fixed list is stored by index, an editable box by its text.
  if (!control->isEditable()) {
    int32_t index = control->currentIndex();
    ini->RWNum(section, key, index, save);
    if (!save) control->setCurrentIndex(index);
    return;
  }
  std::string text = control->currentText().toStdString();
  ini->RWString(section, key, text, save);
  if (!save) control->setEditText(QString::fromStdString(text));
}

void RWEdit(const std::string& section, QLineEdit* control, bool save) {
  TDIniFile* ini = MainIni();
  if (!ini || !control) return;
  std::string text = control->text().toStdString();
  ini->RWString(section, KeyFromControlName(control->objectName().toStdString()), text, save);
  const QSignalBlocker blocker(control);
  if (!save) control->setText(QString::fromStdString(text));
}

void RWButton(const std::string& section, TDButton* control, bool save) {
  TDIniFile* ini = MainIni();
  if (!ini || !control) return;
  bool down = control->Down();
  ini->RWBool(section, KeyFromControlName(control->objectName().toStdString()), down, save);
  const QSignalBlocker blocker(control);
  if (!save) control->SetDown(down);
}

void RWCheckBox(const std::string& section, QCheckBox* control, bool save) {
  TDIniFile* ini = MainIni();
  if (!ini || !control) return;
  bool checked = control->isChecked();
  ini->RWBool(section, KeyFromControlName(control->objectName().toStdString()), checked, save);
  const QSignalBlocker blocker(control);
  if (!save) control->setChecked(checked);
}

// RWBoolM fills value from the item before saving and checks the item after reading.
void RWMenuItem(TDIniFile& ini, const std::string& section, QAction* item, bool save) {
  bool checked = item->isChecked();
  RWBoolM(ini, section, item, checked, save);
}

void RWBoolM(TDIniFile& ini, const std::string& section, QAction* item, bool save) {
  RWMenuItem(ini, section, item, save);
}

void RWBoolM(TDIniFile& ini, const std::string& section, QAction* item, bool& value, bool save) {
  if (save) value = item->isChecked();
  ini.RWBool(section, StripNumberSuffix(item->objectName().toStdString()), value, save);
  if (!save) item->setChecked(value);
}

namespace {

// Does nothing without a submenu or when the index is out of range.
void CheckSubItem(QAction* item, int64_t index) {
  QMenu* menu = item->menu();
  if (!menu || index < 0 || index >= menu->actions().size()) return;
  menu->actions()[index]->setChecked(true);
}

}  // namespace

void RWNumM(TDIniFile& ini, const std::string& section, QAction* item, int64_t& value, bool save,
            bool subMenu) {
  ini.RWNum(section, StripNumberSuffix(item->objectName().toStdString()), value, save);
  // The stored number is taken as the index of a sub-item.
  if (!save && subMenu) CheckSubItem(item, value);
}

void RWEnumM(TDIniFile& ini, const std::string& section, QAction* item, const TEnumTypeInfo& typeInfo,
             int32_t& value, bool save) {
  // A value out of range is stored as its number; for example, 5 with three names gives "5". On
  // reading, a case-insensitive name match sets value and checks the sub-item, and no match leaves
  // value unchanged.
  std::string name = value >= 0 && value < static_cast<int32_t>(typeInfo.ElementNames.size())
                         ? typeInfo.ElementNames[static_cast<size_t>(value)]
                         : std::to_string(value);
  ini.RWString(section, StripNumberSuffix(item->objectName().toStdString()), name, save);
  if (save) return;
  for (size_t i = 0; i < typeInfo.ElementNames.size(); ++i)
    if (QString::fromStdString(typeInfo.ElementNames[i])
            .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
      value = static_cast<int32_t>(i);
      CheckSubItem(item, value);
      return;
    }
}

}  // namespace movarix

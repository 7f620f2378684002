// Reading and writing window and control state in the settings files: window positions (in LocalMainIni),
// combo boxes, edits, buttons and check boxes (in MainIni) and menu items (in the given file).
#pragma once

#include <QAction>
#include <string>

#include "settings/uDIniFile.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace movarix {

class TDButton;

extern const TEnumTypeInfo WindowStateInfo;

// Size, place, window state and work area of a window in LocalMainIni, section = the window's name.
void RWFormPos(QWidget* form, bool save);
// RWFormPos and "Visible" (default true); reading shows or hides the window.
void RWFormPosV(QWidget* form, bool save);

// Key: KeyFromControlName of the control's name; always MainIni; signals are blocked while setting.
void RWComboBox(const std::string& section, QComboBox* control, bool save);
void RWEdit(const std::string& section, QLineEdit* control, bool save);
void RWButton(const std::string& section, TDButton* control, bool save);
void RWCheckBox(const std::string& section, QCheckBox* control, bool save);

// Menu items, key = StripNumberSuffix of the item's name: the checked state.
void RWMenuItem(TDIniFile& ini, const std::string& section, QAction* item, bool save);
void RWBoolM(TDIniFile& ini, const std::string& section, QAction* item, bool save);
void RWBoolM(TDIniFile& ini, const std::string& section, QAction* item, bool& value, bool save);
// A number; reading with subMenu checks the sub-item at that index when there is one.
void RWNumM(TDIniFile& ini, const std::string& section, QAction* item, int64_t& value, bool save,
            bool subMenu);
template <typename T>
requires std::is_integral_v<T>
void RWNumM(TDIniFile& ini, const std::string& section, QAction* item, T& value, bool save, bool subMenu) {
  int64_t v = static_cast<int64_t>(value);
  RWNumM(ini, section, item, v, save, subMenu);
  value = static_cast<T>(v);
}
// An enumeration by its element name; reading checks the sub-item of that ordinal.
void RWEnumM(TDIniFile& ini, const std::string& section, QAction* item, const TEnumTypeInfo& typeInfo,
             int32_t& value, bool save);

}  // namespace movarix

/*
 * Round-trips window positions, control values and menu item states through two temporary settings
 * files. Each test writes with the RW helpers, changes the widgets, reads back, and checks both
 * the restored values and the keys that were stored. Keys are derived from object names, and
 * window positions end up in the local file only.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <filesystem>

#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "settings/ui/uIniFileUI.h"

namespace movarix {
namespace {

// Installs two settings files in temporary places for the lifetime of the object.
class TTempSettings {
 public:
  // Clears anything an earlier run left behind before pointing the global settings at the two
  // files.
  TTempSettings()
      : FDir(std::filesystem::temp_directory_path() / "movarix_test_rw"),
        Main((FDir / "main.ini").string()),
        Local((FDir / "local.ini").string()) {
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    SetMainIni(&Main);
    SetLocalMainIni(&Local);
  }
  // The global pointers are cleared before the members are destroyed, so nothing refers to the
  // files afterwards.
  ~TTempSettings() {
    SetMainIni(nullptr);
    SetLocalMainIni(nullptr);
    Main.FreeData();
    Local.FreeData();
  }

 private:
  // Declared before Main and Local because their initialisers use it, and members are initialised
  // in declaration order.
  std::filesystem::path FDir;

 public:
  TDIniFile Main, Local;
};

TEST(RWControls, FormPositionRoundTripAndMovesInsideTheWorkArea) {
  TTempSettings settings;
  TDForm form("fOptions");
  form.setGeometry(40, 50, 300, 200);
  // A stale position in the main file: after the read, that whole section is gone from it.
  settings.Main.WriteString("fOptions", "Left", "1");  // positions formerly kept in MainIni are dropped
  RWFormPos(&form, true);
  EXPECT_EQ(settings.Local.ReadString("fOptions", "WindowState", ""), "wsNormal");
  EXPECT_EQ(settings.Local.ReadString("fOptions", "Width", ""), "300");
  EXPECT_EQ(settings.Local.ReadString("fOptions", "Left", ""), "40");
  form.setGeometry(0, 0, 100, 100);
  RWFormPos(&form, false);
  EXPECT_EQ(form.geometry(), QRect(40, 50, 300, 200));
  EXPECT_FALSE(settings.Main.SectionExists("fOptions"));
  // Far off-screen: reading pulls the form back so its right edge meets the work area, with the
  // width unchanged.
  settings.Local.WriteString("fOptions", "Left", "100000");
  RWFormPos(&form, false);
  const QRect area = form.screen()->availableGeometry();
  EXPECT_EQ(form.geometry().right(), area.right());
  EXPECT_EQ(form.width(), 300);
}

TEST(RWControls, ControlsAndMenuItems) {
  TTempSettings settings;
  QCheckBox check;
  check.setObjectName("CheckBoxRestart1");
  QLineEdit edit;
  edit.setObjectName("EditName");
  QComboBox combo;
  combo.setObjectName("ComboBoxLevel");
  combo.addItems({"a", "b", "c"});
  TDButton button;
  button.setObjectName("DButtonPause");
  check.setChecked(true);
  edit.setText("bot");
  combo.setCurrentIndex(2);
  button.SetDown(true);
  RWCheckBox("S", &check, true);
  RWEdit("S", &edit, true);
  RWComboBox("S", &combo, true);
  RWButton("S", &button, true);
  // Keys come from the names: the trailing digit is dropped, and so are the Edit, ComboBox and
  // DButton prefixes; the combo box stores its index.
  EXPECT_EQ(settings.Main.ReadString("S", "CheckBoxRestart", ""), "1");
  EXPECT_EQ(settings.Main.ReadString("S", "Name", ""), "bot");
  EXPECT_EQ(settings.Main.ReadString("S", "Level", ""), "2");
  EXPECT_EQ(settings.Main.ReadString("S", "Pause", ""), "1");
  check.setChecked(false);
  edit.clear();
  combo.setCurrentIndex(0);
  button.SetDown(false);
  RWCheckBox("S", &check, false);
  RWEdit("S", &edit, false);
  RWComboBox("S", &combo, false);
  RWButton("S", &button, false);
  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ(edit.text(), "bot");
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_TRUE(button.Down());

  QMenu menu;
  QAction* restart = menu.addAction("Restart");
  restart->setObjectName("RestartFailed_2");
  restart->setCheckable(true);
  restart->setChecked(true);
  RWMenuItem(settings.Local, "M", restart, true);
  EXPECT_EQ(settings.Local.ReadString("M", "RestartFailed", ""), "1");
  QMenu* levels = menu.addMenu("Level");
  levels->menuAction()->setObjectName("Level1");
  for (const char* name : {"Debug", "Information", "Error"})
    levels->addAction(name)->setCheckable(true);
  // Level is written as item 1 of the submenu; read back into a zeroed variable, it returns 1 and
  // checks that item.
  int32_t level = 1;
  RWNumM(settings.Local, "M", levels->menuAction(), level, true, true);
  level = 0;
  RWNumM(settings.Local, "M", levels->menuAction(), level, false, true);
  EXPECT_EQ(level, 1);
  EXPECT_TRUE(levels->actions()[1]->isChecked());
}

}  // namespace
}  // namespace movarix

/*
 * Checks the small controls and their helpers: button shape, toggling and press sounds, the colour
 * box caption, shortcut texts, and menu pictures, copies and tool buttons. It also covers form
 * scaling, placement, window restore and background, the timer's schedule, and Ctrl+A in edits.
 * Each test builds its own widgets, and the sound hook and texture flag it changes are set back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDForm.h"
#include "controls/uDMenu.h"
#include "controls/uDTimer.h"
#include "files/uStartupEnvironment.h"

namespace movarix {
namespace {

// A 22×22 button counts as small and has square corners; at 93×25 it rounds its corners with 12; a
// new button defaults to 93×25 scaled to the screen.
TEST(TDButton, ShapeByItsSize) {
  TDButton b;
  b.resize(22, 22);
  EXPECT_TRUE(b.IsSmall());
  EXPECT_EQ(b.CornerEllipse(), 0);
  b.resize(93, 25);
  EXPECT_FALSE(b.IsSmall());
  EXPECT_EQ(b.CornerEllipse(), 12);
  TDButton fresh;
  EXPECT_EQ(fresh.size(), QSize(ScaleByDpi(93), ScaleByDpi(25)));
}

TEST(TDButton, AutoChangeTogglesDownOnEveryClickAndDisabledIgnoresClicks) {
  TDButton b;
  b.AutoChange = true;
  b.setText("Repeat");
  int clicks = 0;
  QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
  // Each click flips Down: up to down, down to up, up to down; the drawn caption is underlined
  // while down and struck out while up.
  const bool expected[] = {true, false, true};
  for (bool down : expected) {
    b.click();
    EXPECT_EQ(b.Down(), down);
    TDBitmap drawn;
    b.Draw(drawn);
    EXPECT_EQ(drawn.Canvas().Font().underline(), down);
    EXPECT_EQ(drawn.Canvas().Font().strikeOut(), !down);
  }
  // A disabled button ignores the click: Down stays as it was and clicked is not emitted, so the
  // count remains three.
  b.setEnabled(false);
  b.click();
  EXPECT_TRUE(b.Down());
  EXPECT_EQ(clicks, 3);
}

TEST(TDButton, PressSoundsFollowTheDrawnStatePannedInTheWorkArea) {
  std::vector<bool> played;
  std::vector<std::pair<int32_t, int32_t>> pans;
  // The hook records calls instead of playing them; it captures locals, so it is reset before they
  // go out of scope.
  TButtonSound::Play = [&](bool pressed, int32_t pan, int32_t width) {
    played.push_back(pressed);
    pans.emplace_back(pan, width);
  };
  TDButton b;
  // A screen whose work area does not start at the left of the desktop, when there is one.
  QScreen* screen = QGuiApplication::screens().back();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  b.setGeometry(area.left() + 100, area.top() + 10, 40, 20);
  ASSERT_EQ(b.screen(), screen);
  TDBitmap bitmap;
  // The first draw, in the up state, makes no sound. Sounds follow changes of the drawn state, so
  // the repeated down draw is silent: one press, one release.
  b.Draw(bitmap);
  b.setDown(true);
  b.Draw(bitmap);
  b.Draw(bitmap);
  b.setDown(false);
  b.Draw(bitmap);
  TButtonSound::Play = nullptr;
  EXPECT_EQ(played, (std::vector<bool>{true, false}));
  ASSERT_EQ(pans.size(), 2u);
  // Pan is the button centre measured from the work area's left, 100 + 40/2 = 120, against the
  // work area width less one.
  EXPECT_EQ(pans[0], std::make_pair(120, area.width() - 1)) << "the centre from the work area's left";
}

TEST(TQoColor, CaptionNamesTheColour) {
  TQoColor c;
  const struct {
    TColor Value;
    const char* Caption;
    TColor Font;
  } cases[] = {{RGBColor(0, 0, 128), "Navy", clWhite},
               {RGBColor(1, 2, 3), "#010203", clWhite},
               {RGBColor(255, 255, 224), "LightYellow", clBlack},
               {clNone, "None", clBtnText}};
  // A named colour gives its name and any other its hex code; dark colours get white text, light
  // ones black, and clNone the button text colour.
  for (const auto& k : cases) {
    c.SetValue(k.Value);
    EXPECT_EQ(c.text().toStdString(), k.Caption);
    EXPECT_EQ(c.FontColor, k.Font);
  }
}

// Shift is written before Ctrl, Meta as Cmd, keypad keys with Num, and a key with no name as its
// virtual key code.
TEST(Menus, ShortCutTexts) {
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Text;
  } cases[] = {
      {Qt::Key_P, Qt::ControlModifier, "Ctrl+P"},
      {Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+F1"},
      {Qt::Key_Delete, Qt::AltModifier, "Alt+\u2421"},
      {Qt::Key_Return, Qt::NoModifier, "\u21A9"},
      {Qt::Key_PageDown, Qt::MetaModifier, "Cmd+Page Down"},
      {Qt::Key_5, Qt::KeypadModifier, "Num 5"},
      {Qt::Key_Space, Qt::ShiftModifier, "Shift+\u2423"},
      {Qt::Key_Launch0, Qt::NoModifier, "Virtual key code: 0xA2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutText(c.Key, c.Modifiers).toStdString(), c.Text);
}

TEST(Menus, PictureLookupCutsTheNameAtCapitals) {
  // The path ends in a slash, so graph + "Images/..." in the expectations forms a valid path.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "movarix_test_menu/";
  std::filesystem::create_directories(dir / "Images");
  const std::string graph = dir.string();
  EXPECT_EQ(MenuPictureFile(graph, "ReloadBotFolder1"), "");
  std::ofstream(dir / "Images/Reload.png") << "x";
  // With only Reload.png present, the name cut at its second capital finds it.
  EXPECT_EQ(MenuPictureFile(graph, "ReloadBotFolder1"), graph + "Images/Reload.png");
  std::ofstream(dir / "Images/ReloadBot.png") << "x";
  // Once ReloadBot.png exists, it wins over Reload.png, and the _12 suffix is ignored like a
  // trailing number.
  EXPECT_EQ(MenuPictureFile(graph, "ReloadBotFolder_12"), graph + "Images/ReloadBot.png");
  EXPECT_EQ(MenuPictureFile(graph, "Exit1"), "");
  std::filesystem::remove_all(dir);
}

TEST(Menus, CopyAndSynchroniseIntoAPopup) {
  QMenu source, popup;
  int triggered = 0;
  QAction* start = source.addAction("&Start");
  start->setObjectName("Start1");
  QObject::connect(start, &QAction::triggered, [&] { ++triggered; });
  source.addSeparator();
  QMenu* sub = source.addMenu("More");
  sub->menuAction()->setObjectName("More1");
  QAction* log = sub->addAction("Log");
  log->setObjectName("Log1");
  log->setCheckable(true);
  CopyMenu(&source, &popup);
  // The separator is copied too, so the submenu is third; each copy gets "1" appended to the
  // source object name.
  ASSERT_EQ(popup.actions().size(), 3);
  EXPECT_EQ(popup.actions()[0]->objectName(), "Start11");
  EXPECT_EQ(popup.actions()[2]->menu()->actions()[0]->objectName(), "Log11");
  popup.actions()[0]->trigger();
  EXPECT_EQ(triggered, 1);
  start->setText("Start &All");
  start->setEnabled(false);
  log->setChecked(true);
  log->setVisible(false);
  // SyncMenu carries over text, enabled, checked and visible states, also inside the submenu.
  SyncMenu(&source, &popup);
  EXPECT_EQ(popup.actions()[0]->text(), "Start &All");
  EXPECT_FALSE(popup.actions()[0]->isEnabled());
  QAction* logCopy = popup.actions()[2]->menu()->actions()[0];
  EXPECT_TRUE(logCopy->isChecked());
  EXPECT_FALSE(logCopy->isVisible());
}

TEST(TDForm, ScalingAndPlacement) {
  // ScaleByDpi rounds value·dpi/96; ScaleFromDpi undoes a scale made at the given dpi, so twice
  // the screen's dpi halves the value.
  EXPECT_EQ(ScaleByDpi(93), static_cast<int32_t>(std::lround(93 * ScreenDpi() / 96.0)));
  EXPECT_EQ(ScaleFromDpi(100, ScreenDpi()), 100);
  EXPECT_EQ(ScaleFromDpi(100, ScreenDpi() * 2), 50);
  TDForm form("fOptions");
  form.resize(200, 100);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  form.move(area.right() - 50, area.bottom() - 20);
  // Overhanging by 50 and 20 pixels, the form is pulled back to the work area's bottom-right; a
  // form larger than the area goes to its top-left.
  form.KeepInWorkArea();
  EXPECT_EQ(form.geometry().right(), area.right());
  EXPECT_EQ(form.geometry().bottom(), area.bottom());
  form.resize(area.width() + 100, area.height() + 100);
  form.KeepInWorkArea();
  EXPECT_EQ(form.pos(), area.topLeft());
  QWidget child(&form);
  child.setGeometry(10, 20, 30, 40);
  form.resize(300, 200);
  form.AlignControlRight(&child);
  EXPECT_EQ(child.width(), 300 - 10 - FormBorder());
  // With true, the child moves down and keeps its height; with false, it stretches to FormBorder
  // from the bottom and keeps its top.
  form.AlignControlBottom(&child, true);
  EXPECT_EQ(child.y(), 200 - 40 - FormBorder());
  form.AlignControlBottom(&child, false);
  EXPECT_EQ(child.height(), 200 - child.y() - FormBorder());
}

// For each state, shown or hidden, StoreWindow records it. After the form goes frameless and full
// screen, RestoreWindow puts back the state, the normal geometry, visibility and the frame, once
// only.
TEST(TDForm, StoreAndRestoreWindowPutsBackOnce) {
  const QRect normal(100, 120, 300, 200), other(10, 10, 150, 100);
  const struct {
    Qt::WindowStates State;
    bool Hidden;
  } cases[] = {{Qt::WindowNoState, false},
               {Qt::WindowMaximized, false},
               {Qt::WindowFullScreen, false},
               {Qt::WindowNoState, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.State)) + (c.Hidden ? " hidden" : ""));
    TDForm form("fDemo");
    form.setGeometry(normal);
    if (!c.Hidden) form.show();
    form.setWindowState(c.State);
    QApplication::processEvents();
    if (c.State != Qt::WindowNoState) {
      EXPECT_NE(form.geometry(), normal);
    }
    form.StoreWindow();
    EXPECT_TRUE(form.WindowStored());
    form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(other);
    form.showFullScreen();
    form.RestoreWindow();
    QApplication::processEvents();
    EXPECT_FALSE(form.WindowStored());
    EXPECT_EQ(form.windowState(), c.State);
    EXPECT_EQ(form.normalGeometry(), normal);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(other);
    // The first restore cleared what was stored, so this call leaves the geometry as set.
    form.RestoreWindow();  // already forgotten
    EXPECT_EQ(form.geometry(), other);
  }
}

TEST(TDForm, GradientBackgroundOrFlatColour) {
  TDForm form("fDemo");
  form.resize(50, 40);
  form.UpdateBackBitmap(true);
  // With the texture on, the background runs from the base colour lightened by 64 at the top-left
  // to darkened by 64 at the bottom-right; with it off, the background is the flat base colour.
  const TColor base = ColorToRGB(TFormLook::WindowBackgroundColor);
  EXPECT_EQ(form.BackBitmap().GetPixel(0, 0), LighterColor(base, 64));
  EXPECT_EQ(form.BackBitmap().GetPixel(49, 39), DarkerColor(base, 64));
  // A global flag, set back at once so other tests draw textured.
  TFormLook::WindowBackgroundTexture = false;
  form.UpdateBackBitmap(true);
  TFormLook::WindowBackgroundTexture = true;
  EXPECT_EQ(form.BackBitmap().GetPixel(0, 0), base);
  EXPECT_EQ(form.BackBitmap().ColorCount(5), 1);
}

}  // namespace
}  // namespace movarix

namespace movarix {
namespace {

TEST(TDTimer, FiresOnScheduleAndCountsLags) {
  TDTimer timer;
  int fired = 0;
  timer.OnTimer = [&] { ++fired; };
  // Step takes the current time in ms and returns the ms until it should be called again, or −1
  // when disabled.
  EXPECT_EQ(timer.Step(0), 1000);
  EXPECT_EQ(timer.Step(979), 21);  // within the 20 ms tolerance only from 980 on
  EXPECT_EQ(fired, 0);
  // Events were due at 1000, 2000 and 3000: one fires, the two missed ones count as lags, and the
  // next is due at 4000, 500 away.
  EXPECT_EQ(timer.Step(3500), 500);  // three intervals passed: one event, two lags
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer.LagCount(), 2u);
  // 3990 is within the tolerance of 4000, so it fires, and the next is due at 5000, 1010 away.
  EXPECT_EQ(timer.Step(3990), 1010);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(timer.LagCount(), 2u);
  timer.SetEnabled(false);
  EXPECT_EQ(timer.Step(9000), -1);
  EXPECT_EQ(timer.TimerCount(), 2u);
}

}  // namespace
}  // namespace movarix

namespace movarix {
namespace {

TEST(Menus, ToolButtonsFromTheMainMenu) {
  // Pictures in the program's Graphics/Images folder; the folder is removed again when the test made it.
  const std::filesystem::path images = std::filesystem::path(GraphDir()) / "Images";
  // Remembered so that a Graphics folder made only for this test is removed afterwards.
  const bool made = !std::filesystem::exists(GraphDir());
  std::filesystem::create_directories(images);
  TDBitmap picture;
  picture.SetSize(16, 16, RGBColor(200, 30, 30));
  for (const char* name : {"ToolStart.png", "Exit.png", "ViewLog.png", "About.png"})
    ASSERT_TRUE(picture.SaveToFileEx((images / name).string()));
  QMenuBar bar;
  QMenu* bots = bar.addMenu("&Bots");
  bots->menuAction()->setObjectName("Bots1");
  QAction* start = bots->addAction("&Start All");
  start->setObjectName("ToolStart1");
  start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  int started = 0;
  QObject::connect(start, &QAction::triggered, [&] { ++started; });
  bots->addAction("Exit")->setObjectName("Exit1");
  bots->addAction("View Log")->setObjectName("ViewLog1");
  QMenu* help = bar.addMenu("Help");
  help->menuAction()->setObjectName("Help1");
  help->addAction("About")->setObjectName("About1");
  QWidget panel;
  panel.setObjectName("PanelTool");
  CreateToolButtons(&bar, &panel);
  const auto buttons = panel.findChildren<TDButton*>();
  // Cleanup runs before the assertions, so a failing ASSERT cannot leave the pictures behind.
  if (made) std::filesystem::remove_all(GraphDir());
  for (const char* name : {"ToolStart.png", "Exit.png", "ViewLog.png", "About.png"})
    std::filesystem::remove(images / name);
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->objectName(), "ToolStart1I");
  EXPECT_EQ(buttons[0]->toolTip(), "Start All (Ctrl+S)");
  EXPECT_EQ(buttons[0]->size(), QSize(ScaleByDpi(22), ScaleByDpi(22)));
  EXPECT_TRUE(buttons[0]->text().isEmpty());
  buttons[0]->click();
  EXPECT_EQ(started, 1);
}

TEST(TDEdit, CtrlASelectsAll) {
  TDEdit edit;
  edit.setText("some text");
  edit.setCursorPosition(2);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
  QApplication::sendEvent(&edit, &key);
  EXPECT_EQ(edit.selectedText(), "some text");
  TDMemo memo;
  memo.setPlainText("line 1\nline 2");
  QApplication::sendEvent(&memo, &key);
  // 13 characters: two six-character lines and the one separator between them.
  EXPECT_EQ(memo.textCursor().selectedText().size(), 13);
}

}  // namespace
}  // namespace movarix

// TDForm: the base of every window: the common font, the painted gradient background with its optional
// texture, the window icon by name, translation through the dictionary, placement inside the work area
// and the dots-per-inch scaling helpers.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "controls/uDBitmap.h"

class QMenuBar;

namespace movarix {

enum TBackground : uint8_t { baNone, baUser, baStandard, baGradient, baOpenGL, baOpenGLBitmap };

// The look options of windows; the options model sets them (defaults: texture on, button face, 100 %).
struct TFormLook {
  static inline bool WindowBackgroundTexture = true;
  static inline TColor WindowBackgroundColor = clBtnFace;
  static inline int32_t MenuItemHeightScale = 100;
};

// A pixel count designed at 96 dots per inch, scaled to the screen (halves away from zero).
int32_t ScaleByDpi(int32_t x);
// A pixel count stored at dpi dots per inch, scaled to the screen.
int32_t ScaleFromDpi(int32_t x, int32_t dpi);
// The common margin between controls and window edges.
int32_t FormBorder();
int32_t ScreenDpi();
// The form texture: the first of Form.png, .gif, .jpg, .jpeg, .ico in the Graphics folder, loaded once.
const TDBitmap* FormTexture();
// The window message font at the common height.
QFont MessageFont();

class TDForm : public QWidget {
 public:
  // name is the window's name (for example "fOptions"): it chooses the icon and the settings section.
  explicit TDForm(const std::string& name, QWidget* parent = nullptr);

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  TBackground Background() const { return FBackground; }
  void SetBackground(TBackground b);
  TDBitmap& BackBitmap() { return FBitmapB; }
  std::function<void(TDForm&, bool save)> OnRWOptions;
  // Called by the paint of baUser windows to draw into BackBitmap, and after the background otherwise.
  std::function<void(TDForm&)> OnPaint;

  // Remembers the window's flags, state and normal geometry, to be put back once by RestoreWindow.
  void StoreWindow();
  // Puts back what StoreWindow remembered, shows the window and forgets it; nothing when none is stored.
  void RestoreWindow();
  bool WindowStored() const { return FStoreWindow; }

  QPoint CenterPoint() const;
  void Center() { move(CenterPoint()); }
  void AlignControlRight(QWidget* c) const;
  void AlignControlBottom(QWidget* c, bool keepSize) const;
  void AlignControlRightTop(QWidget* c) const { AlignControlRight(c); }
  // Lays the dialog buttons along the bottom edge, right-aligned, in the given order.
  void PlaceDialogButtons(const std::vector<QWidget*>& buttons, int32_t clientWidth,
                          int32_t clientHeight) const;
  // Moves the window inside the work area of its screen.
  void KeepInWorkArea();
  void BringToFront();
  // Translates the captions of the window's controls and, unless the window is fMain, its own caption, from
  // their English originals: called again when the language changes.
  void Translate();
  // Rebuilds BackBitmap when its size or the window colour changed (or always with force).
  void UpdateBackBitmap(bool force = false);
  // Runs the construction steps that need the finished design: settings, translation, placement.
  void Loaded();
  // A menu bar over the client area.
  void SetMainMenu(QMenuBar* menu);
  QMenuBar* MainMenu() const { return FMainMenu; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct TWindowPlacement {
    QByteArray Geometry;
    Qt::WindowStates State;
  };

  std::string FCaption;
  bool FStoreWindow = false;
  TWindowPlacement FWindowPlacement;
  Qt::WindowFlags FWindowLong;
  TDBitmap FBitmapB;
  TColor FLastColor = clNone;
  TBackground FBackground = baGradient;
  QMenuBar* FMainMenu = nullptr;
};

}  // namespace movarix

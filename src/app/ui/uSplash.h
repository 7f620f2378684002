// The splash screen: a borderless picture window in the middle of the screen with the program's name and
// version and a line for start-up messages. It stays at least two seconds, then fades out over one and a
// half, or sooner when clicked or when the mouse moves over it.
#pragma once

#include <QSize>
#include <QTimer>
#include <memory>
#include <string>

#include "controls/uDForm.h"
#include "util/uMainTimer.h"

class QLabel;

namespace movarix {

// The splash screen as the application object sees it.
class TCustomSplashScreen {
 public:
  virtual ~TCustomSplashScreen() = default;
  virtual void Show() = 0;
  virtual void AddMessage(const std::string& text) = 0;
  virtual void Hide() = 0;
};

enum TSplashState : uint8_t { stWait, stClosing };

// The copyright line: the copyright text, and the maker's name after it unless the text names the maker.
std::string CopyrightLine(const std::string& legalCopyright, const std::string& companyName);
// The first existing <graphDir>Logo.<extension> of tiff, tif, tga, png, gif, jfif, jpeg, jpg, bmp; empty
// when there is none.
std::string FindLogo(const std::string& graphDir);
// The window size for a picture (an empty size: no picture): the picture doubled while narrower than 200 or
// lower than 192 pixels, without one 512 × 384 (both at 96 dots per inch), then halved while wider or higher
// than three quarters of the work area.
QSize SplashSize(const QSize& picture, const QSize& workArea);

class TfSplash : public TDForm {
 public:
  explicit TfSplash(QWidget* parent = nullptr);
  ~TfSplash() override;

  TSplashState State() const { return FState; }
  // Starts the fade unless it runs already.
  void WantClose();

  bool AddSplashScreenProjectName = true;
  // The picture; empty: the first logo of the Graphics folder, else a generated one.
  std::string FileName;
  bool PromptlyClose = false;
  TTimeSpan MinimumTime = TTimeSpan::FromMilliseconds(int64_t{2000});
  TTimeSpan HideTime = TTimeSpan::FromMilliseconds(int64_t{1500});
  uint8_t MaxAlphaBlendValue = 240;
  int32_t BorderSize;

  QLabel* LabelState() const { return FLabelState; }
  // The picture as shown (background, text layer and frame).
  const TDBitmap& Picture() const { return FPicture; }
  // One step of the 40 ms timer.
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Sizes the window, builds the picture and starts the wait.
  void Prepare();
  // The logo, when one is named and can be read.
  bool LoadLogo(TDBitmap& logo) const;
  // The background (the logo or a generated picture), the text layer and the frame at the window's size, in
  // the pixels of the window's screen.
  void DrawPicture(const TDBitmap* logo, const QSize& size);
  void DrawTextLayer();

  int32_t FFirstX = 0, FFirstY = 0;
  int32_t FMoveCount = 0;
  TSplashState FState = stWait;
  TStopwatch FStopwatch;
  TDBitmap FPicture;
  QLabel* FLabelState;
  QTimer FTimer1;
};

// The splash screen of the windowed program: one TfSplash window, freed with this object.
class TGUISplashScreen : public TCustomSplashScreen {
 public:
  TGUISplashScreen();
  ~TGUISplashScreen() override;
  void Show() override;
  // The message in the state line, drawn at once.
  void AddMessage(const std::string& text) override;
  void Hide() override;
  TfSplash* Window() const { return FWindow.get(); }

 private:
  std::unique_ptr<TfSplash> FWindow;
};

}  // namespace movarix

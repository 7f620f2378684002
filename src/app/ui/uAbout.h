// The About box: the program's logo with its animation, the version information or the usage statistics
// in a two-column grid, and the way to the system information.
#pragma once

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/uAboutAnimation.h"
#include "files/uProjectInfo.h"
#include "settings/uDIniFile.h"
#include "settings/ui/uDialogForm.h"

namespace movarix {

class TApplicationStatistics;
class TDBitmap;
class TDButton;
class TDImage;
class TDView;

enum TAboutView : int32_t { aiVersionInfo, aiStatistics };

// The first existing <graphDir>Logo.<extension> of png, gif, jpg, jpeg, ico; else the same with the
// internal name instead of "Logo"; empty when there is none.
std::string AboutLogoFile(const std::string& graphDir, const std::string& internalName);
// The picture of a logo file; its transparent parts are marked with the bitmap's transparent colour. An
// unreadable file is reported and gives nullptr.
std::unique_ptr<TDBitmap> ReadLogo(const std::string& fileName);
// The size the logo is shown at in the image area: doubled when narrower than half the area or lower than
// half of it, else halved when wider or higher than the area.
QSize LogoSize(const QSize& picture, const QSize& area);
// The version values that are not empty, in their order.
std::vector<TProjectInfoName> UsedProjectInfoNames(const TProjectInfo& info);
// The compiler switches of this build, one line each ending with "+" or "-", under three headings.
std::string BuildParamsText();

class TfAbout : public TDialogForm {
 public:
  // info: the version information shown (the program's own by default).
  explicit TfAbout(QWidget* parent = nullptr, const TProjectInfo& info = ProjectInfo());
  // Writes the window's settings.
  ~TfAbout() override;

  static constexpr int FlashIntervalMs = 40;

  TDImage* ImageAbout;
  TDView* DViewAbout;
  TDButton* ButtonOK;
  TDButton* ButtonSysInfo;
  TDButton* ButtonBuildParams;
  TDButton* ButtonVersionInfo;
  TDButton* ButtonStatistics;
  // 25 ticks a second, while the window is shown and the application active.
  QTimer TimerFlash;

  // The usage statistics shown; by default the application's.
  TApplicationStatistics* Statistics() const;
  void SetStatistics(TApplicationStatistics* statistics) { FStatistics = statistics; }
  // Which grid is shown; the matching button is pressed.
  TAboutView ViewInfo() const { return FViewInfo; }
  void SetViewInfo(TAboutView view);
  const std::vector<TProjectInfoName>& UsedValues() const { return FUsedValues; }
  // The grid's row of the current view: item name and value.
  std::pair<std::string, std::string> Row(int32_t row) const;
  int32_t RowCount() const;

  // The logo of the file; empty or unreadable: a generated one, chosen by the run count.
  void LoadLogo(const std::string& fileName);
  const TDBitmap* Logo() const { return FBmpAbout.get(); }
  TAboutAnimation& Animation() { return FAnimation; }
  // Starts again with the product name shown.
  void ResetAnimation() { FReset = true; }
  // One step of the animation and a new picture.
  void TimerFlashTimer();
  void ShowBuildParams();
  void RWOptions(bool save);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void RebuildGrid();
  void ViewButtonClick(TDButton* button);
  void CellClick(int32_t column, int32_t row);
  void FillImage();
  // The logo at its shown size, in the pixels of the image's screen.
  const TDBitmap* ShownLogo();
  bool ImageMouse(QEvent* event);
  void UpdateTimer();

  const TProjectInfo& FInfo;
  TAboutView FViewInfo = aiVersionInfo;
  std::vector<TProjectInfoName> FUsedValues;
  TApplicationStatistics* FStatistics = nullptr;
  std::unique_ptr<TDBitmap> FBmpAbout;
  std::unique_ptr<TDBitmap> FShownLogo;
  TAboutAnimation FAnimation;
  bool FReset = true;
  QPoint FPressPosition;
  bool FDragging = false;
  TDIniFile* FSettings = nullptr;
  TRWToken FSettingsToken = NoRWToken;
};

// Shows the About box over the main form, not modal and above the other windows: created on first use and
// kept, with the logo loaded again.
TfAbout& ShowAbout(QWidget* mainForm);
// The same as a modal window in the normal window order, for other callers.
TModalResult ShowAboutModal(QWidget* owner);

}  // namespace movarix

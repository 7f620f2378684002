// TDImage: a scrollable, zoomable drawing surface. The owner paints the visible part of a virtual content
// area in OnFill; the view keeps offsets and zoom, draws its own scroll bars and turns mouse, wheel and
// keys into scrolling and zooming.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "controls/uDWinControl.h"

namespace movarix {

class TDIniFile;

enum TDisplayMode : uint8_t { dmCustom, dmFitImage, dmFitWidth, dmFitHeight };
enum TMouseAction : uint8_t {
  mwNone,
  mwScroll,
  mwScrollH,
  mwScrollHD,
  mwScrollHU,
  mwScrollHD2,
  mwScrollHU2,
  mwScrollV,
  mwScrollVD,
  mwScrollVU,
  mwScrollVD2,
  mwScrollVU2
};

class TDImage : public TDWinControl {
 public:
  explicit TDImage(QWidget* parent = nullptr);

  static constexpr double ZoomStep = 1.189207115002721;  // 2^(1/4)
  static constexpr int32_t LineStep = 24;

  // Content area in content coordinates, inclusive ends.
  const TRect& UserArea() const { return FUserArea; }
  void SetUserArea(const TRect& r);
  int32_t UserWidth() const { return FUserArea.Right - FUserArea.Left + 1; }
  int32_t UserHeight() const { return FUserArea.Bottom - FUserArea.Top + 1; }
  int32_t OfsX() const { return FOfsX; }
  int32_t OfsY() const { return FOfsY; }
  int32_t MaxOfsX() const { return FMaxOfsX; }
  int32_t MaxOfsY() const { return FMaxOfsY; }
  int32_t NowMaxWidth() const { return FNowMaxWidth; }
  int32_t NowMaxHeight() const { return FNowMaxHeight; }
  bool HType() const { return FHType; }
  bool VType() const { return FVType; }
  int32_t ScrollBarVWidth() const { return FScrollBarVWidth; }
  int32_t ScrollBarHHeight() const { return FScrollBarHHeight; }
  double Zoom() const { return FTargetZoom; }
  double ActualZoom() const { return FActualZoom; }
  bool EnableZoom() const { return FEnableZoom; }
  void SetEnableZoom(bool v) { FEnableZoom = v; }
  bool LockZoom = false;
  TDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TDisplayMode m);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool v) { FHotTrack = v; }
  bool HandScroll() const { return FHandScroll; }
  void SetHandScroll(bool v) { FHandScroll = v; }
  Qt::CursorShape AreaCursor() const { return FAreaCursor; }
  void SetAreaCursor(Qt::CursorShape c) { FAreaCursor = c; }
  bool DrawFPS = false;
  // A picture shown scaled by the zoom; it sets the content area to its zoomed size.
  const std::shared_ptr<const TDBitmap>& UserBitmap() const { return FUserBitmap; }
  void SetUserBitmap(std::shared_ptr<const TDBitmap> bitmap);
  // The picture is centred along each axis on which it is smaller than the view.
  bool Center = true;
  // From zoom 3 on, lines in GrateColor mark the picture's pixels.
  bool Grate = false;
  TColor GrateColor = clGray;
  static constexpr double GrateZoom = 3;
  TMouseAction MouseAction() const { return FMouseAction; }
  // The zone under a point of the control.
  TMouseAction ZoneAt(int32_t x, int32_t y) const;

  std::function<void(TDImage&)> OnFill;
  std::function<void(TDImage&)> OnZoomChange;
  std::function<void(TDImage&)> OnMouseEnter;
  std::function<void(TDImage&)> OnMouseLeave;

  virtual void ScrollPageV(int32_t pages);
  virtual void ScrollPageH(int32_t pages);
  virtual void ScrollLineV(int32_t lines);
  virtual void ScrollLineH(int32_t lines);
  virtual void SetZoom(double zoom);
  virtual void CursorDownUp(int32_t lines) { ScrollLineV(lines); }
  virtual void ScrollHome() { ScrollTo(FOfsX, 0); }
  virtual void ScrollEnd() { ScrollTo(FOfsX, FMaxOfsY); }

  void ScrollTo(int32_t x, int32_t y);
  void OffsetRange(int32_t& x, int32_t& y) const;
  // Scrolls each axis by the smaller move that brings r (content pixels) into view.
  void OffsetOnRect(const TRect& r);
  // Zooms keeping the point in the middle of the view in place.
  void ZoomAroundCenter(double zoom);
  // A control point in content coordinates, and back.
  double SToLX(int32_t x) const { return (x + FOfsX) / FActualZoom + FUserArea.Left; }
  double SToLY(int32_t y) const { return (y + FOfsY) / FActualZoom + FUserArea.Top; }
  int32_t GetPosX(double x) const;
  int32_t GetPosY(double y) const;
  void Serialize(TDIniFile& ini, bool save);
  void ToClipboard() { Bitmap().SaveToClipboard(); }

 protected:
  void Fill() override;
  // The layout of the scroll bars from the content and the bitmap size.
  void UpdateScrollBars();
  void DrawScrollBars();
  bool DraggingScrollBar() const { return FMouseAction >= mwScrollH; }
  // The content drawing of a derived control; the default calls OnFill.
  virtual void FillContent();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

  TMouseAction FMouseWhere = mwNone;
  bool MouseL = false, MouseM = false, MouseR = false;
  int32_t MouseX = 0, MouseY = 0, LMouseX = 0, LMouseY = 0;
  bool SmallMovement = false;
  int32_t BOfsX = 0, BOfsY = 0;

 private:
  void RepeatStep();
  // The content area of the user picture at the current zoom.
  void UpdateUserBitmapArea();
  void DrawUserBitmap();
  void ScrollByZone(TMouseAction zone);
  void UpdateCursor(Qt::MouseButtons buttons);

  std::shared_ptr<const TDBitmap> FUserBitmap;
  TRect FUserArea{0, 0, -1, -1};
  int32_t FOfsX = 0, FOfsY = 0;
  int32_t FNowMaxWidth = 0, FNowMaxHeight = 0;
  int32_t FMaxOfsX = 0, FMaxOfsY = 0;
  bool FHType = false, FVType = false;
  int32_t FScrollBarVWidth = 16, FScrollBarHHeight = 16;
  int32_t SliderHX1 = 0, SliderHX2 = 0, SliderVY1 = 0, SliderVY2 = 0;
  double FTargetZoom = 1, FActualZoom = 1;
  bool FEnableZoom = false;
  TDisplayMode FDisplayMode = dmCustom;
  bool FHotTrack = true;
  bool FHandScroll = false;
  Qt::CursorShape FAreaCursor = Qt::ArrowCursor;
  TMouseAction FMouseAction = mwNone;
  QTimer FRepeat;
  int32_t FFills = 0;
  int64_t FFpsStart = 0;
  int32_t FFps = 0;
};

}  // namespace movarix

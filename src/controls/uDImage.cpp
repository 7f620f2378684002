/*
 * Draws a scrollable, zoomable view. Its content area is the user rectangle, and it paints its own
 * scroll bars into the control's bitmap. UpdateScrollBars derives which bars show, the visible
 * size, the maximum offsets and the thumb positions; every scroll step clamps through OffsetRange
 * and then repaints. Fill sets the zoom for the fitting modes, draws the content (a user bitmap
 * scaled pixel by pixel, an optional grid and the OnFill hook) and then the bars. Mouse, wheel and
 * keyboard handlers map into zones from ZoneAt, and a single-shot timer repeats arrow and track
 * presses while the button is held.
 */
#include "controls/uDImage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "util/uMainTimer.h"

namespace movarix {

namespace {

// Calls draw with the view position of every picture pixel edge from 0 to count that lies within
// first..last, for a picture drawn from origin at the zoom.
template <class TDraw>
void ForEachGridLine(int32_t origin, int32_t first, int32_t last, double zoom, int32_t count, TDraw draw) {
  // The loop starts at the first picture edge left of first, so no edge is missed. For example,
  // with origin -10, first 0 and zoom 4, it starts at i = 2: position -2 is skipped, and i = 3
  // draws at 2.
  for (auto i = static_cast<int32_t>((first - origin) / zoom); i <= count; ++i) {
    // Rounding up keeps each line on the first view pixel of its picture column.
    const int32_t position = origin + static_cast<int32_t>(std::ceil(i * zoom));
    if (position > last) break;
    if (position >= first) draw(position);
  }
}

// These names are written and read by Serialize for the display mode.
const TEnumTypeInfo DisplayModeInfo{"TDisplayMode", {"dmCustom", "dmFitImage", "dmFitWidth", "dmFitHeight"}};

int32_t RoundHalfAway(double v) {
  return static_cast<int32_t>(std::lround(v));
}

bool IsThumbOrTrack(TMouseAction a) {
  return a == mwScrollH || a == mwScrollHD2 || a == mwScrollHU2 || a == mwScrollV || a == mwScrollVD2 ||
         a == mwScrollVU2;
}

bool IsVertical(TMouseAction a) {
  // A zone counts as vertical by its place in TMouseAction, at or after mwScrollV.
  return a >= mwScrollV;
}

}  // namespace

TDImage::TDImage(QWidget* parent) : TDWinControl(parent) {
  SetColor(clAppWorkSpace);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Both bars take their thickness from the style's scroll bar extent.
  FScrollBarVWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  FScrollBarHHeight = FScrollBarVWidth;
  // The timer runs single-shot; RepeatStep starts it again on each step.
  FRepeat.setSingleShot(true);
  QObject::connect(&FRepeat, &QTimer::timeout, this, [this] { RepeatStep(); });
}

void TDImage::SetUserArea(const TRect& r) {
  if (r == FUserArea) return;
  FUserArea = r;
  UpdateScrollBars();
}

void TDImage::SetDisplayMode(TDisplayMode m) {
  if (m == FDisplayMode) return;
  FDisplayMode = m;
  Invalidate();
}

void TDImage::UpdateScrollBars() {
  const int32_t w = width(), h = height();
  const int32_t uw = std::max(0, UserWidth()), uh = std::max(0, UserHeight());
  // "Needed" means the content overflows the whole side, and "possible" means it would overflow
  // once the other bar takes its room.
  const bool hNeeded = uw > w, hPossible = uw > w - FScrollBarVWidth;
  const bool vNeeded = uh > h, vPossible = uh > h - FScrollBarHHeight;
  // The three steps settle the bars' mutual dependence. For example, in a 200x200 view with
  // 16-pixel bars and content 190x300: the vertical bar is needed, which makes the horizontal bar
  // (190 > 184) appear too.
  FHType = hNeeded || (hPossible && vNeeded);
  FVType = vNeeded || (vPossible && FHType);
  FHType = FHType || (hPossible && FVType);
  // Bars reduce the visible size, and the maximum offset is whatever content lies beyond it, never
  // negative.
  FNowMaxWidth = std::max(0, w - (FVType ? FScrollBarVWidth : 0));
  FNowMaxHeight = std::max(0, h - (FHType ? FScrollBarHHeight : 0));
  FMaxOfsX = std::max(0, uw - FNowMaxWidth);
  FMaxOfsY = std::max(0, uh - FNowMaxHeight);
  // The thumbs: length visible / content of the track, at least half the bar's thickness.
  const auto slider = [](int32_t len, int32_t t, int32_t visible, int32_t content, int32_t ofs,
                         int32_t maxOfs, int32_t& s1, int32_t& s2) {
    const int32_t track = std::max(0, len - 2 * t);
    // The product is taken in 64 bits so that large content sizes do not overflow. With no
    // content, the thumb fills the track.
    int32_t thumb = content > 0 ? static_cast<int32_t>(int64_t{visible} * track / content) : track;
    // For example, with length 200 and thickness 16, the track is 168. With 184 visible of 400
    // content the thumb is 77, and it is never shorter than half the thickness (8) or longer than
    // the track.
    thumb = std::min(track, std::max(t / 2, thumb));
    // The thumb moves over track minus thumb pixels in proportion to the offset; at offset 0 it
    // starts right after the first arrow.
    s1 = t + (maxOfs > 0 ? static_cast<int32_t>(int64_t{ofs} * (track - thumb) / maxOfs) : 0);
    s2 = s1 + thumb - 1;
  };
  // The offset passed in is first limited to the current maximum, so a stale offset cannot push
  // the thumb past its track.
  slider(FNowMaxWidth, FScrollBarHHeight, FNowMaxWidth, uw, std::min(FOfsX, FMaxOfsX), FMaxOfsX, SliderHX1,
         SliderHX2);
  slider(FNowMaxHeight, FScrollBarVWidth, FNowMaxHeight, uh, std::min(FOfsY, FMaxOfsY), FMaxOfsY, SliderVY1,
         SliderVY2);
}

void TDImage::OffsetRange(int32_t& x, int32_t& y) const {
  // When the content is smaller than the view, the upper limit is negative and both offsets end up
  // at 0.
  x = std::max(0, std::min(x, UserWidth() - FNowMaxWidth));
  y = std::max(0, std::min(y, UserHeight() - FNowMaxHeight));
}

void TDImage::ScrollTo(int32_t x, int32_t y) {
  OffsetRange(x, y);
  if (x == FOfsX && y == FOfsY) return;
  FOfsX = x;
  FOfsY = y;
  UpdateScrollBars();
  Invalidate();
}

void TDImage::OffsetOnRect(const TRect& r) {
  // Each axis keeps its offset when the rectangle is already in view or covers the whole view.
  // Otherwise the smaller of the two shifts is chosen that brings one edge of the rectangle to the
  // matching edge of the view.
  const auto axis = [](int32_t start, int32_t end, int32_t ofs, int32_t visible) {
    const int32_t vEnd = ofs + visible - 1;
    const bool inside = start >= ofs && end <= vEnd;
    const bool covering = start <= ofs && end >= vEnd;
    if (inside || covering) return ofs;
    const int32_t a = start - ofs, b = end - vEnd;
    // For example, with offset 100 and 50 visible (last visible 149), a rectangle 160..170 gives
    // shifts 60 and 21, so the offset becomes 121; a rectangle 80..90 gives -20 and -59, so it
    // becomes 80.
    return ofs + (std::abs(a) < std::abs(b) ? a : b);
  };
  ScrollTo(axis(r.Left, r.Right, FOfsX, FNowMaxWidth), axis(r.Top, r.Bottom, FOfsY, FNowMaxHeight));
}

void TDImage::ScrollPageV(int32_t pages) {
  ScrollTo(FOfsX, FOfsY + pages * FNowMaxHeight);
}
void TDImage::ScrollPageH(int32_t pages) {
  ScrollTo(FOfsX + pages * FNowMaxWidth, FOfsY);
}
void TDImage::ScrollLineV(int32_t lines) {
  ScrollTo(FOfsX, FOfsY + lines * LineStep);
}
void TDImage::ScrollLineH(int32_t lines) {
  ScrollTo(FOfsX + lines * LineStep, FOfsY);
}

void TDImage::SetZoom(double zoom) {
  // A zoom of 0 is taken as 1. The user bitmap's area is resized before the bars are recomputed,
  // because they depend on it.
  FTargetZoom = zoom == 0 ? 1 : zoom;
  FActualZoom = FTargetZoom;
  UpdateUserBitmapArea();
  UpdateScrollBars();
  Invalidate();
}

void TDImage::ZoomAroundCenter(double zoom) {
  if (zoom == 0) zoom = 1;
  const double old = FActualZoom == 0 ? 1 : FActualZoom;
  // The content point at the view's centre stays there. For example, with 200 visible, offset 100
  // and zoom going from 1 to 2, point 200 moves to 400, and the new offset is 400 - 100 = 300.
  const double x = zoom * (FNowMaxWidth / 2.0 + FOfsX) / old - FNowMaxWidth / 2.0;
  const double y = zoom * (FNowMaxHeight / 2.0 + FOfsY) / old - FNowMaxHeight / 2.0;
  SetZoom(zoom);
  FOfsX = RoundHalfAway(x);
  FOfsY = RoundHalfAway(y);
  // SetZoom has already redone the bars for the new size, so the computed offsets can be clamped
  // against it here.
  OffsetRange(FOfsX, FOfsY);
  UpdateScrollBars();
  if (OnZoomChange) OnZoomChange(*this);
}

int32_t TDImage::GetPosX(double x) const {
  // Converts a user-area coordinate to a view pixel under the current zoom and offset.
  return RoundHalfAway((x - FUserArea.Left) * FActualZoom - FOfsX);
}
int32_t TDImage::GetPosY(double y) const {
  return RoundHalfAway((y - FUserArea.Top) * FActualZoom - FOfsY);
}

void TDImage::Fill() {
  TDWinControl::Fill();
  // A user picture is fitted by its own size, not by its zoomed content area.
  const int32_t uw = FUserBitmap ? FUserBitmap->Width() : UserWidth();
  const int32_t uh = FUserBitmap ? FUserBitmap->Height() : UserHeight();
  if (FDisplayMode != dmCustom && uw > 0 && uh > 0) {
    const double wr = double(width()) / uw, hr = double(height()) / uh;
    // For example, a 400x300 view and an 800x400 picture give ratios 0.5 and 0.75, and the fit
    // takes 0.5. Fitting to width or height divides by the visible size without the bars.
    if (FDisplayMode == dmFitImage) FActualZoom = std::min(wr, hr);
    if (FDisplayMode == dmFitWidth) FActualZoom = double(FNowMaxWidth) / uw;
    if (FDisplayMode == dmFitHeight) FActualZoom = double(FNowMaxHeight) / uh;
    UpdateUserBitmapArea();
  }
  // The bars are settled before the content is drawn, so that drawing sees the current visible
  // size and offsets.
  UpdateScrollBars();
  OffsetRange(FOfsX, FOfsY);
  // A failure while drawing content is reported, and the scroll bars are still drawn.
  try {
    FillContent();
  } catch (...) {
    ReportCurrentException();
  }
  // The content drawing or OnFill may have changed the user area, so the bars and offsets are
  // settled again.
  UpdateScrollBars();
  OffsetRange(FOfsX, FOfsY);
  DrawScrollBars();
  ++FFills;
  if (!DrawFPS) return;
  const int64_t now = MainTimer.Value().Ticks;
  // Fills are counted over spans of MainTimer's frequency in ticks; the first fill starts the
  // first span.
  if (FFpsStart == 0 || now - FFpsStart >= static_cast<int64_t>(MainTimer.Frequency())) {
    FFps = FFills;
    FFills = 0;
    FFpsStart = now;
  }
  Bitmap().Canvas().TextOut(2, 2, QString::number(FFps) + " fps", clWindowText);
}

void TDImage::FillContent() {
  if (FUserBitmap) DrawUserBitmap();
  if (OnFill) OnFill(*this);
}

void TDImage::SetUserBitmap(std::shared_ptr<const TDBitmap> bitmap) {
  FUserBitmap = std::move(bitmap);
  UpdateUserBitmapArea();
  Invalidate();
}

void TDImage::UpdateUserBitmapArea() {
  if (!FUserBitmap) return;
  // For example, a picture 100 pixels wide at zoom 1.5 spans user area 0..149.
  SetUserArea({0, 0, RoundHalfAway(FUserBitmap->Width() * FActualZoom) - 1,
               RoundHalfAway(FUserBitmap->Height() * FActualZoom) - 1});
}

void TDImage::DrawUserBitmap() {
  const TDBitmap& source = *FUserBitmap;
  TDBitmap& b = Bitmap();
  if (source.Empty() || b.Empty() || FActualZoom <= 0) return;
  const double zoom = FActualZoom;
  const int32_t zw = UserWidth(), zh = UserHeight();
  // A picture narrower than the visible area is centred when Center is set; otherwise it is drawn
  // shifted left by the offset.
  const int32_t left = Center && zw < FNowMaxWidth ? (FNowMaxWidth - zw) / 2 : -FOfsX;
  const int32_t top = Center && zh < FNowMaxHeight ? (FNowMaxHeight - zh) / 2 : -FOfsY;
  // The drawn range is limited by the visible area (without bars), the bitmap and the picture's
  // end; an empty range draws nothing.
  const int32_t x1 = std::max(0, left), x2 = std::min(std::min(FNowMaxWidth, b.Width()), left + zw) - 1;
  const int32_t y1 = std::max(0, top), y2 = std::min(std::min(FNowMaxHeight, b.Height()), top + zh) - 1;
  if (x1 > x2 || y1 > y2) return;
  // Each stored view pixel shows the stored picture pixel it falls on: a picture at zoom 1 keeps its
  // logical size, and a picture of the view's ratio is copied pixel for pixel.
  const double scale = source.Ratio() / (zoom * b.Ratio());
  const auto sources = [&](int32_t first, int32_t last, int32_t origin, int32_t count) {
    std::vector<int32_t> pixels;
    const int32_t start = b.ToPixels(origin);
    for (int32_t p = b.ToPixels(first); p < b.ToPixels(last + 1); ++p)
      pixels.push_back(std::clamp(static_cast<int32_t>((p - start) * scale), 0, count - 1));
    return pixels;
  };
  const std::vector<int32_t> columns = sources(x1, x2, left, source.PixelWidth());
  const std::vector<int32_t> rows = sources(y1, y2, top, source.PixelHeight());
  // Source pixels that equal the transparent colour leave the view's pixel unchanged.
  const bool skip = source.Transparent && source.TransparentColor != clNone;
  const uint32_t skipPixel = skip ? TDBitmap::ColorToPixel(source.TransparentColor) : 0;
  const int32_t px = b.ToPixels(x1), py = b.ToPixels(y1);
  // The loops also stop at the view bitmap's pixel edges, in case rounding gives one more device
  // pixel than it holds.
  for (size_t j = 0; j < rows.size() && py + static_cast<int32_t>(j) < b.PixelHeight(); ++j) {
    const uint32_t* row = source.GetPixelAddr(0, rows[j]);
    uint32_t* d = b.GetPixelAddr(px, py + static_cast<int32_t>(j));
    for (size_t i = 0; i < columns.size() && px + static_cast<int32_t>(i) < b.PixelWidth(); ++i, ++d)
      if (!skip || row[columns[i]] != skipPixel) *d = row[columns[i]];
  }
  // The grid is drawn only when Grate is on and the zoom is at least GrateZoom.
  if (!Grate || zoom < GrateZoom) return;
  // A line on the first view pixel of every picture column and row.
  ForEachGridLine(left, x1, x2, zoom, source.Width(),
                  [&](int32_t x) { b.Bar(x, y1, x, y2, GrateColor, ef16); });
  ForEachGridLine(top, y1, y2, zoom, source.Height(),
                  [&](int32_t y) { b.Bar(x1, y, x2, y, GrateColor, ef16); });
}

void TDImage::DrawScrollBars() {
  TDBitmap& b = Bitmap();
  if (b.Empty()) return;
  // The whole bitmap is the drawing area again, so the bars can be painted outside the content
  // area.
  b.SetFullRect();
  const int32_t w = b.Width(), h = b.Height();
  const TColor bar = clScrollBar, dark = DarkerColor(bar, 64), light = LighterColor(bar, 64);
  const auto thumb = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool vertical, TMouseAction zone) {
    // A pressed thumb has its border light and shade swapped. A hot thumb uses lighter fill
    // colours, but only while hot tracking is on.
    const bool dragged = FMouseAction == zone;
    const bool hot = FMouseWhere == zone && FHotTrack;
    b.Border(x1, y1, x2, y2, dragged ? clBtnShadow : clBtnHighlight, dragged ? clBtnHighlight : clBtnShadow,
             1, ef14);
    const TColor a = hot ? RGBColor(0xFD, 0xFF, 0xFF) : RGBColor(0xD6, 0xE7, 0xFF);
    const TColor c = hot ? RGBColor(0xB9, 0xDA, 0xFB) : RGBColor(0xAE, 0xC4, 0xF1);
    b.GenerateRGBEx(x1 + 1, y1 + 1, x2 - 1, y2 - 1, gfFade2x, a, c, a, c, ef14);
    const int32_t t = vertical ? x2 - x1 + 1 : y2 - y1 + 1;
    // Three grip marks are placed around the centre. With a thickness of 16 they are 2 apart, 1
    // long and 8 across, and a mark that would come within 2 pixels of the thumb's ends is left
    // out.
    const int32_t gap = std::max(2, t / 6), len = std::max(1, t / 12), across = std::max(2, t / 2);
    const int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    for (int32_t i = -1; i <= 1; ++i) {
      if (vertical) {
        const int32_t y = cy + i * gap;
        if (y - len < y1 + 2 || y + len > y2 - 2) continue;
        b.BarBorder(cx - across / 2, y - len / 2, cx + across / 2, y - len / 2 + len,
                    RGBColor(0xEE, 0xF5, 0xFE), ef16);
      } else {
        const int32_t x = cx + i * gap;
        if (x - len < x1 + 2 || x + len > x2 - 2) continue;
        b.BarBorder(x - len / 2, cy - across / 2, x - len / 2 + len, cy + across / 2,
                    RGBColor(0xEE, 0xF5, 0xFE), ef16);
      }
    }
  };
  const auto track = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool vertical, TMouseAction zone) {
    if (x1 > x2 || y1 > y2) return;
    // A track part that is held down is drawn in the highlight colour.
    b.Bar(x1, y1, x2, y2, FMouseAction == zone ? clHighlight : bar, ef12);
    if (vertical) {
      b.Line(x1, y1, x1, y2, dark, ef16);
      b.Line(x2, y1, x2, y2, light, ef16);
    } else {
      b.Line(x1, y1, x2, y1, dark, ef16);
      b.Line(x1, y2, x2, y2, light, ef16);
    }
  };
  const auto arrow = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t orient, TMouseAction zone) {
    b.DrawArrow(x1, y1, x2, y2, FMouseAction == zone, FHotTrack && FMouseWhere == zone, orient, ef16);
  };
  if (FVType) {
    const int32_t t = FScrollBarVWidth, x1 = w - t, len = FNowMaxHeight;
    // A bar too short for two arrows is drawn as a plain bar, with no arrows, track or thumb.
    if (len > 2 * t) {
      arrow(x1, 0, w - 1, t - 1, 0, mwScrollVD);
      arrow(x1, len - t, w - 1, len - 1, 2, mwScrollVU);
      track(x1, t, w - 1, SliderVY1 - 1, true, mwScrollVD2);
      track(x1, SliderVY2 + 1, w - 1, len - t - 1, true, mwScrollVU2);
      thumb(x1, SliderVY1, w - 1, SliderVY2, true, mwScrollV);
    } else {
      b.Bar(x1, 0, w - 1, len - 1, bar, ef16);
    }
  }
  if (FHType) {
    const int32_t t = FScrollBarHHeight, y1 = h - t, len = FNowMaxWidth;
    if (len > 2 * t) {
      arrow(0, y1, t - 1, h - 1, 1, mwScrollHD);
      arrow(len - t, y1, len - 1, h - 1, 3, mwScrollHU);
      track(t, y1, SliderHX1 - 1, h - 1, false, mwScrollHD2);
      track(SliderHX2 + 1, y1, len - t - 1, h - 1, false, mwScrollHU2);
      thumb(SliderHX1, y1, SliderHX2, h - 1, false, mwScrollH);
    } else {
      b.Bar(0, y1, len - 1, h - 1, bar, ef16);
    }
  }
  // Where both bars meet, the corner square gets the button face colour.
  if (FHType && FVType) b.Bar(w - FScrollBarVWidth, h - FScrollBarHHeight, w - 1, h - 1, clBtnFace, ef16);
}

TMouseAction TDImage::ZoneAt(int32_t x, int32_t y) const {
  const int32_t w = width(), h = height();
  if (x < 0 || y < 0 || x >= w || y >= h) return mwNone;
  // The vertical bar is checked first, and it only reaches down to the visible height. The corner
  // square below it, where both bars show, is no zone.
  if (FVType && x >= w - FScrollBarVWidth) {
    if (y >= FNowMaxHeight) return mwNone;
    const int32_t t = FScrollBarVWidth;
    if (y < t) return mwScrollVD;
    if (y >= FNowMaxHeight - t) return mwScrollVU;
    if (y < SliderVY1) return mwScrollVD2;
    if (y > SliderVY2) return mwScrollVU2;
    return mwScrollV;
  }
  if (FHType && y >= h - FScrollBarHHeight) {
    if (x >= FNowMaxWidth) return mwNone;
    const int32_t t = FScrollBarHHeight;
    if (x < t) return mwScrollHD;
    if (x >= FNowMaxWidth - t) return mwScrollHU;
    if (x < SliderHX1) return mwScrollHD2;
    if (x > SliderHX2) return mwScrollHU2;
    return mwScrollH;
  }
  // Anything outside the bars is the content area.
  return mwScroll;
}

void TDImage::ScrollByZone(TMouseAction zone) {
  switch (zone) {
    case mwScrollHD:
      ScrollTo(FOfsX - LineStep, FOfsY);
      break;
    case mwScrollHU:
      ScrollTo(FOfsX + LineStep, FOfsY);
      break;
    case mwScrollHD2:
      ScrollPageH(-1);
      break;
    case mwScrollHU2:
      ScrollPageH(1);
      break;
    case mwScrollVD:
      ScrollLineV(-1);
      break;
    case mwScrollVU:
      ScrollLineV(1);
      break;
    case mwScrollVD2:
      ScrollPageV(-1);
      break;
    case mwScrollVU2:
      ScrollPageV(1);
      break;
    default:
      break;
  }
}

void TDImage::RepeatStep() {
  // Thumb drags and hand scrolls are not repeated, and nothing repeats once the left button is up.
  if (!MouseL || FMouseAction == mwNone || FMouseAction == mwScroll || FMouseAction == mwScrollH ||
      FMouseAction == mwScrollV)
    return;
  // A held press scrolls only while the pointer stays over the zone it started on, but the timer
  // keeps running every 40 ms until release.
  if (ZoneAt(MouseX, MouseY) == FMouseAction) ScrollByZone(FMouseAction);
  FRepeat.start(40);
}

void TDImage::UpdateCursor(Qt::MouseButtons buttons) {
  const TMouseAction zone = ZoneAt(MouseX, MouseY);
  Qt::CursorShape shape = FAreaCursor;
  if (zone != mwScroll && zone != mwNone) shape = Qt::ArrowCursor;
  // The hand cursor is offered only when hand scrolling is on or Shift is held, and there is
  // something to scroll.
  const bool canHand = (FHandScroll || (QApplication::keyboardModifiers() & Qt::ShiftModifier)) &&
                       (FMaxOfsX > 0 || FMaxOfsY > 0);
  if (zone == mwScroll && (canHand || FMouseAction == mwScroll))
    shape = (buttons & Qt::LeftButton) ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
  if (cursor().shape() != shape) setCursor(shape);
}

void TDImage::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int32_t x = event->position().toPoint().x(), y = event->position().toPoint().y();
  MouseX = LMouseX = x;
  MouseY = LMouseY = y;
  MouseL = event->buttons() & Qt::LeftButton;
  MouseM = event->buttons() & Qt::MiddleButton;
  MouseR = event->buttons() & Qt::RightButton;
  SmallMovement = true;
  if (event->button() != Qt::LeftButton) return;
  const TMouseAction zone = ZoneAt(x, y);
  FMouseWhere = zone;
  // Shift on a thumb or track jumps to the proportional offset. For example, a vertical click at y
  // = 100 with bar 16, visible height 200 and a maximum of 300 gives 84 * 300 / 168 = 150.
  if ((event->modifiers() & Qt::ShiftModifier) && IsThumbOrTrack(zone)) {
    if (IsVertical(zone))
      ScrollTo(FOfsX, RoundHalfAway(double(y - FScrollBarVWidth) * FMaxOfsY /
                                    std::max(1, FNowMaxHeight - 2 * FScrollBarVWidth)));
    else
      ScrollTo(RoundHalfAway(double(x - FScrollBarHHeight) * FMaxOfsX /
                             std::max(1, FNowMaxWidth - 2 * FScrollBarHHeight)),
               FOfsY);
    return;
  }
  if (zone == mwScroll) {
    if ((FHandScroll || (event->modifiers() & Qt::ShiftModifier)) && (FMaxOfsX > 0 || FMaxOfsY > 0)) {
      FMouseAction = mwScroll;
      // Offset plus pointer is stored, so the later ScrollTo(BOfsX - x, ...) moves the content
      // along with the pointer.
      BOfsX = FOfsX + x;
      BOfsY = FOfsY + y;
      UpdateCursor(event->buttons());
    }
    return;
  }
  if (zone == mwScrollH || zone == mwScrollV) {
    FMouseAction = zone;
    // A thumb drag remembers the offset at the press; the move handler adds the scaled pointer
    // travel to it.
    BOfsX = FOfsX;
    BOfsY = FOfsY;
    Invalidate();
    return;
  }
  if (zone == mwNone) return;
  FMouseAction = zone;
  ScrollByZone(zone);
  Invalidate();
  // The first repeat waits 400 ms, and RepeatStep then repeats every 40 ms.
  FRepeat.start(400);
}

void TDImage::mouseMoveEvent(QMouseEvent* event) {
  const int32_t x = event->position().toPoint().x(), y = event->position().toPoint().y();
  MouseX = x;
  MouseY = y;
  const TMouseAction zone = ZoneAt(x, y);
  if (zone != FMouseWhere) {
    FMouseWhere = zone;
    if (FHotTrack) Invalidate();
  }
  UpdateCursor(event->buttons());
  if (FMouseAction == mwNone) return;
  if (SmallMovement) {
    // A drag starts only once the pointer has moved 8 pixels or more from the press on either
    // axis.
    if (std::abs(x - LMouseX) < 8 && std::abs(y - LMouseY) < 8) return;
    SmallMovement = false;
  }
  if (FMouseAction == mwScroll) ScrollTo(BOfsX - x, BOfsY - y);
  const int32_t trackH = std::max(1, FNowMaxWidth - 2 * FScrollBarHHeight);
  const int32_t trackV = std::max(1, FNowMaxHeight - 2 * FScrollBarVWidth);
  // Thumb travel is scaled by content over track. For example, a move of 42 pixels on a 168-pixel
  // track over 400 of content scrolls by 100.
  if (FMouseAction == mwScrollH)
    ScrollTo(BOfsX + static_cast<int32_t>(int64_t{x - LMouseX} * UserWidth() / trackH), FOfsY);
  if (FMouseAction == mwScrollV)
    ScrollTo(FOfsX, BOfsY + static_cast<int32_t>(int64_t{y - LMouseY} * UserHeight() / trackV));
}

void TDImage::mouseReleaseEvent(QMouseEvent* event) {
  MouseL = event->buttons() & Qt::LeftButton;
  MouseM = event->buttons() & Qt::MiddleButton;
  MouseR = event->buttons() & Qt::RightButton;
  if (event->button() != Qt::LeftButton) return;
  FRepeat.stop();
  if (FMouseAction != mwNone) {
    FMouseAction = mwNone;
    Invalidate();
  }
  UpdateCursor(event->buttons());
}

void TDImage::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const int32_t delta = angle.y() != 0 ? angle.y() : angle.x();
  event->accept();
  if (delta == 0) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::ControlModifier) {
    if (!FEnableZoom || LockZoom) return;
    FDisplayMode = dmCustom;
    // From the zoom on show, which a fitting mode may have set.
    ZoomAroundCenter(delta > 0 ? FActualZoom * ZoomStep : FActualZoom / ZoomStep);
    return;
  }
  if (mods & Qt::AltModifier) return;
  const TMouseAction zone = ZoneAt(event->position().toPoint().x(), event->position().toPoint().y());
  // The wheel scrolls horizontally only while the pointer is over the horizontal bar.
  const bool horizontal = zone >= mwScrollH && zone <= mwScrollHU2;
  if (mods & Qt::ShiftModifier) {
    // With Shift, each 120 of delta is one page against the wheel's direction; smaller deltas
    // still move one page.
    const int32_t pages = -delta / 120 != 0 ? -delta / 120 : (delta > 0 ? -1 : 1);
    horizontal ? ScrollPageH(pages) : ScrollPageV(pages);
    return;
  }
  // Lines scrolled are the system's wheel lines times the delta in notches, at least 1. For
  // example, 3 lines and a delta of 240 give 6 line steps.
  const int32_t steps = std::max(1, QApplication::wheelScrollLines() * std::abs(delta) / 120);
  const int32_t direction = delta > 0 ? -1 : 1;
  for (int32_t i = 0; i < steps; ++i)
    horizontal ? ScrollLineH(direction) : ScrollLineV(direction);
}

void TDImage::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_C) {
    ToClipboard();
    return;
  }
  // Any other key with a modifier goes to the base handler.
  if (mods != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_PageUp:
      ScrollPageV(-1);
      return;
    case Qt::Key_PageDown:
      ScrollPageV(1);
      return;
    case Qt::Key_Home:
      ScrollHome();
      return;
    case Qt::Key_End:
      ScrollEnd();
      return;
    case Qt::Key_Left:
      ScrollLineH(-1);
      return;
    case Qt::Key_Right:
      ScrollLineH(1);
      return;
    case Qt::Key_Up:
      CursorDownUp(-1);
      return;
    case Qt::Key_Down:
      CursorDownUp(1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TDImage::enterEvent(QEnterEvent* event) {
  if (OnMouseEnter) OnMouseEnter(*this);
  TDWinControl::enterEvent(event);
}

void TDImage::leaveEvent(QEvent* event) {
  if (FMouseWhere != mwNone) {
    FMouseWhere = mwNone;
    if (FHotTrack) Invalidate();
  }
  if (OnMouseLeave) OnMouseLeave(*this);
  TDWinControl::leaveEvent(event);
}

bool TDImage::event(QEvent* event) {
  // The arrow keys belong to the view, not to focus navigation.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                               key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      // Accepting the override makes Qt deliver these keys to keyPressEvent instead of treating
      // them as shortcuts.
      event->accept();
      return true;
    }
  }
  return TDWinControl::event(event);
}

void TDImage::Serialize(TDIniFile& ini, bool save) {
  const std::string section = SectionName();
  // On load the zoom starts at 1 and goes through SetZoom before the offsets are read, so the user
  // area and bars follow the stored zoom.
  double zoom = save ? FTargetZoom : 1.0;
  ini.RWNum(section, "Zoom", zoom, save);
  if (!save) SetZoom(zoom);
  ini.RWNum(section, "OffsetX", FOfsX, save);
  ini.RWNum(section, "OffsetY", FOfsY, save);
  ini.RWEnum(section, DisplayModeInfo, FDisplayMode, save);
  ini.RWBool(section, "Center", Center, save);
  ini.RWBool(section, "Grate", Grate, save);
  ini.RWNum(section, "GrateColor", GrateColor, save);
  // After loading, a repaint shows the read mode, centring, grid and colour.
  if (!save) Invalidate();
}

}  // namespace movarix

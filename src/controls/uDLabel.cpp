/*
 * Draws a label into its own bitmap from the outside in: two optional single-pixel frames, the
 * outer bevel, a solid border in the face colour, the inner bevel, a gradient face and then the
 * caption. Each step shrinks the rectangle that the next one uses. A caption that is fully opaque
 * and unturned goes straight onto the bitmap; otherwise it is rendered into a keyed side bitmap
 * and copied with the effect, turned if needed. SetCaption holds the caption's mnemonic shortcut,
 * which event() turns into focus on FocusControl.
 */
#include "controls/uDLabel.h"

#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <cmath>
#include <numbers>

namespace movarix {

namespace {

// Ends are inclusive, so Left == Right is one pixel wide and not empty.
bool IsEmpty(const TRect& r) {
  return r.Left > r.Right || r.Top > r.Bottom;
}

// Takes n pixels off every side of r.
TRect Inset(const TRect& r, int32_t n) {
  // If n exceeds half the size the result is empty by IsEmpty, e.g. {0,0,3,3} inset by 2 gives
  // {2,2,1,1}.
  return {r.Left + n, r.Top + n, r.Right - n, r.Bottom - n};
}

// A frame of `lines` lines: lowered is dark at the top and left, every other bevel the reverse.
TRect DrawBevel(TDBitmap& b, const TRect& r, TBevelCut bevel, int32_t lines) {
  // Returns r unchanged when nothing is drawn, so Fill can chain the results whatever the bevel
  // kinds are.
  if (bevel == bvNone || IsEmpty(r)) return r;
  const bool lowered = bevel == bvLowered;
  b.Border(r.Left, r.Top, r.Right, r.Bottom, lowered ? clBtnShadow : clBtnHighlight,
           lowered ? clBtnHighlight : clBtnShadow, lines, ef16);
  return Inset(r, lines);
}

// Copies the source onto the destination turned by angle degrees (counter-clockwise) around both centres,
// skipping the source's transparent colour, with the effect.
void RotatedCopy(TDBitmap& dest, const TDBitmap& source, int32_t angle, TEffect effect) {
  // Destination pixels whose source point falls off the bitmap keep what SetSize gave them.
  TDBitmap turned;
  turned.SetSize(source.Width(), source.Height(), source.TransparentColor, source.Ratio());
  const double a = angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // Centres are in device pixels, not logical units; a 5-pixel width gives cx = 2.
  const double cx = (source.PixelWidth() - 1) / 2.0, cy = (source.PixelHeight() - 1) / 2.0;
  for (int32_t y = 0; y < turned.PixelHeight(); ++y) {
    for (int32_t x = 0; x < turned.PixelWidth(); ++x) {
      const double dx = x - cx, dy = y - cy;
      // Inverse mapping: each destination pixel looks up one source pixel, so the turned picture
      // has no holes. At 90 degrees c = 0 and s = 1, so dx = 1, dy = 0 reads source (cx, cy + 1).
      const auto sx = static_cast<int32_t>(std::lround(cx + dx * c - dy * s));
      const auto sy = static_cast<int32_t>(std::lround(cy + dx * s + dy * c));
      if (source.PixelOnBitmap(sx, sy)) *turned.GetPixelAddr(x, y) = *source.GetPixelAddr(sx, sy);
    }
  }
  // Bmp then skips every pixel equal to the transparent colour, including the unfilled corners.
  turned.Transparent = true;
  turned.TransparentColor = source.TransparentColor;
  dest.Bmp(0, 0, turned, effect);
}

}  // namespace

TDLabel::TDLabel(QWidget* parent) : TDWinControl(parent) {}

void TDLabel::SetCaption(const std::string& v) {
  // An unchanged caption keeps its shortcut grab and skips the repaint.
  if (v == FCaption) return;
  FCaption = v;
  // The old accelerator is released before a new one is grabbed; an id of 0 means none is held.
  if (FShortcutId) releaseShortcut(FShortcutId);
  FShortcutId = 0;
  const QKeySequence key = QKeySequence::mnemonic(QString::fromStdString(v));
  // A caption without an '&' marker yields an empty sequence, so no shortcut is held.
  if (!key.isEmpty()) FShortcutId = grabShortcut(key);
  Invalidate();
}

void TDLabel::Fill() {
  TDWinControl::Fill();
  TDBitmap& b = Bitmap();
  // A zero-sized bitmap has nothing to draw into.
  if (b.Empty()) return;
  TRect r = b.GetFullRect();
  // Two nested one-pixel frames, so the rectangle loses 2 pixels per side.
  if (FBorderStyle == TBorderStyle::bsSingle) {
    b.Border(r.Left, r.Top, r.Right, r.Bottom, clBtnShadow, clBtnHighlight, 1, ef16);
    b.Border(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1, cl3DDkShadow, cl3DLight, 1, ef16);
    r = Inset(r, 2);
  }
  r = DrawBevel(b, r, FBevelOuter, FBevelWidth);
  const TColor color = Color();
  if (color != clNone && !IsEmpty(r)) {
    // Draws FBorderWidth nested rings; at 0 no ring is drawn and the inset below changes nothing.
    for (int32_t i = 0; i < FBorderWidth; ++i)
      b.Rec(r.Left + i, r.Top + i, r.Right - i, r.Bottom - i, color, ef16);
    r = Inset(r, FBorderWidth);
  }
  r = DrawBevel(b, r, FBevelInner, FBevelWidth);
  // The face is skipped when the colour is clNone, which leaves the face area as the base fill
  // left it.
  if (color != clNone && !IsEmpty(r)) {
    const TColor light = LighterColor(color, 64), dark = DarkerColor(color, 64);
    b.GenerateRGBEx(r.Left, r.Top, r.Right, r.Bottom, gfFade2x, light, dark, light, dark, ef16);
  }
  if (!FCaption.empty() && FFontEffect != ef00 && !IsEmpty(r)) DrawCaption(r);
  // Runs last, so its drawing lies over the frames and caption.
  if (OnPaint) OnPaint(*this);
}

void TDLabel::DrawCaption(const TRect& r) {
  TDBitmap& b = Bitmap();
  const QString caption = QString::fromStdString(FCaption);
  const TRect inner = Inset(r, 1);
  // Fast path: opaque, unturned text is drawn directly with no side bitmap.
  if (FFontEffect == ef16 && FFontAngle == 0) {
    b.Canvas().FontColor = FFontColor;
    DrawMultilineText(b.Canvas(), inner, FAlignment, FFontShadow, FWordWrap, caption, FLayout);
    return;
  }
  // The face colour (black for no colour) is the key that the copy leaves out.
  const TColor key = ColorToRGB(Color());
  TDBitmap text;
  // The side bitmap matches the label's size and ratio, so the inner rectangle's coordinates line
  // up with it.
  text.SetSize(b.Width(), b.Height(), key, b.Ratio());
  text.Canvas().SetFont(font());
  text.Canvas().FontColor = FFontColor;
  DrawMultilineText(text.Canvas(), inner, FAlignment, FFontShadow, FWordWrap, caption, FLayout);
  text.Canvas().EndPaint();
  text.Transparent = true;
  text.TransparentColor = key;
  // The caption stays inside the frames, also when turned.
  b.Canvas().EndPaint();
  // CutWindow limits the copy to r; SetFullRect below lifts the limit so that OnPaint can reach
  // the whole bitmap.
  b.CutWindow(r);
  if (FFontAngle == 0)
    b.Bmp(0, 0, text, FFontEffect);
  else
    RotatedCopy(b, text, FFontAngle, FFontEffect);
  b.SetFullRect();
}

bool TDLabel::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    // Only the current caption's accelerator is handled; other shortcuts go to the base class.
    if (FShortcutId && shortcut->key() == QKeySequence::mnemonic(QString::fromStdString(FCaption))) {
      // FFocusControl is a QPointer, so a deleted target reads as null; the shortcut is still
      // consumed.
      if (FFocusControl) FFocusControl->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  }
  return TDWinControl::event(event);
}

void TDLabel::mouseReleaseEvent(QMouseEvent* event) {
  TDWinControl::mouseReleaseEvent(event);
  // A click counts only when the left button is released inside the control, so a drag that leaves
  // it does no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(*this);
}

void TDLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  TDWinControl::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(*this);
}

}  // namespace movarix

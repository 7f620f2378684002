// TDButton: the owner-drawn push button of every dialog (rounded or small rectangular, pictures by name,
// default and cancel frames, hot and focus marks, the press sounds), and the colour button TQoColor.
#pragma once

#include <QPushButton>
#include <functional>
#include <memory>

#include "controls/uDBitmap.h"

namespace movarix {

enum THighlight : uint8_t { hlNone, hlRect, hlBar, hlRectMov, hlBarHorz, hlBarVert, hlUnderlight };
enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// What a button asks the sounds for when its drawn press state changes; set by the sounds.
struct TButtonSound {
  // pressed: the new drawn state; pan: the button's horizontal centre from the left of its screen's work
  // area; width: the work area's width - 1, so that the right edge is width.
  static inline std::function<void(bool pressed, int32_t pan, int32_t width)> Play;
};

class TDButton : public QPushButton {
 public:
  explicit TDButton(QWidget* parent = nullptr);

  TColor Color = clBtnFace;
  TColor FontColor = clBtnText;
  bool Down() const { return FDown; }
  void SetDown(bool down);
  THighlight Highlight = hlUnderlight;
  TButtonLayout Layout = blGlyphLeft;
  int32_t Margin = -1;
  int32_t Spacing = 4;
  bool AutoChange = false;
  bool Cancel = false;
  // The picture, shown at width x height logical pixels (by default its own logical size) and scaled from
  // its own pixels; a button without one looks once for Images/<own name without "Button" and digits>.png,
  // shown at the size of a menu icon.
  void SetGlyph(std::shared_ptr<const TDBitmap> glyph, int32_t width = 0, int32_t height = 0);
  // The picture made for the pixel ratio of the button's screen.
  const TDBitmap* Glyph();
  // A button no larger than a tool button in both directions is small and rectangular.
  bool IsSmall() const;
  // The corner ellipse of the rounded outline; 0 for small buttons.
  int32_t CornerEllipse() const;
  // Draws the button into its bitmap as it would appear.
  void Draw(TDBitmap& b);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void nextCheckState() override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool FDown = false;
  bool FLookedForGlyph = false;
  bool FDrawnPressed = false;
  std::shared_ptr<const TDBitmap> FGlyphSource;
  int32_t FGlyphWidth = 0, FGlyphHeight = 0;
  std::shared_ptr<const TDBitmap> FGlyph;
  TDBitmap FBitmap;
};

// A button that holds a colour and names it in its caption.
class TQoColor : public TDButton {
 public:
  explicit TQoColor(QWidget* parent = nullptr) : TDButton(parent) {}
  TColor Value() const { return FValue; }
  void SetValue(TColor value);

 private:
  TColor FValue = clNone;
};

}  // namespace movarix

// Text drawing on a bitmap canvas: shortening with an ellipsis, aligned single and multi-line text with an
// optional shadow, outlined text, and the font stack.
#pragma once

#include <QString>
#include <cstdint>

#include "controls/uDBitmap.h"

namespace movarix {

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

inline const QString Ellipsis = QStringLiteral("\u2026");

// The text without its "&" accelerator markers ("&&" stays one "&").
QString StripAccelerators(const QString& text);
// The text if it fits into width; else the longest beginning that fits with "…" appended.
QString CutText(const TDCanvas& canvas, const QString& text, int32_t width);
// One line in the rectangle (inclusive ends), shortened to its width; true when the text was shortened.
bool DrawCutText(TDCanvas& canvas, const TRect& r, const QString& text, TAlignment alignment,
                 int32_t shadow = 0);
// Lines broken at CR, LF, CR LF and, with wordWrap, at blanks; true when any line was shortened.
bool DrawMultilineText(TDCanvas& canvas, const TRect& r, TAlignment alignment, int32_t shadow, bool wordWrap,
                       const QString& text, TTextLayout layout);
// The shadow offset of header texts for a font height in pixels.
int32_t HeaderShadowOffset(int32_t fontHeight);
// The text four times shifted diagonally in the outline colour, then once in place in the canvas font colour.
void DrawOutlinedText(TDCanvas& canvas, int32_t x, int32_t y, const QString& text, TColor outline);

// The one saved font: Push copies the canvas font into it, Pop copies it back.
class TFontStack {
 public:
  void Push(const TDCanvas& canvas) { FSaved = canvas.Font(); }
  void Pop(TDCanvas& canvas) const { canvas.SetFont(FSaved); }

 private:
  QFont FSaved;
};

}  // namespace movarix

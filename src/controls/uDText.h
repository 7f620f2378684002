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
// The position of the mnemonic character in the text without its "&" markers: the character after the
// first "&" that is not part of "&&"; -1 when there is none.
qsizetype MnemonicPosition(const QString& text);
// A line under the character at position of the text drawn with the canvas font from (x, y), where the
// font puts its underline, in whole logical pixels: on every screen it covers whole stored pixels.
void DrawMnemonicUnderline(TDCanvas& canvas, int32_t x, int32_t y, const QString& shown, qsizetype position,
                           TColor color);
// The text if it fits into width; else the longest beginning that fits with "…" appended.
QString CutText(const TDCanvas& canvas, const QString& text, int32_t width);
// One line in the rectangle (inclusive ends), shortened to its width; true when the text was shortened.
// mnemonic: its mnemonic character is underlined unless the shortening cut it off.
bool DrawCutText(TDCanvas& canvas, const TRect& r, const QString& text, TAlignment alignment,
                 int32_t shadow = 0, bool mnemonic = false);
// Lines broken at CR, LF, CR LF and, with wordWrap, at blanks; true when any line was shortened.
// mnemonic: the mnemonic character is underlined in the line that holds it.
bool DrawMultilineText(TDCanvas& canvas, const TRect& r, TAlignment alignment, int32_t shadow, bool wordWrap,
                       const QString& text, TTextLayout layout, bool mnemonic = false);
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

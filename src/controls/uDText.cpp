/*
 * Draws menu and label text on a TDCanvas. The "&" markers are stripped before measuring or
 * drawing, and the mnemonic position is counted in the stripped text. DrawMultilineText splits and
 * wraps the lines and hands each one to DrawCutText. DrawCutText shortens the line with CutText,
 * aligns it, draws an optional grey shadow and then the text, and underlines the mnemonic through
 * DrawMnemonicUnderline. The underline ends the canvas painter before it draws into the bitmap, so
 * it must follow the TextOut it belongs to.
 */
#include "controls/uDText.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "controls/uColors.h"

namespace movarix {

// A text without "&" comes back unchanged, and a lone "&" at the very end is kept as a visible
// character.
QString StripAccelerators(const QString& text) {
  if (!text.contains(u'&')) return text;
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;  // "&x" shows x, "&&" shows "&"
    result += text[i];
  }
  return result;
}

qsizetype MnemonicPosition(const QString& text) {
  qsizetype shown = 0;
  // shown counts positions in the stripped text: for "a&&b&c" the "&&" shows one character, so the
  // result is 3, the "c" of "a&bc".
  for (qsizetype i = 0; i < text.size(); ++i, ++shown) {
    if (text[i] != u'&' || i + 1 == text.size()) continue;
    if (text[i + 1] != u'&') return shown;
    ++i;  // "&&" shows one "&"
  }
  return -1;
}

void DrawMnemonicUnderline(TDCanvas& canvas, int32_t x, int32_t y, const QString& shown, qsizetype position,
                           TColor color) {
  // A -1 position or one past the shown text draws nothing.
  if (position < 0 || position >= shown.size()) return;
  const QFontMetrics metrics(canvas.Font());
  // A mnemonic on a high surrogate underlines both halves of its pair.
  const qsizetype length = shown[position].isHighSurrogate() && position + 1 < shown.size() ? 2 : 1;
  const int32_t left = x + canvas.TextWidth(shown.left(position));
  const int32_t width = canvas.TextWidth(shown.mid(position, length));
  // The underline sits at least one pixel below the baseline, even when the font reports no
  // underline offset.
  const int32_t top = y + metrics.ascent() + std::max(1, metrics.underlinePos());
  if (width <= 0) return;
  // The line is a bar of the bitmap, which snaps to whole pixels; the painter's text must be done first.
  canvas.EndPaint();
  canvas.Bitmap().Bar(left, top, left + width - 1, top + std::max(1, metrics.lineWidth()) - 1,
                      ColorToRGB(color), ef16);
}

namespace {

// Character counts that keep surrogate pairs together.
qsizetype NextBoundary(const QString& text, qsizetype i) {
  if (i < text.size() && text[i].isHighSurrogate() && i + 1 < text.size()) return i + 2;
  return i + 1;
}

}  // namespace

QString CutText(const TDCanvas& canvas, const QString& text, int32_t width) {
  // Fitting is measured on the stripped text, but the returned beginning keeps its markers, so
  // callers strip it again before drawing.
  if (canvas.TextWidth(StripAccelerators(text)) <= width) return text;
  // The widths of the beginnings grow with their length: search for the longest that fits.
  qsizetype lo = 0, hi = text.size();
  while (lo < hi) {
    // mid rounds up so that lo always moves: with lo 3 and hi 4 it tests 4 rather than 3 again.
    const qsizetype mid = (lo + hi + 1) / 2;
    if (canvas.TextWidth(StripAccelerators(text.left(mid)) + Ellipsis) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // A cut between the halves of a surrogate pair drops the lone high half.
  if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;
  if (lo >= NextBoundary(text, 0)) return text.left(lo) + Ellipsis;
  // When not even the first character fits, only the ellipsis is shown, or nothing if that is too
  // wide as well.
  return canvas.TextWidth(Ellipsis) <= width ? Ellipsis : QString();
}

bool DrawCutText(TDCanvas& canvas, const TRect& r, const QString& text, TAlignment alignment, int32_t shadow,
                 bool mnemonic) {
  const int32_t width = r.Right - r.Left + 1;
  // The shadow is drawn shadow pixels right and down, so its offset is taken from the width left
  // for the text.
  const QString shown = CutText(canvas, text, width - shadow);
  const bool cut = shown != text;
  const int32_t textWidth = canvas.TextWidth(StripAccelerators(shown)) + shadow;
  int32_t x = r.Left;
  if (alignment == taRightJustify) x = r.Right + 1 - textWidth;
  // Centring puts the odd pixel on the left: width 10 and text 7 give x = Left + 2.
  if (alignment == taCenter) x = r.Left + (width - textWidth + 1) / 2;
  const QString drawn = StripAccelerators(shown);
  // The mnemonic of the whole text, unless the ellipsis took its place.
  qsizetype position = mnemonic ? MnemonicPosition(text) : -1;
  // If "Save &As" is cut to "Sa…", positions from 2 on are the ellipsis, so the "A" at 5 gets no
  // underline.
  if (position >= drawn.size() - (cut ? Ellipsis.size() : 0)) position = -1;
  const auto draw = [&](int32_t dx, TColor color) {
    canvas.TextOut(x + dx, r.Top + dx, drawn, color);
    DrawMnemonicUnderline(canvas, x + dx, r.Top + dx, drawn, position, color);
  };
  // The shadow goes first so that the text covers it.
  if (shadow > 0) draw(shadow, clGray);
  draw(0, canvas.FontColor);
  return cut;
}

bool DrawMultilineText(TDCanvas& canvas, const TRect& r, TAlignment alignment, int32_t shadow, bool wordWrap,
                       const QString& text, TTextLayout layout, bool mnemonic) {
  const int32_t lineHeight = std::max(1, canvas.TextHeight());
  const int32_t width = r.Right - r.Left + 1, height = r.Bottom - r.Top + 1;
  // At least one line is drawn, even in a rectangle lower than one line.
  const int32_t maxLines = std::max(1, height / lineHeight);
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lines;
  for (const QString& paragraph : normalized.split(u'\n')) {
    QString rest = paragraph;
    // Wrapping stops before the last line that fits; that line takes the rest, and DrawCutText
    // shortens it.
    while (wordWrap && static_cast<int32_t>(lines.size()) + 1 < maxLines &&
           canvas.TextWidth(StripAccelerators(rest)) > width) {
      // The longest beginning that fits, broken at its last blank when it has one.
      qsizetype fit = 1;
      while (fit < rest.size() && canvas.TextWidth(StripAccelerators(rest.left(fit + 1))) <= width)
        ++fit;
      // The search includes the first character that did not fit, so a blank right after the
      // fitting part still breaks there and is dropped. A blank at 0 or no blank breaks mid-word
      // after fit characters, at least one.
      const qsizetype blank = rest.left(fit + 1).lastIndexOf(u' ');
      const qsizetype cut = blank > 0 ? blank : fit;
      lines << rest.left(cut);
      rest = rest.mid(blank > 0 ? cut + 1 : cut);
    }
    lines << rest;
  }
  const int32_t blockHeight = static_cast<int32_t>(lines.size()) * lineHeight;
  int32_t y = r.Top;
  if (layout == tlCenter) y = r.Top + (height - blockHeight + 1) / 2;
  if (layout == tlBottom) y = r.Bottom + 1 - blockHeight;
  bool shortened = false;
  for (const QString& line : lines) {
    // Only the first marker of the text is its mnemonic.
    const bool marked = mnemonic && MnemonicPosition(line) >= 0;
    // Later lines are drawn without an underline, even if they hold another marker.
    mnemonic &= !marked;
    shortened |=
        DrawCutText(canvas, {r.Left, y, r.Right, y + lineHeight - 1}, line, alignment, shadow, marked);
    y += lineHeight;
  }
  return shortened;
}

int32_t HeaderShadowOffset(int32_t fontHeight) {
  // With font height 46 the offset is 2, and below 26 it is 0. Division truncates toward zero, and
  // abs makes negative heights such as -34 give 2.
  return std::abs((fontHeight - 6) / 20);
}

void DrawOutlinedText(TDCanvas& canvas, int32_t x, int32_t y, const QString& text, TColor outline) {
  for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
    canvas.TextOut(x + dx, y + dy, text, outline);
  canvas.TextOut(x, y, text);
}

}  // namespace movarix

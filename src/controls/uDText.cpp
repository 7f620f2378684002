#include "controls/uDText.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace movarix {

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

namespace {

// Character counts that keep surrogate pairs together.
qsizetype NextBoundary(const QString& text, qsizetype i) {
  if (i < text.size() && text[i].isHighSurrogate() && i + 1 < text.size()) return i + 2;
  return i + 1;
}

}  // namespace

QString CutText(const TDCanvas& canvas, const QString& text, int32_t width) {
  if (canvas.TextWidth(StripAccelerators(text)) <= width) return text;
  // The widths of the beginnings grow with their length: search for the longest that fits.
  qsizetype lo = 0, hi = text.size();
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (canvas.TextWidth(StripAccelerators(text.left(mid)) + Ellipsis) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;
  if (lo >= NextBoundary(text, 0)) return text.left(lo) + Ellipsis;
  return canvas.TextWidth(Ellipsis) <= width ? Ellipsis : QString();
}

bool DrawCutText(TDCanvas& canvas, const TRect& r, const QString& text, TAlignment alignment,
                 int32_t shadow) {
  const int32_t width = r.Right - r.Left + 1;
  const QString shown = CutText(canvas, text, width - shadow);
  const int32_t textWidth = canvas.TextWidth(StripAccelerators(shown)) + shadow;
  int32_t x = r.Left;
  if (alignment == taRightJustify) x = r.Right + 1 - textWidth;
  if (alignment == taCenter) x = r.Left + (width - textWidth + 1) / 2;
  const QString drawn = StripAccelerators(shown);
  if (shadow > 0) canvas.TextOut(x + shadow, r.Top + shadow, drawn, clGray);
  canvas.TextOut(x, r.Top, drawn);
  return shown != text;
}

bool DrawMultilineText(TDCanvas& canvas, const TRect& r, TAlignment alignment, int32_t shadow, bool wordWrap,
                       const QString& text, TTextLayout layout) {
  const int32_t lineHeight = std::max(1, canvas.TextHeight());
  const int32_t width = r.Right - r.Left + 1, height = r.Bottom - r.Top + 1;
  const int32_t maxLines = std::max(1, height / lineHeight);
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lines;
  for (const QString& paragraph : normalized.split(u'\n')) {
    QString rest = paragraph;
    while (wordWrap && static_cast<int32_t>(lines.size()) + 1 < maxLines &&
           canvas.TextWidth(StripAccelerators(rest)) > width) {
      // The longest beginning that fits, broken at its last blank when it has one.
      qsizetype fit = 1;
      while (fit < rest.size() && canvas.TextWidth(StripAccelerators(rest.left(fit + 1))) <= width)
        ++fit;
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
    shortened |= DrawCutText(canvas, {r.Left, y, r.Right, y + lineHeight - 1}, line, alignment, shadow);
    y += lineHeight;
  }
  return shortened;
}

int32_t HeaderShadowOffset(int32_t fontHeight) {
  return std::abs((fontHeight - 6) / 20);
}

void DrawOutlinedText(TDCanvas& canvas, int32_t x, int32_t y, const QString& text, TColor outline) {
  for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
    canvas.TextOut(x + dx, y + dy, text, outline);
  canvas.TextOut(x, y, text);
}

}  // namespace movarix

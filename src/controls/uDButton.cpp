/*
 * Paints a push button into an off-screen TDBitmap on every paint event and then copies that
 * bitmap onto the widget. Draw resizes the bitmap to the widget at its device pixel ratio, then
 * lays down the face, an arrow, glyph or caption, default and cancel frames, hover and focus
 * tints, and finally the 3D edges. Glyph finds a picture once and keeps a copy scaled to the
 * current ratio. resizeEvent rounds the corners of larger buttons with a mask. TQoColor turns a
 * colour value into the button's face colour, caption and text colour.
 */
#include "controls/uDButton.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <cctype>
#include <filesystem>

#include "controls/uDForm.h"
#include "controls/uDText.h"
#include "files/uStartupEnvironment.h"

namespace movarix {

TDButton::TDButton(QWidget* parent) : QPushButton(parent) {
  resize(ScaleByDpi(93), ScaleByDpi(25));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The click toggles FDown only for AutoChange buttons; Draw combines FDown with the held state
  // to decide the pressed look.
  connect(this, &QPushButton::clicked, this, [this] {
    if (AutoChange) SetDown(!FDown);
  });
}

void TDButton::SetDown(bool down) {
  if (down == FDown) return;
  FDown = down;
  update();
}

bool TDButton::IsSmall() const {
  return width() <= ScaleByDpi(22) && height() <= ScaleByDpi(22);
}

int32_t TDButton::CornerEllipse() const {
  return IsSmall() ? 0 : std::min(width(), height()) / 2;
}

void TDButton::SetGlyph(std::shared_ptr<const TDBitmap> glyph, int32_t width, int32_t height) {
  FGlyphSource = std::move(glyph);
  // A width or height of zero or less takes the source's logical size; without a source, the given
  // value is kept as it is.
  FGlyphWidth = (width > 0 || !FGlyphSource) ? width : FGlyphSource->Width();
  FGlyphHeight = (height > 0 || !FGlyphSource) ? height : FGlyphSource->Height();
  // Dropping the cached copy makes Glyph() rebuild it at the new size.
  FGlyph.reset();
  update();
}

const TDBitmap* TDButton::Glyph() {
  // The disk lookup runs at most once, even when no file is found, so later paints do not probe
  // the file system again.
  if (!FGlyphSource && !FLookedForGlyph) {
    FLookedForGlyph = true;
    std::string name = objectName().toStdString();
    // For example, "DButtonSave2" loses the prefix and then its trailing digits, giving "Save" and
    // the file Images/Save.png under GraphDir().
    for (const char* prefix : {"DButton", "Button"})
      if (name.rfind(prefix, 0) == 0) name.erase(0, std::char_traits<char>::length(prefix));
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
      name.pop_back();
    const std::string file = GraphDir() + "Images/" + name + ".png";
    if (name.empty() || !std::filesystem::exists(file)) return nullptr;
    auto picture = std::make_shared<TDBitmap>();
    if (!picture->LoadFromFileEx(file)) return nullptr;
    FGlyphSource = std::move(picture);
    FGlyphWidth = FGlyphHeight = ScaleByDpi(16);
  }
  if (!FGlyphSource) return nullptr;
  const double ratio = devicePixelRatioF();
  // The copy is rebuilt when the widget moves to a screen with a different pixel ratio.
  if (!FGlyph || FGlyph->Ratio() != ratio) {
    // A source already at the right size and ratio is shared instead of being scaled.
    const bool fits = FGlyphSource->Ratio() == ratio && FGlyphSource->Width() == FGlyphWidth &&
                      FGlyphSource->Height() == FGlyphHeight;
    FGlyph = fits ? FGlyphSource : ScaledPicture(*FGlyphSource, FGlyphWidth, FGlyphHeight, ratio);
  }
  return FGlyph.get();
}

void TDButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  // The radius is half of CornerEllipse, which is itself half the shorter side. For 93x25, e is 12
  // and the radius is 6.
  const int32_t e = CornerEllipse();
  if (e == 0) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), e / 2.0, e / 2.0);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Left empty so the button never becomes checked on a click; the toggle state lives in FDown
// instead.
void TDButton::nextCheckState() {}

void TDButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is handled as a press, so a quick second click also pushes the button.
  mousePressEvent(event);
}

void TDButton::Draw(TDBitmap& b) {
  b.SetSize(width(), height(), Color, devicePixelRatioF());
  if (b.Empty()) return;
  const int32_t w = b.Width(), h = b.Height();
  // This is an exclusive or: a button toggled down looks pressed at rest and looks raised while it
  // is held.
  const bool pressed = isDown() != FDown;
  const bool small = IsSmall();
  const TColor color = ColorToRGB(Color);
  b.Bar(color, ef16);
  if (TFormLook::WindowBackgroundTexture && !small) {
    const TColor a = ColorDiv(color, 81920), c = ColorDiv(color, 49152);
    // The gradient fills only the area inside the two-pixel edge, which the Border calls below
    // paint over.
    b.GenerateRGBEx(2, 2, w - 3, h - 3, gfFade2x, a, c, a, c, ef16);
  } else {
    b.Bar(2, 2, w - 3, h - 3, pressed ? LighterColor(color, 64) : color, ef16);
  }
  // While pressed, the content moves one logical pixel right and down.
  const int32_t shift = pressed ? 1 : 0;
  TDCanvas& canvas = b.Canvas();
  QFont f = font();
  // For AutoChange buttons, the caption is underlined while toggled down and struck out while up.
  f.setUnderline(AutoChange && FDown);
  f.setStrikeOut(AutoChange && !FDown);
  canvas.SetFont(f);
  const QString caption = text();
  const int32_t arrow = caption == "Up"      ? 0
                        : caption == "Left"  ? 1
                        : caption == "Down"  ? 2
                        : caption == "Right" ? 3
                                             : -1;
  if (arrow >= 0) {
    b.DrawArrow(3 + shift, 3 + shift, w - 4 + shift, h - 4 + shift, pressed, false, arrow, ef16);
  } else {
    TRect area{4 + shift, 2 + shift, w - 5 + shift, h - 3 + shift};
    if (const TDBitmap* glyph = Glyph()) {
      const int32_t margin = ScaleByDpi(6), spacing = ScaleByDpi(2);
      // Without a caption the glyph is centred. Otherwise Layout places it, and the text area then
      // shrinks away from it by the spacing.
      int32_t gx = caption.isEmpty() ? (w - glyph->Width()) / 2 : area.Left + margin;
      int32_t gy = (h - glyph->Height()) / 2;
      if (!caption.isEmpty() && Layout == blGlyphRight) gx = area.Right - margin - glyph->Width();
      if (!caption.isEmpty() && Layout == blGlyphTop) gx = (w - glyph->Width()) / 2, gy = area.Top + margin;
      if (!caption.isEmpty() && Layout == blGlyphBottom)
        gx = (w - glyph->Width()) / 2, gy = area.Bottom - margin - glyph->Height();
      b.Bmp(gx + shift, gy + shift, *glyph, isEnabled() ? ef16 : ef04);
      if (Layout == blGlyphLeft) area.Left = gx + glyph->Width() + spacing;
      if (Layout == blGlyphRight) area.Right = gx - spacing;
      if (Layout == blGlyphTop) area.Top = gy + glyph->Height() + spacing;
      if (Layout == blGlyphBottom) area.Bottom = gy - spacing;
    }
    if (!caption.isEmpty()) {
      const int32_t s = HeaderShadowOffset(f.pixelSize() > 0 ? f.pixelSize() : canvas.TextHeight());
      // The mnemonic is underlined where the desktop shows mnemonics: always, or while Alt is held.
      const bool mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this);
      bool cut;
      if (isEnabled()) {
        canvas.FontColor = FontColor;
        cut = DrawMultilineText(canvas, area, taCenter, s, true, caption, tlCenter, mnemonic);
      } else {
        // A disabled caption is drawn twice for an embossed look: a highlight copy offset by one
        // pixel, then the shadow copy over it.
        canvas.FontColor = clBtnHighlight;
        DrawMultilineText(canvas, {area.Left + 1, area.Top + 1, area.Right + 1, area.Bottom + 1}, taCenter, 0,
                          true, caption, tlCenter, mnemonic);
        canvas.FontColor = clBtnShadow;
        cut = DrawMultilineText(canvas, area, taCenter, 0, true, caption, tlCenter, mnemonic);
      }
      // The tooltip shows the full caption only when the text did not fit.
      const QString hint = cut ? StripAccelerators(caption) : QString();
      if (toolTip() != hint) setToolTip(hint);
    }
  }
  const TColor active = ColorToRGB(clActiveBorder), inactive = ColorToRGB(clInactiveBorder);
  // When the border colours match the face or each other, fixed green and red are used so the
  // frames remain visible.
  const bool plain = color == active || color == inactive || active == inactive;
  const TColor defaultColor = plain ? RGBColor(0, 255, 0) : active;
  const TColor cancelColor = plain ? RGBColor(255, 0, 0) : inactive;
  if (isDefault() || Cancel) {
    const TColor frame = isDefault() && Cancel ? MixColors(defaultColor, cancelColor)
                         : isDefault()         ? defaultColor
                                               : cancelColor;
    b.Border(1, 1, w - 2, h - 2, frame, frame, 2, ef16);
  }
  if (underMouse() && isEnabled() && (Glyph() || !caption.isEmpty()) && Highlight != hlNone)
    b.Bar(2, 2, w - 3, h - 3, ColorDiv(color, 21504), efAdd);
  if (hasFocus()) b.Bar(2, 2, w - 3, h - 3, clHighlight, ef08);
  b.Border(0, 0, w - 1, h - 1, pressed ? cl3DDkShadow : clBtnHighlight,
           pressed ? clBtnHighlight : cl3DDkShadow, 1, ef16);
  b.Border(1, 1, w - 2, h - 2, pressed ? clBtnShadow : cl3DLight, pressed ? cl3DLight : clBtnShadow, 1, ef16);
  // The sound plays only when the pressed look changes, not on every repaint.
  if (pressed != FDrawnPressed) {
    FDrawnPressed = pressed;
    if (TButtonSound::Play) {
      // The centre from the left of the work area, whose last pixel is the right end.
      const QScreen* s = screen();
      const QRect area = s ? s->availableGeometry() : QRect();
      // Passes the button centre's offset from the left of the work area, along with the area's
      // last pixel.
      TButtonSound::Play(pressed, mapToGlobal(QPoint(w / 2, 0)).x() - area.left(), area.width() - 1);
    }
  }
}

void TDButton::paintEvent(QPaintEvent*) {
  Draw(FBitmap);
  // Ends the canvas painter so all text is finished in the pixels before they are copied to the
  // widget.
  FBitmap.Canvas().EndPaint();
  QPainter painter(this);
  FBitmap.DrawTo(painter, 0, 0);
}

void TQoColor::SetValue(TColor value) {
  FValue = value;
  // clNone shows "None" in the ordinary button colours.
  if (value == clNone) {
    Color = clBtnFace;
    FontColor = clBtnText;
    setText("None");
    update();
    return;
  }
  Color = value;
  const std::string name = TNamedColors::NameOf(value);
  // A known colour name is preferred to the generic RGB name, and the text colour contrasts with
  // the face.
  setText(QString::fromStdString(name.empty() ? ColorName(ColorToRGB(value)) : name));
  FontColor = ContrastColor(value);
  update();
}

}  // namespace movarix

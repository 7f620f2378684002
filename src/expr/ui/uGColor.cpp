/*
 * Implements the colour dialog around a TColorChoice, which holds the chosen colour as given
 * (possibly a system colour or none), as plain RGB and as hue, lightness and saturation. Swatches,
 * menu actions and the preview buttons choose a whole colour, while the bars, the edits and the
 * invert buttons change one quantity. Each change that takes effect ends in Refresh. Refresh
 * updates the previews, bars, swatch frame and edits and, in live use, calls the apply callback.
 * AskColor keeps one dialog and calls Prepare before each showing.
 */
#include "expr/ui/uGColor.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDLabel.h"
#include "controls/uDMenu.h"
#include "expr/uReadNum.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// The settings section under which RWOptions keeps the bit depth and notation boxes.
const std::string Section = "ColorDialog";

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double v) {
  return static_cast<int32_t>(std::lround(v));
}

// The value with its red and blue bytes exchanged (the top byte stays).
TColor SwapRedBlue(TColor c) {
  // Example: 0x00112233 becomes 0x00332211. EditChange applies it, in HTML notation, to the
  // default it offers and to the number it reads.
  return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

TColor FromRRGGBB(uint32_t rgb) {
  // Takes a 0xRRGGBB table value apart by shifts and rebuilds it with RGBColor.
  return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The system colour that heads the popup menu's second group.
constexpr uint32_t SecondColumn = 13;

// A square of a colour inside a one-pixel frame in its contrast colour, for 16 logical pixels at ratio.
QPixmap ColorPicture(TColor c, int ratio) {
  // The whole square gets the contrast colour and an inner square, one ratio in from each side,
  // gets the colour, leaving a one-logical-pixel frame. The pixel ratio makes the picture show at
  // 16 logical pixels.
  QPixmap picture(16 * ratio, 16 * ratio);
  picture.fill(ToQColor(ContrastColor(c)));
  QPainter painter(&picture);
  painter.fillRect(ratio, ratio, 14 * ratio, 14 * ratio, ToQColor(c));
  painter.end();
  picture.setDevicePixelRatio(ratio);
  return picture;
}

// Indexed by TColorQuantity; the ampersands mark the mnemonics that the labels pass on to their
// edits.
const char* const QuantityNames[] = {"&Red", "&Green", "&Blue", "&Hue", "&Lightness", "&Saturation"};

// A swatch: a label that chooses its colour when a mouse button goes down on it.
class TSwatch : public TDLabel {
 public:
  TSwatch(QWidget* parent, std::function<void()> onPress) : TDLabel(parent), FOnPress(std::move(onPress)) {}

 protected:
  // Acts on button down, not on a click, and accepts the event so it goes no further.
  void mousePressEvent(QMouseEvent* event) override {
    FOnPress();
    event->accept();
  }

 private:
  std::function<void()> FOnPress;
};

// The frame around the swatch of the current colour: a square outline in the highlight colour.
class TSelectionFrame : public QWidget {
 public:
  explicit TSelectionFrame(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the swatch that the frame surrounds.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor c = ToQColor(clHighlight);
    // Strips t thick: top and bottom span the width, left and right fill only the height between
    // them so the corners are painted once.
    const int t = ScaleByDpi(2), w = width(), h = height();
    painter.fillRect(0, 0, w, t, c);
    painter.fillRect(0, h - t, w, t, c);
    painter.fillRect(0, t, t, h - 2 * t, c);
    painter.fillRect(w - t, t, t, h - 2 * t, c);
  }
};

// A colour bar, drawn column by column in the screen's pixels; pressing or dragging with the left button
// chooses the value under the mouse.
class TColorBar : public QWidget {
 public:
  TColorBar(TfGColor& dialog, TColorQuantity quantity, QWidget* parent)
      : QWidget(parent), FDialog(dialog), FQuantity(quantity) {
    // The bar fills every pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The horizontal scale of the device transform gives the pixel ratio, at least 1. The image
    // then has one column per screen pixel, and the marker is about one logical pixel wide.
    const qreal ratio = std::max<qreal>(1, painter.deviceTransform().m11());
    QImage image(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)),
                 QImage::Format_RGB32);
    PaintColorBar(image, FDialog.Choice(), FQuantity, std::max(1, qRound(ratio)));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), image);
  }
  void mousePressEvent(QMouseEvent* event) override { Press(event); }
  void mouseMoveEvent(QMouseEvent* event) override { Press(event); }

 private:
  void Press(QMouseEvent* event) {
    // buttons() is tested rather than button(), so moves with the left button held count as
    // presses and dragging follows the mouse.
    if (event->buttons() & Qt::LeftButton) FDialog.PressBar(FQuantity, event->position().toPoint().x());
  }

  TfGColor& FDialog;
  TColorQuantity FQuantity;
};

// The kept dialog; QPointer turns null when the dialog is destroyed, so AskColor then makes a new
// one.
QPointer<TfGColor> GColor;

}  // namespace

// Indices 0..11 are twelve hue values about 127.5 apart out of 0..1529. Indices 12..23 are the
// same hues with each component halved, rounding up (255 gives 128). Indices 24..31 are eight
// grays, and the rest are named colours. An index outside 0..BasicColorCount-1 gives clNone.
TColor BasicColor(int32_t index) {
  static constexpr int32_t Hues[12] = {0, 128, 255, 382, 510, 638, 765, 892, 1020, 1148, 1275, 1402};
  static constexpr uint32_t Grays[8] = {0x00, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0, 0xFF};
  if (index < 0 || index >= BasicColorCount) return clNone;
  if (index < 12) return HueColor(Hues[index]);
  if (index < 24) {
    const TColor c = HueColor(Hues[index - 12]);
    return RGBColor((RedOf(c) + 1) / 2, (GreenOf(c) + 1) / 2, (BlueOf(c) + 1) / 2);
  }
  if (index < 32) return RGBColor(Grays[index - 24], Grays[index - 24], Grays[index - 24]);
  return TNamedColors::GetColor(index - 32);
}

TColor ReduceColorDepth(TColor rgb, int32_t bits) {
  static constexpr uint32_t Standard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                            0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  const uint32_t r = RedOf(rgb), g = GreenOf(rgb), b = BlueOf(rgb);
  // 15 and 18 bits keep 5 and 6 bits per component and stretch them back to 0..255. At 15 bits,
  // 200 / 8 = 25 and 25 * 255 / 31 = 205; at 18 bits, 200 / 4 = 50 and 50 * 255 / 63 = 202.
  const auto scaled = [&](uint32_t step, uint32_t top) {
    const auto f = [&](uint32_t c) { return c / step * 255 / top; };
    return RGBColor(f(r), f(g), f(b));
  };
  switch (bits) {
    case 1:
      // The top byte is dropped before the lightness test; lightness 128 or more gives white.
      return RGBToHLS(rgb & 0xFFFFFF).L >= 128 ? clWhite : clBlack;
    case 4: {
      TColor nearest = clBlack;
      int32_t best = INT32_MAX;
      for (uint32_t s : Standard) {
        const TColor c = FromRRGGBB(s);
        const int32_t distance = std::abs(int32_t(RedOf(c)) - int32_t(r)) +
                                 std::abs(int32_t(GreenOf(c)) - int32_t(g)) +
                                 std::abs(int32_t(BlueOf(c)) - int32_t(b));
        // The distance is the sum of the component differences; with <= the later of equally near
        // table colours wins.
        if (distance <= best) best = distance, nearest = c;
      }
      return nearest;
    }
    case 15:
      return scaled(8, 31);
    case 18:
      return scaled(4, 63);
    case 24:
      // 24 bits only drops the top byte; any other count returns the value unchanged, as 32 bits
      // does.
      return rgb & 0xFFFFFF;
    default:
      return rgb;
  }
}

// ---- the choice

namespace {

// One quantity of a colour (its components and its hue, lightness and saturation) replaced by a value in its
// range: true for a component (rgb holds the result), false for the others (hls holds it).
bool ReplaceQuantity(TColor& rgb, THLSColor& hls, TColorQuantity q, int32_t value) {
  // Values are expected within range already; both callers clamp them before this call.
  const auto v = static_cast<uint32_t>(value);
  switch (q) {
    case cqRed:
      rgb = RGBColor(v, GreenOf(rgb), BlueOf(rgb));
      return true;
    case cqGreen:
      rgb = RGBColor(RedOf(rgb), v, BlueOf(rgb));
      return true;
    case cqBlue:
      rgb = RGBColor(RedOf(rgb), GreenOf(rgb), v);
      return true;
    case cqHue:
      hls.H = static_cast<uint16_t>(value);
      return false;
    case cqLightness:
      hls.L = static_cast<uint8_t>(value);
      return false;
    case cqSaturation:
      hls.S = static_cast<uint8_t>(value);
      return false;
  }
  return false;
}

}  // namespace

// NowColor keeps c as given, so a system colour or clNone survives; NowRGB is its RGB value
// without the top byte, and NowHLS follows from that.
void TColorChoice::SetColor(TColor c) {
  FNowColor = c;
  FNowRGB = ColorToRGB(c) & 0xFFFFFF;
  FNowHLS = RGBToHLS(FNowRGB);
}

bool TColorChoice::SetComponents(TColor rgb) {
  rgb &= 0xFFFFFF;
  // False only when nothing changes. A system colour that resolves to rgb still counts as a
  // change, since NowColor then becomes the plain value.
  if (rgb == FNowRGB && FNowRGB == FNowColor) return false;
  FNowRGB = FNowColor = rgb;
  FNowHLS = RGBToHLS(rgb);
  return true;
}

bool TColorChoice::SetHLS(THLSColor hls) {
  // The HLS is kept exactly as set, not recomputed from the RGB, so a hue survives at saturation
  // 0.
  if (hls == FNowHLS && FNowColor == FNowRGB) return false;
  FNowHLS = hls;
  FNowRGB = FNowColor = HLSToRGB(hls);
  return true;
}

int32_t TColorChoice::Quantity(TColorQuantity q) const {
  switch (q) {
    case cqRed:
      return RedOf(FNowRGB);
    case cqGreen:
      return GreenOf(FNowRGB);
    case cqBlue:
      return BlueOf(FNowRGB);
    case cqHue:
      return FNowHLS.H;
    case cqLightness:
      return FNowHLS.L;
    case cqSaturation:
      return FNowHLS.S;
  }
  return 0;
}

bool TColorChoice::SetQuantity(TColorQuantity q, int32_t value) {
  TColor rgb = FNowRGB;
  THLSColor hls = FNowHLS;
  // A hue outside 0..1529 becomes 65535, the value with no hue that IsGray tests, so -1 from the
  // hue edit clears the hue. The other quantities are clamped to 0..255.
  value = q == cqHue ? (value < 0 || value > 1529 ? 65535 : value) : std::clamp(value, 0, 255);
  return ReplaceQuantity(rgb, hls, q, value) ? SetComponents(rgb) : SetHLS(hls);
}

// ---- the bars

namespace {

bool IsGray(const THLSColor& hls) {
  // Either no saturation or no hue leaves the hue bar without a marker.
  return hls.S == 0 || hls.H == 65535;
}

}  // namespace

TColor BarColumnColor(const TColorChoice& choice, TColorQuantity q, int32_t x, int32_t width) {
  // Columns spread over width - 1 so that the first shows 0 and the last the maximum. At width
  // 256, column 255 is 255; at width 306, column 305 is hue 1529.
  const double last = std::max(1, width - 1);
  TColor rgb = choice.NowRGB();
  THLSColor hls = choice.NowHLS();
  // A colourless choice draws the whole hue bar in its own gray.
  if (q == cqHue && hls.S == 0) return HLSToRGB({65535, hls.L, 0});
  const int32_t value = q == cqHue ? std::clamp(RoundHalfAway(x * 1529.0 / last), 0, 1529)
                                   : std::clamp(RoundHalfAway(x * 255.0 / last), 0, 255);
  return ReplaceQuantity(rgb, hls, q, value) ? rgb : HLSToRGB(hls);
}

int32_t BarMarkerColumn(const TColorChoice& choice, TColorQuantity q, int32_t width) {
  if (q == cqHue && IsGray(choice.NowHLS())) return -1;
  const double scale = q == cqHue ? 1530.0 : 255.0;
  // Example: hue 765 on a 306 pixel bar gives 306 * 765 / 1530 = 153.
  return std::clamp(RoundHalfAway(width * choice.Quantity(q) / scale), 0, std::max(0, width - 1));
}

// The inverse of BarMarkerColumn, splitting the width into 1530 or 256 equal parts. At width 306,
// column 153 gives hue 765. The clamp makes the last column give 1529 or 255.
int32_t BarValueAt(TColorQuantity q, int32_t x, int32_t width) {
  width = std::max(1, width);
  x = std::clamp(x, 0, width - 1);
  if (q == cqHue) return std::clamp(RoundHalfAway(x * 1530.0 / width), 0, 1529);
  return std::clamp(RoundHalfAway(x * 256.0 / width), 0, 255);
}

void PaintColorBar(QImage& image, const TColorChoice& choice, TColorQuantity q, int32_t lineWidth) {
  const int32_t w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  // One row is computed and copied to every scan line, since each column has a single colour.
  std::vector<QRgb> row(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    const TColor c = BarColumnColor(choice, q, x, w);
    row[static_cast<size_t>(x)] =
        qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c)));
  }
  const int32_t marker = BarMarkerColumn(choice, q, w);
  if (marker >= 0) {
    const TColor c = ContrastColor(choice.NowRGB());
    // start moves left so a marker at the right edge keeps its full lineWidth.
    const int32_t start = std::clamp(marker, 0, std::max(0, w - lineWidth));
    for (int32_t x = start; x < std::min(w, start + lineWidth); ++x)
      row[static_cast<size_t>(x)] =
          qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c)));
  }
  // The image is Format_RGB32, so each scan line holds width QRgb values.
  for (int32_t y = 0; y < h; ++y)
    std::copy(row.begin(), row.end(), reinterpret_cast<QRgb*>(image.scanLine(y)));
}

// ---- the dialog

TfGColor::TfGColor(QWidget* parent) : TDialogForm("fGColor", parent) {
  const int border = FormBorder();
  BevelBasicColors = NewNamed<QFrame>(this, "BevelBasicColors");
  BevelBasicColors->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Fixed in logical pixels, like the swatch positions that CreateSwatches places inside it.
  BevelBasicColors->setFixedSize(ScaleByDpi(252), ScaleByDpi(294));
  CreateSwatches();

  auto* bars = new QGridLayout;
  bars->setHorizontalSpacing(border);
  bars->setVerticalSpacing(border / 2);
  TDEdit** edits[] = {&EditR, &EditG, &EditB, &EditH, &EditL, &EditS};
  TDButton** inverts[] = {&ButtonInvertR, &ButtonInvertG, &ButtonInvertB};
  static constexpr const char* EditNames[] = {"EditR", "EditG", "EditB", "EditH", "EditL", "EditS"};
  static constexpr const char* InvertNames[] = {"ButtonInvertR", "ButtonInvertG", "ButtonInvertB"};
  // Pure component colours indexed by quantity; mixed with the button face, they become the
  // backgrounds of the red, green and blue labels.
  static constexpr TColor Pure[] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int q = cqRed; q <= cqSaturation; ++q) {
    const auto quantity = static_cast<TColorQuantity>(q);
    auto* label = new QLabel(QString::fromUtf8(QuantityNames[q]), this);
    if (q <= cqBlue) {
      const TColor back = MixColors(clBtnFace, Pure[q]);
      QPalette palette = label->palette();
      palette.setColor(QPalette::Window, ToQColor(back));
      palette.setColor(QPalette::WindowText, ToQColor(ContrastColor(back)));
      label->setPalette(palette);
      label->setAutoFillBackground(true);
      label->setContentsMargins(border / 2, 0, border / 2, 0);
    }
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto* inside = new QHBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    Bars[q] = new TColorBar(*this, quantity, frame);
    Bars[q]->setObjectName(QStringLiteral("Bar") + QString::number(q));
    // The hue bar is 306 wide, so its 1530 hues take five per logical pixel; the component bars
    // give one pixel per value 0..255.
    Bars[q]->setFixedSize(ScaleByDpi(q == cqHue ? 306 : 256), ScaleByDpi(17));
    inside->addWidget(Bars[q]);
    TDEdit* edit = NewNamed<TDEdit>(this, EditNames[q]);
    // Wide enough for "$FFFF", the longest text that RewriteEdits writes (the four-digit hue).
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("$FFFF")) + 3 * border);
    label->setBuddy(edit);
    *edits[q] = edit;
    // textEdited fires only on the user's typing, not on setText, so RewriteEdits does not call
    // EditChange again.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditChange(edit); });
    bars->addWidget(label, q, 0);
    bars->addWidget(frame, q, 1, Qt::AlignLeft);
    bars->addWidget(edit, q, 2);
    if (q <= cqBlue) {
      TDButton* invert = AddButton(InvertNames[q], "&Invert");
      invert->setFixedWidth(invert->fontMetrics().horizontalAdvance(QStringLiteral("Invert")) + 3 * border);
      *inverts[q] = invert;
      connect(invert, &QPushButton::clicked, this, [this, quantity] { Invert(quantity); });
      bars->addWidget(invert, q, 3);
    }
  }

  auto* labelRGBA = new QLabel(QStringLiteral("RGB &value"), this);
  EditRGBA = NewNamed<TDEdit>(this, "EditRGBA");
  // Wide enough for the largest 32-bit value in decimal with thousands separators.
  EditRGBA->setFixedWidth(EditRGBA->fontMetrics().horizontalAdvance(QStringLiteral("4 294 967 295")) +
                          3 * border);
  labelRGBA->setBuddy(EditRGBA);
  connect(EditRGBA, &QLineEdit::textEdited, this, [this] { EditChange(EditRGBA); });
  auto* labelNF = new QLabel(QStringLiteral("&Notation"), this);
  ComboBoxNF = NewNamed<QComboBox>(this, "ComboBoxNF");
  ComboBoxNF->addItems({QStringLiteral("HTML"), QStringLiteral("Hexadecimal"), QStringLiteral("Decadic")});
  labelNF->setBuddy(ComboBoxNF);
  auto* notation = new QHBoxLayout;
  notation->setSpacing(border);
  for (QWidget* w : std::initializer_list<QWidget*>{labelRGBA, EditRGBA, labelNF, ComboBoxNF})
    notation->addWidget(w);
  notation->addStretch(1);

  auto* colors = new QGridLayout;
  colors->setHorizontalSpacing(border);
  colors->setVerticalSpacing(border / 2);
  TQoColor** buttons[] = {&ColorCurrent, &ColorPrevious, &ColorDefault, &ColorReduced};
  static constexpr const char* ButtonNames[] = {"ColorCurrent", "ColorPrevious", "ColorDefault",
                                                "ColorReduced"};
  static constexpr const char* ButtonLabels[] = {"C&urrent", "&Previous", "&Default", "R&educed"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::fromUtf8(ButtonLabels[i]), this);
    *buttons[i] = NewNamed<TQoColor>(this, ButtonNames[i]);
    (*buttons[i])->setMinimumWidth(ScaleByDpi(110));
    label->setBuddy(*buttons[i]);
    colors->addWidget(label, 0, i);
    colors->addWidget(*buttons[i], 1, i);
  }
  connect(ColorPrevious, &QPushButton::clicked, this, [this] { ChooseColor(CurColor); });
  connect(ColorDefault, &QPushButton::clicked, this, [this] { ChooseColor(DefColor); });
  connect(ColorReduced, &QPushButton::clicked, this, [this] { ChooseColor(ColorReduced->Value()); });
  auto* labelBits = new QLabel(QStringLiteral("Bi&ts"), this);
  labelBits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ComboBoxBitDepth = NewNamed<QComboBox>(this, "ComboBoxBitDepth");
  for (int32_t bits : ReducedBits)
    ComboBoxBitDepth->addItem(QString::fromStdString(NumberText(bits, 0, osRegional) + " bit"));
  // The last bit depth is preselected; RWOptions may replace it.
  ComboBoxBitDepth->setCurrentIndex(ComboBoxBitDepth->count() - 1);
  labelBits->setBuddy(ComboBoxBitDepth);
  colors->addWidget(labelBits, 2, 2);
  colors->addWidget(ComboBoxBitDepth, 2, 3);

  auto* right = new QVBoxLayout;
  right->setSpacing(border);
  right->addLayout(bars);
  right->addLayout(notation);
  right->addLayout(colors);
  right->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(2 * border);
  top->addWidget(BevelBasicColors, 0, Qt::AlignTop);
  top->addLayout(right);

  AddOKCancel(ButtonOK, ButtonCancel);
  ButtonApply = AddButton("ButtonApply", "&Apply");
  // Hidden from the row; Prepare enables or disables it by whether a callback is given.
  ButtonApply->hide();
  connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(ButtonApply, &QPushButton::clicked, this, [this] {
    // Setting FApplied first keeps Refresh from reporting the same colour again.
    if (OnApply) OnApply(FApplied = FChoice.NowColor());
  });
  QVBoxLayout* layout = ColumnLayout(border);
  layout->addLayout(top);
  layout->addLayout(ButtonRow({ButtonOK, ButtonCancel, ButtonApply}, true));

  // Each invert button follows its component's edit; the rest of the order runs along chain.
  setTabOrder(EditR, ButtonInvertR);
  setTabOrder(ButtonInvertR, EditG);
  setTabOrder(EditG, ButtonInvertG);
  setTabOrder(ButtonInvertG, EditB);
  setTabOrder(EditB, ButtonInvertB);
  setTabOrder(ButtonInvertB, EditH);
  QWidget* chain[] = {EditH,         EditL,        EditS,        EditRGBA,         ComboBoxNF, ColorCurrent,
                      ColorPrevious, ColorDefault, ColorReduced, ComboBoxBitDepth, ButtonOK,   ButtonCancel};
  for (size_t i = 1; i < std::size(chain); ++i)
    setTabOrder(chain[i - 1], chain[i]);

  CreatePopupMenu();
  // The previews and both boxes open the system colour menu on a right click; contextMenuEvent
  // covers the rest of the form.
  for (QWidget* w : std::initializer_list<QWidget*>{ColorCurrent, ColorPrevious, ColorDefault, ColorReduced,
                                                    ComboBoxNF, ComboBoxBitDepth}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& pos) { PopupMenu->popup(w->mapToGlobal(pos)); });
  }
  // The options are loaded before the two index handlers are connected, so loading them triggers
  // neither handler.
  RWOptions(false);
  // A notation change rewrites the swatch tooltips and all edits in the new notation.
  connect(ComboBoxNF, &QComboBox::currentIndexChanged, this, [this] {
    for (int32_t i = 0; i < BasicColorCount; ++i)
      PanelColor[static_cast<size_t>(i)]->setToolTip(
          QString::fromStdString(ColorToStringNamed(BasicColor(i), Notation())));
    RewriteEdits();
  });
  connect(ComboBoxBitDepth, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  Loaded();
}

TfGColor::~TfGColor() = default;

void TfGColor::CreateSwatches() {
  // Logical positions: two rows of twelve hue swatches 20 pixels apart, one row of eight grays at
  // 49, and the named colours twelve to a row from 76.
  const auto position = [](int32_t i) {
    if (i < 24) return QPoint(8 + 20 * (i % 12), 4 + 18 * (i / 12));
    if (i < 32) return QPoint(8 + 20 * (i - 24), 49);
    return QPoint(8 + 20 * ((i - 32) % 12), 76 + 18 * ((i - 32) / 12));
  };
  for (int32_t i = 0; i < BasicColorCount; ++i) {
    auto* swatch = new TSwatch(BevelBasicColors, [this, i] { ChooseColor(BasicColor(i)); });
    swatch->setObjectName(QStringLiteral("PanelColor") + QString::number(i));
    swatch->SetBevelOuter(bvNone);
    swatch->SetBorderStyle(TBorderStyle::bsSingle);
    swatch->SetColor(BasicColor(i));
    const QPoint p = position(i);
    swatch->setGeometry(ScaleByDpi(p.x()), ScaleByDpi(p.y()), ScaleByDpi(16), ScaleByDpi(16));
    swatch->setToolTip(QString::fromStdString(ColorToStringNamed(BasicColor(i), cnHTML)));
    PanelColor[static_cast<size_t>(i)] = swatch;
  }
  // Made after the swatches and raised again in Refresh, so it lies above them; hidden until a
  // basic colour matches.
  ShapeBorder = new TSelectionFrame(BevelBasicColors);
  ShapeBorder->setObjectName(QStringLiteral("ShapeBorder"));
  ShapeBorder->hide();
}

void TfGColor::CreatePopupMenu() {
  PopupMenu = NewNamed<QMenu>(this, "PopupMenu");
  FMenuStyle = std::make_unique<TDMenuStyle>();
  PopupMenu->setStyle(FMenuStyle.get());
  for (uint32_t index = 0; index < SystemColorNameCount; ++index) {
    // A separator starts the second group of system colours.
    if (index == SecondColumn) PopupMenu->addSeparator();
    const TColor c = clSystemColor | index;
    QIcon icon;
    // Pictures at ratio 1 and 2 give the icon a fitting picture on screens of either density.
    icon.addPixmap(ColorPicture(c, 1));
    icon.addPixmap(ColorPicture(c, 2));
    const QString name = QString::fromUtf8(SystemColorNames[index]);
    QAction* action = PopupMenu->addAction(icon, name);
    action->setObjectName(QStringLiteral("SystemColor") + name);
    connect(action, &QAction::triggered, this, [this, c] { ChooseColor(c); });
  }
  PopupMenu->addSeparator();
  QAction* none = PopupMenu->addAction(QStringLiteral("None"));
  none->setObjectName(QStringLiteral("SystemColorNone"));
  connect(none, &QAction::triggered, this, [this] { ChooseColor(clNone); });
}

void TfGColor::RWOptions(bool save) {
  RWComboBox(Section, ComboBoxBitDepth, save);
  RWComboBox(Section, ComboBoxNF, save);
  if (save) return;
  // A box with no stored index falls back to the last bit depth and to HTML notation.
  if (ComboBoxBitDepth->currentIndex() < 0) ComboBoxBitDepth->setCurrentIndex(ComboBoxBitDepth->count() - 1);
  if (ComboBoxNF->currentIndex() < 0) ComboBoxNF->setCurrentIndex(cnHTML);
  for (int32_t i = 0; i < BasicColorCount; ++i)
    PanelColor[static_cast<size_t>(i)]->setToolTip(
        QString::fromStdString(ColorToStringNamed(BasicColor(i), Notation())));
}

TColorNotation TfGColor::Notation() const {
  // An index of -1 (nothing selected) is clamped to the first notation.
  return static_cast<TColorNotation>(std::clamp(ComboBoxNF->currentIndex(), 0, 2));
}

int32_t TfGColor::ReducedBitCount() const {
  const int index = ComboBoxBitDepth->currentIndex();
  // An index out of range gives 32, which ReduceColorDepth passes through unchanged.
  return index >= 0 && index < static_cast<int>(ReducedBits.size()) ? ReducedBits[static_cast<size_t>(index)]
                                                                    : 32;
}

void TfGColor::Prepare(const std::string& caption, TColor color, TColor defaultColor, TOnApplyColor onApply) {
  // The callback is cleared first, so the Refresh inside ChooseColor below reports to neither the
  // old nor the new callback. FApplied then records color as already applied.
  OnApply = {};
  ButtonApply->setEnabled(static_cast<bool>(onApply));
  CurColor = color;
  DefColor = defaultColor;
  SetCaption(DialogCaption(caption));
  ColorPrevious->SetValue(CurColor);
  ColorDefault->SetValue(DefColor);
  for (TDEdit* edit : {EditR, EditG, EditB, EditH, EditL, EditS, EditRGBA})
    edit->setToolTip(QString());
  ChooseColor(color);
  FApplied = color;
  OnApply = std::move(onApply);
  EditRGBA->setFocus();
  EditRGBA->selectAll();
}

void TfGColor::ChooseColor(TColor c) {
  FChoice.SetColor(c);
  Refresh();
}

void TfGColor::PressBar(TColorQuantity q, int32_t x) {
  // Nothing is refreshed when the value under the mouse equals the current one, e.g. while
  // dragging within one bar column.
  if (FChoice.SetQuantity(q, BarValueAt(q, x, Bars[q]->width()))) Refresh();
}

void TfGColor::Invert(TColorQuantity q) {
  // Used by the red, green and blue buttons, where 255 - value stays within 0..255.
  if (FChoice.SetQuantity(q, 255 - FChoice.Quantity(q))) Refresh();
}

void TfGColor::Refresh(QLineEdit* typing) {
  const TColor now = FChoice.NowColor();
  ColorCurrent->SetValue(now);
  // The reduced preview uses the plain RGB, so a system colour is reduced by its present value.
  ColorReduced->SetValue(ReduceColorDepth(FChoice.NowRGB(), ReducedBitCount()));
  for (QWidget* bar : Bars)
    bar->update();
  FSelectedSwatch = -1;
  // The first basic colour equal to the chosen colour gets the frame; the loop stops once one is
  // found.
  for (int32_t i = 0; i < BasicColorCount && FSelectedSwatch < 0; ++i)
    if (BasicColor(i) == now) FSelectedSwatch = i;
  if (FSelectedSwatch >= 0) {
    const int32_t t = ScaleByDpi(2);
    const QRect swatch = PanelColor[static_cast<size_t>(FSelectedSwatch)]->geometry();
    // Grown by t on every side so the frame, t thick, lies just outside the swatch.
    ShapeBorder->setGeometry(swatch.adjusted(-t, -t, t, t));
    ShapeBorder->raise();
    ShapeBorder->show();
  } else {
    ShapeBorder->hide();
  }
  // The edit being typed in is skipped so the user's text and cursor stay.
  RewriteEdits(typing);
  // In live use each new colour goes to the callback once.
  if (OnApply && now != FApplied) {
    FApplied = now;
    OnApply(now);
  }
}

TDEdit* TfGColor::QuantityEdit(TColorQuantity q) const {
  const std::array<TDEdit*, 6> edits = {EditR, EditG, EditB, EditH, EditL, EditS};
  return edits[q];
}

void TfGColor::RewriteEdits(QLineEdit* typing) {
  const char* prefix = Notation() == cnHTML ? "#" : "$";
  char text[16];
  for (int q = cqRed; q <= cqSaturation; ++q) {
    TDEdit* edit = QuantityEdit(static_cast<TColorQuantity>(q));
    if (edit == typing) continue;
    // Hue takes four hex digits to hold 1529 and 65535, the others two; HTML notation prefixes #
    // and the others $.
    std::snprintf(text, sizeof text, q == cqHue ? "%s%04X" : "%s%02X", prefix,
                  static_cast<unsigned>(FChoice.Quantity(static_cast<TColorQuantity>(q))));
    edit->setText(QString::fromLatin1(text));
  }
  if (EditRGBA != typing)
    EditRGBA->setText(QString::fromStdString(ColorToString(FChoice.NowColor(), Notation())));
}

void TfGColor::EditChange(TDEdit* edit) {
  std::string text = edit->text().toStdString();
  // Both prefixes that RewriteEdits writes then read as the same number.
  std::replace(text.begin(), text.end(), '#', '$');
  Messages.Clear();
  bool changed = false;
  if (edit == EditRGBA) {
    const bool html = Notation() == cnHTML;
    const TColor now = FChoice.NowColor();
    // The range takes any 32-bit value, signed or unsigned. The default is the current colour in
    // the shown notation, so a text that gives no number keeps it.
    const TBigDecimal read =
        ReadNumberText(text, true, TBigDecimal(int64_t{INT32_MIN}), &Messages,
                       TBigDecimal(int64_t{UINT32_MAX}), TBigDecimal(int64_t{html ? SwapRedBlue(now) : now}));
    // Truncated and taken modulo 2^32, so -1 becomes 0xFFFFFFFF.
    TColor c = static_cast<TColor>(static_cast<uint32_t>(TruncToInt64(read)));
    if (html) c = SwapRedBlue(c);
    // A system colour and no colour keep their value; any other value is a colour of its own.
    if (c > 0xFFFFFF) {
      changed = c != now;
      if (changed) FChoice.SetColor(c);
    } else {
      changed = FChoice.SetComponents(c);
    }
  } else {
    TColorQuantity quantity = cqRed;
    for (int i = cqRed; i <= cqSaturation; ++i)
      if (QuantityEdit(static_cast<TColorQuantity>(i)) == edit) quantity = static_cast<TColorQuantity>(i);
    const bool hue = quantity == cqHue;
    int64_t current = FChoice.Quantity(quantity);
    // A colour with no hue offers -1. That value lies in the read range and turns back into 65535
    // in SetQuantity.
    if (hue && current == 65535) current = -1;
    const TBigDecimal read = ReadNumberText(text, true, TBigDecimal(hue ? -1 : 0), &Messages,
                                            TBigDecimal(hue ? 1529 : 255), TBigDecimal(current));
    changed = FChoice.SetQuantity(quantity, static_cast<int32_t>(TruncToInt64(read)));
  }
  // The messages become the edit's tooltip and pop up under it; an empty text removes an earlier
  // hint.
  const QString hint = QString::fromStdString(Messages.ToString());
  Messages.Clear();
  edit->setToolTip(hint);
  if (!hint.isEmpty() && edit->isVisible())
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), hint, edit);
  if (changed) Refresh(edit);
}

void TfGColor::OKClick() {
  // A colour not yet reported goes to the callback before closing.
  if (Live() && OnApply && FChoice.NowColor() != FApplied) OnApply(FApplied = FChoice.NowColor());
  CloseWith(mrOK);
}

void TfGColor::CancelClick() {
  // Cancel in live use sends the starting colour back when the choice differs from it.
  if (Live() && OnApply && CurColor != FChoice.NowColor()) OnApply(FApplied = CurColor);
  CloseWith(mrCancel);
}

void TfGColor::FormClose() {
  // The bit depth and notation are saved whenever the form closes.
  RWOptions(true);
}

void TfGColor::contextMenuEvent(QContextMenuEvent* event) {
  // A right click elsewhere on the form opens the same system colour menu.
  PopupMenu->popup(event->globalPos());
}

bool AskColor(const std::string& caption, TColor& color, TColor defaultColor, const TOnApplyColor& onApply) {
  TfGColor& dialog = KeptDialog(GColor, [](QWidget* owner) { return new TfGColor(owner); });
  dialog.Prepare(caption, color, defaultColor, onApply);
  // With a callback the dialog runs modeless: AskColor returns true at once, and colours arrive
  // only through the callback.
  if (onApply) {
    dialog.ShowLive();
    return true;
  }
  QPointer<TfGColor> alive(&dialog);
  // The dialog may be destroyed while the modal loop runs; the QPointer then turns null, and the
  // call gives false without touching the dialog.
  if (dialog.ShowModal() != mrOK || !alive) return false;
  color = dialog.Choice().NowColor();
  return true;
}

}  // namespace movarix

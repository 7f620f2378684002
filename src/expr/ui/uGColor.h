// AskColor and its dialog TfGColor: a colour chosen from 176 swatches, the system colours, six colour bars
// (red, green, blue, hue, lightness, saturation), typed components or a whole colour in one of three
// notations, or the previous, default or a reduced-depth colour; modal, or live with every change applied.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/uColors.h"
#include "expr/uParserMessages.h"
#include "settings/ui/uDialogForm.h"

class QComboBox;
class QFrame;
class QImage;
class QLineEdit;
class QMenu;

namespace movarix {

class TDButton;
class TDEdit;
class TDLabel;
class TDMenuStyle;
class TQoColor;

using TOnApplyColor = std::function<void(TColor color)>;

constexpr int32_t BasicColorCount = 176;
// Swatch i: 0..11 the fully saturated hues in 30-degree steps, 12..23 the same halved, 24..31 grays from
// black to white, 32..175 the named colours in their order.
TColor BasicColor(int32_t index);

// The bit counts of the reduced colour, in the order of its list.
constexpr std::array<int32_t, 6> ReducedBits = {1, 4, 15, 18, 24, 32};
// The colour as a display with that many bits per pixel would show it: black or white (1), the nearest of
// the 16 standard colours (4), 5 or 6 bits per component (15, 18), the value without its top byte (24),
// unchanged (32).
TColor ReduceColorDepth(TColor rgb, int32_t bits);

enum TColorQuantity : uint8_t { cqRed, cqGreen, cqBlue, cqHue, cqLightness, cqSaturation };

// The current choice in its three forms, which always describe the same colour: the value (perhaps a
// system colour or no colour), its components, and its hue, lightness and saturation.
class TColorChoice {
 public:
  TColor NowColor() const { return FNowColor; }
  TColor NowRGB() const { return FNowRGB; }
  THLSColor NowHLS() const { return FNowHLS; }
  void SetColor(TColor c);
  // false when the colour stays as it was.
  bool SetComponents(TColor rgb);
  bool SetHLS(THLSColor hls);
  // A component, the lightness or the saturation 0..255, the hue 0..1529 or 65535 for a gray.
  int32_t Quantity(TColorQuantity q) const;
  // Sets one quantity (a hue of -1 or 65535 means a gray); false when the colour stays as it was.
  bool SetQuantity(TColorQuantity q, int32_t value);

 private:
  TColor FNowColor = clBlack;
  TColor FNowRGB = clBlack;
  THLSColor FNowHLS{65535, 0, 0};
};

// The colour of column x of a bar width columns wide: the choice with the bar's quantity at that column's
// value (a gray's hue bar is all the gray).
TColor BarColumnColor(const TColorChoice& choice, TColorQuantity q, int32_t x, int32_t width);
// The column of the bar's marker of the current value; -1 for none (the hue of a gray).
int32_t BarMarkerColumn(const TColorChoice& choice, TColorQuantity q, int32_t width);
// The value a press at x chooses on a bar width pixels wide.
int32_t BarValueAt(TColorQuantity q, int32_t x, int32_t width);
// The whole bar into image, one column per pixel, and the marker lineWidth pixels wide in the current
// colour's contrast colour.
void PaintColorBar(QImage& image, const TColorChoice& choice, TColorQuantity q, int32_t lineWidth);

class TfGColor : public TDialogForm {
 public:
  explicit TfGColor(QWidget* parent = nullptr);
  ~TfGColor() override;

  // Resets the previous and the default colour, the caption and the choice; onApply makes the live form.
  void Prepare(const std::string& caption, TColor color, TColor defaultColor, TOnApplyColor onApply);
  const TColorChoice& Choice() const { return FChoice; }
  TColorNotation Notation() const;
  int32_t ReducedBitCount() const;
  // Sets the colour and shows it everywhere.
  void ChooseColor(TColor c);
  // What a press on the bar of q at x (in the bar's pixels) does.
  void PressBar(TColorQuantity q, int32_t x);
  // The swatch the selection frame surrounds, -1 when it is hidden.
  int32_t SelectedSwatch() const { return FSelectedSwatch; }

  TColor CurColor = clNone;
  TColor DefColor = clNone;
  TOnApplyColor OnApply;
  TParserMessages Messages;

  QFrame* BevelBasicColors;
  std::array<TDLabel*, BasicColorCount> PanelColor{};
  QWidget* ShapeBorder;
  std::array<QWidget*, 6> Bars{};
  // The edits of the quantities in the order of TColorQuantity, then the whole colour.
  TDEdit* EditR;
  TDEdit* EditG;
  TDEdit* EditB;
  TDEdit* EditH;
  TDEdit* EditL;
  TDEdit* EditS;
  TDEdit* EditRGBA;
  TDButton* ButtonInvertR;
  TDButton* ButtonInvertG;
  TDButton* ButtonInvertB;
  QComboBox* ComboBoxNF;
  QComboBox* ComboBoxBitDepth;
  TQoColor* ColorCurrent;
  TQoColor* ColorPrevious;
  TQoColor* ColorDefault;
  TQoColor* ColorReduced;
  QMenu* PopupMenu;
  TDButton* ButtonOK;
  TDButton* ButtonCancel;
  TDButton* ButtonApply;

 protected:
  void FormClose() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CreateSwatches();
  void CreatePopupMenu();
  void RWOptions(bool save);
  // After a change of the choice: the colour buttons, the bars, the selection frame, the edits (but the
  // one typed in) and, for a colour not yet passed, OnApply.
  void Refresh(QLineEdit* typing = nullptr);
  void RewriteEdits(QLineEdit* typing = nullptr);
  void EditChange(TDEdit* edit);
  void Invert(TColorQuantity q);
  void OKClick();
  void CancelClick();
  TDEdit* QuantityEdit(TColorQuantity q) const;

  TColorChoice FChoice;
  TColor FApplied = clNone;
  int32_t FSelectedSwatch = -1;
  std::unique_ptr<TDMenuStyle> FMenuStyle;
};

// Without onApply: modal; true and color = the chosen colour after OK, false and color unchanged
// otherwise. With onApply: shown without waiting, above the other windows; every change of the colour is
// passed to onApply at once; true at once.
bool AskColor(const std::string& caption, TColor& color, TColor defaultColor,
              const TOnApplyColor& onApply = {});

}  // namespace movarix

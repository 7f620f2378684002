// TDWinControl: a windowed control that paints into its own off-screen TDBitmap and copies it to the
// window in one piece; the base of the image view and the grid. The bitmap has the pixels of the screen the
// control is on, and is drawn again when the control moves to a screen of another pixel ratio.
#pragma once

#include <QWidget>
#include <string>

#include "controls/uColors.h"
#include "controls/uDBitmap.h"

namespace movarix {

class TDWinControl : public QWidget {
 public:
  explicit TDWinControl(QWidget* parent = nullptr);

  TDBitmap& Bitmap() { return FBitmap; }
  bool IsFocused() const { return FIsFocused; }
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  // Marks the bitmap for a new fill and schedules a repaint.
  void Invalidate();
  bool NeedsFill() const { return FNeedFill; }
  // The settings section: the parent's name, "." and the own name (the own name alone without a parent).
  std::string SectionName() const;
  // Fills the bitmap now when it is marked or was made for another pixel ratio, without painting the window
  // (used by tests and captures).
  void FillNow();

 protected:
  // Gives the bitmap the control's font, size and colour and clears the refill mark.
  virtual void Fill();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TDBitmap FBitmap;
  TColor FColor = clBtnFace;
  bool FNeedFill = true;
  bool FIsFocused = false;
};

}  // namespace movarix

// TDLabel: a label drawn into its own bitmap: 3D frames, a coloured gradient face and a caption that may be
// blended, shadowed or rotated; its accelerator character moves the focus to FocusControl.
#pragma once

#include <QPointer>
#include <algorithm>
#include <functional>
#include <string>

#include "controls/uDText.h"
#include "controls/uDWinControl.h"

namespace movarix {

enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
// Scoped: the plain names would clash with the bot states.
enum class TBorderStyle : uint8_t { bsNone, bsSingle };

class TDLabel : public TDWinControl {
 public:
  explicit TDLabel(QWidget* parent = nullptr);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { Change(FAlignment, v); }
  // The caption; "&x" marks x as the accelerator character.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  QWidget* FocusControl() const { return FFocusControl; }
  void SetFocusControl(QWidget* v) { FFocusControl = v; }
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor v) { Change(FFontColor, v); }
  // The opacity with which the caption is laid over the face.
  TEffect FontEffect() const { return FFontEffect; }
  void SetFontEffect(TEffect v) { Change(FFontEffect, v); }
  // Degrees, counter-clockwise, around the label's centre.
  int32_t FontAngle() const { return FFontAngle; }
  void SetFontAngle(int32_t v) { Change(FFontAngle, v); }
  // The offset of the gray shadow behind the caption; 0 draws none.
  int32_t FontShadow() const { return FFontShadow; }
  void SetFontShadow(int32_t v) { Change(FFontShadow, v); }
  // A digit display style; kept as a setting, it does not change the drawing.
  bool Displ() const { return FDispl; }
  void SetDispl(bool v) { FDispl = v; }
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v) { Change(FBevelInner, v); }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v) { Change(FBevelOuter, v); }
  int32_t BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t v) { Change(FBevelWidth, std::max(1, v)); }
  int32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t v) { Change(FBorderWidth, std::max(0, v)); }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v) { Change(FBorderStyle, v); }
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout v) { Change(FLayout, v); }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { Change(FTransparent, v); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { Change(FWordWrap, v); }

  std::function<void(TDLabel&)> OnClick;
  std::function<void(TDLabel&)> OnDblClick;
  // Called at the end of every fill, to draw over the label's bitmap.
  std::function<void(TDLabel&)> OnPaint;

 protected:
  void Fill() override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    Invalidate();
  }
  // Draws the caption inside r as the font effect and angle ask.
  void DrawCaption(const TRect& r);

  std::string FCaption;
  QPointer<QWidget> FFocusControl;
  TAlignment FAlignment = taLeftJustify;
  TColor FFontColor = clWindowText;
  TEffect FFontEffect = ef16;
  int32_t FFontAngle = 0;
  int32_t FFontShadow = 0;
  bool FDispl = false;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvLowered;
  int32_t FBevelWidth = 1;
  int32_t FBorderWidth = 0;
  TBorderStyle FBorderStyle = TBorderStyle::bsNone;
  TTextLayout FLayout = tlCenter;
  bool FTransparent = false;
  bool FWordWrap = false;
  int FShortcutId = 0;
};

}  // namespace movarix

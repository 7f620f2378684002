// AskNumber and its dialog TfGetInt: a whole number within limits, typed as an expression (read by the
// expression reader, its messages shown under the edit), or set by a track bar, arrows and the buttons for
// the minimum, the opening value, the default and the maximum; modal, or live with every change applied.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "expr/uParserMessages.h"
#include "settings/ui/uDialogForm.h"

class QLabel;
class QSlider;
class QToolButton;

namespace movarix {

class TDButton;
class TDEdit;
class TDMemo;

using TOnApplyInt = std::function<void(int32_t value)>;

class TfGetInt : public TDialogForm {
 public:
  explicit TfGetInt(QWidget* parent = nullptr);

  // A maximum below the minimum is raised to it; the value and the default are held within the limits.
  void Prepare(const std::string& caption, int32_t value, int32_t minimum, int32_t maximum,
               int32_t defaultValue, TOnApplyInt onApply);
  int64_t NowVal() const { return FNowVal; }
  // The smallest power of ten that brings the range to 500 track-bar steps or fewer.
  int64_t TrackBarMultiplier() const { return FTrackBarMultiplier; }

  TDEdit* EditInput;
  QWidget* UpDown;
  QToolButton* UpDownUp;
  QToolButton* UpDownDown;
  TDMemo* EditError;
  QSlider* TrackBar;
  QLabel* LabelMin;
  QLabel* LabelNow;
  QLabel* LabelMax;
  TDButton* ButtonMinimal;
  TDButton* ButtonCurrent;
  TDButton* ButtonDefault;
  TDButton* ButtonMaximal;
  TDButton* ButtonOK;
  TDButton* ButtonCancel;
  TDButton* ButtonApply;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The edited value changed (held within the limits): everything shown follows it, except the edit while
  // the user types in it, and OnApply receives it.
  void SetNowVal(int64_t value, bool fromEdit = false);
  void EditInputChange();
  void TrackBarChange(int position);
  void Step(int64_t delta) { SetNowVal(FNowVal + delta); }
  void OKClick();
  void CancelClick();

  TParserMessages FMessages;
  int64_t FMinVal = 0;
  int64_t FCurVal = 0;
  int64_t FDefVal = 0;
  int64_t FMaxVal = 0;
  int64_t FNowVal = 0;
  TOnApplyInt FOnApply;
  int64_t FTrackBarMultiplier = 1;
};

// Without onApply: modal; true and value = the entered number after OK, false and value unchanged
// otherwise. With onApply: shown without waiting, above the other windows; every change of the value is
// passed to onApply at once; true at once.
bool AskNumber(const std::string& caption, int32_t& value, int32_t minimum, int32_t maximum,
               int32_t defaultValue, const TOnApplyInt& onApply = {});

}  // namespace movarix

/*
 * A dialog that asks for a whole number between a minimum and a maximum. The number can be typed,
 * stepped with arrow buttons or the Up and Down keys, dragged on a track bar, or set to the
 * minimal, opening, default or maximal value. Every path ends in SetNowVal, which clamps the
 * value, updates each control and passes a real change to the optional callback. Prepare must run
 * before the dialog is shown, because it sets the limits, the track bar scale and the starting
 * value. AskNumber keeps one dialog and shows it either modally or live.
 */
#include "expr/ui/uGetInt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "expr/uReadNum.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// A track bar that marks one position (the value the dialog opened with) above its groove.
class TTrackBar : public QSlider {
 public:
  explicit TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
  void SetSelection(int position) {
    FSelection = position;
    update();
  }

 protected:
  // Draws a small filled triangle at the selected position. Its x is found the same way a slider
  // places its handle centre: the groove's left edge, plus half a handle, plus the position within
  // the groove width minus one handle width.
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    // The default selection of -1, or any position outside the range, draws no marker.
    if (FSelection < minimum() || FSelection > maximum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int x =
        groove.left() + handle.width() / 2 +
        QStyle::sliderPositionFromValue(minimum(), maximum(), FSelection, groove.width() - handle.width());
    const int size = std::max(3, handle.width() / 3);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    const QPointF tip(x + 0.5, std::max(handle.top(), 1) + 0.0);
    const QPointF points[] = {tip, tip + QPointF(-size, -size), tip + QPointF(size, -size)};
    // The triangle is moved down by its size, so its base lies on the handle's top row and its tip
    // points down into the handle.
    painter.translate(0, size);
    painter.drawPolygon(points, 3);
  }

 private:
  int FSelection = -1;
};

// Numbers for the labels use regional formatting with no decimals. The edit gets NumberText's
// default form instead.
QString ScreenNumber(int64_t value) {
  return QString::fromStdString(NumberText(value, 0, osRegional));
}

// This pointer becomes null if the dialog is destroyed, so KeptDialog can build a new one.
QPointer<TfGetInt> GetInt;

}  // namespace

TfGetInt::TfGetInt(QWidget* parent) : TDialogForm("fGetInt", parent) {
  auto* labelValue = NewNamed<QLabel>(this, "LabelValue", QStringLiteral("&Value"));
  EditInput = NewNamed<TDEdit>(this, "EditInput");
  EditInput->setMinimumWidth(EditInput->fontMetrics().averageCharWidth() * 30);
  labelValue->setBuddy(EditInput);
  // The filter turns Up and Down keys in the edit into steps (see eventFilter).
  EditInput->installEventFilter(this);
  UpDown = NewNamed<QWidget>(this, "UpDown");
  UpDownUp = NewNamed<QToolButton>(UpDown, "UpDownUp");
  UpDownUp->setArrowType(Qt::UpArrow);
  UpDownDown = NewNamed<QToolButton>(UpDown, "UpDownDown");
  UpDownDown->setArrowType(Qt::DownArrow);
  auto* arrows = new QVBoxLayout(UpDown);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  // The arrows never take focus, so typing stays in the edit. Auto-repeat keeps stepping while a
  // button is held. Each arrow is half the edit's height, but never less than 10 scaled pixels.
  for (QToolButton* b : {UpDownUp, UpDownDown}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setFixedSize(ScaleByDpi(18), std::max(ScaleByDpi(10), EditInput->sizeHint().height() / 2));
    arrows->addWidget(b);
  }

  EditError = NewNamed<TDMemo>(this, "EditError");
  EditError->setReadOnly(true);
  EditError->setFocusPolicy(Qt::ClickFocus);
  EditError->setFixedHeight(EditError->fontMetrics().lineSpacing() * 2 + 2 * EditError->frameWidth() + 8);

  TrackBar = NewNamed<TTrackBar>(this, "TrackBar");
  TrackBar->setPageStep(10);
  TrackBar->setTickInterval(5);
  TrackBar->setTickPosition(QSlider::TicksBelow);
  LabelMin = NewNamed<QLabel>(this, "LabelMin");
  LabelNow = NewNamed<QLabel>(this, "LabelNow");
  LabelNow->setAlignment(Qt::AlignHCenter);
  LabelMax = NewNamed<QLabel>(this, "LabelMax");
  LabelMax->setAlignment(Qt::AlignRight);

  ButtonMinimal = AddButton("ButtonMinimal", "M&inimal");
  ButtonCurrent = AddButton("ButtonCurrent", "C&urrent");
  ButtonDefault = AddButton("ButtonDefault", "&Default");
  ButtonMaximal = AddButton("ButtonMaximal", "Ma&ximal");
  AddOKCancel(ButtonOK, ButtonCancel);
  ButtonApply = AddButton("ButtonApply", "&Apply");
  // Apply is enabled by Prepare only when a callback is given.
  ButtonApply->hide();

  const int border = FormBorder();
  QVBoxLayout* layout = ColumnLayout(border);
  auto* input = new QHBoxLayout;
  input->setSpacing(border / 2);
  input->addWidget(labelValue);
  input->addWidget(EditInput, 1);
  input->addWidget(UpDown);
  layout->addLayout(input);
  layout->addWidget(EditError);
  layout->addWidget(TrackBar);
  auto* limits = new QGridLayout;
  limits->addWidget(LabelMin, 0, 0);
  limits->addWidget(LabelNow, 0, 1);
  limits->addWidget(LabelMax, 0, 2);
  for (int c = 0; c < 3; ++c)
    limits->setColumnStretch(c, 1);
  layout->addLayout(limits);
  layout->addLayout(ButtonRow({ButtonMinimal, ButtonCurrent, ButtonDefault, ButtonMaximal}, false));
  layout->addLayout(ButtonRow({ButtonOK, ButtonCancel, ButtonApply}, true));

  connect(EditInput, &QLineEdit::textEdited, this, [this] { EditInputChange(); });
  connect(TrackBar, &QSlider::valueChanged, this, [this](int position) { TrackBarChange(position); });
  connect(UpDownUp, &QToolButton::clicked, this, [this] { Step(1); });
  connect(UpDownDown, &QToolButton::clicked, this, [this] { Step(-1); });
  connect(ButtonMinimal, &QPushButton::clicked, this, [this] { SetNowVal(FMinVal); });
  connect(ButtonCurrent, &QPushButton::clicked, this, [this] { SetNowVal(FCurVal); });
  connect(ButtonDefault, &QPushButton::clicked, this, [this] { SetNowVal(FDefVal); });
  connect(ButtonMaximal, &QPushButton::clicked, this, [this] { SetNowVal(FMaxVal); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  // Apply sends the present value even when it has not changed since the last call.
  connect(ButtonApply, &QPushButton::clicked, this, [this] {
    if (FOnApply) FOnApply(static_cast<int32_t>(FNowVal));
  });
  Loaded();
}

void TfGetInt::Prepare(const std::string& caption, int32_t value, int32_t minimum, int32_t maximum,
                       int32_t defaultValue, TOnApplyInt onApply) {
  FOnApply = std::move(onApply);
  ButtonApply->setEnabled(static_cast<bool>(FOnApply));
  FMinVal = minimum;
  // A maximum below the minimum collapses the range to the single minimum value. The opening and
  // default values are then clamped into the range.
  FMaxVal = std::max(maximum, minimum);
  FCurVal = std::clamp<int64_t>(value, FMinVal, FMaxVal);
  FDefVal = std::clamp<int64_t>(defaultValue, FMinVal, FMaxVal);
  FNowVal = FCurVal;
  SetCaption(DialogCaption(caption));
  LabelMin->setText(ScreenNumber(FMinVal));
  LabelMax->setText(ScreenNumber(FMaxVal));
  const int64_t range = FMaxVal - FMinVal;
  FTrackBarMultiplier = 1;
  // The multiplier is the smallest power of ten that keeps the bar at 500 positions or fewer. For
  // example, with limits 0..12345 it goes from 1 to 10 to 100, because 12345 is at most 50000, so
  // the bar runs 0..123.
  while (range > 500 * FTrackBarMultiplier)
    FTrackBarMultiplier *= 10;
  {
    // Blocked so that setRange, which may move the slider's value, cannot call TrackBarChange with
    // stale limits.
    const QSignalBlocker blocker(TrackBar);
    TrackBar->setRange(0, static_cast<int>(range / FTrackBarMultiplier));
  }
  static_cast<TTrackBar*>(TrackBar)->SetSelection(
      static_cast<int>((FCurVal - FMinVal) / FTrackBarMultiplier));
  EditError->clear();
  FMessages.Clear();
  SetNowVal(FNowVal);  // no change: the caller hears of none
  EditInput->setFocus();
}

void TfGetInt::SetNowVal(int64_t value, bool fromEdit) {
  // The change is measured against the old value before it is overwritten. The clamp keeps every
  // path inside the limits.
  const bool changed = std::clamp(value, FMinVal, FMaxVal) != FNowVal;
  FNowVal = std::clamp(value, FMinVal, FMaxVal);
  LabelNow->setText(ScreenNumber(FNowVal));
  // A value that comes from the edit leaves the text as typed. Otherwise the typed text and its
  // caret would be replaced while typing.
  if (!fromEdit) {
    EditInput->setText(QString::fromStdString(NumberText(FNowVal)));
    EditInput->selectAll();
  }
  {
    // Blocked so that moving the bar here does not come back through TrackBarChange.
    const QSignalBlocker blocker(TrackBar);
    TrackBar->setValue(static_cast<int>((FNowVal - FMinVal) / FTrackBarMultiplier));
  }
  // A button is disabled when pressing it would change nothing.
  ButtonMinimal->setEnabled(FNowVal != FMinVal);
  ButtonCurrent->setEnabled(FNowVal != FCurVal);
  ButtonDefault->setEnabled(FNowVal != FDefVal);
  ButtonMaximal->setEnabled(FNowVal != FMaxVal);
  if (changed && FOnApply) FOnApply(static_cast<int32_t>(FNowVal));
}

void TfGetInt::EditInputChange() {
  FMessages.Clear();
  // The typed text is read with the limits and the present value passed along. The messages of
  // this reading alone are shown, and the result is truncated and then clamped by SetNowVal.
  const TBigDecimal read = ReadNumberText(EditInput->text().toStdString(), true, TBigDecimal(FMinVal),
                                          &FMessages, TBigDecimal(FMaxVal), TBigDecimal(FNowVal));
  EditError->setPlainText(QString::fromStdString(FMessages.ToString()));
  FMessages.Clear();
  SetNowVal(TruncToInt64(read), true);
}

void TfGetInt::TrackBarChange(int position) {
  // The ends map exactly to the limits, because position times multiplier can fall short. With
  // 0..12345 and a multiplier of 100, position 123 gives 12345 rather than 12300. Position 50
  // gives 5000.
  if (position <= TrackBar->minimum()) return SetNowVal(FMinVal);
  if (position >= TrackBar->maximum()) return SetNowVal(FMaxVal);
  SetNowVal(FMinVal + position * FTrackBarMultiplier);
}

void TfGetInt::OKClick() {
  CloseWith(mrOK);
}

void TfGetInt::CancelClick() {
  // In the live form the callback gets the opening value back if the value has changed, so the
  // caller undoes its live changes.
  if (Live() && FOnApply && FNowVal != FCurVal) FOnApply(static_cast<int32_t>(FCurVal));
  CloseWith(mrCancel);
}

bool TfGetInt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditInput && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only plain arrows step; the keypad flag is ignored. Other keys, and arrows with modifiers,
    // go on to the base filter.
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      Step(key->key() == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return TDialogForm::eventFilter(watched, event);
}

bool AskNumber(const std::string& caption, int32_t& value, int32_t minimum, int32_t maximum,
               int32_t defaultValue, const TOnApplyInt& onApply) {
  TfGetInt& dialog = KeptDialog(GetInt, [](QWidget* owner) { return new TfGetInt(owner); });
  dialog.Prepare(caption, value, minimum, maximum, defaultValue, onApply);
  // In the live form the function returns true at once, and value is not written.
  if (onApply) {
    dialog.ShowLive();
    return true;
  }
  // The value is written only after OK, and only if the dialog still exists once the modal loop
  // ends.
  QPointer<TfGetInt> alive(&dialog);
  if (dialog.ShowModal() != mrOK || !alive) return false;
  value = static_cast<int32_t>(dialog.NowVal());
  return true;
}

}  // namespace movarix

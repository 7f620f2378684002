/*
 * Shows system information in a dialog. ReadSysInfoTexts refreshes the CPU and memory readings and
 * formats every value as text. TfSysInfo lays out read-only fields in a grid: six single values,
 * then used, free and total for physical memory and commit charge. It fills them when shown and
 * again every RefreshIntervalMs while visible, and stops the timer when hidden. ShowSysInfo keeps
 * a single dialog, attaches it to the given owner and shows it modally.
 */
#include "app/ui/uSysInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "process/uSystemInfo.h"
#include "util/uFormat.h"
#include "util/uMainTimer.h"
#include "util/uRegionalSettings.h"

namespace movarix {

namespace {

TDEdit* NewValue(QWidget* parent, const QString& name) {
  auto* edit = new TDEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  // The field both refuses edits and looks read-only.
  edit->SetReadOnlyLook(true);
  return edit;
}

void ShowText(TDEdit* edit, const std::string& text) {
  const QString value = QString::fromStdString(text);
  // An unchanged text is not set again, so each refresh leaves a field's selection and cursor
  // alone; a new text is shown from its start.
  if (edit->text() == value) return;
  edit->setText(value);
  edit->setCursorPosition(0);
}

std::string Hertz(uint64_t frequency) {
  return NumberText(frequency, 0, osRegional) + " Hz";
}

// The order used, free, total matches the three memory columns.
void SizeTexts(const TRatioValue& value, std::string (&texts)[3]) {
  texts[0] = SizeText(osRegional, value.FUsed);
  texts[1] = SizeText(osRegional, value.Free());
  texts[2] = SizeText(osRegional, value.FTotal);
}

}  // namespace

std::string CpuIdText(const std::string& name, uint32_t family, uint32_t model, uint32_t stepping) {
  std::string separator = RegionalSettings.ListSeparator;
  // A separator without a trailing space gets one: with "," the result is "X, Family: 6, Model:
  // 158, Stepping: 10".
  if (separator.empty() || separator.back() != ' ') separator += ' ';
  return name + separator + "Family: " + std::to_string(family) + separator +
         "Model: " + std::to_string(model) + separator + "Stepping: " + std::to_string(stepping);
}

TSysInfoTexts ReadSysInfoTexts() {
  TCPU& cpu = CPU();
  cpu.Update();
  TSystemMemory& memory = SystemMemory();
  memory.Update();
  TSysInfoTexts texts;
  texts.OsId = OperatingSystem().NameAndVersion();
  texts.CpuId = CpuIdText(cpu.Name(), cpu.Family(), cpu.Model(), cpu.Stepping());
  texts.CpuThreads = NumberText(cpu.LogicalProcessorCount(), 0, osRegional);
  // A negative frequency reading counts as 0; the value is rounded to whole hertz before
  // formatting.
  texts.CpuFrequency = Hertz(static_cast<uint64_t>(std::llround(std::max(0.0, cpu.Frequency()))));
  texts.MBoardCounter = Hertz(MainTimer.Frequency());
  // The usage fraction is scaled by 10000 and rounded, so two decimals of the percentage survive;
  // for example, 0.12345 becomes 1235.
  texts.CpuUsage = NumberText(std::llround(cpu.Usage() * 10000), 2, osRegional) + "%";
  SizeTexts(memory.Physical(), texts.Physical);
  // The virtual memory reading fills the commit charge row.
  SizeTexts(memory.Virtual(), texts.CommitCharge);
  return texts;
}

TfSysInfo::TfSysInfo(QWidget* parent) : TDialogForm("fSysInfo", parent) {
  setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  SetCaption("System Info");
  EditOsId = NewValue(this, "EditOsId");
  EditCpuId = NewValue(this, "EditCpuId");
  EditCpuThreads = NewValue(this, "EditCpuThreads");
  EditCpuFrequency = NewValue(this, "EditCpuFrequency");
  EditMBoardCounter = NewValue(this, "EditMBoardCounter");
  EditCpuUsage = NewValue(this, "EditCpuUsage");
  const char* const rows[] = {"PhysicalMemory", "CommitCharge"};
  const char* const columns[] = {"Used", "Free", "Total"};
  // Names follow the row and column, as in "EditPhysicalMemoryUsed".
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      EditMemory[r][c] =
          NewValue(this, QLatin1String("Edit") + QLatin1String(rows[r]) + QLatin1String(columns[c]));
  ButtonOK = AddCloseOK();

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(FormBorder());
  grid->setVerticalSpacing(FormBorder() / 2);
  const std::pair<const char*, TDEdit*> fields[] = {{"OS Id", EditOsId},
                                                    {"CPU Id", EditCpuId},
                                                    {"CPU Threads", EditCpuThreads},
                                                    {"CPU Frequency", EditCpuFrequency},
                                                    {"M-Board Counter", EditMBoardCounter},
                                                    {"CPU Usage", EditCpuUsage}};
  int row = 0;
  for (const auto& [caption, edit] : fields) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    // Each single value spans all three value columns.
    grid->addWidget(edit, row++, 1, 1, 3);
  }
  // This row holds the column headings above the two memory rows.
  for (int c = 0; c < 3; ++c)
    grid->addWidget(new QLabel(QString::fromUtf8(columns[c]), this), row, c + 1, Qt::AlignCenter);
  ++row;
  const char* const rowCaptions[] = {"Physical Memory", "Commit Charge"};
  for (int r = 0; r < 2; ++r, ++row) {
    grid->addWidget(new QLabel(QString::fromUtf8(rowCaptions[r]), this), row, 0);
    for (int c = 0; c < 3; ++c) {
      EditMemory[r][c]->setAlignment(Qt::AlignRight);
      grid->addWidget(EditMemory[r][c], row, c + 1);
    }
  }
  // The three value columns share the width equally, each at least 120 pixels at 96 dots per inch.
  for (int c = 1; c <= 3; ++c) {
    grid->setColumnStretch(c, 1);
    grid->setColumnMinimumWidth(c, ScaleByDpi(120));
  }
  QVBoxLayout* layout = ColumnLayout(FormBorder());
  layout->addLayout(grid);
  layout->addLayout(ButtonRow({ButtonOK}, true));
  // The window takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  TimerRefresh.setInterval(RefreshIntervalMs);
  connect(&TimerRefresh, &QTimer::timeout, this, [this] { Fill(); });
  Loaded();
}

void TfSysInfo::Fill() {
  const TSysInfoTexts texts = ReadSysInfoTexts();
  ShowText(EditOsId, texts.OsId);
  ShowText(EditCpuId, texts.CpuId);
  ShowText(EditCpuThreads, texts.CpuThreads);
  ShowText(EditCpuFrequency, texts.CpuFrequency);
  ShowText(EditMBoardCounter, texts.MBoardCounter);
  ShowText(EditCpuUsage, texts.CpuUsage);
  for (int c = 0; c < 3; ++c) {
    ShowText(EditMemory[0][c], texts.Physical[c]);
    ShowText(EditMemory[1][c], texts.CommitCharge[c]);
  }
}

void TfSysInfo::showEvent(QShowEvent* event) {
  // The fields are filled before the first paint, so the dialog never shows empty values; readings
  // run only while it is visible.
  Fill();
  TimerRefresh.start();
  TDialogForm::showEvent(event);
}

void TfSysInfo::hideEvent(QHideEvent* event) {
  TimerRefresh.stop();
  TDialogForm::hideEvent(event);
}

void ShowSysInfo(QWidget* owner) {
  // The QPointer becomes null when the dialog is destroyed, and the next call then creates a new
  // one.
  static QPointer<TfSysInfo> kept;
  if (!kept) kept = new TfSysInfo(owner);
  // The owner may differ from call to call, so the dialog is attached again each time.
  kept->AttachTo(owner);
  kept->ShowModal();
}

}  // namespace movarix

// The system information window: the operating system, the processor with its measured frequency and
// usage, the main timer's frequency and the memory in use, read again every second while it is shown.
#pragma once

#include <QTimer>
#include <string>

#include "settings/ui/uDialogForm.h"

namespace movarix {

class TDButton;
class TDEdit;

// What the window shows, as text, from the system-information objects.
struct TSysInfoTexts {
  std::string OsId, CpuId, CpuThreads, CpuFrequency, MBoardCounter, CpuUsage;
  // Used, free and total of the physical memory and of the commit limit.
  std::string Physical[3], CommitCharge[3];
};

// Measures the processor and the memory again and gives the texts.
TSysInfoTexts ReadSysInfoTexts();
// The processor's name and identification: "name; Family: 6; Model: 158; Stepping: 10" with the regional
// list separator.
std::string CpuIdText(const std::string& name, uint32_t family, uint32_t model, uint32_t stepping);

class TfSysInfo : public TDialogForm {
 public:
  explicit TfSysInfo(QWidget* parent = nullptr);

  static constexpr int RefreshIntervalMs = 1000;

  TDEdit* EditOsId;
  TDEdit* EditCpuId;
  TDEdit* EditCpuThreads;
  TDEdit* EditCpuFrequency;
  TDEdit* EditMBoardCounter;
  TDEdit* EditCpuUsage;
  // Rows "Physical Memory" and "Commit Charge", columns "Used", "Free" and "Total".
  TDEdit* EditMemory[2][3];
  TDButton* ButtonOK;
  QTimer TimerRefresh;

  // Fills every field with the values as they are now.
  void Fill();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

// Shows the system information modally over the owner (the About box), creating the window on first use
// and keeping it with its owner.
void ShowSysInfo(QWidget* owner);

}  // namespace movarix

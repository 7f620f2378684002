// The small window that says what the program waits for while nothing else of it is on the screen: its
// bots stopping at its end, or an earlier run that still stops its own at its start. Closing it, its
// button and Ctrl+Q ask to hurry (when the wait allows it).
#pragma once

#include <functional>
#include <string>

#include "controls/uDForm.h"

class QLabel;
class QPushButton;

namespace movarix {

class TfWait : public TDForm {
 public:
  // The caption is the title followed by the program's name; hurryCaption names the button that hurries
  // the wait (empty: no button, and closing does nothing).
  explicit TfWait(const std::string& title, const std::string& hurryCaption = {});

  // The text shown; the window grows to hold it.
  void SetText(const std::string& text);
  std::string Text() const;
  QPushButton* HurryButton() const { return FHurry; }
  // Called on the main thread when the user asks to hurry.
  std::function<void()> OnHurry;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Appears in the middle of the screen.
  void showEvent(QShowEvent* event) override;

 private:
  void Hurry();
  QLabel* FLabel;
  QPushButton* FHurry = nullptr;
};

}  // namespace movarix

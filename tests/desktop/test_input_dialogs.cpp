// The number and text questions: limits, the track bar, typed expressions with their messages, the
// buttons and keys, the modal and the live form, and the text question in each dialog style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include "DesktopTestSupport.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "expr/ui/uGetInt.h"
#include "log/ui/uMessageDialog.h"
#include "settings/ui/uGetStr.h"

namespace movarix {
namespace {

using test::TFormDriver;

// The dialogs belong to this window ("fMain", as the main window is named).
class InputDialogs : public ::testing::Test {
 protected:
  // The owner is given a known geometry and shown, so the dialogs can open centred over it.
  void SetUp() override {
    Owner.setObjectName(QStringLiteral("fMain"));
    Owner.setGeometry(50, 60, 600, 450);
    Owner.show();
  }
  QWidget Owner;
};

// Throws with the window's name instead of a failed cast, if another window was shown.
TfGetInt& NumberDialog(QWidget& window) {
  auto* dialog = dynamic_cast<TfGetInt*>(&window);
  if (!dialog) throw std::runtime_error("not the number dialog: " + window.objectName().toStdString());
  return *dialog;
}

// Multiplier is the value step per track position, and TrackMax is the last position. For
// 1..256000, position 1 gives 1001, but the last position gives 256000 rather than 1+255*1000. For
// 10..5, the maximum is raised to 10, leaving zero positions, and the value 3 starts at 10.
TEST_F(InputDialogs, NumberLimitsAndTrackBar) {
  const struct {
    int32_t Min, Max, Default, Value;
    int64_t Multiplier;
    int TrackMax;
    int64_t Start;
  } cases[] = {
      {1, 256000, 1000, 1000, 1000, 255, 1000},  // the last position is the maximum, not 255001
      {0, 500, 0, 600, 1, 500, 500},             // a value above the maximum starts there
      {0, 501, 0, -5, 10, 50, 0},
      {-2000000000, 2000000000, 0, 7, 10000000, 400, 7},
      {10, 5, 7, 3, 1, 0, 10},  // a maximum below the minimum is raised to it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max));
    TFormDriver driver([&](QWidget& window) {
      TfGetInt& d = NumberDialog(window);
      EXPECT_EQ(d.TrackBarMultiplier(), c.Multiplier);
      EXPECT_EQ(d.TrackBar->maximum(), c.TrackMax);
      EXPECT_EQ(d.NowVal(), c.Start);
      EXPECT_EQ(d.EditInput->text().toStdString(), std::to_string(c.Start));
      // The last position always gives the maximum, which is max(Min, Max) because a low maximum
      // is raised.
      d.TrackBar->setValue(d.TrackBar->maximum());
      EXPECT_EQ(d.NowVal(), std::max(c.Min, c.Max));
      d.TrackBar->setValue(0);
      EXPECT_EQ(d.NowVal(), c.Min);
      // Position 1 is checked only when it is not also the last position. In the first case it
      // gives 1+1000=1001, written into the edit too.
      if (c.TrackMax > 1) {
        d.TrackBar->setValue(1);
        EXPECT_EQ(d.NowVal(), c.Min + c.Multiplier);
        EXPECT_EQ(d.EditInput->text().toStdString(), std::to_string(c.Min + c.Multiplier));
      }
      d.ButtonCancel->click();
    });
    int32_t value = c.Value;
    // Cancel returns false and leaves the caller's value as it was.
    EXPECT_FALSE(AskNumber("&Quality", value, c.Min, c.Max, c.Default));
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(driver.Runs, 1);
  }
}

// Each text is evaluated as an expression. "$1F" is 31 and "99.9" becomes 99. 1000 and 0 are
// clamped to 100 and 1 with a range message. Errors and the empty text keep 50, and only the
// errors show a message.
TEST_F(InputDialogs, NumberIsTypedAsAnExpressionWithMessagesUnderTheEdit) {
  const struct {
    const char* Text;
    int64_t Value;
    const char* Message;  // a part of the message shown, "" for none
  } cases[] = {
      {"2*(3+4)", 14, ""},
      {"$1F", 31, ""},
      {"7 mod 3", 1, ""},
      {"99.9", 99, ""},
      {"1000", 100, "out of range 1..100"},
      {"0", 1, "out of range 1..100"},
      {"abc", 50, "Undeclared identifier 'abc'"},
      {"2 ? 3", 2, "Illegal character"},
      {"", 50, ""},
  };
  TFormDriver driver([&](QWidget& window) {
    TfGetInt& d = NumberDialog(window);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Text);
      // Current restores 50. It is disabled while the value already equals 50, so it is clicked
      // only after a change.
      if (d.ButtonCurrent->isEnabled()) d.ButtonCurrent->click();
      ASSERT_EQ(d.NowVal(), 50);
      test::TypeText(d.EditInput, QString::fromUtf8(c.Text));
      EXPECT_EQ(d.NowVal(), c.Value);
      EXPECT_EQ(d.EditInput->text(), QString::fromUtf8(c.Text));  // not rewritten while typing
      const std::string shown = d.EditError->toPlainText().toStdString();
      if (*c.Message)
        EXPECT_NE(shown.find(c.Message), std::string::npos) << shown;
      else
        EXPECT_EQ(shown, "");
      EXPECT_EQ(d.LabelNow->text().toStdString(), std::to_string(c.Value));
    }
    test::TypeText(d.EditInput, "6*7");
    // Return confirms the typed expression 6*7, and the caller receives 42.
    test::PressKey(d.EditInput, Qt::Key_Return);  // Enter is OK
  });
  int32_t value = 50;
  EXPECT_TRUE(AskNumber("Value", value, 1, 100, 20));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(driver.Runs, 1);
}

// The title drops the & marker, and the dialog sits over its owner. Current starts disabled
// because the value is at 50, and Maximal is disabled at 100. Arrows stop at the limits.
TEST_F(InputDialogs, NumberButtonsArrowsAndKeysStayWithinTheLimits) {
  TFormDriver driver([&](QWidget& window) {
    TfGetInt& d = NumberDialog(window);
    EXPECT_EQ(window.windowTitle().toStdString(), "Zoom");  // without the "&" marker
    const QPoint center = window.frameGeometry().center(), owner = Owner.frameGeometry().center();
    // over its owner; the frame, which a first show adds, may shift it by its width
    EXPECT_LE((center - owner).manhattanLength(), 6);
    const auto enabled = [&] {
      return std::vector<bool>{d.ButtonMinimal->isEnabled(), d.ButtonCurrent->isEnabled(),
                               d.ButtonDefault->isEnabled(), d.ButtonMaximal->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
    d.ButtonMaximal->click();
    EXPECT_EQ(d.NowVal(), 100);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(d.EditInput->selectedText(), "100");
    test::PressKey(d.EditInput, Qt::Key_Up);
    EXPECT_EQ(d.NowVal(), 100);
    test::PressKey(d.EditInput, Qt::Key_Down);
    EXPECT_EQ(d.NowVal(), 99);
    d.ButtonMinimal->click();
    d.UpDownDown->click();
    EXPECT_EQ(d.NowVal(), 1);
    d.ButtonDefault->click();
    // Default gives 20 and Up gives 21. The track shows 21-1=20 because position = (value - Min) /
    // multiplier, with multiplier 1.
    d.UpDownUp->click();
    EXPECT_EQ(d.NowVal(), 21);
    EXPECT_EQ(d.TrackBar->value(), 20);
    EXPECT_TRUE(test::SaveWindowPictures(window, "dialog_number"));
    // Escape cancels, so the value stays 50.
    test::PressKey(&window, Qt::Key_Escape);
  });
  int32_t value = 50;
  EXPECT_FALSE(AskNumber("&Zoom", value, 1, 100, 20));
  EXPECT_EQ(value, 50);
}

// OK and keypad Enter confirm, and the value becomes the maximum 9. Cancel, Escape and the close
// box keep the caller's 5.
TEST_F(InputDialogs, NumberModalFormSetsTheValueOnlyOnOK) {
  const struct {
    const char* Ending;
    std::function<void(TfGetInt&)> End;
    bool Confirmed;
  } endings[] = {
      {"OK", [](TfGetInt& d) { d.ButtonOK->click(); }, true},
      {"Enter", [](TfGetInt& d) { test::PressKey(&d, Qt::Key_Enter, Qt::KeypadModifier); }, true},
      {"Cancel", [](TfGetInt& d) { d.ButtonCancel->click(); }, false},
      {"Escape", [](TfGetInt& d) { test::PressKey(d.EditInput, Qt::Key_Escape); }, false},
      {"close box", [](TfGetInt& d) { d.close(); }, false},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.Ending);
    TFormDriver driver([&](QWidget& window) {
      TfGetInt& d = NumberDialog(window);
      d.ButtonMaximal->click();
      e.End(d);
    });
    int32_t value = 5;
    EXPECT_EQ(AskNumber("Value", value, 0, 9, 0), e.Confirmed);
    EXPECT_EQ(value, e.Confirmed ? 9 : 5);
  }
}

// Given a callback, AskNumber returns true at once and leaves the dialog open on top, with the
// caller's value unchanged. Every change is passed to the callback.
TEST_F(InputDialogs, NumberLiveFormAppliesEveryChangeAndCancelUndoesThem) {
  std::vector<int32_t> applied;
  const auto open = [&] {
    applied.clear();
    int32_t value = 50;
    EXPECT_TRUE(AskNumber("Live", value, 0, 100, 10, [&](int32_t v) { applied.push_back(v); }));
    EXPECT_EQ(value, 50);
    auto* d = Owner.findChild<TfGetInt*>();
    EXPECT_TRUE(d && d->isVisible() && (d->windowFlags() & Qt::WindowStaysOnTopHint));
    return d;
  };
  TfGetInt* d = open();
  ASSERT_TRUE(d);
  EXPECT_TRUE(applied.empty());
  d->ButtonMaximal->click();
  test::TypeText(d->EditInput, "42");
  d->TrackBar->setValue(3);
  d->ButtonMaximal->click();
  // Typing "42" applies 4, then 42, one call per keystroke. Track position 3 is 3 because Min is 0
  // and the multiplier is 1.
  EXPECT_EQ(applied, (std::vector<int32_t>{100, 4, 42, 3, 100}));
  d->ButtonCancel->click();
  // Cancel applies the starting 50 again as a sixth call.
  EXPECT_EQ(applied.back(), 50);
  EXPECT_EQ(applied.size(), 6u);
  EXPECT_FALSE(d->isVisible());

  d = open();
  d->ButtonCancel->click();  // no change: nothing to undo
  EXPECT_TRUE(applied.empty());

  d = open();
  d->ButtonMinimal->click();
  // The close box keeps what was applied: only 0, with no undo.
  d->close();  // the close box keeps what was applied
  EXPECT_EQ(applied, (std::vector<int32_t>{0}));

  d = open();
  d->ButtonDefault->click();
  d->ButtonOK->click();
  // OK applies nothing more after Default's 10, and hides the dialog.
  EXPECT_EQ(applied, (std::vector<int32_t>{10}));
  EXPECT_FALSE(d->isVisible());
}

// Only the XP style with a password uses TfGetStr; other combinations use the toolkit's input
// dialog. The global style is saved and restored around the test.
TEST_F(InputDialogs, TextIsAskedByTheDialogStyle) {
  const TDialogVisualStyle saved = VisualOptions().DialogVisualStyle;
  const struct {
    TDialogVisualStyle Style;
    bool Password;
    bool OwnDialog;  // TfGetStr, else the toolkit's input dialog
  } cases[] = {
      {dsWindowsXP, false, false},
      {dsWindowsVista, false, false},
      {dsWindowsVista, true, false},
      {dsWindowsXP, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Style) + (c.Password ? " password" : ""));
    VisualOptions().DialogVisualStyle = c.Style;
    for (const bool confirm : {true, false}) {
      TFormDriver driver([&](QWidget& window) {
        EXPECT_EQ(window.windowTitle().toStdString(), "Pass Word");
        QLineEdit* edit = window.findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), "old");
        EXPECT_EQ(edit->echoMode(), c.Password ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(dynamic_cast<TfGetStr*>(&window) != nullptr, c.OwnDialog);
        test::TypeText(edit, QStringLiteral("a rather long typed text"));
        if (confirm)
          test::PressKey(edit, Qt::Key_Return);
        else
          test::PressKey(edit, Qt::Key_Escape);
      });
      std::string value = "old";
      // The & in the title is dropped. Escape returns false and leaves "old".
      EXPECT_EQ(AskText("Pass &Word", value, "default", 0, c.Password), confirm);
      EXPECT_EQ(value, confirm ? "a rather long typed text" : "old");
      EXPECT_EQ(driver.Runs, 1);
    }
    TFormDriver limited([&](QWidget& window) {
      QLineEdit* edit = window.findChild<QLineEdit*>();
      test::TypeText(edit, QStringLiteral("abcdef"));
      test::PressKey(edit, Qt::Key_Return);
    });
    std::string value = "old";
    // A length limit of 3 cuts the typed "abcdef" to "abc".
    EXPECT_TRUE(AskText("Pass Word", value, "", 3, c.Password));
    EXPECT_EQ(value, "abc");
  }
  VisualOptions().DialogVisualStyle = saved;
}

// Cur restores the caller's text and Def the default. Each button is disabled while the text
// already equals its own text.
TEST_F(InputDialogs, TextDialogCurAndDefRestoreTheirTexts) {
  const TDialogVisualStyle saved = VisualOptions().DialogVisualStyle;
  VisualOptions().DialogVisualStyle = dsWindowsXP;
  TFormDriver driver([&](QWidget& window) {
    auto& d = dynamic_cast<TfGetStr&>(window);
    EXPECT_EQ(d.EditInput->selectedText(), "secret");
    EXPECT_FALSE(d.ButtonCur->isEnabled());
    EXPECT_TRUE(d.ButtonDef->isEnabled());
    d.ButtonDef->click();
    EXPECT_EQ(d.Text(), "guest");
    EXPECT_FALSE(d.ButtonDef->isEnabled());
    EXPECT_TRUE(d.ButtonCur->isEnabled());
    test::TypeText(d.EditInput, "other");
    EXPECT_TRUE(d.ButtonDef->isEnabled());
    d.ButtonCur->click();
    EXPECT_EQ(d.Text(), "secret");
    d.ButtonDef->click();
    // The text was reset to the default before OK, so the caller gets "guest".
    d.ButtonOK->click();
  });
  std::string value = "secret";
  EXPECT_TRUE(AskText("Password", value, "guest", 0, true));
  EXPECT_EQ(value, "guest");
  VisualOptions().DialogVisualStyle = saved;
}

}  // namespace
}  // namespace movarix

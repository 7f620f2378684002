// Renders a grid of bot-like rows and a window with buttons and menus to PNG files in the build folder,
// for a reviewer to look at, and checks the pixels that must be where they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <filesystem>

#include "ScreenTestSupport.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"

namespace movarix {
namespace {

// One row of the sample grid; a Memory of 0 is shown as "N/A", and nonzero Errors tint that cell.
struct TSampleBot {
  std::string Name, Status;
  uint64_t Memory;
  int32_t Played, Errors;
};

// Six bots, indexed by data row; each status chooses the Status cell's tint: Started green, Failed
// red, anything else yellow.
const std::vector<TSampleBot> Bots = {
    {"Super Lichess Bot", "Started", 183500800, 41, 0},
    {"Blitz Engine", "Failed", 0, 7, 3},
    {"Rapid Fish", "Starting", 95420416, 0, 0},
    {"Stockfish 16", "Started", 312475648, 1207, 1},
    {"Zero Knight", "Stopped", 0, 88, 0},
    {"Queen Gambit", "Scheduled", 0, 15, 12},
};

// In the build folder, wherever the suite is started from.
std::filesystem::path OutputFile(const char* name) {
  return std::filesystem::path(MOVARIX_BUILD_DIR) / name;
}

// Builds a six-column view over Bots and sorts it by status. It then selects two rows with a click
// and a Ctrl-click, saves the image, and checks pixels of the header, the grid lines and the first
// sorted row.
TEST(Render, GridOfBotsToPng) {
  TDForm form("fMain");
  form.resize(760, 200);
  TDView view(&form);
  view.setObjectName("DView1");
  view.setGeometry(0, 0, 760, 200);
  const char* captions[] = {"#", "Name", "Status", "Memory", "Played", "Errors"};
  const int32_t widths[] = {30, 160, 90, 110, 70, 60};
  // The number column and the three numeric columns are right-aligned; Name and Status are
  // left-aligned.
  for (int i = 0; i < 6; ++i)
    view.AddColumn(captions[i], widths[i], i == 0 || i >= 3 ? taRightJustify : taLeftJustify);
  view.OnGetRowCount = [](TDView&) { return static_cast<int32_t>(Bots.size()); };
  view.OnGetDataEx = [](TDView& v, TDValue& data, int32_t col, int32_t row, const TRect&) {
    const TSampleBot& bot = Bots[static_cast<size_t>(row)];
    TDCanvas& canvas = v.Bitmap().Canvas();
    switch (col) {
      case 0:
        data = row + 1;
        break;
      case 1:
        data = bot.Name;
        break;
      case 2:
        data = bot.Status;
        // Tints are mixed into the brush colour already on the canvas rather than replacing it, so
        // the expected pixel below is clWindow mixed with red.
        canvas.BrushColor =
            MixColors(canvas.BrushColor, TNamedColors::GetColor(bot.Status == "Started"  ? ncGreen
                                                                : bot.Status == "Failed" ? ncRed
                                                                                         : ncYellow));
        break;
      case 3:
        if (bot.Memory)
          data = bot.Memory;
        else
          data = "N/A";
        break;
      case 4:
        data = bot.Played;
        break;
      case 5:
        data = bot.Errors;
        if (bot.Errors) canvas.BrushColor = MixColors(canvas.BrushColor, TNamedColors::GetColor(ncOrange));
        break;
      default:
        break;
    }
  };
  view.DataChanged();
  // Sorts by Status (column 2), then Name (column 1). The status texts order as Failed, Scheduled,
  // Started, Starting, Stopped, so data row 1 comes first.
  view.SetSortKeys({2, 1}, {false, false});
  form.show();
  // The focus-in event is sent directly, so the view handles focus without the window having to be
  // activated.
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(&view, &focus);
  const int32_t rh = view.RowHeight();
  // Both clicks land 3 pixels into a data row, at y = 2·rh+3 and y = 4·rh+3; the second, with
  // Ctrl, adds to the selection, giving two selected rows.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, rh * 2 + 3), QPointF(50, rh * 2 + 3),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  QMouseEvent ctrl(QEvent::MouseButtonPress, QPointF(50, rh * 4 + 3), QPointF(50, rh * 4 + 3), Qt::LeftButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(&view, &ctrl);
  ASSERT_EQ(view.SelCount(), 2);
  view.Invalidate();
  const QImage image = view.grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(OutputFile("controls_grid.png").string())));

  // The sort key's header frame has the dark shadow on its left edge; grid lines are button face.
  const TDBitmap& b = view.Bitmap();
  const int32_t statusLeft = view.ColumnLeft(2);
  EXPECT_EQ(b.GetPixel(statusLeft, 3), ColorToRGB(cl3DDkShadow));
  // rh·3−1 is the last pixel row of the second data row, where the horizontal grid line lies.
  EXPECT_EQ(b.GetPixel(statusLeft + 5, rh * 3 - 1), ColorToRGB(clBtnFace));
  // The status cell of an unselected started bot is tinted green; the sorted rows follow the status.
  EXPECT_EQ(view.RowOrder()[0], 1);  // "Failed" sorts first
  // The first data row starts at y = rh and is not among the clicked rows, so its status cell
  // shows the window colour mixed with red.
  EXPECT_EQ(b.GetPixel(statusLeft + 2, rh * 1 + 2),
            MixColors(ColorToRGB(clWindow), TNamedColors::GetColor(ncRed)));
  EXPECT_EQ(view.SortGlyph(1), "\u25B22");
}

// Lays out a dialog with a menu bar, OK and Cancel, a colour box and a small button. It saves the
// dialog at ratios 1 and 2, then saves the Bots menu popped up with the menu style.
TEST(Render, FormWithButtonsAndMenuToPng) {
  TDForm form("fDemo");
  form.SetCaption("Demo");
  form.resize(420, 220);
  auto* bar = new QMenuBar;
  QMenu* bots = bar->addMenu("&Bots");
  bots->setObjectName("Bots1");
  QAction* start = bots->addAction("&Start All");
  start->setObjectName("StartAll1");
  // Ctrl+Shift+F1 is written back with Shift first, as checked at the end.
  start->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
  bots->addSeparator();
  QAction* restart = bots->addAction("&Restart Failed Bots");
  restart->setCheckable(true);
  restart->setChecked(true);
  QAction* stop = bots->addAction("Sto&p All");
  stop->setEnabled(false);
  bar->addMenu("&Help");
  form.SetMainMenu(bar);
  TDButton ok(&form), cancel(&form);
  ok.setText("&OK");
  ok.setDefault(true);
  cancel.setText("&Cancel");
  cancel.Cancel = true;
  TQoColor color(&form);
  color.setGeometry(FormBorder(), 60, 120, 25);
  color.SetValue(RGBColor(0, 0, 128));
  TDButton arrow(&form);
  arrow.setGeometry(FormBorder() + 130, 60, 22, 22);
  arrow.setText("Down");
  form.PlaceDialogButtons({&ok, &cancel}, form.width(), form.height());
  form.show();
  EXPECT_EQ(color.text(), "Navy");
  EXPECT_EQ(cancel.geometry().right(), form.width() - FormBorder() - 1);
  EXPECT_EQ(ok.geometry().right(), cancel.geometry().left() - FormBorder() - 1);
  EXPECT_EQ(ok.y(), form.height() - FormBorder() - ScaleByDpi(24));
  ASSERT_TRUE(form.grab().toImage().save(QString::fromStdString(OutputFile("controls_form.png").string())));
  // The same on a screen of twice the density: the buttons draw in its pixels.
  test::MoveToScreen(form, *test::ScreenWithRatio(2));
  const QImage dense = form.grab().toImage();
  ASSERT_TRUE(dense.save(QString::fromStdString(OutputFile("controls_form_2x.png").string())));
  // Drawn into a fresh bitmap after the move, the button takes the screen's ratio, so 22×22
  // becomes 44×44 stored pixels.
  TDBitmap drawn;
  arrow.Draw(drawn);
  EXPECT_EQ(drawn.Ratio(), 2);
  EXPECT_EQ(drawn.Image().size(), 2 * arrow.size());
  test::MoveToScreen(form, *test::ScreenWithRatio(1));

  TDMenuStyle style;
  bots->setStyle(&style);
  // Shown and active, as the user sees it (an inactive menu grays its items).
  bots->popup(form.mapToGlobal(QPoint(0, bar->height())));
  // Activating the popup keeps its items from being drawn as in an inactive menu.
  QApplication::setActiveWindow(bots);
  bots->setActiveAction(start);
  ASSERT_TRUE(bots->grab().toImage().save(QString::fromStdString(OutputFile("controls_menu.png").string())));
  EXPECT_EQ(ShortCutText(start->shortcut()), "Shift+Ctrl+F1");
  bots->hide();
  // The style is a local that is destroyed before the form and the menu, so the menu is pointed
  // away from it first.
  bots->setStyle(nullptr);
}

}  // namespace
}  // namespace movarix

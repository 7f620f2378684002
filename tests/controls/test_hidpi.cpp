// Drawing on dense screens: the bitmap's stored pixels at the ratios 1, 1.25, 1.5 and 2, and the grid on
// screens of those ratios.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <cmath>
#include <filesystem>
#include <set>

#include "ScreenTestSupport.h"
#include "controls/uDBitmap.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"

namespace movarix {
namespace {

const double Ratios[] = {1, 1.25, 1.5, 2};

std::set<uint32_t> ColorsIn(const TDBitmap& b) {
  std::set<uint32_t> colors;
  for (int32_t y = 0; y < b.PixelHeight(); ++y)
    for (int32_t x = 0; x < b.PixelWidth(); ++x)
      colors.insert(*b.GetPixelAddr(x, y) & 0xFFFFFF);
  return colors;
}

TEST(HiDpi, CellsAndGridLinesCoverWholePixelsAndMeetWithoutGaps) {
  const TColor fill = RGBColor(250, 240, 230), line = RGBColor(40, 50, 60);
  for (const double ratio : Ratios) {
    SCOPED_TRACE(ratio);
    TDBitmap b;
    b.SetSize(20, 12, clWhite, ratio);
    EXPECT_EQ(b.Width(), 20);
    EXPECT_EQ(b.PixelWidth(), std::lround(20 * ratio + 0.01));
    // Cells of 5 x 4 logical pixels as the grid draws them: the face, then a line at the right and bottom.
    for (int32_t y = 0; y < 12; y += 4)
      for (int32_t x = 0; x < 20; x += 5) {
        b.Bar(x, y, x + 3, y + 2, fill, ef16);
        b.Line(x + 4, y, x + 4, y + 3, line, ef16);
        b.Line(x, y + 3, x + 3, y + 3, line, ef16);
      }
    // No gap (white), no blend of face and line: every stored pixel is one or the other.
    EXPECT_EQ(ColorsIn(b), (std::set<uint32_t>{TDBitmap::ColorToPixel(fill) & 0xFFFFFF,
                                               TDBitmap::ColorToPixel(line) & 0xFFFFFF}));
    // Every vertical line is as wide as a logical pixel, rounded to whole stored pixels.
    int32_t run = 0;
    for (int32_t x = 0; x < b.PixelWidth(); ++x) {
      const bool onLine = *b.GetPixelAddr(x, 0) == TDBitmap::ColorToPixel(line);
      if (onLine) ++run;
      if (onLine && x + 1 < b.PixelWidth()) continue;
      if (run > 0) {
        EXPECT_GE(run, std::floor(ratio)) << "line ending at " << x;
        EXPECT_LE(run, std::ceil(ratio)) << "line ending at " << x;
      }
      run = 0;
    }
  }
}

TEST(HiDpi, SlantedLinesAreAsThickAsALogicalPixelInStoredPixels) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    TDBitmap b;
    b.SetSize(12, 8, clWhite, ratio);
    b.Line(1, 1, 10, 5, clBlack, ef16);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < b.PixelWidth(); ++x) {
      int32_t count = 0;
      for (int32_t y = 0; y < b.PixelHeight(); ++y)
        count += *b.GetPixelAddr(x, y) == TDBitmap::ColorToPixel(clBlack);
      if (count == 0) continue;
      if (first < 0) first = x;
      last = x;
      EXPECT_EQ(count, std::lround(ratio)) << "column " << x;
    }
    // From the first to the last logical pixel, drawn in the stored ones.
    EXPECT_EQ(static_cast<int32_t>(first / ratio), 1);
    EXPECT_EQ(static_cast<int32_t>(last / ratio), 10);
  }
}

TEST(HiDpi, TextIsDrawnInStoredPixels) {
  TDBitmap b;
  b.SetSize(120, 20, clWhite, 2);
  QFont font = QApplication::font();
  font.setPixelSize(11);
  b.Canvas().SetFont(font);
  b.Canvas().TextOut(2, 2, QStringLiteral("Stockfish 16"), clBlack);
  b.Canvas().EndPaint();
  EXPECT_EQ(b.Image().size(), QSize(240, 40));
  EXPECT_TRUE(test::HasPixelDetail(b.Image(), QRect(0, 0, 120, 20)));
  // Measuring stays logical: the text is as wide as on an ordinary screen.
  TDBitmap one;
  one.SetSize(120, 20, clWhite, 1);
  one.Canvas().SetFont(font);
  EXPECT_EQ(b.Canvas().TextWidth(QStringLiteral("Stockfish 16")),
            one.Canvas().TextWidth(QStringLiteral("Stockfish 16")));
}

// A picture of 32 x 32 pixels in a one-pixel chequer.
std::shared_ptr<TDBitmap> Chequer() {
  auto chequer = std::make_shared<TDBitmap>();
  chequer->SetSize(32, 32, clWhite);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = (y & 1); x < 32; x += 2)
      chequer->Bar(x, y, x, y, clBlack, ef16);
  return chequer;
}

TEST(HiDpi, PicturesAreScaledFromTheirOwnPixels) {
  // Shown at 16 x 16 logical pixels.
  const std::shared_ptr<TDBitmap> chequer = Chequer();
  const TDBitmap& source = *chequer;
  const auto sharp = ScaledPicture(source, 16, 16, 2);
  ASSERT_EQ(sharp->Image().size(), QSize(32, 32));
  EXPECT_TRUE(sharp->Image() == source.Image());
  const auto small = ScaledPicture(source, 16, 16, 1);
  EXPECT_EQ(ColorsIn(*small), std::set<uint32_t>{0x808080});  // each pixel the mean of four

  // Copied at the same ratio, pixel for pixel, to a logical point.
  TDBitmap target;
  target.SetSize(40, 40, RGBColor(255, 0, 0), 2);
  target.Bmp(3, 5, *sharp, ef16);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(*target.GetPixelAddr(6 + x, 10 + y), *sharp->GetPixelAddr(x, y)) << x << "," << y;
  // A picture of another ratio is brought to this one's pixels: a 1x picture covers its logical size.
  target.Bmp(30, 30, source, {0, 0, 3, 3}, ef16);
  EXPECT_EQ(target.GetPixel(31, 30), clWhite);
  EXPECT_EQ(*target.GetPixelAddr(61, 60), TDBitmap::ColorToPixel(clBlack));
  EXPECT_EQ(*target.GetPixelAddr(68, 60), TDBitmap::ColorToPixel(RGBColor(255, 0, 0)));
}

TEST(HiDpi, AButtonMakesItsPictureForTheScreenItIsOn) {
  QWidget window;
  window.resize(120, 60);
  TDButton button(&window);
  const std::shared_ptr<TDBitmap> source = Chequer();
  button.SetGlyph(source, 16, 16);
  window.show();
  test::MoveToScreen(window, *test::ScreenWithRatio(2));
  const TDBitmap* glyph = button.Glyph();
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->Width(), 16);
  EXPECT_EQ(glyph->Ratio(), 2);
  EXPECT_TRUE(glyph->Image() == source->Image());
  test::MoveToScreen(window, *test::ScreenWithRatio(1));
  glyph = button.Glyph();
  EXPECT_EQ(glyph->Ratio(), 1);
  EXPECT_EQ(ColorsIn(*glyph), std::set<uint32_t>{0x808080});
}

class HiDpiGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.resize(420, 160);
    View.setObjectName("DView1");
    View.setGeometry(0, 0, 420, 160);
    View.AddColumn("#", 30, taRightJustify);
    View.AddColumn("Name", 180, taLeftJustify);
    View.AddColumn("Status", 120, taLeftJustify);
    View.OnGetRowCount = [](TDView&) { return 3; };
    View.OnGetData = [](TDView&, std::string& data, int32_t col, int32_t row, const TRect&) {
      const char* names[] = {"Super Lichess Bot", "Blitz Engine", "Stockfish 16"};
      data = col == 0 ? std::to_string(row + 1) : col == 1 ? names[row] : "Started";
    };
    View.DataChanged();
    Form.show();
  }

  // Paints the grid as the window would and gives what it drew.
  const TDBitmap& Painted() {
    Form.grab();
    return View.Bitmap();
  }

  TDForm Form{"fGrid"};
  TDView View{&Form};
};

TEST_F(HiDpiGrid, DrawsInThePixelsOfItsScreenWithTheSameLayout) {
  const int32_t rowHeight = View.RowHeight(), nameWidth = View.Columns()[1].RealWidth;
  for (const double ratio : Ratios) {
    SCOPED_TRACE(ratio);
    QScreen* screen = test::ScreenWithRatio(ratio);
    ASSERT_NE(screen, nullptr);
    test::MoveToScreen(Form, *screen);
    const TDBitmap& b = Painted();
    EXPECT_EQ(b.Ratio(), ratio);
    EXPECT_EQ(b.PixelWidth(), b.ToPixels(View.width()));
    EXPECT_EQ(View.RowHeight(), rowHeight);
    EXPECT_EQ(View.Columns()[1].RealWidth, nameWidth);
    const std::string name = "controls_grid_" + QString::number(ratio).toStdString() + "x.png";
    if (ratio != 1) {
      ASSERT_TRUE(b.ToImage().save(
          QString::fromStdString((std::filesystem::path(MOVARIX_BUILD_DIR) / name).string())));
    }
  }
  // At ratio 2 the names' cells, inside their grid lines, hold nothing but their face and their text.
  const QRect names(View.ColumnLeft(1) + 1, rowHeight + 1, nameWidth - 3, 3 * rowHeight - 3);
  const QImage sharp = Painted().ToImage();
  ASSERT_EQ(sharp.devicePixelRatio(), 2);
  EXPECT_TRUE(test::HasPixelDetail(sharp, names));
}

TEST_F(HiDpiGrid, RedrawsWhenMovedToAScreenOfAnotherRatio) {
  test::MoveToScreen(Form, *test::ScreenWithRatio(2));
  EXPECT_EQ(Painted().Ratio(), 2);
  test::MoveToScreen(Form, *test::ScreenWithRatio(1));
  // Drawn again by the window itself, in the new screen's pixels.
  EXPECT_FALSE(View.NeedsFill());
  EXPECT_EQ(View.Bitmap().Ratio(), 1);
  EXPECT_EQ(View.Bitmap().Image().size(), View.size());
}

TEST(HiDpiMenu, ItemsAreDrawnInTheStoredPixelsOfTheirScreen) {
  TDForm form("fMenu");
  form.resize(300, 120);
  auto* bar = new QMenuBar;
  QMenu* bots = bar->addMenu("&Bots");
  QAction* start = bots->addAction("&Start All");
  start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  bots->addAction("Sto&p All");
  form.SetMainMenu(bar);
  form.show();
  test::MoveToScreen(form, *test::ScreenWithRatio(2));
  // Flat items, so that only the text can show the detail.
  TFormLook::WindowBackgroundTexture = false;
  TDMenuStyle style;
  bots->setStyle(&style);
  bots->popup(form.mapToGlobal(QPoint(0, bar->height())));
  QApplication::setActiveWindow(bots);
  const QImage image = bots->grab().toImage();
  ASSERT_EQ(image.devicePixelRatio(), 2);
  EXPECT_TRUE(test::HasPixelDetail(image, bots->actionGeometry(start).adjusted(30, 2, -2, -2)));
  ASSERT_TRUE(image.save(
      QString::fromStdString((std::filesystem::path(MOVARIX_BUILD_DIR) / "controls_menu_2x.png").string())));
  bots->hide();
  bots->setStyle(nullptr);
  TFormLook::WindowBackgroundTexture = true;
}

}  // namespace
}  // namespace movarix

// The About box and the system information window: the logo and its animation, the version and statistics
// grids, the machine's values refreshed while shown, and both windows rendered at ratios 1 and 2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "ScreenTestSupport.h"
#include "app/uApplicationStatistics.h"
#include "app/ui/uAbout.h"
#include "app/ui/uSysInfo.h"
#include "controls/uDBitmap.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDView.h"
#include "log/ui/uGUIOutputInfo.h"
#include "process/uSystemInfo.h"
#include "settings/uDIniFile.h"
#include "util/uFormat.h"
#include "util/uMainTimer.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The texts of the grid's shown rows: item name and value.
std::vector<std::pair<std::string, std::string>> GridRows(TDView& view) {
  // Rows are read through RowOrder up to FilteredRowCount, so they come in displayed order and
  // rows hidden by a filter are left out.
  std::vector<std::pair<std::string, std::string>> rows;
  for (int32_t p = 0; p < view.FilteredRowCount(); ++p) {
    const int32_t row = view.RowOrder()[static_cast<size_t>(p)];
    rows.emplace_back(view.CellText(0, row), view.CellText(1, row));
  }
  return rows;
}

std::string Value(TDView& view, const std::string& item) {
  for (const auto& [name, value] : GridRows(view))
    if (name == item) return value;
  // A missing row yields this marker instead of an empty string, so a failed comparison names the
  // row that was absent.
  return "<no row " + item + ">";
}

void Save(QWidget& window, const std::string& name) {
  EXPECT_TRUE(window.grab().save(QString::fromStdString(test::OutputFile(name))));
}

TEST(About, LogoFileSizeAndTheVersionValuesShown) {
  const std::string folder = test::RunFolder() + "about-graphics/";
  fs::create_directories(folder);
  // With the folder still empty, no logo file is found.
  EXPECT_EQ(AboutLogoFile(folder, "Movarix"), "");
  // The internal name serves when no "Logo" exists; any "Logo" comes first, png before the others.
  for (const char* name : {"Movarix.ico", "Movarix.png", "Logo.ico", "Logo.gif", "Logo.png"}) {
    std::ofstream(folder + name) << "x";
    EXPECT_EQ(AboutLogoFile(folder, "Movarix"), folder + name);
  }

  // Traced in the area 312 by 160: 64 by 64 is doubled to 128 by 128; 256 by 256, taller than 160,
  // is halved to 128 by 128; 200 by 100 fits and stays; 700 by 90 is halved once to 350 by 45,
  // which is still wider than 312.
  const struct {
    QSize Picture, Expected;
  } sizes[] = {{{64, 64}, {128, 128}},    // lower than half the area
               {{256, 256}, {128, 128}},  // higher than the area
               {{200, 100}, {200, 100}},
               {{700, 90}, {350, 45}}};  // wider than the area is halved once
  for (const auto& s : sizes)
    EXPECT_EQ(LogoSize(s.Picture, {312, 160}), s.Expected) << s.Picture.width() << "x" << s.Picture.height();

  TProjectInfo info;
  info.SetProjectInfo(piFileVersion, "1.2.3.4");
  info.SetProjectInfo(piEMail, "bots@example.org");
  info.SetProjectInfo(piWeb, "https://example.org/movarix");
  // Only the three values that were set are reported as used, in this order.
  EXPECT_EQ(UsedProjectInfoNames(info), (std::vector<TProjectInfoName>{piFileVersion, piEMail, piWeb}));
  // Without Author, E-Mail and Release values there are no rows for them; the names are split into words.
  test::TSettingsScope settings;
  TfAbout about(nullptr, info);
  EXPECT_EQ(GridRows(*about.DViewAbout),
            (std::vector<std::pair<std::string, std::string>>{{"File Version", "1.2.3.4"},
                                                              {"E Mail", "bots@example.org"},
                                                              {"Web", "https://example.org/movarix"}}));
  EXPECT_EQ(about.DViewAbout->Columns()[0].Caption, "Item Name");
  EXPECT_EQ(about.DViewAbout->Columns()[1].Caption, "Value");
  // The name column takes one third of the grid's width.
  EXPECT_EQ(about.DViewAbout->Columns()[0].Width, about.DViewAbout->width() / 3);
  // A click on a cell that begins with "http" opens the address; other cells open nothing.
  about.show();
  test::TOpenedFiles opened;
  TDView& grid = *about.DViewAbout;
  // This is 3.5 row heights down: below a header of one row height, it is the middle of the third
  // data row, which holds the web address.
  const int32_t y = grid.RowHeight() * 3 + grid.RowHeight() / 2;  // the third row: the address
  // A click on the name column of that same row opens nothing; only the value cell that starts
  // with "http" does.
  QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(grid.ColumnLeft(0) + 4, y));
  EXPECT_TRUE(opened.Files.empty());
  QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(grid.ColumnLeft(1) + 4, y));
  EXPECT_EQ(opened.Files, std::vector<std::string>{"https://example.org/movarix"});
  about.close();
}

TEST(About, TheGeneratedLogoHasOneOfFivePatternsByTheRunCount) {
  std::vector<QImage> patterns;
  // Run counts 0 to 4 must each give a distinct 64 by 64 picture, and a count 5 higher must repeat
  // the same picture.
  for (uint64_t runCount = 0; runCount < 5; ++runCount) {
    const std::unique_ptr<TDBitmap> logo = GeneratedLogo(runCount);
    ASSERT_EQ(QSize(logo->Width(), logo->Height()), QSize(64, 64));
    for (const QImage& earlier : patterns)
      EXPECT_NE(logo->ToImage(), earlier) << "run count " << runCount;
    patterns.push_back(logo->ToImage());
    EXPECT_EQ(GeneratedLogo(runCount + 5)->ToImage(), patterns.back());
  }
}

TEST(About, ALogosTransparentPartsShowWhatLiesBehindIt) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(qRgba(20, 40, 60, 255));
  // Only the top row is fully transparent; every other pixel is the opaque colour (20, 40, 60).
  for (int x = 0; x < 8; ++x)
    image.setPixel(x, 0, qRgba(0, 0, 0, 0));
  const std::string file = test::RunFolder() + "logo-transparent.png";
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  const std::unique_ptr<TDBitmap> logo = ReadLogo(file);
  ASSERT_NE(logo, nullptr);
  ASSERT_TRUE(logo->Transparent);
  TDBitmap target;
  target.SetSize(8, 8, clWhite);
  target.Bmp(0, 0, *logo, ef16);
  // Drawn onto white, the transparent top row stays white while the row below it takes the logo's
  // colour.
  EXPECT_EQ(target.GetPixel(3, 0), clWhite);
  EXPECT_EQ(target.GetPixel(3, 1), RGBColor(20, 40, 60));
  // An unreadable file is reported and leaves no picture.
  std::ofstream(test::RunFolder() + "logo-broken.png") << "not a picture";
  test::TDialogAnswers answers;
  // With GUI output, the read error becomes a message dialog. The TDialogAnswers declared just
  // above answers it, and exactly one must have been shown.
  SetCommonOutput(std::make_shared<TGUIOutputInfo>());
  EXPECT_EQ(ReadLogo(test::RunFolder() + "logo-broken.png"), nullptr);
  SetCommonOutput(nullptr);
  EXPECT_EQ(answers.Shown().size(), 1u);
}

TEST(AboutAnimation, TheEffectRisesAndFallsEachCycleAndTheTypeAdvancesAtItsEnd) {
  TAboutAnimation animation(7);
  std::vector<int> strengths;
  // One whole cycle of steps in a 300 by 150 area. The effect must be 0 during the rest at the
  // start, reach 16 at its peak and be back at 0 by the last tick.
  for (int32_t tick = 1; tick <= TAboutAnimation::CycleTicks; ++tick) {
    animation.Step(300, 150);
    strengths.push_back(animation.Effect());
  }
  EXPECT_EQ(strengths[TAboutAnimation::RestTicks - 2], 0) << "the logo rests first";
  EXPECT_EQ(*std::max_element(strengths.begin(), strengths.end()), 16);
  EXPECT_EQ(strengths.back(), 0) << "and rests again at the end";
  EXPECT_EQ(animation.Typ(), 1) << "the next effect after a whole cycle";
  // After the cycle the type is 1. Two steps back reach 0 and then wrap to the last type; one step
  // forward wraps again to 0.
  animation.PreviousTyp();
  animation.PreviousTyp();
  EXPECT_EQ(animation.Typ(), TAboutAnimation::TypCount - 1) << "a right click from 0 goes to the last";
  animation.NextTyp();
  EXPECT_EQ(animation.Typ(), 0);
}

TEST(AboutAnimation, ParticlesFallFromTheMouseFadeAndLeave) {
  TAboutAnimation animation(11);
  animation.Step(100, 100);
  // No particles appear until a mouse position has been set.
  EXPECT_TRUE(animation.Particles().empty()) << "none before the mouse was over the picture";
  animation.SetMousePosition(50, 10);
  animation.Step(100, 100);
  ASSERT_EQ(animation.Particles().size(), 1u);
  const TParticle first = animation.Particles()[0];
  // The first particle starts 2 pixels below the mouse, within 2 pixels sideways. Its life is 160
  // to 270 less one tick's loss.
  EXPECT_EQ(first.Y, 12);
  EXPECT_LE(std::abs(first.X - 50), 2);
  EXPECT_GE(first.Life, 160 - TAboutAnimation::ParticleLifeLost);
  EXPECT_LE(first.Life, 270 - TAboutAnimation::ParticleLifeLost);
  // Each lives at most 27 ticks, so the count settles; one that reaches the bottom edge leaves early.
  for (int i = 0; i < 60; ++i)
    animation.Step(100, 100);
  // After 60 more ticks, particles are born and die at the same rate, so the count stays between
  // 16 and 27.
  EXPECT_LE(animation.Particles().size(), 27u);
  EXPECT_GE(animation.Particles().size(), 16u);
  // At the bottom edge the new ones leave after a tick; the old ones have used up their lives.
  animation.SetMousePosition(50, 97);
  for (int i = 0; i < 30; ++i)
    animation.Step(100, 100);
  // With the mouse 3 pixels above the bottom edge, each new particle leaves after one tick, and
  // all the older ones have used up their lives within 30 ticks, so exactly one remains.
  EXPECT_EQ(animation.Particles().size(), 1u);
  animation.Reset();
  EXPECT_TRUE(animation.Particles().empty());
  // Reset clears both the particles and the tick count.
  EXPECT_EQ(animation.TickCount(), 0);
}

TEST(AboutAnimation, EveryEffectDrawsTheLogoAndKeepsItsTransparentParts) {
  auto logo = std::make_unique<TDBitmap>();
  logo->SetSize(40, 40, RGBColor(200, 30, 30), 2);
  // The top ten rows are filled with magenta, which is then declared the transparent key colour.
  logo->Bar(0, 0, 39, 9, RGBColor(255, 0, 255), ef16);
  logo->Transparent = true;
  logo->TransparentColor = RGBColor(255, 0, 255);
  for (uint8_t typ = 0; typ < TAboutAnimation::TypCount; ++typ) {
    SCOPED_TRACE(static_cast<int>(typ));
    TAboutAnimation animation(3);
    // Each type is reached by stepping forward from type 0. The animation is then stepped until
    // its effect reaches 16; the assertion checks that those steps did not move it to another
    // type.
    while (animation.Typ() != typ)
      animation.NextTyp();
    // The middle of a cycle: the strongest effect.
    while (animation.Effect() < 16)
      animation.Step(120, 80);
    ASSERT_EQ(animation.Typ(), typ);
    TDBitmap plain, picture;
    plain.SetSize(120, 80, clBlack, 2);
    picture.SetSize(120, 80, clBlack, 2);
    animation.Draw(plain, nullptr, "", false);
    animation.Draw(picture, logo.get(), "", false);
    // Drawing with the logo must differ from drawing without it, so every effect shows something
    // of the logo.
    EXPECT_NE(picture.ToImage(), plain.ToImage()) << "the logo shows";
    // The key colour never reaches the picture.
    for (int32_t y = 0; y < picture.PixelHeight(); ++y)
      for (int32_t x = 0; x < picture.PixelWidth(); ++x)
        ASSERT_NE(*picture.GetPixelAddr(x, y) & 0xFFFFFF, 0xFF00FFu) << x << "," << y;
  }
}

// The About box as the common menu opens it, with this run's statistics.
class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture stands in for the main window: named "fMain", 800 by 600, and shown before any
    // About box opens.
    Main.setObjectName(QStringLiteral("fMain"));
    Main.resize(800, 600);
    Main.show();
  }

  // Members are built in declaration order, so the statistics start after the fresh settings
  // exist; this is why the run count below is 1.
  test::TSettingsScope Settings;
  TApplicationStatistics Statistics;
  QWidget Main;
};

TEST_F(AboutBox, ShowsTheVersionAndTheStatisticsAndComesBackWhereItWas) {
  TfAbout& about = ShowAbout(&Main);
  about.SetStatistics(&Statistics);
  EXPECT_EQ(about.parentWidget(), &Main);
  EXPECT_TRUE(about.isVisible());
  EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(about.isModal());
  EXPECT_EQ(about.windowTitle(), "About");
  ASSERT_NE(about.Logo(), nullptr);
  // The program's logo beside the program is 256 pixels high; the test program has none and shows the
  // generated one.
  EXPECT_EQ(about.Logo()->Width(), 64);

  TDView& grid = *about.DViewAbout;
  EXPECT_TRUE(about.ButtonVersionInfo->Down());
  EXPECT_EQ(Value(grid, "Product Name"), ProjectInfo().GetProjectInfo(piProductName));
  EXPECT_EQ(Value(grid, "Product Version"), ProjectInfo().GetProjectInfo(piProductVersion));
  EXPECT_EQ(Value(grid, "File Version"), ProjectInfo().GetProjectInfo(piFileVersion));
  EXPECT_FALSE(Value(grid, "Product Version").empty());
  // The animation with falling particles, then the pictures of the version view.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 40), about.ImageAbout->mapToGlobal(QPointF(150, 40)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(about.ImageAbout, &move);
  for (int i = 0; i < 12; ++i)
    about.TimerFlashTimer();
  EXPECT_FALSE(about.Animation().Particles().empty());
  Save(about, "desktop_about.png");

  // The two view buttons behave as a pair: pressing Statistics puts it down and releases Version
  // Info, and the grid switches to the statistics rows.
  about.ButtonStatistics->click();
  EXPECT_TRUE(about.ButtonStatistics->Down());
  EXPECT_FALSE(about.ButtonVersionInfo->Down());
  std::vector<std::string> names;
  for (const auto& [name, value] : GridRows(grid)) {
    names.push_back(name);
    EXPECT_FALSE(value.empty()) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Run Count", "Now Run Time", "Total Run Time", "I/O Read Count",
                                             "I/O Read Bytes", "I/O Write Count", "I/O Write Bytes"}));
  EXPECT_EQ(Value(grid, "Run Count"), "1") << "a fresh settings folder: this is the first run";
  EXPECT_EQ(Value(grid, "Total Run Time"), "0:00:00");
  // The expected value uses the same regional number format as the grid.
  EXPECT_EQ(Value(grid, "I/O Read Count"),
            NumberText(TApplicationStatistics::CurrentFileStatistics().ReadCount, 0, osRegional));
  Save(about, "desktop_about_statistics.png");
  test::MoveToScreen(about, *test::ScreenWithRatio(2));
  // FillNow redraws the picture at once on the ratio-2 screen, instead of waiting for the timer.
  about.ImageAbout->FillNow();
  EXPECT_EQ(about.ImageAbout->Bitmap().Ratio(), 2);
  // The logo and the frames in the screen's own pixels, not enlarged from a picture of ratio 1.
  EXPECT_TRUE(test::HasPixelDetail(about.ImageAbout->Bitmap().Image(),
                                   QRect(QPoint(0, 0), about.ImageAbout->size())));
  Save(about, "desktop_about_statistics@2x.png");
  about.ButtonVersionInfo->click();
  Save(about, "desktop_about@2x.png");
  // The window returns to the ratio-1 screen before its position is tested.
  test::MoveToScreen(about, *test::ScreenWithRatio(1));

  // OK hides it; the next time it is the same window at the same place.
  const QPoint place = about.pos() + QPoint(30, 20);
  about.move(place);
  // OK only hides the window and stops its animation timer. The next ShowAbout returns the same
  // object at the position it was moved to.
  about.ButtonOK->click();
  EXPECT_FALSE(about.isVisible());
  EXPECT_FALSE(about.TimerFlash.isActive());
  TfAbout& again = ShowAbout(&Main);
  EXPECT_EQ(&again, &about);
  EXPECT_EQ(again.pos(), place);
  again.close();
}

TEST_F(AboutBox, CtrlAltBShowsTheBuildParameters) {
  TfAbout& about = ShowAbout(&Main);
  // With GUI output in place, the build parameters appear as a message dialog, which the
  // TDialogAnswers below records and answers.
  SetCommonOutput(std::make_shared<TGUIOutputInfo>());
  test::TDialogAnswers answers;
  QTest::keyClick(&about, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  SetCommonOutput(nullptr);
  ASSERT_EQ(answers.Shown().size(), 1u);
  const std::string text = answers.Texts()[0];
  // An rfind at position 0 that returns 0 is a starts-with test.
  EXPECT_EQ(text.rfind("Code generation:\no (Optimization)", 0), 0u) << text;
  for (const char* line :
       {"\nRuntime errors:\nr (Range checking)", "\nDebugging:\nd (Debug information)", "\nh (Show Hints)+"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The build parameters button stays hidden; only the key shortcut reaches them.
  EXPECT_FALSE(about.ButtonBuildParams->isVisible());
  about.close();
}

TEST_F(AboutBox, TheModalVariantRunsInTheNormalWindowOrder) {
  bool onTop = true;
  // The modal variant runs through the dialog-form hook, so the driver receives the window. It
  // records the stay-on-top flag and ends the window with OK, which becomes the returned mrOK.
  test::TFormDriver driver([&](QWidget& window) {
    onTop = window.windowFlags() & Qt::WindowStaysOnTopHint;
    static_cast<TfAbout&>(window).ButtonOK->click();
  });
  EXPECT_EQ(ShowAboutModal(&Main), mrOK);
  EXPECT_EQ(driver.Runs, 1);
  EXPECT_FALSE(onTop);
}

TEST_F(AboutBox, SystemInfoShowsTheMachinesValuesAndRefreshesThemWhileShown) {
  TfAbout& about = ShowAbout(&Main);
  TfSysInfo* shown = nullptr;
  test::TFormDriver driver([&](QWidget& window) {
    auto& info = dynamic_cast<TfSysInfo&>(window);
    shown = &info;
    EXPECT_EQ(info.parentWidget(), &about);
    EXPECT_EQ(info.windowTitle(), "System Info");
    EXPECT_EQ(info.EditOsId->text().toStdString(), OperatingSystem().NameAndVersion());
    const std::string cpu = info.EditCpuId->text().toStdString();
    EXPECT_EQ(cpu.rfind(CPU().Name(), 0), 0u) << cpu;
    EXPECT_NE(cpu.find("Family: "), std::string::npos) << cpu;
    EXPECT_NE(cpu.find("Stepping: "), std::string::npos) << cpu;
    EXPECT_EQ(info.EditCpuThreads->text().toStdString(), std::to_string(CPU().LogicalProcessorCount()));
    EXPECT_TRUE(info.EditCpuFrequency->text().endsWith(" Hz"));
    EXPECT_EQ(info.EditMBoardCounter->text().toStdString(),
              NumberText(MainTimer.Frequency(), 0, osRegional) + " Hz");
    EXPECT_TRUE(info.EditCpuUsage->text().endsWith("%"));
    // Every memory value must be a number followed by one of the listed units.
    for (auto& row : info.EditMemory)
      for (TDEdit* edit : row)
        EXPECT_TRUE(edit->text().contains(QRegularExpression("^[0-9.,]+ (bytes?|KiB|MiB|GiB|TiB)$")))
            << edit->objectName().toStdString() << ": " << edit->text().toStdString();
    EXPECT_TRUE(info.EditOsId->isReadOnly());
    Save(info, "desktop_sysinfo.png");
    test::MoveToScreen(info, *test::ScreenWithRatio(2));
    Save(info, "desktop_sysinfo@2x.png");
    // Refreshed once a second while shown.
    info.EditCpuUsage->clear();
    EXPECT_TRUE(test::WaitUntil([&] { return !info.EditCpuUsage->text().isEmpty(); }, 3s));
    info.ButtonOK->click();
  });
  about.ButtonSysInfo->click();
  ASSERT_EQ(driver.Runs, 1);
  ASSERT_NE(shown, nullptr);
  // After OK, the window object still exists but is hidden, and its refresh timer has stopped.
  EXPECT_FALSE(shown->isVisible());
  EXPECT_FALSE(shown->TimerRefresh.isActive()) << "the refresh stops with the window";
  about.close();
}

}  // namespace
}  // namespace movarix

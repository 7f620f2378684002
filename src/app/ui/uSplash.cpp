/*
 * Builds and runs the splash window. Each show calls Prepare, which picks the logo, sizes the
 * window with SplashSize, draws background, text layer and frame into FPicture, and starts the
 * wait. The 40 ms timer then moves the state from stWait to stClosing once MinimumTime has passed
 * and lowers the opacity over HideTime until the window closes. closeEvent refuses any close
 * before the fade, so every way out passes through WantClose. TGUISplashScreen owns one such
 * window and forwards to it.
 */
#include "app/ui/uSplash.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "controls/uDText.h"
#include "files/uFiles.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

constexpr TColor clSilver = RGBColor(0xC0, 0xC0, 0xC0);
constexpr TColor clRed = RGBColor(0xFF, 0, 0);
constexpr TColor clGreen = RGBColor(0, 0xFF, 0);
constexpr TColor clBlue = RGBColor(0, 0, 0xFF);

const std::string& Info(TProjectInfoName name) {
  return ProjectInfo().GetProjectInfo(name);
}

QSize WorkArea(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  // With no screen at all, a 1024 × 768 work area is assumed.
  return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

// The release date in the short date form: empty without a release value, "unknown" when it is no date.
std::string ReleaseText() {
  const std::string& release = Info(piRelease);
  if (release.empty()) return {};
  try {
    // A release value that ParseDate rejects gives "unknown" instead of an exception.
    return DateText(osRegional, ParseDate(release));
  } catch (const std::exception&) {
    return "unknown";
  }
}

QFont BoldFont(const char* family, int points) {
  QFont font{QString::fromLatin1(family)};
  font.setPointSize(points);
  font.setBold(true);
  return font;
}

// White text with a drop shadow in a darker shade.
void ShadowedText(TDCanvas& canvas, int32_t x, int32_t y, const QString& text, int32_t points) {
  // The shadow offset grows with the font: 10 points give 10 / 16 + 1 = 1 pixel, 32 points give 3.
  const int32_t offset = points / 16 + 1;
  canvas.TextOut(x + offset, y + offset, text, RGBColor(0x40, 0x40, 0x40));
  canvas.TextOut(x, y, text, clWhite);
}

}  // namespace

std::string CopyrightLine(const std::string& legalCopyright, const std::string& companyName) {
  // "(c) X" with the maker "X" stays as it is, while "(c) 2000" with "X" becomes "(c) 2000 X".
  if (companyName.empty() || legalCopyright.find(companyName) != std::string::npos) return legalCopyright;
  if (legalCopyright.empty()) return companyName;
  return legalCopyright + " " + companyName;
}

std::string FindLogo(const std::string& graphDir) {
  // The first match wins in this order, so Logo.png is taken before Logo.jpg.
  for (const char* extension : {"tiff", "tif", "tga", "png", "gif", "jfif", "jpeg", "jpg", "bmp"}) {
    const std::string file = graphDir + "Logo." + extension;
    if (FileExists(file)) return file;
  }
  return {};
}

QSize SplashSize(const QSize& picture, const QSize& workArea) {
  QSize size(ScaleByDpi(512), ScaleByDpi(384));
  if (!picture.isEmpty()) {
    size = picture;
    // Doubling keeps the aspect ratio: 100 × 80 becomes 200 × 160, and because 160 is below 192 it
    // doubles again to 400 × 320.
    while (size.width() < ScaleByDpi(200) || size.height() < ScaleByDpi(192))
      size *= 2;
  }
  while (size.width() > workArea.width() * 3 / 4 || size.height() > workArea.height() * 3 / 4) {
    // Halving stops below 2 pixels, so the size never reaches zero; 1600 × 1200 in a 1920 × 1080
    // area (limit 1440 × 810) halves once to 800 × 600.
    if (size.width() < 2 || size.height() < 2) break;
    size /= 2;
  }
  return size;
}

TfSplash::TfSplash(QWidget* parent)
    : TDForm("fSplash", parent), BorderSize(ScaleByDpi(7)), FLabelState(new QLabel(this)) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  SetBackground(baNone);
  setMouseTracking(true);
  // Only a first size; Prepare replaces it on each show.
  resize(512, 384);
  FLabelState->setObjectName(QStringLiteral("LabelState"));
  FLabelState->setAttribute(Qt::WA_TranslucentBackground);
  FLabelState->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  FLabelState->move(0, 0);
  // The same 40 ms step drives both the wait and the fade.
  FTimer1.setInterval(40);
  QObject::connect(&FTimer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TfSplash::~TfSplash() = default;

void TfSplash::WantClose() {
  // A second call keeps the running fade's start time, so a click during the fade does not restart
  // it.
  if (FState == stClosing) return;
  FState = stClosing;
  FStopwatch.Restart();
}

void TfSplash::Prepare() {
  // A name set before the show is kept; only an empty name searches the Graphics folder.
  if (FileName.empty()) FileName = FindLogo(GraphDir());
  setCursor(Qt::WaitCursor);
  TDBitmap logo;
  const bool picture = LoadLogo(logo);
  const QSize size = SplashSize(picture ? QSize(logo.Width(), logo.Height()) : QSize(), WorkArea(*this));
  resize(size);
  DrawPicture(picture ? &logo : nullptr, size);
  if (AddSplashScreenProjectName) FLabelState->move(BorderSize, BorderSize);
  FLabelState->resize(size.width() - 2 * BorderSize, FLabelState->sizeHint().height());
  // With the project name the window starts at MaxAlphaBlendValue, otherwise fully opaque; the
  // fade always begins from MaxAlphaBlendValue.
  setWindowOpacity((AddSplashScreenProjectName ? MaxAlphaBlendValue : 255) / 255.0);
  FState = stWait;
  FStopwatch.Restart();
}

bool TfSplash::LoadLogo(TDBitmap& logo) const {
  return !FileName.empty() && logo.LoadFromFileEx(FileName) && !logo.Empty();
}

void TfSplash::DrawPicture(const TDBitmap* logo, const QSize& size) {
  FPicture.SetSize(size.width(), size.height(), clBtnFace, devicePixelRatioF());
  if (logo) {
    FPicture.Resize(size.width(), size.height(), {}, logo);
  } else {
    FPicture.GenerateRGB(gfLineHorz, clRed, clGreen, clBlue, clSilver, ef16);
    FPicture.GenerateRGB(gfFade2x, clWhite, clBlack, clWhite, clBlack, ef08);
  }
  DrawTextLayer();
  if (AddSplashScreenProjectName)
    FPicture.Border(0, 0, FPicture.Width() - 1, FPicture.Height() - 1, clWhite, clWhite, BorderSize, ef16);
}

void TfSplash::DrawTextLayer() {
  TDBitmap layer;
  // The layer is filled with its own transparent colour, so merging it at the end adds only the
  // drawn text to the picture.
  layer.SetSize(FPicture.Width(), FPicture.Height(), clSilver, FPicture.Ratio());
  layer.Transparent = true;
  layer.TransparentColor = clSilver;
  TDCanvas& canvas = layer.Canvas();
  if (AddSplashScreenProjectName) {
    canvas.SetFont(BoldFont("Times New Roman", 20));
    const QString title = QString::fromStdString(Info(piProductName) + " " + Info(piProductVersion));
    const int32_t inset = 16;
    const QString shown = CutText(canvas, title, layer.Width() - 2 * inset - 2);
    canvas.FontColor = clWhite;
    DrawOutlinedText(canvas, (layer.Width() - canvas.TextWidth(shown)) / 2,
                     (layer.Height() - canvas.TextHeight()) / 2, shown, RGBColor(0x50, 0x50, 0x50));
  }
  constexpr int32_t points = 10;
  canvas.SetFont(BoldFont("Tahoma", points));
  const int32_t y = layer.Height() - (BorderSize + 2) - canvas.TextHeight();
  std::string left = ReleaseText();
  // Without the title line, the version goes into the bottom-left text, as in "1.2 (date)"; with
  // the title it already shows there.
  if (!AddSplashScreenProjectName) left = Info(piProductVersion) + " (" + left + ")";
  ShadowedText(canvas, BorderSize + 2, y, QString::fromStdString(left), points);
  const QString right = QString::fromStdString(CopyrightLine(Info(piLegalCopyright), Info(piCompanyName)));
  ShadowedText(canvas, layer.Width() - (BorderSize + 3) - canvas.TextWidth(right), y, right, points);
  canvas.EndPaint();
  FPicture.Bmp(0, 0, layer, ef16);
}

void TfSplash::Timer1Timer() {
  const TTimeSpan elapsed = FStopwatch.Elapsed();
  if (FState == stWait) {
    if (elapsed >= MinimumTime) WantClose();
    return;
  }
  if (elapsed <= HideTime) {
    // The remaining fraction falls from 1 to 0; at 750 of 1500 ms it is 0.5, giving 240 × 0.5 =
    // 120 out of 255.
    const double left = static_cast<double>((HideTime - elapsed).Ticks) / static_cast<double>(HideTime.Ticks);
    setWindowOpacity(std::lround(MaxAlphaBlendValue * left) / 255.0);
    return;
  }
  // After HideTime the state is stClosing, so closeEvent lets this close through.
  close();
}

void TfSplash::showEvent(QShowEvent* event) {
  Prepare();
  move(CenterPoint());
  FTimer1.start();
  TDForm::showEvent(event);
}

void TfSplash::hideEvent(QHideEvent* event) {
  unsetCursor();
  TDForm::hideEvent(event);
  // With PromptlyClose, hiding closes the window at once, without a fade.
  if (PromptlyClose) {
    FState = stClosing;
    close();
    return;
  }
  if (FStopwatch.Elapsed() >= MinimumTime) WantClose();
}

void TfSplash::closeEvent(QCloseEvent* event) {
  // A close asked for during the wait starts the fade instead, and the window stays open.
  if (FState != stClosing) {
    event->ignore();
    WantClose();
    return;
  }
  FTimer1.stop();
  // After the picture is freed, paintEvent only fills the button face colour.
  FPicture.FreeImage();
  TDForm::closeEvent(event);
}

void TfSplash::paintEvent(QPaintEvent*) {
  // When the window moves to a screen with another pixel ratio, the picture is rebuilt at the same
  // size for that ratio.
  if (!FPicture.Empty() && FPicture.Ratio() != devicePixelRatioF()) {
    // Moved to a screen of another pixel ratio.
    TDBitmap logo;
    DrawPicture(LoadLogo(logo) ? &logo : nullptr, QSize(FPicture.Width(), FPicture.Height()));
  }
  QPainter painter(this);
  if (FPicture.Empty()) {
    painter.fillRect(rect(), ToQColor(clBtnFace));
    return;
  }
  FPicture.DrawTo(painter, 0, 0);
}

void TfSplash::mousePressEvent(QMouseEvent* event) {
  WantClose();
  TDForm::mousePressEvent(event);
}

void TfSplash::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The first move records the start point; a later one 16 pixels away closes, since 256 is 16
  // squared: dx 10 and dy 13 give 100 + 169 = 269.
  if (FMoveCount++ == 0) {
    FFirstX = p.x();
    FFirstY = p.y();
  } else {
    const int32_t dx = p.x() - FFirstX, dy = p.y() - FFirstY;
    if (dx * dx + dy * dy >= 256) WantClose();
  }
  TDForm::mouseMoveEvent(event);
}

TGUISplashScreen::TGUISplashScreen() = default;
TGUISplashScreen::~TGUISplashScreen() = default;

void TGUISplashScreen::Show() {
  // One window is made and reused for every later Show.
  if (!FWindow) FWindow = std::make_unique<TfSplash>();
  FWindow->show();
}

void TGUISplashScreen::AddMessage(const std::string& text) {
  // Before the first Show, messages are dropped.
  if (!FWindow) return;
  FWindow->LabelState()->setText(QString::fromStdString(text));
  FWindow->LabelState()->adjustSize();
  // repaint draws the label at once, without waiting for the event loop.
  FWindow->LabelState()->repaint();
}

void TGUISplashScreen::Hide() {
  // Hiding fades the window out rather than closing it at once.
  if (FWindow) FWindow->WantClose();
}

}  // namespace movarix

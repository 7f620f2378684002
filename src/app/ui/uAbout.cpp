/*
 * Builds and runs the About dialog. The constructor collects the non-empty version values, creates
 * the controls, lays them out, hooks the flash timer to the application's active state and reads
 * its settings, either through the main settings file or directly, before showing the version
 * view. The grid holds no data of its own: it asks RowCount and Row through callbacks, and
 * SetViewInfo switches between the two views and rebuilds it. LoadLogo supplies the picture,
 * ShownLogo keeps a scaled copy for the screen, and each timer tick steps the animation and
 * repaints it. Mouse events on the picture feed the animation and can start a window move.
 */
#include "app/ui/uAbout.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <filesystem>

#include "app/uApplicationStatistics.h"
#include "app/uCommonApplication.h"
#include "app/ui/uDesktopOpen.h"
#include "app/ui/uSysInfo.h"
#include "controls/uDBitmap.h"
#include "controls/uDButton.h"
#include "controls/uDView.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "files/uStartupEnvironment.h"
#include "log/uMessages.h"
#include "settings/uDictionary.h"
#include "settings/ui/uIniFileUI.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// The colour that stands for the transparent parts of a logo; no logo of ours uses it.
constexpr TColor LogoKeyColor = RGBColor(0xFF, 0x00, 0xFF);

// Must match the seven names below and the cases of Row, where row 6 falls to the default case
// (bytes written).
constexpr int32_t StatisticsRowCount = 7;

const char* const StatisticsNames[StatisticsRowCount] = {
    "Run Count",      "Now Run Time",    "Total Run Time", "I/O Read Count",
    "I/O Read Bytes", "I/O Write Count", "I/O Write Bytes"};

// Passes the span as whole milliseconds to TimeSpanText with days as the largest unit and regional
// formatting.
std::string RunTimeText(TTimeSpan time) {
  return TimeSpanText(tdDays, 0, false, osRegional, time.ToMillisecondsInt());
}

// The switches of the build as this compiler tells them.
struct TBuildSwitch {
  // Set only on the first switch of a group; BuildParamsText writes it on its own line before that
  // switch.
  const char* Heading;  // starts a group, or nullptr
  const char* Name;
  bool On;
};

// Each flag is fixed at compile time from a predefined macro; NDEBUG switches assert off, so
// Assertions is its inverse.
constexpr bool Optimized =
#ifdef __OPTIMIZE__
    true;
#else
    false;
#endif
constexpr bool Assertions =
#ifdef NDEBUG
    false;
#else
    true;
#endif
constexpr bool RangeChecks =
#ifdef _GLIBCXX_ASSERTIONS
    true;
#else
    false;
#endif
constexpr bool DebugInformation =
#ifdef MOVARIX_DEBUG_INFO
    true;
#else
    false;
#endif
constexpr bool TypeInformation =
#ifdef __GXX_RTTI
    true;
#else
    false;
#endif

}  // namespace

// All "Logo" files are tried before any with the internal name, each in extension order. For
// example, graphDir "g/" and internal name "App" give g/Logo.png through g/Logo.ico, then
// g/App.png onwards. The directory is joined without a separator, so it must end with one. An
// empty internal name is skipped by the empty check.
std::string AboutLogoFile(const std::string& graphDir, const std::string& internalName) {
  for (const std::string& name : {std::string("Logo"), internalName})
    for (const char* extension : {"png", "gif", "jpg", "jpeg", "ico"}) {
      const std::string file = graphDir + name + "." + extension;
      if (!name.empty() && FileExists(file)) return file;
    }
  return {};
}

std::unique_ptr<TDBitmap> ReadLogo(const std::string& fileName) {
  auto logo = std::make_unique<TDBitmap>();
  QImage image(QString::fromStdString(fileName));
  // A file QImage cannot read is not given up yet; the bitmap's own loader gets a second try, and
  // nullptr comes back only if that fails or gives an empty bitmap.
  if (image.isNull()) {
    // The bitmap's own reader says what is wrong with the file.
    if (!logo->LoadFromFileEx(fileName) || logo->Empty()) return nullptr;
    return logo;
  }
  // The picture is taken one file pixel per bitmap pixel, whatever pixel ratio the image carried.
  image.setDevicePixelRatio(1);
  // Only images with alpha get a key colour; others keep Transparent false and TransparentColor
  // clNone.
  const bool keyed = image.hasAlphaChannel();
  if (keyed) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(RedOf(LogoKeyColor), GreenOf(LogoKeyColor), BlueOf(LogoKeyColor));
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      // Alpha becomes one bit: a pixel with alpha 100 becomes the opaque key colour, and one with
      // alpha 200 keeps its colour with alpha 255.
      for (int x = 0; x < image.width(); ++x)
        line[x] = qAlpha(line[x]) < 128 ? key : (line[x] | 0xFF000000u);
    }
  }
  logo->FromImage(image);
  logo->Transparent = keyed;
  logo->TransparentColor = keyed ? LogoKeyColor : clNone;
  // An empty result gives nullptr, so LoadLogo falls back to the generated logo.
  if (logo->Empty()) return nullptr;
  return logo;
}

// At most one doubling or halving per call, with doubling checked first. With an area of 300 x
// 160, a 100 x 100 picture is narrower than 150 and becomes 200 x 200. A 400 x 100 picture is
// neither narrower than 150 nor lower than 80, but is wider than 300, so it becomes 200 x 50.
QSize LogoSize(const QSize& picture, const QSize& area) {
  if (picture.width() < area.width() / 2 || picture.height() < area.height() / 2) return picture * 2;
  if (picture.width() > area.width() || picture.height() > area.height()) return picture / 2;
  return picture;
}

// Walks every name in enum order. The result fixes both the rows and the order of the version
// grid.
std::vector<TProjectInfoName> UsedProjectInfoNames(const TProjectInfo& info) {
  std::vector<TProjectInfoName> used;
  for (size_t i = 0; i < ProjectInfoNameCount; ++i) {
    const auto name = static_cast<TProjectInfoName>(i);
    if (!info.GetProjectInfo(name).empty()) used.push_back(name);
  }
  return used;
}

std::string BuildParamsText() {
  // The switches of the program's original compiler, each with what this build does in its place: stack
  // frames, the division fix and the reference information have no counterpart here; records are always
  // aligned and failed input and output always raise.
  const TBuildSwitch switches[] = {
      {"Code generation:", "o (Optimization)", Optimized},
      {nullptr, "w (Stack frames)", false},
      {nullptr, "u (Pentium-safe FDIV)", false},
      {nullptr, "a (Record field alignment)", true},
      {"Runtime errors:", "r (Range checking)", RangeChecks},
      {nullptr, "i (I/O checking)", true},
      {nullptr, "q (Overflow checking)", false},
      {"Debugging:", "d (Debug information)", DebugInformation},
      {nullptr, "l (Local symbols)", DebugInformation},
      {nullptr, "y (Reference info)", false},
      {nullptr, "c (Assertions)", Assertions},
      {nullptr, "m (Runtime type information)", TypeInformation},
      {nullptr, "h (Show Hints)", true},
  };
  // An optimized build starts with "Code generation:" and then "o (Optimization)+", each on its
  // own line.
  std::string text;
  for (const TBuildSwitch& s : switches) {
    if (s.Heading) text += std::string(s.Heading) + "\n";
    text += std::string(s.Name) + (s.On ? "+" : "-") + "\n";
  }
  return text;
}

// FUsedValues is filled before CreateControls because the grid's row-count callback reads it.
// SetViewInfo comes last so that the grid is built with the final layout.
TfAbout::TfAbout(QWidget* parent, const TProjectInfo& info) : TDialogForm("fAbout", parent), FInfo(info) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SetCaption("About");
  FUsedValues = UsedProjectInfoNames(FInfo);
  CreateControls();
  // The same scaled 328 x 441 is both the minimum and the starting size.
  const QSize client(ScaleByDpi(328), ScaleByDpi(441));
  setMinimumSize(client);
  resize(client);
  LayOut();
  TimerFlash.setInterval(FlashIntervalMs);
  connect(&TimerFlash, &QTimer::timeout, this, [this] { TimerFlashTimer(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { UpdateTimer(); });
  Loaded();
  // With a main settings file, RWOptions is registered there and its token is kept for the
  // destructor; without one, the options are read once here.
  if ((FSettings = MainIni())) {
    FSettingsToken = FSettings->RegisterRW([this](bool save) { RWOptions(save); });
  } else {
    RWOptions(false);
  }
  SetViewInfo(aiVersionInfo);
}

// If the file it registered with is still the main one, the callback is unregistered. Otherwise,
// with no file or a changed main file, the settings are saved directly. Exceptions are caught and
// reported, so none leave the destructor.
TfAbout::~TfAbout() {
  try {
    if (FSettings && FSettings == MainIni())
      FSettings->UnregisterRW(FSettingsToken);
    else
      RWOptions(true);
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TfAbout::CreateControls() {
  ImageAbout = NewNamed<TDImage>(this, "ImageAbout");
  // The picture is drawn on demand; the event filter routes its mouse events to ImageMouse.
  ImageAbout->OnFill = [this](TDImage&) { FillImage(); };
  ImageAbout->installEventFilter(this);
  DViewAbout = NewNamed<TDView>(this, "DViewAbout");
  // Empty captions until the grid is built, so that the window's translation leaves them alone.
  DViewAbout->SetColumnCount(2);
  for (int32_t i = 0; i < 2; ++i)
    DViewAbout->Column(i).Caption.clear();
  // Both callbacks read the current view each time, so a rebuild only needs a new row count.
  DViewAbout->OnGetRowCount = [this](TDView&) { return RowCount(); };
  DViewAbout->OnGetData = [this](TDView&, std::string& data, int32_t column, int32_t row, const TRect&) {
    const auto [name, value] = Row(row);
    data = column == 0 ? name : value;
  };
  DViewAbout->OnCellClick = [this](TDView&, int32_t column, int32_t row, Qt::KeyboardModifiers) {
    CellClick(column, row);
  };
  ButtonVersionInfo = AddButton("ButtonVersionInfo", "&Version Info");
  // The Tag carries the TAboutView value, so one handler serves both view buttons.
  ButtonVersionInfo->setProperty("Tag", int32_t{aiVersionInfo});
  ButtonStatistics = AddButton("ButtonStatistics", "&Statistics");
  ButtonStatistics->setProperty("Tag", int32_t{aiStatistics});
  for (TDButton* button : {ButtonVersionInfo, ButtonStatistics})
    connect(button, &QPushButton::clicked, this, [this, button] { ViewButtonClick(button); });
  ButtonSysInfo = AddButton("ButtonSysInfo", "&System Info...");
  connect(ButtonSysInfo, &QPushButton::clicked, this, [this] { ShowSysInfo(this); });
  ButtonBuildParams = AddButton("ButtonBuildParams", "&Build Params");
  // Hidden; Ctrl+Alt+B in keyPressEvent shows the same text.
  ButtonBuildParams->hide();
  connect(ButtonBuildParams, &QPushButton::clicked, this, [this] { ShowBuildParams(); });
  ButtonOK = AddCloseOK();
}

// At scale 1 with a border of 8 and a height of 441, the picture covers 8..167 and the view
// buttons start at 176. The grid runs from 204 with height 409 - 8 - 204 = 197, and the bottom
// buttons sit at 409. std::max keeps sizes from going negative in a tiny window.
void TfAbout::LayOut() {
  const int32_t border = FormBorder(), w = width(), h = height();
  const int32_t inner = std::max(0, w - 2 * border);
  const int32_t buttonW = ScaleByDpi(96), buttonH = ScaleByDpi(24);
  ImageAbout->setGeometry(border, border, inner, ScaleByDpi(160));
  const int32_t viewTop = ImageAbout->geometry().bottom() + 1 + border;
  ButtonVersionInfo->setGeometry(border, viewTop, buttonW, buttonH);
  ButtonStatistics->setGeometry(2 * border + buttonW, viewTop, buttonW, buttonH);
  const int32_t gridTop = viewTop + buttonH + border / 2;
  const int32_t bottomTop = h - border - buttonH;
  DViewAbout->setGeometry(border, gridTop, inner, std::max(0, bottomTop - border - gridTop));
  ButtonSysInfo->setGeometry(border, bottomTop, buttonW, buttonH);
  ButtonBuildParams->setGeometry(2 * border + buttonW, bottomTop, buttonW, buttonH);
  PlaceDialogButtons({ButtonOK}, w, h);
}

// An explicitly set object wins over the application's. With neither, the result is nullptr, and
// Row shows "N/A" for the first three statistics.
TApplicationStatistics* TfAbout::Statistics() const {
  if (FStatistics) return FStatistics;
  return CommonApplication() ? CommonApplication()->Statistics() : nullptr;
}

void TfAbout::SetViewInfo(TAboutView view) {
  FViewInfo = view;
  ButtonVersionInfo->SetDown(view == aiVersionInfo);
  ButtonStatistics->SetDown(view == aiStatistics);
  RebuildGrid();
}

void TfAbout::ViewButtonClick(TDButton* button) {
  SetViewInfo(static_cast<TAboutView>(button->property("Tag").toInt()));
}

// Column widths are a third and two thirds less 24 of the grid width; a width of 312 gives 104 and
// 184. Captions are translated here, once the grid is built.
void TfAbout::RebuildGrid() {
  DViewAbout->ScrollTo(0, 0);
  DViewAbout->DeselectAll();
  const int32_t w = DViewAbout->width();
  DViewAbout->SetColumn(0, TranslateText("Item Name"), w / 3, taLeftJustify);
  DViewAbout->SetColumn(1, TranslateText("Value"), w * 2 / 3 - 24, taLeftJustify);
  DViewAbout->SetRowCount(RowCount());
  DViewAbout->DataChanged();
}

int32_t TfAbout::RowCount() const {
  return FViewInfo == aiVersionInfo ? static_cast<int32_t>(FUsedValues.size()) : StatisticsRowCount;
}

// A row outside the range gives an empty pair. In the version view only the name is translated.
// The file counters are read again on every call, so each repaint shows current values; rows 3 to
// 6 need no statistics object.
std::pair<std::string, std::string> TfAbout::Row(int32_t row) const {
  if (row < 0 || row >= RowCount()) return {};
  if (FViewInfo == aiVersionInfo) {
    const TProjectInfoName name = FUsedValues[static_cast<size_t>(row)];
    return {TranslateText(SplitWords(ProjectInfoKeyName(name))), FInfo.GetProjectInfo(name)};
  }
  TApplicationStatistics* statistics = Statistics();
  const TFileCounters files = TApplicationStatistics::CurrentFileStatistics();
  std::string value;
  switch (row) {
    case 0:
      value = statistics ? NumberText(statistics->RunCount(), 0, osRegional) : "N/A";
      break;
    case 1:
      value = statistics ? RunTimeText(statistics->ElapsedTime()) : "N/A";
      break;
    case 2:
      value = statistics ? RunTimeText(statistics->TotalElapsedTime()) : "N/A";
      break;
    case 3:
      value = NumberText(files.ReadCount, 0, osRegional);
      break;
    case 4:
      value = SizeText(osRegional, static_cast<int64_t>(files.ReadBytes));
      break;
    case 5:
      value = NumberText(files.WriteCount, 0, osRegional);
      break;
    default:
      value = SizeText(osRegional, static_cast<int64_t>(files.WriteBytes));
      break;
  }
  return {TranslateText(StatisticsNames[row]), value};
}

// Column and row are display positions; the column and row orders map them to data indexes, since
// the grid can reorder or filter. Any value starting with "http", including "https", is opened.
void TfAbout::CellClick(int32_t column, int32_t row) {
  if (column < 0 || row < 0 || row >= DViewAbout->FilteredRowCount()) return;
  const int32_t dataColumn = DViewAbout->ColumnOrder()[static_cast<size_t>(column)];
  const int32_t dataRow = DViewAbout->RowOrder()[static_cast<size_t>(row)];
  const std::string text = DViewAbout->CellText(dataColumn, dataRow);
  if (text.rfind("http", 0) == 0) OpenWithDesktop(text);
}

// An empty name skips reading. The generated logo uses run count 0 without statistics. The scaled
// copy is dropped so ShownLogo builds it again.
void TfAbout::LoadLogo(const std::string& fileName) {
  FBmpAbout = fileName.empty() ? nullptr : ReadLogo(fileName);
  if (!FBmpAbout) {
    const TApplicationStatistics* statistics = Statistics();
    FBmpAbout = GeneratedLogo(statistics ? statistics->RunCount() : 0);
  }
  FShownLogo.reset();
  ImageAbout->Invalidate();
}

// The size is recomputed on each call. The scaled copy is rebuilt only when the size or the
// picture's pixel ratio differs, as after moving to a screen with another ratio.
const TDBitmap* TfAbout::ShownLogo() {
  if (!FBmpAbout) return nullptr;
  const QSize size = LogoSize(QSize(FBmpAbout->Width(), FBmpAbout->Height()), ImageAbout->size());
  const double ratio = ImageAbout->Bitmap().Ratio();
  if (!FShownLogo || FShownLogo->Width() != size.width() || FShownLogo->Height() != size.height() ||
      FShownLogo->Ratio() != ratio)
    FShownLogo = ScaledPicture(*FBmpAbout, size.width(), size.height(), ratio);
  return FShownLogo.get();
}

void TfAbout::FillImage() {
  FAnimation.Draw(ImageAbout->Bitmap(), ShownLogo(), FInfo.GetProjectInfo(piProductName),
                  ImageAbout->IsFocused());
}

// A pending reset from showEvent or ResetAnimation is applied on the next tick, so the name shows
// again after each show. Particles are bounded by the picture's logical size.
void TfAbout::TimerFlashTimer() {
  if (FReset) {
    FAnimation.Reset();
    FReset = false;
  }
  FAnimation.Step(ImageAbout->width(), ImageAbout->height());
  ImageAbout->Invalidate();
}

// Runs on show and on every change of the application's state; hideEvent stops the timer itself.
void TfAbout::UpdateTimer() {
  if (isVisible() && QGuiApplication::applicationState() == Qt::ApplicationActive)
    TimerFlash.start();
  else
    TimerFlash.stop();
}

void TfAbout::ShowBuildParams() {
  ShowInformation(BuildParamsText());
}

// Saving stops after the position and grid settings are written. Reading goes on to lay out and
// rebuild, so the read values take effect.
void TfAbout::RWOptions(bool save) {
  RWFormPos(this, save);
  if (TDIniFile* ini = MainIni()) DViewAbout->Serialize(*ini, save);
  if (save) return;
  // A hidden window hears of its new size only when shown.
  LayOut();
  RebuildGrid();
}

void TfAbout::showEvent(QShowEvent* event) {
  // Set before the base call so the first tick after showing restarts the animation; UpdateTimer
  // follows, when isVisible is true.
  FReset = true;
  TDialogForm::showEvent(event);
  UpdateTimer();
}

void TfAbout::hideEvent(QHideEvent* event) {
  TimerFlash.stop();
  TDialogForm::hideEvent(event);
}

void TfAbout::resizeEvent(QResizeEvent* event) {
  LayOut();
  TDialogForm::resizeEvent(event);
}

void TfAbout::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is masked out so the check holds however B is reported; any other extra
  // modifier, such as Shift, makes it miss.
  if (event->key() == Qt::Key_B &&
      (event->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::AltModifier)) {
    ShowBuildParams();
    return;
  }
  TDialogForm::keyPressEvent(event);
}

bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
  // Only events on the picture are examined, and they are eaten only when a system move has
  // started.
  if (watched == ImageAbout && ImageMouse(event)) return true;
  return TDialogForm::eventFilter(watched, event);
}

// Every press, move or release updates where particles start. A left press steps the effect type
// forward and a right press steps it back. Holding a button and moving at least the drag distance
// starts one system move per press; its result decides whether the move event is consumed. Other
// event types pass on untouched.
bool TfAbout::ImageMouse(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint p = mouse->position().toPoint();
  FAnimation.SetMousePosition(p.x(), p.y());
  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() == Qt::LeftButton) FAnimation.NextTyp();
    if (mouse->button() == Qt::RightButton) FAnimation.PreviousTyp();
    FPressPosition = p;
    FDragging = false;
    ImageAbout->Invalidate();
    return false;
  }
  if (type == QEvent::MouseButtonRelease) {
    FDragging = false;
    return false;
  }
  // Pressing a button on the picture and moving lets the window manager move the window.
  if (mouse->buttons() != Qt::NoButton && !FDragging &&
      (p - FPressPosition).manhattanLength() >= QApplication::startDragDistance()) {
    FDragging = true;
    if (QWindow* window = windowHandle()) return window->startSystemMove();
  }
  return false;
}

// The QPointer turns null when the dialog is deleted, so the next call creates a new one. The logo
// path is worked out on every call, so a changed file shows on the next call.
TfAbout& ShowAbout(QWidget* mainForm) {
  static QPointer<TfAbout> kept;
  const std::string logo = AboutLogoFile(GraphDir(), ProjectInfo().GetProjectInfo(piInternalName));
  if (!kept) {
    kept = new TfAbout(mainForm);
    kept->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  TfAbout& about = *kept;
  about.LoadLogo(logo);
  about.show();
  about.BringToFront();
  return about;
}

TModalResult ShowAboutModal(QWidget* owner) {
  // A window without an owner is freed by its modal run; one with an owner here.
  auto* about = new TfAbout(owner);
  about->LoadLogo(AboutLogoFile(GraphDir(), ProjectInfo().GetProjectInfo(piInternalName)));
  const TModalResult result = about->ShowModal();
  // deleteLater frees the dialog once control returns to the event loop, after the result is read.
  if (owner) about->deleteLater();
  return result;
}

}  // namespace movarix

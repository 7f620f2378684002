/*
 * Holds the common base window and the helpers it relies on. The helpers scale pixel counts by the
 * screen's dots per inch, give the window margin and font, and load the form texture once. TDForm
 * builds a cached background bitmap, which UpdateBackBitmap rebuilds on resize, show and palette
 * change, and paintEvent draws it with the OnPaint hook before or after it. Loaded runs after
 * construction: it places the window, reads its options and then translates it. Translate keeps
 * each control's English original in a slot, so it can run again when the language changes.
 */
#include "controls/uDForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <filesystem>

#include "controls/uDView.h"
#include "controls/uTranslate.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"

namespace movarix {

namespace {

// The slot under which the window's translated caption keeps its English original.
constexpr char CaptionSlot[] = "caption";

// Submenus are translated recursively. Separators keep their empty text, and mnemonics are made
// unique among the menu's actions once the texts are translated.
void TranslateMenu(QMenu* menu) {
  menu->setTitle(TranslateKept(*menu, menu->title(), TitleSlot));
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      TranslateMenu(a->menu());
      continue;
    }
    if (!a->isSeparator()) a->setText(TranslateKept(*a, a->text(), TextSlot));
  }
  MakeMnemonicsUnique(menu->actions());
}

// The grid's column titles; a column narrower than its translated title is widened to it.
void TranslateColumns(TDView& view) {
  for (int32_t i = 0; i < view.ColumnCount(); ++i) {
    TColumn& column = view.Column(i);
    const QString shown = QString::fromStdString(column.Caption);
    const std::string slot = "column" + std::to_string(i);
    // Each column keeps its English caption under its own slot ("column0", "column1", ...), so
    // translating again starts from the original.
    const std::string caption = TranslateKept(view, shown, slot.c_str()).toStdString();
    if (caption == column.Caption) continue;
    // A column of width 0 or below keeps that width. Otherwise it only grows: for example, width
    // 60 with a translated title of 85 pixels becomes 85.
    const int32_t width = column.Width > 0 ? std::max(column.Width, view.CellWidth(caption)) : column.Width;
    view.SetColumn(i, caption, width, column.Alignment, column.Click, column.OwnDraw);
  }
  view.Invalidate();
}

}  // namespace

int32_t ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen the standard 96 dots per inch is assumed.
  return screen ? static_cast<int32_t>(std::lround(screen->logicalDotsPerInch())) : 96;
}

int32_t ScaleByDpi(int32_t x) {
  const int32_t dpi = ScreenDpi();
  if (dpi == 96) return x;
  // For example, 76 at 144 dpi gives lround(114.0) = 114, and 10 at 120 dpi gives 12.5, which
  // becomes 13.
  return static_cast<int32_t>(std::lround(x * dpi / 96.0));
}

int32_t ScaleFromDpi(int32_t x, int32_t dpi) {
  const int32_t screen = ScreenDpi();
  // A stored dpi of 0 or below counts as unscaled. Otherwise, for example, 100 stored at 120 dpi
  // on a 96 dpi screen becomes 80.
  if (dpi == screen || dpi <= 0) return x;
  return static_cast<int32_t>(std::lround(double(x) * screen / dpi));
}

int32_t FormBorder() {
  // Computed on the first call only, so a later dpi change does not alter it: 8 at 96 dpi, 10 at
  // 120 dpi, 12 at 144 dpi.
  static const int32_t border = static_cast<int32_t>(std::lround(8.0 * ScreenDpi() / 96));
  return border;
}

QFont MessageFont() {
  QFont f = QApplication::font();
  // The pixel height is a ninth of the dpi, never under 1: 96 dpi gives 10.67, which rounds to 11
  // pixels.
  f.setPixelSize(std::max(1, static_cast<int32_t>(std::lround(ScreenDpi() / 9.0))));
  return f;
}

const TDBitmap* FormTexture() {
  static const std::unique_ptr<TDBitmap> texture = [] {
    // The extensions are tried in this order. A file that exists but fails to load lets the next
    // one be tried, and when none loads the result stays null for the life of the program.
    for (const char* ext : {"png", "gif", "jpg", "jpeg", "ico"}) {
      const std::string file = GraphDir() + "Form." + ext;
      if (!std::filesystem::exists(file)) continue;
      auto b = std::make_unique<TDBitmap>();
      if (b->LoadFromFileEx(file)) return b;
    }
    return std::unique_ptr<TDBitmap>();
  }();
  return texture.get();
}

// A window with a parent becomes a dialog; one without is a top-level window.
TDForm::TDForm(const std::string& name, QWidget* parent) : QWidget(parent, parent ? Qt::Dialog : Qt::Window) {
  setObjectName(QString::fromStdString(name));
  setAttribute(Qt::WA_OpaquePaintEvent);
  FLastColor = ColorToRGB(TFormLook::WindowBackgroundColor);
  setFont(MessageFont());
  FBitmapB.Canvas().SetFont(font());
  std::string iconName = name;
  // A leading 'f' is dropped, so "fOptions" looks for Options.ico in the Graphics folder.
  if (!iconName.empty() && iconName[0] == 'f') iconName.erase(0, 1);
  // The main window takes its icon from the project's internal name.
  if (iconName == "Main") iconName = ProjectInfo().GetProjectInfo(piInternalName);
  const std::string icon = GraphDir() + iconName + ".ico";
  if (!iconName.empty() && std::filesystem::exists(icon)) setWindowIcon(QIcon(QString::fromStdString(icon)));
}

void TDForm::Loaded() {
  // The window is placed first, then OnRWOptions reads its options (save is false), and the
  // captions are translated last.
  KeepInWorkArea();
  if (OnRWOptions) OnRWOptions(*this, false);
  Translate();
}

void TDForm::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  setWindowTitle(QString::fromStdString(caption));
}

void TDForm::SetBackground(TBackground b) {
  FBackground = b;
  UpdateBackBitmap(true);
  update();
}

void TDForm::Translate() {
  for (QAbstractButton* b : findChildren<QAbstractButton*>())
    b->setText(TranslateKept(*b, b->text(), TextSlot));
  for (QLabel* l : findChildren<QLabel*>())
    l->setText(TranslateKept(*l, l->text(), TextSlot));
  for (QGroupBox* g : findChildren<QGroupBox*>())
    g->setTitle(TranslateKept(*g, g->title(), TitleSlot));
  for (QMenu* m : findChildren<QMenu*>())
    TranslateMenu(m);
  for (QMenuBar* bar : findChildren<QMenuBar*>())
    MakeMnemonicsUnique(bar->actions());
  // The grid has no meta-object of its own, so it is told apart from the other widgets by its C++ type.
  for (QWidget* w : findChildren<QWidget*>())
    if (auto* v = dynamic_cast<TDView*>(w)) TranslateColumns(*v);
  // The main window's caption is left untranslated.
  if (objectName() != "fMain")
    SetCaption(TranslateKept(*this, QString::fromStdString(FCaption), CaptionSlot).toStdString());
}

void TDForm::StoreWindow() {
  // The saved geometry keeps the normal rectangle beside the maximized and full-screen states.
  FWindowPlacement = {saveGeometry(), windowState()};
  // The flags are stored because they may be changed before RestoreWindow puts them back.
  FWindowLong = windowFlags();
  FStoreWindow = true;
}

void TDForm::RestoreWindow() {
  if (!FStoreWindow) return;
  FStoreWindow = false;
  // Changing the window flags hides a Qt window, which is why the window is shown again at the
  // end.
  if (windowFlags() != FWindowLong) setWindowFlags(FWindowLong);
  restoreGeometry(FWindowPlacement.Geometry);
  setWindowState(FWindowPlacement.State);
  show();
}

QPoint TDForm::CenterPoint() const {
  const QWidget* active = QApplication::activeWindow();
  // The window centres on another visible active window. Without one it centres on the work area
  // of its own screen, or of the primary screen.
  if (active && active != this && active->isVisible())
    return {active->x() + (active->width() - width()) / 2, active->y() + (active->height() - height()) / 2};
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return pos();
  const QRect area = s->availableGeometry();
  return {area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2};
}

void TDForm::KeepInWorkArea() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  QPoint p = pos();
  // The right and bottom edges are pulled in first, then the left and top edges win. A window
  // larger than the work area therefore ends at its top-left corner.
  if (p.x() + width() > area.right() + 1) p.setX(area.right() + 1 - width());
  if (p.y() + height() > area.bottom() + 1) p.setY(area.bottom() + 1 - height());
  p.setX(std::max(p.x(), area.left()));
  p.setY(std::max(p.y(), area.top()));
  if (p != pos()) move(p);
}

void TDForm::AlignControlRight(QWidget* c) const {
  c->resize(width() - c->x() - FormBorder(), c->height());
}

void TDForm::AlignControlBottom(QWidget* c, bool keepSize) const {
  if (keepSize) {
    c->move(c->x(), height() - c->height() - FormBorder());
    return;
  }
  c->resize(c->width(), height() - c->y() - FormBorder());
}

void TDForm::PlaceDialogButtons(const std::vector<QWidget*>& buttons, int32_t clientWidth,
                                int32_t clientHeight) const {
  const int32_t w = ScaleByDpi(76), h = ScaleByDpi(24);
  int32_t right = clientWidth - FormBorder();
  // The list is walked from its end, so the last button sits rightmost. Hidden or null buttons
  // take no slot. For example, with client width 400, a border of 8 and buttons 76 wide at 96 dpi,
  // the last button spans 316..391 and the one before it starts at 232.
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    QWidget* b = *it;
    if (!b || b->isHidden()) continue;
    b->setGeometry(right - w, clientHeight - FormBorder() - h, w, h);
    right -= w + FormBorder();
  }
}

void TDForm::BringToFront() {
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void TDForm::SetMainMenu(QMenuBar* menu) {
  FMainMenu = menu;
  if (!menu) return;
  menu->setParent(this);
  menu->setGeometry(0, 0, width(), menu->sizeHint().height());
  menu->show();
}

void TDForm::UpdateBackBitmap(bool force) {
  if (FBackground == baNone || FBackground == baOpenGL) {
    FBitmapB.FreeImage();
    return;
  }
  const TColor color = ColorToRGB(TFormLook::WindowBackgroundColor);
  const double ratio = devicePixelRatioF();
  // Nothing is rebuilt while the size, pixel ratio and window colour match the last build, unless
  // force is set.
  if (!force && FBitmapB.Width() == width() && FBitmapB.Height() == height() && FBitmapB.Ratio() == ratio &&
      color == FLastColor)
    return;
  FBitmapB.SetSize(width(), height(), color, ratio);
  // The bitmap is filled with the window colour, and the texture is laid over it only for the
  // gradient background while the texture option is on.
  FBitmapB.Bar(color, ef16);
  FLastColor = color;
  if (FBackground == baGradient && TFormLook::WindowBackgroundTexture)
    FBitmapB.FormBitmap(color, FormTexture());
}

void TDForm::paintEvent(QPaintEvent*) {
  // For baUser and baOpenGLBitmap windows, OnPaint runs before the bitmap is drawn, so that what
  // it puts into BackBitmap shows in this paint.
  if ((FBackground == baUser || FBackground == baOpenGLBitmap) && OnPaint) OnPaint(*this);
  QPainter painter(this);
  if (FBackground != baNone) {
    UpdateBackBitmap();
    // Painting on the bitmap's canvas is ended before the bitmap is copied to the window.
    FBitmapB.Canvas().EndPaint();
    FBitmapB.DrawTo(painter, 0, 0);
  } else {
    painter.fillRect(rect(), palette().window());
  }
  // The window painter is closed before the later OnPaint call, which can then paint on the window
  // itself over the background.
  painter.end();
  if (FBackground != baUser && FBackground != baOpenGLBitmap && OnPaint) OnPaint(*this);
}

void TDForm::resizeEvent(QResizeEvent* event) {
  // A hidden or empty window does not rebuild its bitmap here; showEvent does that instead.
  if (isVisible() && width() > 0 && height() > 0) UpdateBackBitmap();
  if (FMainMenu) FMainMenu->setGeometry(0, 0, width(), FMainMenu->sizeHint().height());
  QWidget::resizeEvent(event);
  update();
}

void TDForm::showEvent(QShowEvent* event) {
  // Only shows requested by the program reposition the window; a spontaneous show from the window
  // system leaves it where it is.
  if (!event->spontaneous()) KeepInWorkArea();
  UpdateBackBitmap();
  QWidget::showEvent(event);
}

void TDForm::changeEvent(QEvent* event) {
  // A palette change may alter the system colour behind the window colour, so the bitmap is
  // rebuilt even when its size is unchanged.
  if (event->type() == QEvent::PaletteChange && FBackground != baUser && FBackground != baOpenGLBitmap)
    UpdateBackBitmap(true);
  QWidget::changeEvent(event);
}

}  // namespace movarix

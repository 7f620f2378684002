/*
 * Shows the Sounds dialog, a table of sound events edited through TSounds' dialog records. Menu
 * actions change the selected rows through ChangeSelected, which refreshes the view and flags the
 * sounds as changed. Apply and OK hand the records back with ApplyDialogRecords. Every handler
 * runs through Guarded, so its exceptions are reported rather than leaving the toolkit's signal.
 * ShowSoundsDialog loads the options, builds the dialog, calls Init, then shows it modally; the
 * destructor saves the position and column layout.
 */
#include "sound/ui/uSoundsDialog.h"

#include <QFileDialog>
#include <QMenu>

#include "controls/uDButton.h"
#include "controls/uDMenu.h"
#include "controls/uDView.h"
#include "files/uFiles.h"
#include "log/uMessages.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"
#include "settings/ui/uIniFileUI.h"
#include "sound/uSounds.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

// "Name (*.a)|*.a|All Files (*.*)|*.*" as the toolkit's filter: the names, ";;" between, "*.*" as "*".
QString ToolkitFilter(const std::string& filter) {
  QStringList names;
  const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  // Even parts are the names: "Wave (*.wav)|*.wav|All Files (*.*)|*.*" gives "Wave (*.wav);;All
  // Files (*)".
  for (qsizetype i = 0; i < parts.size(); i += 2)
    names << QString(parts[i]).replace(QStringLiteral("*.*"), QStringLiteral("*"));
  return names.join(QStringLiteral(";;"));
}

std::string DefaultChooseSoundFile(QWidget* owner, const std::string& filter, const std::string& fileName,
                                   const std::string& folder) {
  const QString start = ToQ(folder + ExtractFileName(fileName));
  // A cancelled dialog returns an empty string, which Select1Click takes as no choice.
  return QFileDialog::getOpenFileName(owner, QString(), start, ToolkitFilter(filter)).toStdString();
}

}  // namespace

// A function-local static that callers may reassign; it starts as the toolkit's open-file dialog.
TSoundFileChooser& ChooseSoundFile() {
  static TSoundFileChooser chooser = DefaultChooseSoundFile;
  return chooser;
}

TfSounds::TfSounds(TSounds& sounds, QWidget* parent) : TDialogForm("fSounds", parent), FSounds(sounds) {
  setWindowFlag(Qt::Dialog);
  SetCaption("Sounds");
  SetBackground(baGradient);
  resize(ScaleByDpi(560), ScaleByDpi(320));
  CreateControls();
  CreatePopupMenu();
  // The form's option reading and writing goes through RWOptions; Loaded runs only after the
  // controls and menu exist.
  OnRWOptions = [this](TDForm&, bool save) { RWOptions(save); };
  Loaded();
}

TfSounds::~TfSounds() {
  // Saving may throw, and Guarded keeps that exception from leaving the destructor.
  Guarded([this] { RWOptions(true); });
}

// Catches std::exception only and reports it, so a failed click leaves the dialog open.
void TfSounds::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TfSounds::CreateControls() {
  DViewSounds = new TDView(this);
  DViewSounds->setObjectName(QStringLiteral("DViewSounds"));
  DViewSounds->SetZoom(1);
  DViewSounds->SetEnableZoom(true);
  DViewSounds->SetDisplayMode(dmCustom);
  DViewSounds->OnGetData = [this](TDView&, std::string& data, int32_t column, int32_t row, const TRect&) {
    data = CellText(column, row);
  };
  DViewSounds->OnDblClick = [this](TDView& view) {
    // A double-click below the last filtered row has no current row and plays nothing.
    if (view.IY >= 0 && view.IY < view.FilteredRowCount()) Guarded([this] { Preview1Click(); });
  };
  AddOKCancel(ButtonOK, ButtonCancel);
  QObject::connect(ButtonOK, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonOKClick(); }); });
  QObject::connect(ButtonCancel, &QPushButton::clicked, this, [this] { CloseWith(mrCancel); });
  ButtonApply = AddButton("ButtonApply", "&Apply");
  QObject::connect(ButtonApply, &QPushButton::clicked, this,
                   [this] { Guarded([this] { ButtonApplyClick(); }); });
  // The switches of a sound mixer, which this program lacks: they carry the options but stay hidden.
  ButtonSounds = AddButton("ButtonSounds", "&Sounds");
  ButtonSounds->AutoChange = true;
  ButtonSounds->hide();
  ButtonMusic = AddButton("ButtonMusic", "&Music");
  ButtonMusic->AutoChange = true;
  ButtonMusic->hide();

  // 234 is 114 + 56 + 64, the other columns, so File Name takes the rest of the client width.
  const int32_t width = ScaleByDpi(560) - 2 * FormBorder();
  DViewSounds->AddColumns({{"Event", 114, taLeftJustify},
                           {"Enabled", 56, taLeftJustify},
                           {"File Name", width - 234, taLeftJustify},
                           {"Length", 64, taLeftJustify}});
}

void TfSounds::CreatePopupMenu() {
  PopupMenuSounds = new QMenu(this);
  PopupMenuSounds->setObjectName(QStringLiteral("PopupMenuSounds"));
  auto* look = new TDMenuStyle;
  look->setParent(this);  // made after the menu, so freed after it
  PopupMenuSounds->setStyle(look);
  // Each action gets a translated caption and an object name, and its handler runs through
  // Guarded.
  const auto item = [this](const char* name, const char* caption, void (TfSounds::*handler)()) {
    QAction* created = PopupMenuSounds->addAction(ToQ(TranslateText(caption)));
    created->setObjectName(QLatin1String(name));
    QObject::connect(created, &QAction::triggered, this,
                     [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return created;
  };
  Preview1 = item("Preview1", "Preview", &TfSounds::Preview1Click);
  PopupMenuSounds->setDefaultAction(Preview1);
  PopupMenuSounds->addSeparator();
  Enable1 = item("Enable1", "Enable", &TfSounds::Enable1Click);
  Enable1->setCheckable(true);
  Disable1 = item("Disable1", "Disable", &TfSounds::Disable1Click);
  Disable1->setCheckable(true);
  PopupMenuSounds->addSeparator();
  Select1 = item("Select1", "Select...", &TfSounds::Select1Click);
  SetDefault1 = item("SetDefault1", "Set Default", &TfSounds::SetDefault1Click);
  SetBeep1 = item("SetBeep1", "Set Beep", &TfSounds::SetBeep1Click);
  // The check states follow the row under the menu each time it opens.
  QObject::connect(PopupMenuSounds, &QMenu::aboutToShow, this, [this] { PopupMenuSoundsPopup(); });
  DViewSounds->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(DViewSounds, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { PopupMenuSounds->popup(DViewSounds->mapToGlobal(at)); });
}

void TfSounds::RWOptions(bool save) {
  RWFormPos(this, save);
  // Without a main ini file, only the form position goes through RWFormPos.
  if (MainIni()) DViewSounds->Serialize(*MainIni(), save);
}

void TfSounds::Init() {
  // The hidden switches start from the current options, so Apply hands them back unchanged.
  ButtonSounds->SetDown(FSounds.Enabled());
  ButtonMusic->SetDown(FSounds.Music());
  // The editable records must exist before the row count lets the view ask for cell text.
  FSounds.InitDialogRecords();
  DViewSounds->SetRowCount(FSounds.Count());
  DViewSounds->DataChanged();
}

void TfSounds::resizeEvent(QResizeEvent* event) {
  TDForm::resizeEvent(event);
  const int32_t border = FormBorder();
  PlaceDialogButtons({ButtonOK, ButtonCancel, ButtonApply}, width(), height());
  ButtonSounds->setGeometry(border, ButtonOK->y(), ButtonOK->width(), ButtonOK->height());
  ButtonMusic->setGeometry(ButtonSounds->geometry().right() + 1 + border, ButtonOK->y(), ButtonOK->width(),
                           ButtonOK->height());
  // The view fills the form above the button row.
  DViewSounds->setGeometry(border, border, width() - 2 * border, ButtonCancel->y() - 2 * border);
}

std::string TfSounds::CellText(int32_t column, int32_t row) {
  TDCanvas& canvas = DViewSounds->Bitmap().Canvas();
  // The font is reset on every call, so a style set for one cell does not carry into the next.
  canvas.SetFontRegular();
  const TSound* sound = FSounds.Sound(row);
  const TDSound* record = FSounds.DialogRecord(row);
  // Rows without a sound or record show empty text.
  if (!sound || !record) return {};
  switch (column) {
    case 0:
      // The fourth style flag marks disabled events here and missing files in column 2.
      if (!record->Enabled) canvas.SetFontStyle(false, false, false, true);
      return sound->Name;
    case 1:
      return TranslateText(record->Enabled ? "Yes" : "No");
    case 2:
      if (!record->Exists) canvas.SetFontStyle(false, false, false, true);
      return record->FileName;
    case 3:
      return TimeSpanText(tdSeconds, 3, false, osRegional, record->Length);
    default:
      return {};
  }
}

void TfSounds::PopupMenuSoundsPopup() {
  // With no record under the menu, Enable and Disable are both disabled and Disable shows as
  // checked.
  const TDSound* record = FSounds.DialogRecord(DViewSounds->ActualRow());
  Enable1->setEnabled(record != nullptr);
  Disable1->setEnabled(record != nullptr);
  Enable1->setChecked(record && record->Enabled);
  Disable1->setChecked(!record || !record->Enabled);
}

// Runs change on each selected row; if any returns true, the view is refreshed and the sounds
// flagged once.
void TfSounds::ChangeSelected(const std::function<bool(int32_t row)>& change) {
  bool changed = false;
  const auto told = [&] {
    if (!changed) return;
    DViewSounds->DataChanged();
    FSounds.SetSoundsChanged();
  };
  try {
    for (int32_t row = 0; row < FSounds.Count(); ++row)
      if (DViewSounds->IsSelected(row) && change(row)) changed = true;
  } catch (...) {
    // Rows changed before a throw are still shown and flagged, then the exception goes on to
    // Guarded.
    told();
    throw;
  }
  told();
}

void TfSounds::Preview1Click() {
  // Each selected row plays in turn, and an empty file name plays the default sound.
  for (int32_t row = 0; row < FSounds.Count(); ++row) {
    if (!DViewSounds->IsSelected(row)) continue;
    const std::string& fileName = FSounds.DialogRecord(row)->FileName;
    if (fileName.empty())
      PlayWindowsSound(wsDefault);
    else
      PlaySoundFile(fileName);
  }
}

void TfSounds::Enable1Click() {
  ChangeSelected([this](int32_t row) {
    FSounds.DialogRecord(row)->Enabled = true;
    return true;
  });
}

void TfSounds::Disable1Click() {
  ChangeSelected([this](int32_t row) {
    FSounds.DialogRecord(row)->Enabled = false;
    return true;
  });
}

void TfSounds::Select1Click() {
  ChangeSelected([this](int32_t row) {
    TDSound& record = *FSounds.DialogRecord(row);
    // The chooser starts in the record's existing folder with only its file name.
    const std::string chosen =
        ChooseSoundFile()(this,
                          FileFilterEntry(TranslateText("Sound Wave"), {"wav"}) + "|" +
                              AllFilesFilter(TranslateText("All Files")),
                          record.FileName, ExistingFolderOf(ExpandPath(record.FileName)));
    // Returning false leaves the row unchanged and keeps it from counting as a change.
    if (chosen.empty()) return false;
    auto wave = std::make_unique<TWave>();
    // The file is read before the record changes; a damaged file throws here and leaves this row
    // as it was.
    wave->ReadFromFile(chosen);
    // The path is stored shortened, while the wave is taken from the full chosen path.
    record.FileName = ShortenPath(chosen);
    record.Wave = std::move(wave);
    RefreshDialogRecord(record);
    return true;
  });
}

void TfSounds::SetDefault1Click() {
  ChangeSelected([this](int32_t row) {
    FSounds.DialogRecord(row)->FileName = FSounds.Sound(row)->DefaultFileName;
    RefreshDialogRecord(*FSounds.DialogRecord(row));
    return true;
  });
}

void TfSounds::SetBeep1Click() {
  ChangeSelected([this](int32_t row) {
    // An empty file name means the default sound, as Preview1Click plays it.
    FSounds.DialogRecord(row)->FileName.clear();
    RefreshDialogRecord(*FSounds.DialogRecord(row));
    return true;
  });
}

void TfSounds::ButtonApplyClick() {
  // The hidden switches carry the enabled and music options set in Init.
  FSounds.ApplyDialogRecords(ButtonSounds->Down(), ButtonMusic->Down());
  DViewSounds->DataChanged();
}

void TfSounds::ButtonOKClick() {
  // If Apply throws, Guarded reports it and CloseWith is never reached, so the dialog stays open.
  ButtonApplyClick();
  CloseWith(mrOK);
}

void ShowSoundsDialog() {
  TSounds& sounds = Sounds();
  // Options are loaded before the dialog exists, and Init must run before ShowModal so rows and
  // switches are filled.
  sounds.LoadOptions();
  TfSounds dialog(sounds, DialogOwner());
  dialog.Init();
  dialog.ShowModal();
}

}  // namespace movarix

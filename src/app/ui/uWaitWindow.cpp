/*
 * Builds the wait window: a word-wrapped label and, only when a hurry caption is given, a
 * right-aligned button and a Ctrl+Q shortcut. The button and the shortcut both call Hurry, which
 * calls OnHurry when it is set. Closing never closes the window.
 */
#include "app/ui/uWaitWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "settings/uDictionary.h"

namespace movarix {

TfWait::TfWait(const std::string& title, const std::string& hurryCaption) : TDForm("fWait") {
  // The translated title and the program's name, joined by an en dash.
  SetCaption(TranslateText(title) + " \u2013 " + QGuiApplication::applicationDisplayName().toStdString());
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(FormBorder() * 2, FormBorder() * 2, FormBorder() * 2, FormBorder() * 2);
  layout->setSpacing(FormBorder() * 2);
  FLabel = new QLabel(this);
  FLabel->setObjectName(QStringLiteral("LabelText"));
  FLabel->setMinimumWidth(ScaleByDpi(320));
  FLabel->setWordWrap(true);
  layout->addWidget(FLabel);
  if (!hurryCaption.empty()) {
    FHurry = new QPushButton(QString::fromStdString(TranslateText(hurryCaption)), this);
    FHurry->setObjectName(QStringLiteral("ButtonHurry"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FHurry);
    layout->addLayout(row);
    QObject::connect(FHurry, &QPushButton::clicked, this, [this] { Hurry(); });
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    QObject::connect(quit, &QShortcut::activated, this, [this] { Hurry(); });
  }
}

void TfWait::SetText(const std::string& text) {
  const QString shown = QString::fromStdString(text);
  // Unchanged text returns early, so the window is not resized.
  if (FLabel->text() == shown) return;
  FLabel->setText(shown);
  // Grows the window to the wrapped text.
  adjustSize();
}

std::string TfWait::Text() const {
  return FLabel->text().toStdString();
}

void TfWait::Hurry() {
  if (OnHurry) OnHurry();
}

void TfWait::showEvent(QShowEvent* event) {
  // Only shows the program starts are sized and centred; spontaneous ones from the window system
  // keep the window where it is.
  if (!event->spontaneous()) {
    adjustSize();
    Center();
  }
  TDForm::showEvent(event);
}

void TfWait::closeEvent(QCloseEvent* event) {
  // The window goes when the wait ends; closing it only asks to hurry.
  event->ignore();
  // Without a button there is nothing to hurry.
  if (FHurry) Hurry();
}

}  // namespace movarix

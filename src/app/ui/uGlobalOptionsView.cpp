#include "app/ui/uGlobalOptionsView.h"

#include <QApplication>
#include <QWidget>

#include "app/ui/uVisualStyle.h"
#include "controls/uDForm.h"

namespace movarix {

namespace {

// Every window of the application, and every window owned by one, draws its background again.
void RedrawWindows() {
  for (QWidget* window : QApplication::allWidgets())
    if (auto* form = dynamic_cast<TDForm*>(window)) {
      form->UpdateBackBitmap(true);
      form->update();
    }
}

// Every window shows its texts in the dictionary's language, translated again from English.
void TranslateWindows() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<TDForm*>(window)) form->Translate();
}

}  // namespace

void TGlobalOptionsView::Apply(TGlobalOption option, bool changed) {
  const TParam& value = GlobalParams()[option];
  switch (option) {
    case goLanguage:
      if (changed) TranslateWindows();
      return;
    case goMenuItemHeightScale:
      TFormLook::MenuItemHeightScale = value.Num;
      return;
    case goWindowBackgroundTexture:
      TFormLook::WindowBackgroundTexture = value.Bool();
      break;
    case goWindowBackgroundColor:
      TFormLook::WindowBackgroundColor = static_cast<TColor>(value.Num);
      break;
    case goVisualStyle:
      ApplyVisualStyle(value.Str);
      return;
    default:
      return;
  }
  if (changed) RedrawWindows();
}

}  // namespace movarix

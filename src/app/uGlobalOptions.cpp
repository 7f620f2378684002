/*
 * Holds the program-wide options: a table of descriptors (GlobalOptions) and a parallel table of
 * values (GlobalParams), both indexed by TGlobalOption and built on first use. RWGlobalOptions
 * reads and writes them through the main settings file. Applying a value either acts on the system
 * (shortcuts, autostart entry, language) or hands the option to the registered view.
 * ReadGlobalOptionsFromSystem overwrites the shortcut and autostart values with what exists on
 * disk.
 */
#include "app/uGlobalOptions.h"

#include "app/uDesktopEntry.h"
#include "files/uStartupEnvironment.h"
#include "settings/uDIniFile.h"
#include "settings/uDictionary.h"

namespace movarix {

namespace {

// A check-box descriptor whose default is 1 or 0.
TOption Check(const char* name, bool on) {
  TOption option;
  option.Name = name;
  option.Typ = vsCheck;
  option.Default = on ? 1 : 0;
  return option;
}

TOptions MakeGlobalOptions() {
  TOptions options(GlobalOptionCount);
  options[goLanguage].Name = "Language";
  options[goLanguage].Typ = vsCombo;
  options[goLanguage].Default = DefaultLanguageIndex;
  options[goLanguage].Minimum = DefaultLanguageIndex;
  options[goLanguage].Maximum = EnglishLanguageIndex;
  // Tab-separated items of the combo. When a dictionary exists, each load replaces them with the
  // installed languages and moves Maximum to match.
  options[goLanguage].DefaultStr = "Default\tEnglish";
  options[goStartMenuIcon] = Check("StartMenuIcon", true);
  options[goDesktopIcon] = Check("DesktopIcon", true);
  options[goQuickLaunchIcon] = Check("QuickLaunchIcon", true);
  options[goRunAfterStartUp] = Check("RunAfterStartUp", false);
  options[goMenuItemHeightScale].Name = "MenuItemHeightScale";
  options[goMenuItemHeightScale].Typ = vsSpin;
  options[goMenuItemHeightScale].Default = 100;
  options[goMenuItemHeightScale].Minimum = 100;
  options[goMenuItemHeightScale].Maximum = 400;
  options[goWindowBackgroundTexture] = Check("WindowBackgroundTexture", true);
  options[goWindowBackgroundColor].Name = "WindowBackgroundColor";
  options[goWindowBackgroundColor].Typ = vsColor;
  options[goWindowBackgroundColor].Default = ButtonFaceColorValue;
  options[goVisualStyle].Name = "VisualStyle";
  options[goVisualStyle].Typ = vsFilename;
  options[goVisualStyle].DefaultStr = ExeDir() + "Visual Styles/";
  return options;
}

TParams MakeGlobalParams() {
  TParams params(GlobalOptionCount);
  // Values start at the descriptors' defaults, so this needs GlobalOptions first; keys missing
  // from the file keep these defaults.
  SetOptionDefaults(GlobalOptions(), params);
  return params;
}

std::shared_ptr<IGlobalOptionsView>& View() {
  // Empty until SetGlobalOptionsView; ApplyLook then does nothing.
  static std::shared_ptr<IGlobalOptionsView> view;
  return view;
}

void ApplyLook(TGlobalOption option, bool changed) {
  if (View()) View()->Apply(option, changed);
}

// The parts of the descriptors that depend on the installed languages and the program folder.
void FillRunTimeParts() {
  TOption& language = GlobalOptions()[goLanguage];
  if (TDictionary* dictionary = Dictionary()) {
    language.DefaultStr = dictionary->GetLanguages();
    // Maximum is the last valid index: three languages give 2.
    language.Maximum = dictionary->AvailableLanguageCount() - 1;
  }
  GlobalOptions()[goVisualStyle].DefaultStr = ExeDir() + "Visual Styles/";
}

void ShortcutOption(TShortcutPlace place, bool on) {
  ProgramShortcut(place, on ? saCreate : saDelete);
}

}  // namespace

TOptions& GlobalOptions() {
  static TOptions options = MakeGlobalOptions();
  return options;
}

TParams& GlobalParams() {
  static TParams params = MakeGlobalParams();
  return params;
}

void SetGlobalOptionsView(std::shared_ptr<IGlobalOptionsView> view) {
  View() = std::move(view);
}

void RWGlobalOptions(bool save) {
  TDIniFile* ini = MainIni();
  // Without a main settings file, nothing is read, written or applied.
  if (!ini) return;
  // Only when loading, and before the read, so the descriptors carry the current languages and
  // program folder.
  if (!save) FillRunTimeParts();
  RWOptionList(GlobalOptions(), GlobalParams(), save, GlobalOptionsSection, *ini);
  if (save) return;
  // The chosen language holds from the start of every run, not only after it is chosen again.
  if (Dictionary()) Dictionary()->SetLanguageIndex(GlobalParams()[goLanguage].Num);
  // Loading passes changed=false and leaves the shortcuts and the autostart entry untouched.
  for (TGlobalOption option : {goMenuItemHeightScale, goWindowBackgroundTexture, goWindowBackgroundColor})
    ApplyLook(option, false);
  ApplyLook(goVisualStyle, false);
}

void ApplyGlobalOption(int32_t index) {
  // An index outside the table is ignored.
  if (index < 0 || index >= GlobalOptionCount) return;
  const TParam& value = GlobalParams()[static_cast<size_t>(index)];
  switch (static_cast<TGlobalOption>(index)) {
    case goLanguage:
      if (Dictionary()) Dictionary()->SetLanguageIndex(value.Num);
      ApplyLook(goLanguage, true);
      break;
    case goStartMenuIcon:
      ShortcutOption(spStartMenu, value.Bool());
      break;
    case goDesktopIcon:
      ShortcutOption(spDesktop, value.Bool());
      break;
    case goQuickLaunchIcon:
      // The quick launch has no place here, so its value is not applied.
      break;
    case goRunAfterStartUp:
      RunAtLogon(value.Bool() ? raAdd : raRemove);
      break;
    default:
      // Every remaining option is passed to the view with changed=true.
      ApplyLook(static_cast<TGlobalOption>(index), true);
  }
}

void ReadGlobalOptionsFromSystem() {
  TParams& params = GlobalParams();
  // Each query result is stored as 1 or 0; nothing is saved here.
  params[goStartMenuIcon].Num = ProgramShortcut(spStartMenu, saQuery) ? 1 : 0;
  params[goDesktopIcon].Num = ProgramShortcut(spDesktop, saQuery) ? 1 : 0;
  params[goRunAfterStartUp].Num = RunAtLogon(raQuery) ? 1 : 0;
}

}  // namespace movarix

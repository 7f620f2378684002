// Visual styles: Qt style sheets (.qss) in the program's "Visual Styles" folder. A style sheet also gives
// the application palette its colours (its rules for the widgets named "VisualStylePalette" (windows,
// selection), "VisualStylePaletteBase" (edits, lists) and "VisualStylePaletteButton"), so that the
// custom-drawn windows, menus and grids follow it.
#pragma once

#include <string>

namespace movarix {

// The object name (and the start of the names) of the widgets whose style-sheet colours become the
// application palette.
inline constexpr const char* PaletteProbeName = "VisualStylePalette";
// The file name that stands for the desktop's own style.
inline constexpr const char* DesktopStyleFileName = "Windows.vsf";

// True when the text is a style sheet that the toolkit can read whole.
bool IsValidStyleSheet(const std::string& text);

// Applies the visual style of the file name (expanded against the program folder): an empty name, a
// folder or "Windows.vsf" select the desktop's own style; a readable, valid style sheet becomes the
// style; an invalid one selects the desktop's style and reports "Style %1 is not valid."; a file that
// does not exist changes nothing. True when the style changed.
bool ApplyVisualStyle(const std::string& fileName);
// The style sheet now active; empty for the desktop's own style.
const std::string& ActiveVisualStyle();

}  // namespace movarix

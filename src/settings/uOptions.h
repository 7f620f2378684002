// The options model: tables of option descriptors (name, kind, default and limits) beside tables of values,
// their defaults, their text form, and one routine that stores or loads a whole table in a settings section.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace movarix {

class TDIniFile;

// The kind of an option and the control that edits it.
enum TVisualStyle : uint8_t {
  vsCheck,      // check box
  vsSpin,       // integer
  vsFloat,      // floating-point number
  vsCombo,      // choice from a list
  vsButton,     // a command button, no value
  vsString,     // one line of text
  vsFilename,   // a file name
  vsDirectory,  // a folder name
  vsStrings,    // multi-line text
  vsTime,       // milliseconds
  vsColor,      // colour value
  vsUnknown
};

// "Check", "Spin", ... "Color", "Unknown"; "Unknown" for any value beyond vsUnknown.
std::string VisualStyleDisplayName(TVisualStyle style);

struct TOption {
  // The settings key; split into words and translated, the label.
  std::string Name;
  TVisualStyle Typ = vsUnknown;
  int32_t Reserved = 0;
  int32_t Default = 0;
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  double DefaultF = 0;
  double MinimumF = 0;
  double MaximumF = 0;
  // The default text, or for vsCombo the items separated by TAB.
  std::string DefaultStr;
};

// The value of one option: Str for the text kinds, Num for the integer kinds (vsCheck: 0 off, else on;
// vsCombo: Minimum + the item's index), Float for vsFloat.
struct TParam {
  std::string Str;
  int32_t Num = 0;
  double Float = 0;

  bool Bool() const { return Num != 0; }
  bool operator==(const TParam&) const = default;
};

using TOptions = std::vector<TOption>;
using TParams = std::vector<TParam>;

// Called for every option that the options dialog changes (and for a vsButton option when its button is
// pressed), with the option's index.
using TOptionChanged = std::function<void(int32_t optionIndex)>;

// The items of a vsCombo option (its DefaultStr split at TAB).
std::vector<std::string> ComboItems(const TOption& option);
// The option's name as a control name: the characters an identifier may hold, "N" before a leading digit.
std::string IdentifierFromName(const std::string& name);

// Each value := its option's default (vsCheck -1 or 0). Raises "Invalid option type." for vsUnknown.
void SetOptionDefaults(std::span<const TOption> options, std::span<TParam> params);
// Raises "Invalid option type." for vsUnknown.
bool OptionIsDefault(const TOption& option, const TParam& param);
// "false"/"true", the plain float, the combo item (its number when there is none), the text, the number;
// empty for vsButton and vsUnknown.
std::string OptionToText(const TOption& option, const TParam& param);
// The reverse of OptionToText, held within the limits. A check text other than "false" or "true" raises
// "Invalid parameter value."; a combo text that is no item is read as a number (the default when it is
// none).
TParam TextToOption(const TOption& option, const std::string& text);

// Stores (save) or loads every value of the table in the section, key = the option's name. Loading clamps
// spin and time values, keeps the lowest bit of check values and reads combo items by their text. Raises
// "Invalid option visual style." for vsUnknown.
void RWOptionList(std::span<const TOption> options, std::span<TParam> params, bool save,
                  const std::string& section, TDIniFile& iniFile);

}  // namespace movarix

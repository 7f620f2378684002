/*
 * Implements the option-table routines declared in uOptions.h, each dispatching on the option's
 * kind: text kinds use Str, vsFloat uses Float, vsButton holds no value and every other kind uses
 * Num. Unknown kinds raise in the table routines and give empty text or an empty value in the text
 * conversions. RWOptionList stores combo values by item text through OptionToText and
 * TextToOption, and passes every other kind straight to the ini file's typed read and write calls.
 * On loading, each value is set to its default before the read. Both table routines stop at the
 * shorter of the two spans.
 */
#include "settings/uOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "files/uFile.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {

namespace {

// Indexed directly by TVisualStyle, so the order must match the enum, with vsUnknown last.
constexpr const char* VisualStyleNames[] = {"vsCheck",   "vsSpin",   "vsFloat",    "vsCombo",
                                            "vsButton",  "vsString", "vsFilename", "vsDirectory",
                                            "vsStrings", "vsTime",   "vsColor",    "vsUnknown"};

bool IsTextKind(TVisualStyle typ) {
  return typ == vsString || typ == vsFilename || typ == vsDirectory || typ == vsStrings;
}

// vsUnknown and any value beyond vsColor.
bool IsUnknownKind(TVisualStyle typ) {
  // Relies on vsUnknown being the last enumerator, so values cast beyond it count as unknown too.
  return typ >= vsUnknown;
}

[[noreturn]] void RaiseInvalidOptionType() {
  throw EArgumentException("Invalid option type.");
}

// A signed decimal integer, the whole text; false for anything else.
bool ReadInteger(const std::string& text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars accepts no leading '+', so one is skipped here: "+12" reads 12, while "+"
  // alone fails because nothing is left.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // end == last rejects trailing text such as "12a"; out-of-range numbers fail through the error
  // code.
  return error == std::errc() && end == last && first != last;
}

int32_t Clamped(int64_t value, int32_t minimum, int32_t maximum) {
  // Raising the maximum to the minimum keeps std::clamp's precondition; with Minimum 5 and Maximum
  // 3, the value 10 becomes 5.
  return static_cast<int32_t>(std::clamp<int64_t>(value, minimum, std::max(minimum, maximum)));
}

// A number read from text: the kind's limits hold, except for colours, which keep every 32-bit value
// (system colours are negative numbers).
int32_t NumberFromText(const TOption& option, const std::string& text) {
  int64_t value = 0;
  // Unreadable text falls back to the default instead of raising.
  if (!ReadInteger(text, value)) return option.Default;
  if (option.Typ == vsColor) {
    // Accepts -2147483648 .. 4294967295 and ignores Minimum and Maximum; larger values wrap
    // through uint32_t, so 4294967295 becomes -1.
    if (value < INT32_MIN || value > int64_t{UINT32_MAX}) return option.Default;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  return Clamped(value, option.Minimum, option.Maximum);
}

}  // namespace

std::string VisualStyleDisplayName(TVisualStyle style) {
  // substr(2) drops the "vs" prefix; std::min maps any value past vsUnknown to its name.
  return SplitWords(std::string(VisualStyleNames[std::min(style, vsUnknown)]).substr(2));
}

std::vector<std::string> ComboItems(const TOption& option) {
  std::vector<std::string> items;
  // An empty DefaultStr gives no items, not one empty item.
  if (option.DefaultStr.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t tab = option.DefaultStr.find('\t', start);
    // When no tab is found, tab - start is huge and substr takes the rest; "a\tb\t" gives "a", "b"
    // and an empty last item.
    items.push_back(option.DefaultStr.substr(start, tab - start));
    if (tab == std::string::npos) return items;
    start = tab + 1;
  }
}

std::string IdentifierFromName(const std::string& name) {
  std::string identifier;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') identifier += c;
  // Example: "3D view" becomes "3Dview", then "N3Dview".
  if (!identifier.empty() && std::isdigit(static_cast<unsigned char>(identifier[0])))
    identifier.insert(0, 1, 'N');
  return identifier;
}

void SetOptionDefaults(std::span<const TOption> options, std::span<TParam> params) {
  for (size_t i = 0; i < options.size() && i < params.size(); ++i) {
    const TOption& option = options[i];
    TParam& param = params[i];
    // Checked before the switch so that unknown kinds raise instead of reaching the default
    // branch.
    if (IsUnknownKind(option.Typ)) RaiseInvalidOptionType();
    switch (option.Typ) {
      case vsCheck:
        // "On" is stored as -1; Bool() treats any nonzero value as on.
        param.Num = option.Default != 0 ? -1 : 0;
        break;
      case vsFloat:
        param.Float = option.DefaultF;
        break;
      case vsButton:
        break;
      default:
        if (IsTextKind(option.Typ))
          param.Str = option.DefaultStr;
        else
          param.Num = option.Default;
    }
  }
}

bool OptionIsDefault(const TOption& option, const TParam& param) {
  if (IsUnknownKind(option.Typ)) RaiseInvalidOptionType();
  switch (option.Typ) {
    case vsCheck:
      // Compares only on or off, so 1 and -1 both match any nonzero default.
      return param.Bool() == (option.Default != 0);
    case vsFloat:
      return param.Float == option.DefaultF;
    case vsButton:
      return true;
    default:
      if (IsTextKind(option.Typ)) return param.Str == option.DefaultStr;
      return param.Num == option.Default;
  }
}

std::string OptionToText(const TOption& option, const TParam& param) {
  if (IsUnknownKind(option.Typ) || option.Typ == vsButton) return {};
  switch (option.Typ) {
    case vsCheck:
      return param.Bool() ? "true" : "false";
    case vsFloat:
      return FloatText(osPlain, param.Float);
    case vsCombo: {
      const std::vector<std::string> items = ComboItems(option);
      // Computed in 64 bits so that Num - Minimum cannot overflow. With Minimum 1 and items
      // "Low\tHigh", Num 2 gives "High" and Num 5 gives "5".
      const int64_t index = int64_t{param.Num} - option.Minimum;
      if (index >= 0 && index < static_cast<int64_t>(items.size())) return items[static_cast<size_t>(index)];
      return NumberText(param.Num);
    }
    default:
      if (IsTextKind(option.Typ)) return param.Str;
      return NumberText(param.Num);
  }
}

TParam TextToOption(const TOption& option, const std::string& text) {
  TParam param;
  if (IsUnknownKind(option.Typ) || option.Typ == vsButton) return param;
  switch (option.Typ) {
    case vsCheck:
      // Only the exact lower-case words match. "True" raises, and "true" stores 1, not -1.
      if (text == "true")
        param.Num = 1;
      else if (text != "false")
        throw EArgumentException("Invalid parameter value.");
      return param;
    case vsFloat:
      param.Float =
          std::clamp(ParseFloat(text, osPlain), option.MinimumF, std::max(option.MinimumF, option.MaximumF));
      return param;
    case vsCombo: {
      const std::vector<std::string> items = ComboItems(option);
      const auto item = std::find(items.begin(), items.end(), text);
      // Item text is tried first; a number is clamped to Minimum .. Maximum, the value range
      // rather than the item count.
      if (item != items.end())
        param.Num = option.Minimum + static_cast<int32_t>(item - items.begin());
      else
        param.Num = NumberFromText(option, text);
      return param;
    }
    default:
      if (IsTextKind(option.Typ))
        param.Str = text;
      else
        param.Num = NumberFromText(option, text);
      return param;
  }
}

void RWOptionList(std::span<const TOption> options, std::span<TParam> params, bool save,
                  const std::string& section, TDIniFile& iniFile) {
  for (size_t i = 0; i < options.size() && i < params.size(); ++i) {
    const TOption& option = options[i];
    TParam& param = params[i];
    const std::string& key = option.Name;
    if (IsUnknownKind(option.Typ)) throw EArgumentException("Invalid option visual style.");
    switch (option.Typ) {
      case vsFloat:
        // Loading starts from the default so that the ini read has it in place.
        if (!save) param.Float = option.DefaultF;
        iniFile.RWNum(section, key, param.Float, save);
        break;
      case vsCombo:
        if (save) {
          iniFile.WriteString(section, key, OptionToText(option, param));
        } else {
          TParam defaultValue;
          defaultValue.Num = option.Default;
          // The default's item text is the fallback, so a missing key maps back to Default through
          // the item lookup.
          param.Num =
              TextToOption(option, iniFile.ReadString(section, key, OptionToText(option, defaultValue))).Num;
        }
        break;
      case vsButton:
        break;
      case vsString:
      case vsFilename:
      case vsDirectory:
        if (!save) param.Str = option.DefaultStr;
        iniFile.RWString(section, key, param.Str, save);
        break;
      case vsStrings:
        if (!save) param.Str = option.DefaultStr;
        iniFile.RWMultilineString(section, key, param.Str, save);
        break;
      default:
        if (!save) param.Num = option.Default;
        iniFile.RWNum(section, key, param.Num, save);
        // The adjustments below apply only to loaded values; colours stay unclamped.
        if (save) break;
        if (option.Typ == vsCheck)
          param.Num &= 1;
        else if (option.Typ == vsSpin || option.Typ == vsTime)
          param.Num = Clamped(param.Num, option.Minimum, option.Maximum);
    }
  }
}

}  // namespace movarix

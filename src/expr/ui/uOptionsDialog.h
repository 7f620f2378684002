// The options dialog: one row per option with a label, an editing control by the option's kind, a chooser
// button and a button that puts the default back; templates of values; Apply, OK and Cancel report every
// changed option to its owner. Also the dialog over the global options.
#pragma once

#include <QRect>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controls/uColors.h"
#include "settings/uOptions.h"
#include "settings/ui/uDialogForm.h"

class QComboBox;
class QLabel;

namespace movarix {

class TDButton;

// A named full set of values that the template list offers.
struct TOptionTemplate {
  std::string Name;
  TParams Values;
};

// The choosers behind the "..." buttons; each answers true when the user chose a value.
struct TOptionChoosers {
  std::function<bool(const std::string& caption, int32_t& value, int32_t minimum, int32_t maximum,
                     int32_t defaultValue)>
      Number;
  std::function<bool(const std::string& caption, std::string& value, const std::string& defaultValue)> Text;
  std::function<bool(const std::string& caption, std::string& fileName)> FileName;
  std::function<bool(const std::string& caption, std::string& folder)> Directory;
  std::function<bool(const std::string& caption, TColor& color, TColor defaultColor)> Color;
};
// The choosers in use; tests replace them.
TOptionChoosers& OptionChoosers();

class TfOptions : public TDialogForm {
 public:
  // Builds the rows for the options and shows the values. workArea: the screen space the dialog must fit
  // into (by default the available area of the parent's screen). Raises "Invalid option type." for a
  // descriptor of an unknown kind.
  TfOptions(const std::string& caption, std::span<const TOption> options, std::span<TParam> params,
            std::vector<TOptionTemplate> templates, TOptionChanged onChange, QWidget* parent = nullptr,
            std::optional<QRect> workArea = std::nullopt);

  int32_t ColumnCount() const { return FColumns; }
  int32_t RowsPerColumn() const { return FRowsPerColumn; }
  // The width of each column: the widest label and the room of the editing controls.
  int32_t ColumnWidth() const { return FColumnWidth; }
  // The editing control of the option (named after it), its "..." and "<<" buttons.
  QWidget* Control(int32_t index) const { return FRows[static_cast<size_t>(index)].Control; }
  TDButton* ChooserButton(int32_t index) const { return FRows[static_cast<size_t>(index)].Chooser; }
  TDButton* DefaultButton(int32_t index) const { return FRows[static_cast<size_t>(index)].DefaultButton; }
  QLabel* Label(int32_t index) const { return FRows[static_cast<size_t>(index)].Label; }
  // The value the control shows, as it reads now.
  const TParam& ControlValue(int32_t index) const { return FRows[static_cast<size_t>(index)].Value; }
  bool ControlInvalid(int32_t index) const { return FRows[static_cast<size_t>(index)].Invalid; }
  QComboBox* TemplateBox() const { return FTemplates; }
  TDButton* ButtonOK() const { return FOK; }
  TDButton* ButtonCancel() const { return FCancel; }
  TDButton* ButtonApply() const { return FApply; }

  // The "..." chooser of the option. Raises EArgumentException "Invalid option type." for an unknown kind.
  void Choose(int32_t index);
  // Copies every control into the values and reports each option whose value changed, in table order.
  void Apply();

 private:
  struct TRow {
    QLabel* Label = nullptr;
    QWidget* Control = nullptr;
    TDButton* Chooser = nullptr;
    TDButton* DefaultButton = nullptr;
    TParam Value;
    bool Invalid = false;
  };

  void BuildRows();
  void CreateRow(int32_t index, QWidget* parent);
  void LayOut(const QRect& workArea);
  void ShowValue(int32_t index, const TParam& value);
  void ShowValues(std::span<const TParam> values);
  // Reads the control again, marks it, then updates the "<<" buttons and Apply.
  void ControlChanged(int32_t index);
  void ReadControl(int32_t index);
  void MarkControl(int32_t index, const std::string& problem);
  void UpdateButtons();
  void TemplateChosen(int32_t index);
  std::string Hint(const TOption& option) const;

  std::span<const TOption> FOptions;
  std::span<TParam> FParams;
  std::vector<TOptionTemplate> FTemplatesList;
  TOptionChanged FOnChange;
  std::vector<TRow> FRows;
  QComboBox* FTemplates = nullptr;
  QLabel* FTemplateLabel = nullptr;
  QWidget* FTopLine = nullptr;
  QWidget* FBottomLine = nullptr;
  TDButton* FOK = nullptr;
  TDButton* FCancel = nullptr;
  TDButton* FApply = nullptr;
  TDButton* FAdd = nullptr;
  TDButton* FDelete = nullptr;
  int32_t FColumns = 1;
  int32_t FRowsPerColumn = 0;
  int32_t FColumnWidth = 0;
  int32_t FLabelWidth = 0;
};

// Shows the dialog modally over the window the user works in (through RunDialogForm) and returns true when
// it closed with OK.
bool ShowOptionsDialog(const std::string& caption, std::span<const TOption> options,
                       std::span<const TOptionTemplate> templates, const TOptionChanged& onChange,
                       std::span<TParam> params);
// The dialog "Global Options" over the global options but the quick launch; each change takes effect at
// once.
bool ShowGlobalOptionsDialog();

}  // namespace movarix

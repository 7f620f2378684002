// Option descriptors for tests in one line each.
#pragma once

#include <string>
#include <utility>

#include "settings/uOptions.h"

namespace movarix::test {

inline TOption MakeOption(const std::string& name, TVisualStyle typ, int32_t def = 0, int32_t min = 0,
                          int32_t max = 0, std::string defaultStr = {}) {
  TOption option;
  option.Name = name;
  option.Typ = typ;
  option.Default = def;
  option.Minimum = min;
  option.Maximum = max;
  option.DefaultStr = std::move(defaultStr);
  return option;
}

}  // namespace movarix::test

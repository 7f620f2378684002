/*
 * Helpers for TData: its capacity growth rule and a short type name for items without text.
 */
#include "util/uData.h"

#include <cxxabi.h>

#include <cstdlib>

namespace movarix {

int32_t GrowCapacity(int32_t capacity, int32_t needed) {
  if (needed <= capacity) return capacity;
  int64_t result = 8;
  // Capacity 8, needed 9: 8 doubles to 16; int64 keeps the last doubling from overflowing before
  // the clamp.
  while (result < needed)
    result *= 2;
  return static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}

std::string TypeDisplayName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string text = status == 0 && name ? name.get() : type.name();
  const size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace movarix

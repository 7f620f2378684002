#include "controls/uDValue.h"

#include "util/uFormat.h"

namespace movarix {

std::string TDValue::Text() const {
  switch (FKind) {
    case vkEmpty:
      return {};
    case vkBoolean:
      return FInteger ? "True" : "False";
    case vkString:
      return FText;
    case vkDateTime:
      return DateTimeText(0, osRegional, FFloat);
    case vkSingle:
    case vkDouble:
    case vkCurrency:
      return FloatText(osRegional, FFloat);
    default:
      // Negative values keep their sign; the unsigned kinds show their full range.
      return IsSigned() ? NumberText(FInteger, 0, osRegional) : NumberText(AsUInt64(), 0, osRegional);
  }
}

}  // namespace movarix

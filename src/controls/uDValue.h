// TDValue: the tagged cell value a grid's data event hands back (nothing, an integer of 8 to 64 bits, a
// Boolean, a floating-point value, a date-time or a text), its display text and its kind for sorting.
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

enum TValueKind : uint8_t {
  vkEmpty,
  vkBoolean,
  vkInt8,
  vkInt16,
  vkInt32,
  vkUInt8,
  vkUInt16,
  vkUInt32,
  vkInt64,
  vkUInt64,
  vkSingle,
  vkDouble,
  vkCurrency,
  vkDateTime,
  vkString
};

class TDValue {
 public:
  TDValue() = default;
  TValueKind Kind() const { return FKind; }
  bool IsEmpty() const { return FKind == vkEmpty; }
  void Clear() { *this = TDValue(); }

  TDValue& operator=(bool v) { return SetSigned(vkBoolean, v); }
  TDValue& operator=(int8_t v) { return SetSigned(vkInt8, v); }
  TDValue& operator=(int16_t v) { return SetSigned(vkInt16, v); }
  TDValue& operator=(int32_t v) { return SetSigned(vkInt32, v); }
  TDValue& operator=(int64_t v) { return SetSigned(vkInt64, v); }
  TDValue& operator=(uint8_t v) { return SetUnsigned(vkUInt8, v); }
  TDValue& operator=(uint16_t v) { return SetUnsigned(vkUInt16, v); }
  TDValue& operator=(uint32_t v) { return SetUnsigned(vkUInt32, v); }
  TDValue& operator=(uint64_t v) { return SetUnsigned(vkUInt64, v); }
  TDValue& operator=(float v) { return SetFloat(vkSingle, v); }
  TDValue& operator=(double v) { return SetFloat(vkDouble, v); }
  TDValue& operator=(std::string v) {
    FKind = vkString;
    FText = std::move(v);
    return *this;
  }
  TDValue& operator=(const char* v) { return *this = std::string(v); }
  TDValue& SetCurrency(double v) { return SetFloat(vkCurrency, v); }
  TDValue& SetDateTime(double v) { return SetFloat(vkDateTime, v); }

  bool IsInteger() const { return FKind >= vkBoolean && FKind <= vkUInt64; }
  bool IsFloat() const { return FKind >= vkSingle && FKind <= vkDateTime; }
  bool IsSigned() const { return FKind <= vkInt32 || FKind == vkInt64; }
  int64_t AsInt64() const { return FInteger; }
  uint64_t AsUInt64() const { return static_cast<uint64_t>(FInteger); }
  double AsDouble() const { return FFloat; }
  const std::string& AsString() const { return FText; }

  // The text the grid draws, copies, searches and filters: integers with the regional digit grouping,
  // other values in their standard text form; empty for nothing.
  std::string Text() const;

 private:
  TDValue& SetSigned(TValueKind kind, int64_t v) {
    FKind = kind;
    FInteger = v;
    return *this;
  }
  TDValue& SetUnsigned(TValueKind kind, uint64_t v) {
    FKind = kind;
    FInteger = static_cast<int64_t>(v);
    return *this;
  }
  TDValue& SetFloat(TValueKind kind, double v) {
    FKind = kind;
    FFloat = v;
    return *this;
  }

  TValueKind FKind = vkEmpty;
  int64_t FInteger = 0;
  double FFloat = 0;
  std::string FText;
};

}  // namespace movarix

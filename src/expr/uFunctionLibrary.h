// The process-wide table of named functions and constants of the expression reader, filled once on first
// use with the library in its fixed order; names are compared without regard to letter case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "expr/uBigDecimal.h"

namespace movarix {

// The argument count of an entry that takes any number of arguments.
inline constexpr int32_t AnyArgCount = -1;

using TFunction0 = TVector (*)();
using TFunction1 = TVector (*)(const TVector&);
using TFunction2 = TVector (*)(const TVector&, const TVector&);
using TFunction3 = TVector (*)(const TVector&, const TVector&, const TVector&);
using TFunctionN = TVector (*)(std::span<const TVector>);
using TFunctionAddress = std::variant<TFunction0, TFunction1, TFunction2, TFunction3, TFunctionN>;

struct TFunction {
  std::string Name;
  std::string Group;
  int32_t ArgCount = 0;
  TFunctionAddress Address;
  std::string Description;
  uint32_t NameHash = 0;
};

// The key of a function's operation: a hash of its name in capitals.
uint32_t OperationHashOf(std::string_view name);

class TFunctions {
 public:
  void Register(const std::string& group, const std::string& name, TFunction0 routine,
                const std::string& description);
  void Register(const std::string& group, const std::string& name, TFunction1 routine,
                const std::string& description);
  void Register(const std::string& group, const std::string& name, TFunction2 routine,
                const std::string& description);
  void Register(const std::string& group, const std::string& name, TFunction3 routine,
                const std::string& description);
  void Register(const std::string& group, const std::string& name, TFunctionN routine,
                const std::string& description);

  const std::vector<TFunction>& Items() const { return FItems; }
  // Whether any entry has this name.
  bool Contains(uint32_t nameHash) const;
  // Whether an entry of this name takes two or any number of arguments (usable between two operands).
  bool IsInfix(uint32_t nameHash) const;
  // The entry of this name for argCount arguments (one of exactly that count first, else one for any
  // count), or nullptr.
  const TFunction* Find(uint32_t nameHash, int32_t argCount) const;

 private:
  void Add(const std::string& group, const std::string& name, int32_t argCount, TFunctionAddress address,
           const std::string& description);

  std::vector<TFunction> FItems;
  std::unordered_multimap<uint32_t, size_t> FByHash;
};

// Registers the whole library in its fixed order.
void RegisterFunctionLibrary(TFunctions& functions);

// The table with the whole library, filled on the first call.
const TFunctions& Functions();

// Calls the entry with the first ArgCount arguments (all of them for any count); raises
// EArgumentException "Invalid number of function arguments." when fewer are given.
TVector CallFunction(const TFunction& function, std::span<const TVector> arguments);

}  // namespace movarix

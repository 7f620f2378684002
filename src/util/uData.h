// The framework's growable array, TData: items in one block that grows by GrowCapacity (the next power of
// two that holds the new count, at least 8) and never shrinks until emptied. TData<std::unique_ptr<T>>
// holds owned objects; the other item types are held by value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace movarix {

// The capacity for needed items: capacity itself when it suffices, else the smallest power of two >= needed,
// but at least 8.
int32_t GrowCapacity(int32_t capacity, int32_t needed);

// The readable name of a type, for ToString of objects that have no text of their own.
std::string TypeDisplayName(const std::type_info& type);

template <class T>
struct TIsUniquePtr : std::false_type {
  using TRef = T*;
};
template <class T>
struct TIsUniquePtr<std::unique_ptr<T>> : std::true_type {
  using TRef = T*;
};

// Walks items by position; Count is taken when the walker is made.
template <class TItem>
class TInterator {
 public:
  explicit TInterator(int32_t count) : FCount(count) {}
  virtual ~TInterator() = default;
  int32_t Index() const { return FIndex; }
  int32_t Count() const { return FCount; }
  bool HasNext() const { return FIndex < FCount; }
  // The item at Index, then Index + 1; a null item at the end.
  TItem Next() {
    if (!HasNext()) return TItem{};
    return GetItem(FIndex++);
  }
  void Reset() { FIndex = 0; }

 protected:
  virtual TItem GetItem(int32_t index) = 0;

 private:
  int32_t FIndex = 0;
  int32_t FCount;
};

template <class T>
class TData {
 public:
  static constexpr bool IsObjects = TIsUniquePtr<T>::value;
  // What Get, First, Next ... hand out: the object for owned objects, else a pointer to the slot.
  using TItemRef = typename TIsUniquePtr<T>::TRef;

  class TDataInterator : public TInterator<TItemRef> {
   public:
    explicit TDataInterator(TData& data) : TInterator<TItemRef>(data.Count()), FData(data) {}

   protected:
    TItemRef GetItem(int32_t index) override { return FData.Get(index); }

   private:
    TData& FData;
  };

  // With owned objects: false leaves the objects to whoever else owns them when the list is cleared.
  bool FreeObjectsOnExit = true;

  TData() = default;
  TData(TData&&) noexcept = default;
  TData& operator=(TData&& other) noexcept {
    if (this != &other) {
      Clear();
      FItems = std::move(other.FItems);
      FreeObjectsOnExit = other.FreeObjectsOnExit;
      FIndex = other.FIndex;
    }
    return *this;
  }
  ~TData() { Clear(); }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
  bool IsEmpty() const { return FItems.empty(); }
  static constexpr uint32_t ItemSize() { return sizeof(T); }
  // The position of the object walk (First, Next, Last).
  int32_t Index() const { return FIndex; }

  // A new value-initialised slot at the end.
  T& Add() { return Insert(Count()); }
  T& Add(T item) { return Insert(Count(), std::move(item)); }
  // A new value-initialised slot at index; later items move up.
  T& Insert(int32_t index) { return Insert(index, T{}); }
  T& Insert(int32_t index, T item) {
    Reserve(Count() + 1);
    return *FItems.insert(FItems.begin() + index, std::move(item));
  }
  void SetCount(int32_t newCount) {
    if (newCount <= 0) {
      Clear();
      return;
    }
    if (newCount < Count()) {
      std::vector<T> removed(std::make_move_iterator(FItems.begin() + newCount),
                             std::make_move_iterator(FItems.end()));
      FItems.resize(static_cast<size_t>(newCount));
      Dispose(removed);
      return;
    }
    Reserve(newCount);
    FItems.resize(static_cast<size_t>(newCount));
  }
  // Removes the item at index (later items move down) and hands it back: an object is not freed here, it
  // goes to the caller.
  T Delete(int32_t index) {
    T item = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    if (FItems.empty()) Clear();
    return item;
  }
  T DeleteFirst() { return Delete(0); }
  T DeleteLast() { return Delete(Count() - 1); }
  T GetAndDeleteFirst() { return IsEmpty() ? T{} : DeleteFirst(); }
  T GetAndDeleteLast() { return IsEmpty() ? T{} : DeleteLast(); }
  // Puts item at index and hands back the one it replaces.
  T Replace(int32_t index, T item) {
    return std::exchange(FItems[static_cast<size_t>(index)], std::move(item));
  }
  void Swap(int32_t index1, int32_t index2) {
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
  }

  // Null outside 0 .. Count - 1.
  TItemRef Get(int32_t index) {
    if (index < 0 || index >= Count()) return nullptr;
    if constexpr (IsObjects)
      return FItems[static_cast<size_t>(index)].get();
    else
      return &FItems[static_cast<size_t>(index)];
  }
  // The object at index; null outside 0 .. Count - 1.
  TItemRef GetObject(int32_t index) requires IsObjects { return Get(index); }
  TItemRef GetFirst() { return Get(0); }
  TItemRef GetLast() { return Get(Count() - 1); }
  T& operator[](int32_t index) { return FItems[static_cast<size_t>(index)]; }
  const T& operator[](int32_t index) const { return FItems[static_cast<size_t>(index)]; }

  // The walk by Index: First and Last set it, Next moves it on; null past either end.
  TItemRef First() {
    FIndex = 0;
    return Get(FIndex);
  }
  TItemRef Last() {
    FIndex = Count() - 1;
    return Get(FIndex);
  }
  TItemRef Next() {
    if (FIndex < Count()) ++FIndex;
    return Get(FIndex);
  }
  std::unique_ptr<TDataInterator> GetInterator() { return std::make_unique<TDataInterator>(*this); }

  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // Frees the owned objects (unless FreeObjectsOnExit is off) and releases the storage.
  void Clear() {
    std::vector<T> removed;
    removed.swap(FItems);
    Dispose(removed);
    FIndex = 0;
  }

  // "ItemSize: 8, ItemCount: 2, Items: a,b".
  std::string ToString() const {
    std::string result =
        "ItemSize: " + std::to_string(ItemSize()) + ", ItemCount: " + std::to_string(Count());
    if constexpr (IsObjects || std::is_arithmetic_v<T>) {
      result += ", Items: ";
      for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0) result += ",";
        result += ItemText(FItems[i]);
      }
    }
    return result;
  }

 private:
  void Reserve(int32_t needed) { FItems.reserve(static_cast<size_t>(GrowCapacity(Capacity(), needed))); }

  void Dispose(std::vector<T>& removed) {
    if constexpr (IsObjects) {
      if (!FreeObjectsOnExit)
        for (T& item : removed)
          static_cast<void>(item.release());
    }
    removed.clear();
  }

  static std::string ItemText(const T& item) {
    if constexpr (IsObjects) {
      if (!item) return "nil";
      if constexpr (requires { item->ToString(); })
        return item->ToString();
      else
        return TypeDisplayName(typeid(*item));
    } else {
      return std::to_string(item);
    }
  }

  std::vector<T> FItems;
  int32_t FIndex = 0;
};

}  // namespace movarix

// A simple table of text cells (rows of cells, each cell a TTextLines with alignment and colour), the
// alignment of a text within a range, and sorting through an array of item numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "util/uTextLines.h"

namespace movarix {

enum TConsoleColor : uint8_t {
  ccBlack,
  ccBlue,
  ccGreen,
  ccAqua,
  ccRed,
  ccPurple,
  ccYellow,
  ccLightGray,
  ccGray,
  ccLightBlue,
  ccLightGreen,
  ccLightAqua,
  ccLightRed,
  ccLightPurple,
  ccLightYellow,
  ccWhite
};

class TCell : public TTextLines {
 public:
  TTextAlignment TextAlignment;
  TConsoleColor TextColor = ccLightGray;
};

class TRow {
 public:
  std::vector<TCell> Columns;

  explicit TRow(int32_t columnCount) : Columns(static_cast<size_t>(std::max(columnCount, 0))) {}
  // The largest LineCount of the cells.
  int32_t GetHeight() const;
};

using TRows = std::vector<std::unique_ptr<TRow>>;

class TTable {
 public:
  // rowCount empty slots, which the caller fills.
  explicit TTable(int32_t rowCount = 0) : Data(static_cast<size_t>(std::max(rowCount, 0))) {}
  TRows Data;

  void Clear() { Data.clear(); }
  int32_t RowCount() const { return static_cast<int32_t>(Data.size()); }
  // The cells of the first row; 0 without a row.
  int32_t ColumnCount() const;
};

// The start of a text of the given size in the range from .. to (both inclusive). Raises EArgumentException
// for a value outside the enumeration.
int32_t AlignedOffset(THorizontalAlignment alignment, int32_t from, int32_t to, int32_t size);
int32_t AlignedOffset(TVerticalAlignment alignment, int32_t from, int32_t to, int32_t size);

// 0, 1, ..., count - 1.
std::vector<int32_t> IdentityIndexes(int32_t count);

// Sorts item numbers by a comparison of two item numbers (negative, zero or positive); descending reverses
// the order. Items that compare equal keep their order.
void SortIndexes(std::vector<int32_t>& indexes, const std::function<int(int32_t, int32_t)>& compare,
                 bool descending = false);

// Sorts item numbers by the parallel key array (keys[item]).
template <class TKey>
void SortIndexes(std::vector<int32_t>& indexes, const std::vector<TKey>& keys, bool descending = false) {
  std::stable_sort(indexes.begin(), indexes.end(), [&](int32_t a, int32_t b) {
    return descending ? keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)]
                      : keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
  });
}

}  // namespace movarix

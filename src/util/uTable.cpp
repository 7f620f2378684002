/*
 * Measures tables of text cells and places a text inside a range. Sorting works on a vector of
 * item numbers made by IdentityIndexes, so the rows themselves never move.
 */
#include "util/uTable.h"

#include <numeric>

#include "util/uExceptions.h"

namespace movarix {

int32_t TRow::GetHeight() const {
  int32_t height = 0;
  for (const TCell& cell : Columns)
    height = std::max(height, cell.LineCount());
  return height;
}

int32_t TTable::ColumnCount() const {
  // Only the first row is asked. A null first slot counts as no columns.
  if (Data.empty() || !Data.front()) return 0;
  return static_cast<int32_t>(Data.front()->Columns.size());
}

int32_t AlignedOffset(THorizontalAlignment alignment, int32_t from, int32_t to, int32_t size) {
  switch (alignment) {
    case haLeft:
      return from;
    case haCenter:
      // Leftover space is split with the extra column on the right: from 0, to 9, size 4 gives 0 +
      // 6 / 2 = 3, so the text sits at 3..6.
      return from + (to - from - size + 1) / 2;
    case haRight:
      return to - size + 1;
  }
  throw EArgumentException("Invalid TTextAlignment.Horizontal value.");
}

int32_t AlignedOffset(TVerticalAlignment alignment, int32_t from, int32_t to, int32_t size) {
  switch (alignment) {
    case vaTop:
      return from;
    case vaCenter:
      return from + (to - from - size + 1) / 2;
    case vaBottom:
      return to - size + 1;
  }
  throw EArgumentException("Invalid TTextAlignment.Vertical value.");
}

std::vector<int32_t> IdentityIndexes(int32_t count) {
  // A negative count gives an empty vector.
  std::vector<int32_t> indexes(static_cast<size_t>(std::max(count, 0)));
  std::iota(indexes.begin(), indexes.end(), 0);
  return indexes;
}

void SortIndexes(std::vector<int32_t>& indexes, const std::function<int(int32_t, int32_t)>& compare,
                 bool descending) {
  // Descending swaps the arguments instead of negating the result, so stable_sort still keeps
  // equal items in their order.
  std::stable_sort(indexes.begin(), indexes.end(),
                   [&](int32_t a, int32_t b) { return descending ? compare(b, a) < 0 : compare(a, b) < 0; });
}

}  // namespace movarix

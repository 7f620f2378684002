/*
 * Unit tests for the growth rule and the TData list with its ownership of unique_ptr items, cursor
 * walks and detached iterators. Other tests cover TTextLines splitting, joining, wrapping and
 * alignment of lines in a display area, AlignedOffset, index sorting and TTable rows. TCounted
 * counts destructions through a reference, so each test can see when the list, rather than the
 * test, frees an item.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/uData.h"
#include "util/uExceptions.h"
#include "util/uTable.h"
#include "util/uTextLines.h"

namespace movarix {
namespace {

// GrowCapacity(current, needed) gives 0 when nothing is needed, otherwise at least 8 and the next
// power of two. It keeps the current capacity when that already suffices, so 16 and 9 stay 16.
TEST(GrowCapacity, NextPowerOfTwoAtLeastEight) {
  const int32_t cases[][3] = {{0, 0, 0},   {0, 1, 8},     {0, 8, 8},       {8, 9, 16},
                              {16, 9, 16}, {0, 100, 128}, {128, 129, 256}, {8, 8, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(GrowCapacity(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// Counts its destructions, so that the tests can see who frees it.
struct TCounted {
  TCounted(std::string name, int& freed) : Name(std::move(name)), Freed(freed) {}
  ~TCounted() { ++Freed; }
  std::string ToString() const { return Name; }
  std::string Name;
  // A reference to a counter owned by the test, which must outlive every TCounted.
  int& Freed;
};

// Nine items grow the capacity to 16, and lowering the count keeps it. A count of 0 releases the
// memory, new slots come back zeroed, and deleting the last item releases it again.
TEST(TData, GrowsByTheRuleAndReleasesWhenEmpty) {
  TData<int32_t> data;
  for (int32_t i = 0; i < 9; ++i)
    data.Add(i);
  EXPECT_EQ(data.Count(), 9);
  EXPECT_EQ(data.Capacity(), 16);
  data.SetCount(3);
  EXPECT_EQ(data.Capacity(), 16);
  data.SetCount(0);
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(data.Capacity(), 0);
  data.SetCount(2);
  EXPECT_EQ(data.Capacity(), 8);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0);
  data.Delete(1);
  data.Delete(0);
  EXPECT_EQ(data.Capacity(), 0);
}

TEST(TData, InsertDeleteReplaceSwapKeepOrder) {
  TData<int32_t> data;
  data.Add(1);
  data.Add(3);
  data.Insert(1, 2);
  // Insert without a value returns a reference to the new slot, which is then set to 7.
  data.Insert(0) = 7;
  EXPECT_EQ(data.ToString(), "ItemSize: 4, ItemCount: 4, Items: 7,1,2,3");
  EXPECT_EQ(data.Delete(0), 7);
  EXPECT_EQ(data.Replace(0, 10), 1);
  data.Swap(0, 2);
  EXPECT_EQ(data.ToString(), "ItemSize: 4, ItemCount: 3, Items: 3,2,10");
  EXPECT_EQ(data.Get(3), nullptr);
  EXPECT_EQ(data.Get(-1), nullptr);
  EXPECT_EQ(*data.GetLast(), 10);
  EXPECT_EQ(data.GetAndDeleteFirst(), 3);
  EXPECT_EQ(data.GetAndDeleteLast(), 10);
  EXPECT_EQ(data.GetAndDeleteLast(), 2);
  // On an empty list the call gives a default 0 rather than failing.
  EXPECT_EQ(data.GetAndDeleteLast(), 0);
}

TEST(TData, OwnsItsObjectsUnlessToldOtherwise) {
  int freed = 0;
  {
    TData<std::unique_ptr<TCounted>> data;
    data.Add(std::make_unique<TCounted>("a", freed));
    data.Add(std::make_unique<TCounted>("b", freed));
    data.Add(std::make_unique<TCounted>("c", freed));
    EXPECT_EQ(data.ToString(), "ItemSize: 8, ItemCount: 3, Items: a,b,c");
    // Delete hands the object over instead of freeing it.
    std::unique_ptr<TCounted> b = data.Delete(1);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(b->Name, "b");
    EXPECT_EQ(data.GetObject(1)->Name, "c");
    EXPECT_EQ(data.GetObject(2), nullptr);
    // Cutting the count frees "c", since "b" was already handed out.
    data.SetCount(1);
    EXPECT_EQ(freed, 1);
  }
  // Leaving the scope frees "a" from the list and "b" from the local owner, 3 in all.
  EXPECT_EQ(freed, 3);

  // Objects owned elsewhere stay alive when the list is cleared.
  std::vector<std::unique_ptr<TCounted>> owners;
  owners.push_back(std::make_unique<TCounted>("x", freed));
  freed = 0;
  {
    TData<std::unique_ptr<TCounted>> borrowed;
    // With this flag off, the list leaves the borrowed pointer alive, and only owners frees it.
    borrowed.FreeObjectsOnExit = false;
    borrowed.Add(std::unique_ptr<TCounted>(owners[0].get()));
  }
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(owners[0]->Name, "x");
}

TEST(TData, WalksAndInterator) {
  int freed = 0;
  TData<std::unique_ptr<TCounted>> data;
  EXPECT_EQ(data.First(), nullptr);
  for (const char* name : {"a", "b", "c"})
    data.Add(std::make_unique<TCounted>(name, freed));
  std::string walked;
  // First and Next share one cursor in the list, and Next past the end gives nullptr.
  for (TCounted* item = data.First(); item != nullptr; item = data.Next())
    walked += item->Name;
  EXPECT_EQ(walked, "abc");
  EXPECT_EQ(data.Next(), nullptr);
  EXPECT_EQ(data.Last()->Name, "c");

  auto interator = data.GetInterator();
  data.Add(std::make_unique<TCounted>("d", freed));
  // The iterator keeps the three items it had when made, so the later "d" is not seen.
  EXPECT_EQ(interator->Count(), 3);
  walked.clear();
  while (interator->HasNext())
    walked += interator->Next()->Name;
  EXPECT_EQ(walked, "abc");
  EXPECT_EQ(interator->Next(), nullptr);
  interator->Reset();
  EXPECT_EQ(interator->Next()->Name, "a");
}

TEST(TTextLines, TextSplitsJoinsAndExpandsTabs) {
  TTextLines lines;
  lines.SetText("a\tb\r\nc");
  ASSERT_EQ(lines.LineCount(), 2);
  // Here the tab becomes eight spaces.
  EXPECT_EQ(lines.Lines[0], "a        b");
  EXPECT_EQ(lines.Lines[1], "c");
  // Text joins the lines with CRLF after every line, including the last.
  EXPECT_EQ(lines.Text(), "a        b\r\nc\r\n");
  lines.SetText("x\n\ny\n");
  // A trailing newline adds no empty line, while a blank line in the middle stays.
  EXPECT_EQ(lines.Lines, (std::vector<std::string>{"x", "", "y"}));
  lines.SetText("");
  EXPECT_EQ(lines.LineCount(), 0);
}

// Lines break at spaces. A word longer than the width stays whole on its own line, and existing
// line breaks are kept.
TEST(TTextLines, WordWrap) {
  const struct {
    const char* Text;
    int32_t Width;
    std::vector<std::string> Expected;
  } cases[] = {
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"one two three four", 8, {"one two", "three", "four"}},
      {"aaaaaaaaaa bb", 5, {"aaaaaaaaaa", "bb"}},
      {"a b", 3, {"a b"}},
      {"a  b", 3, {"a ", "b"}},
      {"first\nsecond line", 6, {"first", "second", "line"}},
  };
  for (const auto& c : cases) {
    TTextLines lines;
    lines.SetText(c.Text);
    lines.WordWrap(c.Width);
    EXPECT_EQ(lines.Lines, c.Expected) << c.Text;
  }
}

TEST(TTextLines, AlignedLineAccess) {
  TTextLines lines;
  lines.SetText("a\nbbb");
  EXPECT_EQ(lines.GetMaximalLineLength(), 3);
  EXPECT_EQ(lines.GetLineString(-1), "");
  EXPECT_EQ(lines.GetLineString(2), "");
  const struct {
    TVerticalAlignment Alignment;
    int32_t Line, Area, Expected;
  } cases[] = {
      {vaTop, 1, 5, 1},    {vaCenter, 1, 5, 0}, {vaCenter, 0, 5, -1}, {vaBottom, 4, 5, 1},
      {vaBottom, 3, 5, 0}, {vaCenter, 0, 1, 0}, {vaBottom, 0, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines.GetLineIndex(c.Alignment, c.Line, c.Area), c.Expected)
        << int(c.Alignment) << " " << c.Line << " " << c.Area;
  EXPECT_EQ(lines.GetLineString(vaBottom, 4, 5), "bbb");
  // Centring five lines in an area of two truncates toward zero.
  lines.SetText("1\n2\n3\n4\n5");
  EXPECT_EQ(lines.GetLineIndex(vaCenter, 0, 2), 1);
}

TEST(AlignedOffset, WithinARange) {
  const struct {
    THorizontalAlignment Alignment;
    int32_t From, To, Size, Expected;
  } cases[] = {
      {haLeft, 0, 9, 4, 0},      {haCenter, 0, 9, 4, 3},   {haRight, 0, 9, 4, 6},
      {haCenter, 10, 19, 5, 12}, {haCenter, 0, 9, 12, -1}, {haRight, 0, 9, 12, -2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AlignedOffset(c.Alignment, c.From, c.To, c.Size), c.Expected)
        << int(c.Alignment) << " " << c.Size;
  // Vertical centre and bottom give the same offsets as horizontal centre and right.
  EXPECT_EQ(AlignedOffset(vaCenter, 0, 9, 4), 3);
  EXPECT_EQ(AlignedOffset(vaBottom, 0, 9, 4), 6);
  try {
    AlignedOffset(static_cast<THorizontalAlignment>(7), 0, 9, 4);
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Invalid TTextAlignment.Horizontal value.");
  }
  try {
    AlignedOffset(static_cast<TVerticalAlignment>(7), 0, 9, 4);
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Invalid TTextAlignment.Vertical value.");
  }
}

TEST(SortIndexes, ByKeysAndByComparison) {
  const std::vector<int64_t> keys = {30, 10, 20, 10};
  std::vector<int32_t> indexes = IdentityIndexes(4);
  // Keys are sorted ascending, and equal keys keep their order, so index 1 comes before index 3.
  SortIndexes(indexes, keys);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 3, 2, 0}));
  indexes = IdentityIndexes(4);
  // With true the order is descending, and the tie between 1 and 3 still keeps its order.
  SortIndexes(indexes, keys, true);
  EXPECT_EQ(indexes, (std::vector<int32_t>{0, 2, 1, 3}));

  const std::vector<std::string> phrases = {"ab", "abcd", "a", "abc"};
  indexes = IdentityIndexes(4);
  // The comparison returns the difference of lengths, and true sorts the longest first.
  SortIndexes(
      indexes,
      [&phrases](int32_t a, int32_t b) {
        return static_cast<int>(phrases[static_cast<size_t>(a)].size()) -
               static_cast<int>(phrases[static_cast<size_t>(b)].size());
      },
      true);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 3, 0, 2}));
}

TEST(TTable, RowsCellsAndHeights) {
  TTable empty;
  EXPECT_EQ(empty.ColumnCount(), 0);
  TTable table(2);
  // The table starts with two empty row slots and has no columns until a row is set. The column
  // count then comes from the rows.
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.ColumnCount(), 0);
  table.Data[0] = std::make_unique<TRow>(3);
  table.Data[0]->Columns[1].SetText("one\ntwo");
  EXPECT_EQ(table.ColumnCount(), 3);
  // The height is the line count of the tallest cell, here "one" and "two".
  EXPECT_EQ(table.Data[0]->GetHeight(), 2);
  EXPECT_EQ(table.Data[0]->Columns[0].TextColor, ccLightGray);
  EXPECT_EQ(table.Data[0]->Columns[0].TextAlignment.Horizontal, haLeft);
  table.Clear();
  EXPECT_EQ(table.RowCount(), 0);
}

}  // namespace
}  // namespace movarix

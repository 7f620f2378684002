// The grid's cost: one repaint of 1,000 and of 100,000 rows of 15 columns in the same window (the time
// must not grow with the rows), and sorting 100,000 rows by two keys next to std::stable_sort of the
// same keys.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

#include "controls/uDView.h"
#include "ui_support.h"

namespace {

using namespace movarix;

struct TTable {
  std::vector<int32_t> Group;    // few values: many ties
  std::vector<uint64_t> Memory;  // 64-bit values
  std::vector<std::string> Name;
};

TTable MakeTable(int32_t rows) {
  std::mt19937_64 random(42);
  TTable t;
  for (int32_t r = 0; r < rows; ++r) {
    t.Group.push_back(static_cast<int32_t>(random() % 50));
    t.Memory.push_back(random() % 4000000000ull);
    t.Name.push_back("Bot " + std::to_string(random() % 100000));
  }
  return t;
}

std::unique_ptr<TDView> MakeView(const TTable& table) {
  auto view = std::make_unique<TDView>();
  view->resize(1200, 800);
  for (int i = 0; i < 15; ++i)
    view->AddColumn("Column " + std::to_string(i), 75);
  view->OnGetRowCount = [&table](TDView&) { return static_cast<int32_t>(table.Group.size()); };
  view->OnGetDataEx = [&table](TDView&, TDValue& data, int32_t col, int32_t row, const TRect&) {
    const size_t r = static_cast<size_t>(row);
    switch (col % 3) {
      case 0:
        data = table.Group[r];
        break;
      case 1:
        data = table.Memory[r];
        break;
      default:
        data = table.Name[r];
        break;
    }
  };
  view->SetRowCount(static_cast<int32_t>(table.Group.size()));
  return view;
}

void BM_Repaint(benchmark::State& state) {
  const TTable table = MakeTable(static_cast<int32_t>(state.range(0)));
  auto view = MakeView(table);
  view->ScrollTo(0, view->MaxOfsY() / 2);  // the middle of the rows
  for (auto _ : state) {
    view->Invalidate();
    view->FillNow();
    benchmark::DoNotOptimize(view->Bitmap().Data());
  }
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortTwoKeys(benchmark::State& state) {
  const TTable table = MakeTable(100000);
  auto view = MakeView(table);
  for (auto _ : state) {
    view->SetSortKeys({0, 1}, {false, true});
    benchmark::DoNotOptimize(view->RowOrder().data());
  }
}
BENCHMARK(BM_SortTwoKeys)->Unit(benchmark::kMillisecond);

// Baseline: the same two keys read from the table and sorted by one std::stable_sort.
void BM_StdStableSortTwoKeys(benchmark::State& state) {
  const TTable table = MakeTable(100000);
  struct TEntry {
    int32_t Group;
    uint64_t Memory;
    int32_t Row;
  };
  std::vector<TEntry> entries(table.Group.size());
  for (auto _ : state) {
    for (size_t r = 0; r < entries.size(); ++r)
      entries[r] = {table.Group[r], table.Memory[r], static_cast<int32_t>(r)};
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
      if (a.Group != b.Group) return a.Group < b.Group;
      return a.Memory > b.Memory;
    });
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_StdStableSortTwoKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  movarix::bench::UseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

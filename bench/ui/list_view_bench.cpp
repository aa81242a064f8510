// Frame cost of a list view being dragged or scrolled by the mouse wheel
// (input, updates, layout, list update; no renderer) and its memory, for
// lists of growing length.
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/list_view.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation of the program is counted, so that the list's memory can
// be told exactly (resident-set sizes hide it behind the allocator's caching).
namespace {
std::atomic<long long> liveBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* operator new(size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  liveBytes += (long long)size;
  return block + kHeader;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  liveBytes -= (long long)*reinterpret_cast<size_t*>(block);
  std::free(block);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using engine::ListCellView;
using engine::ListView;
using engine::Node;

constexpr float kRowHeight = 100;

// Rows with a background image and a caption each, like a news list.
class Rows : public engine::ListViewDataSource {
 public:
  explicit Rows(int count) : count_(count) {}
  int GetNumberOfCells(ListView&) override { return count_; }
  float GetCellViewSize(ListView&, int) override { return kRowHeight; }
  ListCellView* GetCellView(ListView& list, int index) override {
    ListCellView* cell = list.DequeueCell("row");
    if (!cell) {
      Node& node = list.container().CreateChild("Row");
      node.AddComponent<engine::Image>();
      node.CreateChild("Caption").AddComponent<engine::Text>();
      cell = &node.AddComponent<ListCellView>();
      cell->reuseIdentifier = "row";
    }
    cell->node().child(0)->GetComponent<engine::Text>()->text = "Row " + std::to_string(index);
    return cell;
  }

 private:
  int count_;
};

ListView& BuildList(Rows& rows) {
  auto& engine = engine::Engine::the();
  engine.Reset();
  Node& canvas = engine.scene().root().CreateChild("Canvas");
  canvas.AddComponent<engine::Canvas>();
  canvas.rect.anchorMin = {0, 0};
  canvas.rect.anchorMax = {1, 1};
  canvas.rect.sizeDelta = {0, 0};
  Node& node = canvas.CreateChild("List");
  node.rect = canvas.rect;
  node.AddComponent<engine::Image>();
  auto& scroll = node.AddComponent<engine::ScrollView>();
  scroll.content = &node.CreateChild("Content");
  auto& list = node.AddComponent<ListView>();
  list.SetDataSource(&rows);
  list.ReloadData();
  engine.Frame(1 / 60.0);
  return list;
}

// One frame per iteration while a finger drags the list up 37 units a frame.
void BM_DragListFrame(benchmark::State& state) {
  long long before = liveBytes;
  Rows rows(int(state.range(0)));
  ListView& list = BuildList(rows);
  long long after = liveBytes;
  auto& engine = engine::Engine::the();
  float y = 100;
  engine::input::PointerDown({320, y});
  for (auto _ : state) {
    y += 37;
    engine::input::PointerMove({320, y});
    engine.Frame(1 / 60.0);
    if (list.ScrollPosition() > list.MaxScrollPosition() * 0.9f) {  // start again at the top
      state.PauseTiming();
      engine::input::PointerUp({320, y});
      engine.Frame(1 / 60.0);
      list.JumpToDataIndex(0);
      y = 100;
      engine::input::PointerDown({320, y});
      state.ResumeTiming();
    }
  }
  engine::input::PointerUp({320, y});
  state.counters["cells"] = double(list.ActiveCells().size() + list.RecycledCellCount());
  state.counters["scene_kb"] = double(after - before) / 1024;
  engine.Reset();
}
BENCHMARK(BM_DragListFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// One frame per iteration while the mouse wheel turns a notch (one row) a frame.
void BM_WheelListFrame(benchmark::State& state) {
  Rows rows(int(state.range(0)));
  ListView& list = BuildList(rows);
  auto& engine = engine::Engine::the();
  for (auto _ : state) {
    engine::input::Wheel({320, 568}, {0, 1});
    engine.Frame(1 / 60.0);
    if (list.ScrollPosition() >= list.MaxScrollPosition()) {  // start again at the top
      state.PauseTiming();
      list.JumpToDataIndex(0);
      engine.Frame(1 / 60.0);
      state.ResumeTiming();
    }
  }
  state.counters["cells"] = double(list.ActiveCells().size() + list.RecycledCellCount());
  engine.Reset();
}
BENCHMARK(BM_WheelListFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Reading the row sizes again: the one cost that grows with the rows.
void BM_ReloadData(benchmark::State& state) {
  Rows rows(int(state.range(0)));
  ListView& list = BuildList(rows);
  for (auto _ : state) list.ReloadData();
  engine::Engine::the().Reset();
}
BENCHMARK(BM_ReloadData)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

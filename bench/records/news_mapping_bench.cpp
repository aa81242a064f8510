// Mapping a news list of 10,000 items from JSON: time per mapping, and the
// peak heap in use while it runs (reported as max_bytes_used by the memory
// manager below, counted by the replaced global operator new and delete).

#include "api/ContentRecords.h"
#include "platform/json.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> g_inUse{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<std::int64_t> g_allocations{0};

void Count(std::int64_t bytes) {
  std::int64_t now = g_inUse.fetch_add(bytes) + bytes;
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// The heap above the level at Start, at its highest.
class PeakHeap : public benchmark::MemoryManager {
 public:
  void Start() override {
    base_ = g_inUse.load();
    g_peak = base_;
    allocationsAtStart_ = g_allocations.load();
  }
  // This version of Google Benchmark calls the pointer form.
  void Stop(Result* result) override {
    result->max_bytes_used = g_peak.load() - base_;
    result->num_allocs = g_allocations.load() - allocationsAtStart_;
  }

 private:
  std::int64_t base_ = 0;
  std::int64_t allocationsAtStart_ = 0;
};

std::string NewsListJson(int count) {
  std::string json = "[";
  for (int id = 1; id <= count; ++id) {
    if (id > 1) json += ',';
    json += fmt::format(
        R"({{"id":{0},"app_id":2,"title":"お知らせ {0}","body":"本文 {0}","summary":"概要 {0}",)"
        R"("publish_at":"2024-05-01 09:30:00","created_at":"2024-04-30 10:00:00","updated_at":"2024-05-01 08:00:00",)"
        R"("files":[{{"id":{1},"news_id":{0},"filepath":"app/news/{0}/index.md","created_at":"2024-04-30 10:00:00","updated_at":"2024-05-01 08:00:00"}},)"
        R"({{"id":{2},"news_id":{0},"filepath":"app/news/{0}/photo.jpg","created_at":"2024-04-30 10:00:00","updated_at":"2024-05-01 08:00:00"}}]}})",
        id, id * 2, id * 2 + 1);
  }
  return json + "]";
}

void BM_MapNewsList(benchmark::State& state) {
  const std::string json = NewsListJson(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto news = engine::json::ReadAs<std::vector<Tessera::Data::Request::NewsListItem>>(json);
    benchmark::DoNotOptimize(news.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
  state.counters["items"] = static_cast<double>(state.range(0));
  state.counters["json_bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_MapNewsList)->Arg(10000)->Unit(benchmark::kMillisecond);

const bool g_registered = [] {
  static PeakHeap manager;
  benchmark::RegisterMemoryManager(&manager);
  return true;
}();

}  // namespace

void* operator new(std::size_t size) {
  // The size is kept in front of the block so that delete can count it.
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (!block) throw std::bad_alloc();
  *block = size;
  Count(static_cast<std::int64_t>(size));
  g_allocations.fetch_add(1);
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void operator delete(void* pointer) noexcept {
  if (!pointer) return;
  auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
  Count(-static_cast<std::int64_t>(*block));
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

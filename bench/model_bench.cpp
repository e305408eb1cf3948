// Benchmarks of the document model: copying a large document (which must copy no pixel
// bytes) and the first write to one layer of a copy.
#include <benchmark/benchmark.h>

#include <unordered_set>

#include "model/document.h"
#include "model/pixel_storage.h"

namespace kestro {
namespace {

constexpr int kLayerCount = 200;
constexpr int kLayerSide = 2000;
constexpr std::uint64_t kLayerBytes = std::uint64_t{kLayerSide} * kLayerSide * 4;

// 200 layers of 2000 x 2000 rgba8, each with storage of its own (3.2 GB), built once.
const Document& large_document() {
  static const Document document = [] {
    Document d(kLayerSide, kLayerSide, PixelFormat::rgba8());
    for (int i = 0; i < kLayerCount; ++i) {
      d.add_pixel_layer("layer", PixelBuffer(kLayerSide, kLayerSide, PixelFormat::rgba8()));
    }
    return d;
  }();
  return document;
}

std::uint64_t bytes_only_in(const Document& copy, const Document& original) {
  std::unordered_set<const void*> kept;
  collect_pixel_storage(original, kept);
  std::unordered_set<const void*> seen;
  return accumulate_unique_pixel_bytes(copy, kept, seen);
}

void BM_CopyDocument200Layers2000px(benchmark::State& state) {
  const Document& original = large_document();
  std::uint64_t copied_bytes = 0;
  for (auto _ : state) {
    Document copy = original;
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copied_bytes = bytes_only_in(copy, original);
    state.ResumeTiming();
  }
  state.counters["pixel_bytes_copied"] = static_cast<double>(copied_bytes);
  state.SetItemsProcessed(state.iterations() * kLayerCount);
}
BENCHMARK(BM_CopyDocument200Layers2000px)->Unit(benchmark::kMicrosecond);

void BM_FirstWriteToOneLayerOfACopy(benchmark::State& state) {
  const Document& original = large_document();
  const std::uint64_t id = original.layers()[kLayerCount / 2].id();
  std::uint64_t copied_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Document copy = original;
    Layer* layer = copy.find_layer(id);
    state.ResumeTiming();
    layer->pixels().pixel(0, 0)[3] = 255;
    state.PauseTiming();
    copied_bytes = bytes_only_in(copy, original);
    state.ResumeTiming();
  }
  state.counters["pixel_bytes_copied"] = static_cast<double>(copied_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLayerBytes));
}
BENCHMARK(BM_FirstWriteToOneLayerOfACopy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

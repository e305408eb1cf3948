// Handing a host's image to the editor (dazo_editor_put_pixels with "add_image") beside a
// plain memcpy of the same bytes, for 12 and 48 megapixels: the hand-over should cost one
// copy. Two memcpy figures frame it: into fresh memory from malloc (the copy plus the first
// touch of every page, as a copy into a new buffer costs) and into memory written before
// (the copy alone). Each figure is the median of kRuns runs, each into a new editor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/dazo_editor.h"

namespace {

constexpr int kRuns = 5;

double handover_seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double handover_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_PutPixelsVsMemcpy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  std::vector<std::uint8_t> host(bytes);
  for (std::size_t i = 0; i < bytes; ++i) host[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  std::vector<double> put, fresh, warm;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      DazoEditor* editor = dazo_editor_create(width, height);
      auto start = std::chrono::steady_clock::now();
      const int ok = dazo_editor_put_pixels(editor, "{\"op\":\"add_image\"}", host.data(), width, height, width * 4);
      put.push_back(handover_seconds_since(start));
      dazo_editor_close(editor);
      if (ok != 1) {
        state.SkipWithError("put_pixels failed");
        return;
      }

      start = std::chrono::steady_clock::now();
      auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes));
      std::memcpy(copy, host.data(), bytes);
      benchmark::DoNotOptimize(copy);
      fresh.push_back(handover_seconds_since(start));
      start = std::chrono::steady_clock::now();
      std::memcpy(copy, host.data(), bytes);
      benchmark::DoNotOptimize(copy);
      benchmark::ClobberMemory();
      warm.push_back(handover_seconds_since(start));
      std::free(copy);
    }
  }
  const double p = handover_median(put), f = handover_median(fresh), w = handover_median(warm);
  std::printf("\nput_pixels %d x %d (%.0f MiB): put_pixels %.4f s, memcpy into fresh memory %.4f s, "
              "into memory written before %.4f s; put_pixels / fresh memcpy = %.2f\n",
              width, height, bytes / 1048576.0, p, f, w, p / f);
  state.counters["put_s"] = p;
  state.counters["memcpy_fresh_s"] = f;
  state.counters["memcpy_warm_s"] = w;
  state.counters["put_over_fresh_memcpy"] = p / f;
}

BENCHMARK(BM_PutPixelsVsMemcpy)->Args({4000, 3000})->Args({8000, 6000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The styled ellipse documents and the timed, heap-sampled flatten shared by the layer-style
// render benchmarks.
#include "styled_render_bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "compositor/compositor.h"
#include "heap_sampling.h"
#include "model/environment.h"
#include "model/rgb_color.h"

namespace kestro {

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

// FNV-1a over `bytes`, continuing from `hash`: the render's bytes, to show that a change
// leaves every pixel as it was.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

// The most heap one render holds at a time beyond what was in use before.
double render_peak_mib(const Document& document, int workers) {
  std::vector<std::uint8_t> coverage;
  PixelBuffer out;
  const double peak = peak_heap_mib(
      [&] { out = render_detail::flatten_rgb8_with_workers(document, &coverage, workers); });
  benchmark::DoNotOptimize(out);
  return peak;
}

// An anti-aliased ellipse filling a w x h rgba8 layer, in a colour of its own.
PixelBuffer ellipse_pixels(int w, int h, RgbColor color) {
  PixelBuffer pixels(w, h, PixelFormat::rgba8());
  std::uint8_t* p = pixels.data().data();
  const double rx = w / 2.0;
  const double ry = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, p += 4) {
      const double dx = (x + 0.5 - rx) / rx;
      const double dy = (y + 0.5 - ry) / ry;
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
      p[3] = static_cast<std::uint8_t>(std::clamp(edge + 0.5, 0.0, 1.0) * 255.0);
    }
  }
  return pixels;
}

// The i-th styled ellipse layer, with the effects every benchmark document gives it.
Layer styled_ellipse_layer(int i) {
  const RgbColor color{static_cast<std::uint8_t>(40 + 20 * i), 120,
                       static_cast<std::uint8_t>(220 - 15 * i)};
  Layer layer(static_cast<std::uint64_t>(i + 1), "styled", ellipse_pixels(1600, 1200, color));
  layer.set_bounds({(i % 4) * 800, (i / 4) * 800 + (i % 2) * 200, 1600, 1200});
  LayerStyle& style = layer.layer_style();
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.size = 12.0f;
  shadow.distance = 10.0f;
  style.drop_shadows = {shadow};
  LayerOuterGlow glow;
  glow.enabled = true;
  glow.size = 10.0f;
  style.outer_glows = {glow};
  LayerSatin satin;
  satin.enabled = true;
  style.satins = {satin};
  return layer;
}

}  // namespace

Document styled_ellipse_document(const std::function<void(int, LayerStyle&)>& add_effects) {
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  for (int i = 0; i < 10; ++i) {
    Layer layer = styled_ellipse_layer(i);
    add_effects(i, layer.layer_style());
    document.add_layer(std::move(layer));
  }
  return document;
}

void run_styled_render_benchmark(benchmark::State& state, const Document& document) {
  const int workers =
      state.range(0) == 0 ? hardware_worker_threads() : static_cast<int>(state.range(0));
  std::vector<std::uint8_t> coverage;
  double total_ms = 0.0;
  std::uint64_t hash = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PixelBuffer out = render_detail::flatten_rgb8_with_workers(document, &coverage, workers);
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out);
    hash = fnv1a(coverage, fnv1a(out.const_bytes(), 0xcbf29ce484222325ULL));
  }
  char label[32];
  std::snprintf(label, sizeof label, "hash %016llx", static_cast<unsigned long long>(hash));
  state.SetLabel(label);
  state.counters["workers"] = workers;
  state.counters["ms_per_megapixel"] =
      total_ms / static_cast<double>(state.iterations()) / kMegapixels;
  state.counters["peak_heap_MiB"] = render_peak_mib(document, workers);
}

}  // namespace kestro

// Raster tool benchmarks: a long soft brush stroke (on a 4000 x 3000 and an 8000 x 6000 layer,
// whose times must match: a stroke touches only the rows it covers), a flood fill, a linear
// gradient and the palette quantisation of a photo-like image, each of 12 megapixels. Each
// reports milliseconds and the most heap the operation held beyond what was in use before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "heap_sampling.h"
#include "photo_like.h"
#include "model/document.h"
#include "tools/brush_painting.h"
#include "tools/flood_fill.h"
#include "tools/gradient_tool.h"
#include "tools/palette_quantization.h"

namespace kestro {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A document of one transparent rgba8 layer covering the canvas.
Document layer_document(int width, int height, std::uint64_t& id) {
  Document document(width, height, PixelFormat::rgba8());
  document.add_pixel_layer("Layer", PixelBuffer(width, height, PixelFormat::rgba8()));
  id = document.active_layer_id().value();
  return document;
}

// Runs the operation once per iteration with manual timing, then once more under the heap
// sampler, and reports both.
void run_timed(benchmark::State& state, const std::function<void()>& operation) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["peak_heap_MiB"] = peak_heap_mib(operation);
}

// The same 2000-point wave over the top-left 4000 x 3000 pixels whatever the canvas.
std::vector<std::pair<double, double>> stroke_points() {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 2000; ++i) {
    const double t = i / 1999.0;
    points.push_back({200.0 + 3600.0 * t, 1500.0 + 1100.0 * std::sin(t * 6.0 * std::numbers::pi)});
  }
  return points;
}

// Range 0: canvas scale (1: 4000 x 3000, 2: 8000 x 6000).
void BM_ToolsSoftStroke2000Points(benchmark::State& state) {
  const int scale = int(state.range(0));
  std::uint64_t id = 0;
  Document document = layer_document(kWidth * scale, kHeight * scale, id);
  const auto points = stroke_points();
  EditOptions options;
  options.size = 200;
  options.softness = 100;
  options.color = {200, 30, 30, 160};
  Rect changed;
  run_timed(state, [&] { changed = paint_brush_stroke(document, id, points, options, false); });
  state.counters["canvas_MP"] = document.width() * double(document.height()) / 1e6;
  state.counters["changed_rows"] = changed.height;
}
BENCHMARK(BM_ToolsSoftStroke2000Points)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ToolsFloodFill12Megapixels(benchmark::State& state) {
  std::uint64_t id = 0;
  Document document = layer_document(kWidth, kHeight, id);
  // Alternate between two colours so that every run fills all 12 megapixels.
  bool red = false;
  run_timed(state, [&] {
    red = !red;
    EditOptions options;
    options.color = red ? EditColor{255, 0, 0, 255} : EditColor{0, 0, 255, 255};
    benchmark::DoNotOptimize(flood_fill(document, id, kWidth / 2, kHeight / 2, options));
  });
}
BENCHMARK(BM_ToolsFloodFill12Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ToolsLinearGradient12Megapixels(benchmark::State& state) {
  std::uint64_t id = 0;
  Document document = layer_document(kWidth, kHeight, id);
  EditOptions options;
  options.color = {20, 40, 200, 255};
  options.secondary_color = {250, 200, 10, 255};
  run_timed(state, [&] {
    benchmark::DoNotOptimize(draw_linear_gradient(document, id, 100, 200, 3900, 2800, options));
  });
}
BENCHMARK(BM_ToolsLinearGradient12Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ToolsPaletteQuantization12Megapixels(benchmark::State& state) {
  const PixelBuffer photo = photo_like(kWidth, kHeight);
  std::size_t colours = 0;
  run_timed(state, [&] { colours = quantize_to_palette(photo, 256, 0).colors.size(); });
  state.counters["palette"] = double(colours);
  state.counters["distinct_colours"] = double(collect_color_counts(photo, 0).size());
}
BENCHMARK(BM_ToolsPaletteQuantization12Megapixels)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

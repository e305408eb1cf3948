// Vector rasteriser benchmarks over a 4000 x 3000 window: the coverage of a 10,000-segment
// path (a smooth curved outline, and a zigzag whose every edge spans the window), the same
// outline dashed and stroked, and a shape layer with a gradient fill and a pattern stroke.
// Each reports megapixels of window per second and the most heap the operation held beyond
// what was in use before.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "heap_sampling.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "vector/path_coverage.h"
#include "vector/shape_raster.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kSegments = 10000;
const Rect kWindow{0, 0, kWidth, kHeight};

// A closed outline of kSegments cubic segments around the window's centre, its radius
// rippling 37 times around: each knot's handles follow the curve's tangent.
VectorPath curved_outline() {
  const auto point = [](double t) {
    const double angle = 2.0 * std::numbers::pi * t;
    const double radius = 1350.0 + 90.0 * std::sin(37.0 * angle);
    return std::pair{2000.0 + radius * std::cos(angle), 1500.0 + radius * std::sin(angle)};
  };
  PathSubpath subpath;
  const double step = 1.0 / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    const double t = i * step;
    const auto [x, y] = point(t);
    const auto [xa, ya] = point(t - step / 3.0);
    const auto [xb, yb] = point(t + step / 3.0);
    subpath.anchors.push_back({x, y, xa, ya, xb, yb, true});
  }
  VectorPath path;
  path.subpaths = {subpath};
  return path;
}

// kSegments straight edges running between the window's top and bottom: every row crosses
// all of them.
VectorPath zigzag() {
  PathSubpath subpath;
  for (int i = 0; i < kSegments; ++i) {
    const double x = 50.0 + 3900.0 * i / (kSegments - 1);
    const double y = i % 2 == 0 ? 20.0 : kHeight - 20.0;
    subpath.anchors.push_back({x, y, x, y, x, y, false});
  }
  VectorPath path;
  path.subpaths = {subpath};
  return path;
}

void report(benchmark::State& state, const std::function<void()>& operation) {
  for (auto _ : state) operation();
  state.counters["MP_per_s"] = benchmark::Counter(kWidth * double(kHeight) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_heap_MiB"] = peak_heap_mib(operation);
}

// Range 0: 0 the curved outline, 1 the zigzag.
void BM_VectorCoverage10000Segments(benchmark::State& state) {
  const VectorPath path = state.range(0) == 0 ? curved_outline() : zigzag();
  report(state, [&] {
    benchmark::DoNotOptimize(rasterize_vector_path(path, VectorRasterOptions{kWindow}));
  });
}
BENCHMARK(BM_VectorCoverage10000Segments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VectorDashedStroke(benchmark::State& state) {
  const VectorPath path = curved_outline();
  VectorStroke stroke;
  stroke.enabled = true;
  stroke.width = 6.0;
  stroke.cap = VectorStrokeCap::round;
  stroke.join = VectorStrokeJoin::round;
  stroke.dash_pattern = {3.0, 2.0};
  report(state, [&] {
    benchmark::DoNotOptimize(rasterize_vector_stroke(path, stroke, VectorRasterOptions{kWindow}));
  });
}
BENCHMARK(BM_VectorDashedStroke)->Unit(benchmark::kMillisecond);

// The curved outline filled with a three-stop linear gradient and stroked 24 pixels wide,
// centred, with a 64 x 64 pattern at 150 %, re-rasterised onto its layer.
void BM_VectorShapeLayerGradientFillPatternStroke(benchmark::State& state) {
  PatternStore patterns;
  PatternResource pattern;
  pattern.id = "checks";
  pattern.tile = PixelBuffer(64, 64, PixelFormat::rgba8());
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = pattern.tile.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = ((x / 8 + y / 8) % 2) != 0 ? 255 : 40;
      p[3] = 255;
    }
  }
  patterns.adopt(pattern);

  VectorShapeContent content;
  content.path = curved_outline();
  content.fill.kind = VectorFillKind::gradient;
  content.fill.gradient.angle = 30.0f;
  content.fill.gradient.color_stops = {{0.0f, {250, 60, 20}, 0.5f, 0},
                                       {0.5f, {30, 200, 90}, 0.5f, 0},
                                       {1.0f, {20, 40, 230}, 0.5f, 0}};
  content.fill.gradient.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.6f, 0.5f}};
  content.stroke.enabled = true;
  content.stroke.width = 24.0;
  content.stroke.content.kind = VectorFillKind::pattern;
  content.stroke.content.pattern_id = "checks";
  content.stroke.content.pattern_scale = 1.5;
  Layer layer(1, "shape", PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  report(state, [&] { update_vector_shape_raster(layer, kWindow, &patterns); });
}
BENCHMARK(BM_VectorShapeLayerGradientFillPatternStroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

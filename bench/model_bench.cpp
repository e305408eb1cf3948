// Benchmarks of the document model: copying a large document (which must copy no pixel
// bytes), the first write to one layer of a copy, whole-buffer write access to a large
// buffer, the mask feather blur (whose cost must not grow with the radius), the feather blur over
// a window (whose cost follows what can depart) and the visible-alpha scan (which stops at the
// first visible pixel from each end of a row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "model/document.h"
#include "model/mask_feather.h"
#include "model/mask_feather_window.h"
#include "model/pixel_buffer.h"
#include "model/pixel_storage.h"
#include "model/visible_alpha_bounds.h"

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
  AddressSet kept;
  collect_pixel_storage(original, kept);
  AddressSet seen;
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

// Whole-buffer write access (data(), as the filters, decoders and the hand-over take it) to
// a buffer of 8000 x 6000 rgba8 (733 bands) that holds all of its bands alone: the bytes are
// written in place, and finding that out is the whole cost of the call.
void BM_WholeBufferWriteAccessHeldAlone(benchmark::State& state) {
  PixelBuffer buffer(8000, 6000, PixelFormat::rgba8());
  std::uint8_t value = 0;
  for (auto _ : state) {
    const std::span<std::uint8_t> bytes = buffer.data();
    bytes[0] = ++value;
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bands"] = double((6000 + buffer.band_rows() - 1) / buffer.band_rows());
}
BENCHMARK(BM_WholeBufferWriteAccessHeldAlone)->Unit(benchmark::kNanosecond);

// One 2048 x 2048 plane blurred at feathers 2, 20 and 200: the time per byte should stay
// flat as the radius grows.
void BM_MaskFeatherBlurByRadius(benchmark::State& state) {
  constexpr int kSide = 2048;
  const std::array<int, 3> radii = mask_feather_box_radii(double(state.range(0)));
  std::vector<std::uint16_t> source(std::size_t{kSide} * kSide);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint16_t(i * 2654435761u >> 16);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint16_t> plane = source;
    state.ResumeTiming();
    mask_feather_blur(plane, kSide, kSide, radii);
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_MaskFeatherBlurByRadius)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The feather blur over a window of a plane uniform outside a drawing (mask_feather_blur_window,
// on the engine's workers, in a room kept from one blur to the next), with the samples its passes
// work out for each blur:
// 0. a filled disc of 600 px under a feather of 100, the whole plane of 1200 x 1200 given: every
//    pass works in full, the death rule only costs;
// 1. one pixel under a feather of 1,000 on a plane of 6001 x 6001, a window of 500 x 500 around
//    it: the second pass wipes out what the first leaves (2,001 samples of 33);
// 2. a rhombus of 200 px departing by 257 (a vector mask's density of 254) under a feather of
//    1,000, a window of 3000 x 3000 around it: the faint drawing spreads in +1 plateaus that no
//    pass wipes out;
// 3. a disc of 200 px under radii of 8e8 (a feather of 1e9), the whole plane of 3000 x 3000 given:
//    the first pass wipes it out.
void BM_FeatherBlurWindow(benchmark::State& state) {
  struct Case {
    int side;
    Rect varying;
    std::uint16_t beyond;
    bool rhombus;
    std::array<int, 3> radii;
    Rect window;
  };
  const Case cases[] = {
      {1200, {300, 300, 600, 600}, 0, false, mask_feather_box_radii(100), {0, 0, 1200, 1200}},
      {6001, {3000, 3000, 1, 1}, 0, false, mask_feather_box_radii(1000), {2750, 2750, 500, 500}},
      {6200, {3000, 3000, 200, 200}, 254 * 257, true, mask_feather_box_radii(1000), {1600, 1600, 3000, 3000}},
      {3000, {1400, 1400, 200, 200}, 0, false, {800000000, 800000000, 800000001}, {0, 0, 3000, 3000}},
  };
  const Case& c = cases[std::size_t(state.range(0))];
  std::vector<std::uint16_t> samples(std::size_t(c.varying.width) * std::size_t(c.varying.height), c.beyond);
  for (int y = 0; y < c.varying.height; ++y) {
    for (int x = 0; x < c.varying.width; ++x) {
      const double u = (x + 0.5) / c.varying.width - 0.5;
      const double v = (y + 0.5) / c.varying.height - 0.5;
      const bool inside = c.rhombus ? std::abs(u) + std::abs(v) < 0.45 : u * u + v * v <= 0.25;
      if (inside) samples[std::size_t(y) * std::size_t(c.varying.width) + std::size_t(x)] = 65535;
    }
  }
  const UniformBeyondPlane plane{c.side, c.side, c.varying, c.beyond, [&](int y, std::uint16_t* out) {
                                   std::copy_n(samples.begin() + std::ptrdiff_t(y) * c.varying.width,
                                               c.varying.width, out);
                                 }};
  FeatherBlurRoom room;
  const std::uint64_t before = feather_blur_samples_worked();
  for (auto _ : state) {
    mask_feather_blur_window(
        plane, c.radii, c.window, [](int, const std::uint16_t* row) { benchmark::DoNotOptimize(row); }, &room);
  }
  state.counters["samples_worked"] =
      double(feather_blur_samples_worked() - before) / double(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_FeatherBlurWindow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 rgba8 buffer whose rows are visible only at both ends (the scan touches two
// pixels a row) against one that is transparent everywhere (every pixel is read).
void BM_VisibleAlphaScan(benchmark::State& state) {
  constexpr int kSide = 4096;
  PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
  if (state.range(0) == 1) {
    for (int y = 0; y < kSide; ++y) {
      pixels.pixel(0, y)[3] = 255;
      pixels.pixel(kSide - 1, y)[3] = 255;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(visible_alpha_local_bounds(pixels));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.byte_size()));
}
BENCHMARK(BM_VisibleAlphaScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

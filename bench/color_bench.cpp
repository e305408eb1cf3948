// Throughput of the blend modes over two layers and of each adjustment kind over a buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "color/adjustment_color.h"
#include "color/blend_modes.h"
#include "model/pixel_buffer.h"

namespace {

using kestro::AdjustmentKind;
using kestro::AdjustmentSettings;
using kestro::BlendMode;
using kestro::PixelBuffer;
using kestro::PixelFormat;
using kestro::Rgb8;

// Registers two benchmarks that take an enum value as their argument, cast straight from the
// range, so the ranges have to follow the enums. Both fill their input with the same seeded
// generator, which gives runs identical bytes to work on, and both report pixels per second
// through one helper.
constexpr int kBlendSide = 2048;   // 4 megapixels
constexpr int kAdjustSide = 4096;  // 16 megapixels

// Deterministic, varied RGBA content.
PixelBuffer make_layer(int side, std::uint32_t seed) {
  PixelBuffer buffer(side, side, PixelFormat::rgba8());
  std::uint32_t state = seed;
  for (std::uint8_t& byte : buffer.data()) {
    // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the low
    // bits of such a generator repeat after short periods.
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return buffer;
}

void set_pixel_rate(benchmark::State& state, std::int64_t pixels) {
  // This counter kind multiplies by the iteration count and divides by the time, so `pixels` must
  // be the count of a single iteration.
  state.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

// One layer composited over another with its own alpha, for each of the 28 modes.
void BM_BlendTwoLayers(benchmark::State& state) {
  const auto mode = static_cast<BlendMode>(state.range(0));
  // Static, so the layers are built once and shared by the runs of every mode.
  static const PixelBuffer source = make_layer(kBlendSide, 1);
  static const PixelBuffer backdrop = make_layer(kBlendSide, 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kBlendSide) * kBlendSide * 3);
  const std::span<const std::uint8_t> s = source.data();
  const std::span<const std::uint8_t> b = backdrop.data();
  const std::size_t pixels = out.size() / 3;
  for (auto _ : state) {
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* sp = &s[i * 4];
      const std::uint8_t* bp = &b[i * 4];
      // The alpha byte becomes a fraction, 128 giving about 0.502. The backdrop's own alpha byte
      // is not read.
      const Rgb8 c = kestro::composite_blended_rgb({sp[0], sp[1], sp[2]}, {bp[0], bp[1], bp[2]},
                                                   mode, sp[3] / 255.0f, 1.0f);
      out[i * 3] = c[0];
      out[i * 3 + 1] = c[1];
      out[i * 3 + 2] = c[2];
    }
    // Together with the clobber this makes the compiler treat the output as used; otherwise it
    // could drop the stores.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_pixel_rate(state, static_cast<std::int64_t>(pixels));
}
BENCHMARK(BM_BlendTwoLayers)->DenseRange(0, 27)->Unit(benchmark::kMillisecond);

// Values for several kinds are filled in whatever `kind` is, so one function serves the whole
// argument range.
AdjustmentSettings bench_settings(AdjustmentKind kind) {
  AdjustmentSettings s;
  s.kind = kind;
  s.levels.master = {20, 230, 130, 5, 250};
  s.curves.composite = {{0, 10}, {64, 90}, {192, 200}, {255, 245}};
  s.curves.green = {{0, 0}, {128, 150}, {255, 255}};
  s.hue_saturation.hue_shift = 30;
  s.hue_saturation.saturation_delta = 25;
  s.hue_saturation.lightness_delta = -10;
  s.hue_saturation.bands[0].saturation = 40;
  s.color_balance = {20, -15, 30};
  s.posterize.levels = 6;
  s.threshold.level = 120;
  s.brightness_contrast = {40, 25, false};
  return s;
}

// Each adjustment kind over a 16-megapixel RGBA buffer, in place.
void BM_AdjustPixels(benchmark::State& state) {
  const AdjustmentSettings settings = bench_settings(static_cast<AdjustmentKind>(state.range(0)));
  state.SetLabel(kestro::adjustment_kind_key(settings.kind));
  // Filled once, before the loop: each iteration adjusts what the previous one left.
  PixelBuffer pixels = make_layer(kAdjustSide, 3);
  for (auto _ : state) {
    kestro::apply_adjustment_to_pixels(pixels, settings);
    benchmark::ClobberMemory();
  }
  set_pixel_rate(state, static_cast<std::int64_t>(kAdjustSide) * kAdjustSide);
}
BENCHMARK(BM_AdjustPixels)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

// Filter renderers on a 12-megapixel photo-like RGBA8 image: the Gaussian blur at radius 2, 20
// and 200 against libvips' gaussblur with the same sigma on the same image in the same run
// (libvips on one thread and on all), the motion blur at distance 100 on one worker and on
// all of them, and Median (radius 10, against libvips' 21 x 21 median), Surface Blur (radius
// 10) and Lens Blur (radius 20) on one worker and on all. Those three renderers run on the
// calling thread, so "all workers" renders the image as one horizontal strip per worker (with
// the rows the filter reaches above and below), the way a host spreads them; the run prints
// whether the strips give the same bytes as the single call. Each run prints its time, the
// ratio to the peer and the most heap it held.
//   build-bench/bench/dazo_bench --benchmark_filter=Filter
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "filters/gaussian_blur.h"
#include "filters/lens_blur.h"
#include "filters/median.h"
#include "filters/motion_blur_kernels.h"
#include "filters/surface_blur.h"
#include "heap_sampling.h"
#include "vips_peer.h"
#include "model/environment.h"

namespace kestro {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth gradients with texture and hard edges, opaque: the kind of pixels a photo has.
const PixelBuffer& photo() {
  static const PixelBuffer image = [] {
    PixelBuffer buffer(kWidth, kHeight, PixelFormat::rgba8());
    std::uint8_t* p = buffer.data().data();
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x, p += 4) {
        noise = noise * 1664525u + 1013904223u;
        const int grain = static_cast<int>(noise >> 28) - 8;
        const double wave = std::sin(x * 0.004) * std::cos(y * 0.003);
        p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(128 + 100 * wave) + grain, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp((x / 250 + y / 250) % 2 == 0 ? 60 + grain : 190 + grain, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + grain, 0, 255));
        p[3] = 255;
      }
    }
    return buffer;
  }();
  return image;
}

// A libvips operation on the same RGBA bytes (four bands), computed into memory on `threads`.
Measured vips_run(int threads, const std::function<int(VipsImage*, VipsImage**)>& operation) {
  photo();  // made once, outside the measurement
  return vips_peer_run(photo(), threads, operation);
}

// libvips' gaussblur: its exact integer kernel cut at amplitude 0.01 (about our 3-sigma
// kernels), or, where that would take minutes (radius 200: a 1200-tap kernel), its box
// approximation.
Measured vips_gaussblur_run(double sigma, int threads, bool approximate) {
  return vips_run(threads, [&](VipsImage* in, VipsImage** out) {
    return approximate ? vips_gaussblur(in, out, sigma, "min_ampl", 0.01, "precision", VIPS_PRECISION_APPROXIMATE, nullptr)
                       : vips_gaussblur(in, out, sigma, "min_ampl", 0.01, nullptr);
  });
}

void BM_FilterGaussianBlur12MP(benchmark::State& state) {
  const double radius = static_cast<double>(state.range(0));
  Measured ours;
  photo();  // made once, outside the measurement
  for (auto _ : state) {
    ours = measure([&] {
      FilterRenderResult result = render_photoshop_gaussian_blur(photo(), Rect::from_size(kWidth, kHeight), radius, nullptr);
      benchmark::DoNotOptimize(result);
    });
    state.SetIterationTime(ours.ms / 1000.0);
  }
  const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const bool approximate = radius > 50;
  const Measured vips_one = vips_gaussblur_run(radius, 1, approximate);
  const Measured vips_all = vips_gaussblur_run(radius, all, approximate);
  std::printf("gaussian r=%-4g ours %8.1f ms %7.1f MiB | libvips%s 1 thread %8.1f ms %7.1f MiB (ratio %.2f) | "
              "%d threads %8.1f ms %7.1f MiB (ratio %.2f)\n",
              radius, ours.ms, ours.peak_mib, approximate ? " (approximate)" : "", vips_one.ms, vips_one.peak_mib,
              ours.ms / vips_one.ms, all, vips_all.ms, vips_all.peak_mib, ours.ms / vips_all.ms);
  std::fflush(stdout);
  state.counters["ours_ms"] = ours.ms;
  state.counters["peak_MiB"] = ours.peak_mib;
  state.counters["vips1_ms"] = vips_one.ms;
  state.counters["vips_all_ms"] = vips_all.ms;
  state.counters["ratio_vs_vips1"] = ours.ms / vips_one.ms;
  state.counters["ratio_vs_vips_all"] = ours.ms / vips_all.ms;
}
BENCHMARK(BM_FilterGaussianBlur12MP)->Arg(2)->Arg(20)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Angle 30 takes the running sums, angle 0 the axis box; range 1 is the worker count (0: all).
void BM_FilterMotionBlur12MP(benchmark::State& state) {
  const int angle = static_cast<int>(state.range(0));
  const int workers = state.range(1) == 0 ? hardware_worker_threads() : static_cast<int>(state.range(1));
  Measured run;
  photo();  // made once, outside the measurement
  for (auto _ : state) {
    run = measure([&] {
      FilterRenderResult result = render_motion_blur({photo(), Rect::from_size(kWidth, kHeight)}, angle, 100, nullptr,
                                                     MotionBlurKernel::automatic, workers);
      benchmark::DoNotOptimize(result);
    });
    state.SetIterationTime(run.ms / 1000.0);
  }
  std::printf("motion blur angle %d distance 100, %2d workers: %8.1f ms, %7.1f MiB\n", angle, workers, run.ms, run.peak_mib);
  std::fflush(stdout);
  state.counters["workers"] = workers;
  state.counters["ms"] = run.ms;
  state.counters["peak_MiB"] = run.peak_mib;
}
BENCHMARK(BM_FilterMotionBlur12MP)
    ->Args({30, 1})->Args({30, 0})->Args({0, 1})->Args({0, 0})->Args({45, 1})->Args({45, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Neighbourhood renderers
// =======================

using StripRender = std::function<PixelBuffer(const PixelBuffer&)>;

// Rows first..end of the image as a buffer of their own.
PixelBuffer rows_of(const PixelBuffer& image, int first, int end) {
  PixelBuffer out(image.width(), end - first, image.format());
  std::memcpy(out.data().data(), image.row(first).data(), static_cast<std::size_t>(image.stride_bytes()) * (end - first));
  return out;
}

// One horizontal strip per worker (boundaries on multiples of `align`), each rendered with
// `overlap` more rows above and below on a thread of its own; the strips' own rows assembled.
PixelBuffer render_in_strips(const PixelBuffer& image, int workers, int overlap, int align, const StripRender& render) {
  PixelBuffer out(image.width(), image.height(), image.format());
  const int height = image.height();
  std::vector<int> edges;
  for (int k = 0; k <= workers; ++k) edges.push_back(k == workers ? height : (k * height / workers) / align * align);
  std::vector<std::thread> threads;
  for (int k = 0; k < workers; ++k) {
    threads.emplace_back([&, k] {
      const int first = std::max(0, edges[k] - overlap);
      const int end = std::min(height, edges[k + 1] + overlap);
      const PixelBuffer rendered = render(rows_of(image, first, end));
      const std::size_t stride = static_cast<std::size_t>(image.stride_bytes());
      std::memcpy(out.data().data() + static_cast<std::size_t>(edges[k]) * stride,
                  rendered.row(edges[k] - first).data(), stride * (edges[k + 1] - edges[k]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  return out;
}

// Runs a renderer on one worker (one call) or on all (strips), prints the time, peak heap and,
// for all workers, whether the bytes equal the single call's.
void run_neighbourhood(benchmark::State& state, const char* label, int overlap, int align, const StripRender& render,
                       double peer_ms = 0) {
  static std::map<std::string, std::vector<std::uint8_t>> single_call_bytes;
  const int workers = state.range(0) == 0 ? hardware_worker_threads() : static_cast<int>(state.range(0));
  PixelBuffer result;
  Measured run;
  photo();  // made once, outside the measurement
  for (auto _ : state) {
    run = measure([&] { result = workers == 1 ? render(photo()) : render_in_strips(photo(), workers, overlap, align, render); });
    state.SetIterationTime(run.ms / 1000.0);
  }
  const std::vector<std::uint8_t> bytes(result.data().begin(), result.data().end());
  std::string same = "";
  if (workers == 1) {
    single_call_bytes[label] = bytes;
  } else if (const auto found = single_call_bytes.find(label); found != single_call_bytes.end()) {
    same = found->second == bytes ? ", same bytes as one call" : ", bytes differ from one call";
  }
  std::printf("%-22s %2d workers: %9.1f ms, %7.1f MiB%s", label, workers, run.ms, run.peak_mib, same.c_str());
  if (peer_ms > 0) std::printf(" | libvips %8.1f ms (ratio %.2f)", peer_ms, run.ms / peer_ms);
  std::printf("\n");
  std::fflush(stdout);
  state.counters["workers"] = workers;
  state.counters["ms"] = run.ms;
  state.counters["peak_MiB"] = run.peak_mib;
}

// libvips' median of the same RGBA bytes over a 21 x 21 window.
Measured vips_median_run(int threads) {
  return vips_run(threads, [](VipsImage* in, VipsImage** out) { return vips_median(in, out, 21, nullptr); });
}

void BM_FilterMedian12MP(benchmark::State& state) {
  const int workers = state.range(0) == 0 ? hardware_worker_threads() : 1;
  const double peer = vips_median_run(workers).ms;
  run_neighbourhood(state, "median r=10", 10, 1, [](const PixelBuffer& image) {
    return render_photoshop_median(image, Rect::from_size(image.width(), image.height()), 10.0, nullptr).pixels;
  }, peer);
}
BENCHMARK(BM_FilterMedian12MP)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FilterSurfaceBlur12MP(benchmark::State& state) {
  run_neighbourhood(state, "surface blur r=10", 10, 1, [](const PixelBuffer& image) {
    return render_photoshop_surface_blur(image, Rect::from_size(image.width(), image.height()), 10.0, 15, nullptr).pixels;
  });
}
BENCHMARK(BM_FilterSurfaceBlur12MP)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Radius 20 works on an image reduced by 4 with 28 rows of padding: strips start on multiples
// of 4 and carry 64 rows more, so the reduced blocks line up with the single call's.
void BM_FilterLensBlur12MP(benchmark::State& state) {
  run_neighbourhood(state, "lens blur r=20", 64, 4, [](const PixelBuffer& image) {
    PixelBuffer buffer = image;
    apply_lens_blur_filter(buffer, 20.0, 6, 50, 0, nullptr);
    return buffer;
  });
}
BENCHMARK(BM_FilterLensBlur12MP)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

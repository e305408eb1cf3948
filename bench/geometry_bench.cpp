// Geometry benchmarks: a 12-megapixel document turned by 30 degrees, a 48-megapixel document
// resized to 12 megapixels (against libvips' resize of the same pixels in the same run, on
// one thread and on all, with its linear kernel and with its default Lanczos kernel), and a
// 20-layer 4000 x 3000 document cropped and resized. Each prints its time, the ratio to the
// peer where there is one, and the most heap it held beyond what was in use before.
//   build-bench/bench/dazo_bench --benchmark_filter=Geometry
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "heap_sampling.h"
#include "model/document.h"
#include "model/layer_mask.h"
#include "photo_like.h"
#include "tools/crop.h"
#include "tools/document_rotation.h"
#include "tools/image_resize.h"
#include "vips_peer.h"

namespace kestro {
namespace {

// A document of one photo layer covering the canvas.
Document photo_document(int width, int height) {
  Document document(width, height, PixelFormat::rgba8());
  document.add_pixel_layer("photo", photo_like(width, height, PixelFormat::rgba8()));
  return document;
}

// Runs `work` on a fresh copy of `source` for every iteration (the copy shares the pixels,
// so making it costs nothing) and reports the last run.
Measured run_on_copies(benchmark::State& state, const Document& source,
                       const std::function<void(Document&)>& work) {
  Measured last;
  for (auto _ : state) {
    Document document = source;
    last = measure([&] { work(document); });
    benchmark::DoNotOptimize(document);
    state.SetIterationTime(last.ms / 1000.0);
  }
  state.counters["ms"] = last.ms;
  state.counters["peak_MiB"] = last.peak_mib;
  return last;
}

void BM_GeometryRotate12MPBy30Degrees(benchmark::State& state) {
  const Document source = photo_document(4000, 3000);
  const Measured run = run_on_copies(state, source, [](Document& document) {
    if (!rotate_document_arbitrary(document, 30.0, EditColor{0, 0, 0, 0})) std::abort();
  });
  std::printf("rotate 4000 x 3000 by 30 degrees: %8.1f ms, %7.1f MiB\n", run.ms, run.peak_mib);
  std::fflush(stdout);
}
BENCHMARK(BM_GeometryRotate12MPBy30Degrees)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// libvips' resize of the same RGBA bytes into memory, with `threads` workers.
Measured vips_resize_run(const PixelBuffer& image, double scale, int threads, VipsKernel kernel) {
  return vips_peer_run(image, threads, [&](VipsImage* in, VipsImage** out) {
    return vips_resize(in, out, scale, "kernel", kernel, nullptr);
  });
}

void BM_GeometryResize48MPTo12MP(benchmark::State& state) {
  const Document source = photo_document(8000, 6000);
  const Measured ours = run_on_copies(state, source, [](Document& document) {
    resize_image_and_layers(document, 4000, 3000);
  });
  const PixelBuffer& pixels = source.layers().front().pixels();
  const int all = std::max(1, int(std::thread::hardware_concurrency()));
  for (const auto& [name, kernel] : {std::pair{"linear", VIPS_KERNEL_LINEAR}, std::pair{"lanczos3", VIPS_KERNEL_LANCZOS3}}) {
    const Measured one = vips_resize_run(pixels, 0.5, 1, kernel);
    const Measured many = vips_resize_run(pixels, 0.5, all, kernel);
    std::printf("resize 8000 x 6000 to 4000 x 3000: ours %8.1f ms %7.1f MiB | libvips %-8s 1 thread %8.1f ms "
                "%7.1f MiB (ratio %.2f) | %d threads %8.1f ms %7.1f MiB (ratio %.2f)\n",
                ours.ms, ours.peak_mib, name, one.ms, one.peak_mib, ours.ms / one.ms, all, many.ms,
                many.peak_mib, ours.ms / many.ms);
    state.counters[std::string("ratio_vs_vips1_") + name] = ours.ms / one.ms;
    state.counters[std::string("ratio_vs_vips_all_") + name] = ours.ms / many.ms;
  }
  std::fflush(stdout);
}
BENCHMARK(BM_GeometryResize48MPTo12MP)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 4000 x 3000: an RGB background over the canvas and 19 photo layers of 1000 x 750 to
// 1900 x 1425 spread over it, every third with a mask of its size and every fifth with a
// soft mask over the canvas.
Document twenty_layer_document() {
  Document document(4000, 3000, PixelFormat::rgba8());
  document.add_pixel_layer("Background", photo_like(4000, 3000, PixelFormat::rgb8()));
  for (int i = 1; i < 20; ++i) {
    const int width = 1000 + 50 * i;
    const int height = width * 3 / 4;
    Layer layer(document.allocate_layer_id(), "layer " + std::to_string(i), photo_like(width, height, PixelFormat::rgba8()));
    layer.set_bounds({(i * 173) % (4000 - width), (i * 311) % (3000 - height), width, height});
    if (i % 3 == 0 || i % 5 == 0) {
      LayerMask mask;
      mask.bounds = i % 3 == 0 ? layer.bounds() : Rect{0, 0, 4000, 3000};
      mask.pixels = PixelBuffer(mask.bounds.width, mask.bounds.height, PixelFormat::gray8());
      mask.pixels.clear(std::uint8_t(40 * i));
      mask.feather = i % 5 == 0 ? 4.0 : 0.0;
      layer.set_mask(mask);
    }
    document.add_layer(std::move(layer));
  }
  return document;
}

// Range 0: 0 crops to the middle 3000 x 2000, 1 resizes to 2000 x 1500, 2 does both.
void BM_GeometryCropAndResize20Layers(benchmark::State& state) {
  const Document source = twenty_layer_document();
  const int which = int(state.range(0));
  const Measured run = run_on_copies(state, source, [which](Document& document) {
    if (which != 1 && !crop_document(document, Rect{500, 500, 3000, 2000})) std::abort();
    if (which != 0) resize_image_and_layers(document, document.width() / 2, document.height() / 2);
  });
  static const char* const kNames[] = {"crop to 3000 x 2000", "resize to 2000 x 1500",
                                       "crop, then resize to 1500 x 1000"};
  std::printf("20-layer 4000 x 3000 document, %-32s: %8.1f ms, %7.1f MiB\n", kNames[which], run.ms, run.peak_mib);
  std::fflush(stdout);
}
BENCHMARK(BM_GeometryCropAndResize20Layers)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro

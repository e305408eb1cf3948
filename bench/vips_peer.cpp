// libvips peers of the benchmarks.
#include "vips_peer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kestro {

Measured vips_peer_run(const PixelBuffer& pixels, int threads,
                       const std::function<int(VipsImage* in, VipsImage** out)>& operation) {
  // A function-local static, so VIPS_INIT runs on the first call alone and later calls reuse its
  // result.
  static const bool started = VIPS_INIT("dazo_bench") == 0;
  if (!started) std::abort();
  vips_concurrency_set(threads);
  vips_cache_set_max(0);
  return measure([&] {
    // The image refers to the buffer of `pixels` without copying it, so that buffer must outlive
    // `in`.
    VipsImage* in = vips_image_new_from_memory(pixels.data().data(), pixels.data().size(), pixels.width(),
                                               pixels.height(), pixels.format().channels, VIPS_FORMAT_UCHAR);
    if (in == nullptr) std::abort();
    VipsImage* out = nullptr;
    if (operation(in, &out) != 0) std::abort();
    std::size_t size = 0;
    // libvips evaluates lazily: this write is what computes the pixels, so it has to stay inside
    // the measured lambda.
    void* bytes = vips_image_write_to_memory(out, &size);
    if (bytes == nullptr) std::abort();
    benchmark::DoNotOptimize(bytes);
    // The written buffer belongs to the caller and comes from GLib's allocator, hence g_free.
    g_free(bytes);
    g_object_unref(out);
    g_object_unref(in);
  });
}

}  // namespace kestro

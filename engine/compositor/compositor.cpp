// flatten_rgb8: one pass on the calling thread, or horizontal strips on concurrent tasks
// stitched together in order.
#include "compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include "compositor/layer_compositing.h"
#include "model/environment.h"

namespace kestro {

namespace {

constexpr std::int64_t kStripPixelThreshold = 4'000'000;
constexpr int kMinStripRows = 128;
constexpr int kMaxStripWorkers = 16;
// Canvas bytes of one band: colour and the float alpha of every pixel, sized so that a
// band stays in a core's cache while every layer is composited over it.
constexpr std::int64_t kBandBytes = 1024 * 1024;
constexpr std::int64_t kCanvasBytesPerPixel = 3 + sizeof(float);

struct StripResult {
  PixelBuffer pixels;
  std::vector<std::uint8_t> coverage;
};

bool any_layer_styled(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    if (layer.layer_style().enabled && !layer.layer_style().empty()) return true;
    if (any_layer_styled(layer.children())) return true;
  }
  return false;
}

// Rows walked at a time. Every layer is composited over a band before the next band, so
// the canvas is read from the cache instead of memory once per layer. Layer effects reach
// beyond the rows they change and would be redone for every band, so a document with a
// style is walked in one band. Nothing else depends on the rows walked together: a walk
// only changes pixels inside its clip, and the same pixels result.
int band_rows(const Document& document, int rows) {
  if (any_layer_styled(document.layers())) return std::max(rows, 1);
  const std::int64_t row_bytes = std::max<std::int64_t>(document.width(), 1) * kCanvasBytesPerPixel;
  return static_cast<int>(std::clamp<std::int64_t>(kBandBytes / row_bytes, 1, std::max(rows, 1)));
}

// Renders rows y .. y + rows - 1 of the document into `pixels` (already cleared, width x
// rows) and returns the coverage when asked for.
std::vector<std::uint8_t> render_rows(const Document& document, PixelBuffer& pixels, int y,
                                      int rows, bool want_coverage) {
  render_detail::Rgb8PixelBufferTarget target(pixels, 0, y);
  const int band = band_rows(document, rows);
  for (int first = y; first < y + rows; first += band) {
    const Rect clip{0, first, document.width(), std::min(band, y + rows - first)};
    render_detail::composite_layers(target, document.layers(), clip, nullptr, true, nullptr,
                                    &document.metadata().patterns);
  }
  return want_coverage ? target.coverage_bytes() : std::vector<std::uint8_t>();
}

}  // namespace

PixelBuffer Compositor::flatten_rgb8(const Document& document,
                                     std::vector<std::uint8_t>* coverage) const {
  return render_detail::flatten_rgb8_with_workers(document, coverage, hardware_worker_threads());
}

PixelBuffer render_detail::flatten_rgb8_with_workers(const Document& document,
                                                     std::vector<std::uint8_t>* coverage,
                                                     int available_workers) {
  const int width = document.width();
  const int height = document.height();
  // The result (a new buffer is already zero) and the caller's coverage, all zero.
  const auto allocate_result = [&] {
    PixelBuffer result(width, height, PixelFormat::rgb8());
    if (coverage != nullptr) {
      coverage->assign(static_cast<std::size_t>(std::max(width, 0)) *
                           static_cast<std::size_t>(std::max(height, 0)),
                       0);
    }
    return result;
  };

  int workers = std::min({available_workers, height / kMinStripRows, kMaxStripWorkers});
  if (workers < 2) workers = 1;
  workers = max_blocking_fanout_workers(workers);
  const bool strips = workers >= 2 &&
                      std::int64_t{width} * std::int64_t{height} >= kStripPixelThreshold &&
                      !environment_variable_is_set("KESTRO_RENDER_SINGLE_THREADED");
  if (!strips) {
    PixelBuffer result = allocate_result();
    std::vector<std::uint8_t> plane = render_rows(document, result, 0, height, coverage != nullptr);
    if (coverage != nullptr) *coverage = std::move(plane);
    return result;
  }

  struct StripJob {
    int y = 0;
    int rows = 0;
    std::future<StripResult> result;
  };
  const int rows_per_strip = (height + workers - 1) / workers;
  const bool want_coverage = coverage != nullptr;
  const Document* doc = &document;
  std::vector<StripJob> jobs;
  jobs.reserve(static_cast<std::size_t>(workers));
  // Every task starts before any is awaited; a future whose task is still running waits
  // for it when discarded, so nothing outlives this call, also when a strip fails.
  for (int y = 0; y < height; y += rows_per_strip) {
    const int rows = std::min(height - y, rows_per_strip);
    jobs.push_back({y, rows, std::async(std::launch::async, [doc, y, width, rows, want_coverage] {
                      StripResult strip{PixelBuffer(width, rows, PixelFormat::rgb8()), {}};
                      strip.coverage = render_rows(*doc, strip.pixels, y, rows, want_coverage);
                      return strip;
                    })});
  }
  // Allocated while the strips render: zeroing the result and the coverage is work the
  // waiting thread can do.
  PixelBuffer result = allocate_result();
  const auto row_bytes = static_cast<std::size_t>(width) * 3;
  std::uint8_t* out = result.data().data();
  for (StripJob& job : jobs) {
    StripResult strip = job.result.get();
    const std::uint8_t* in = strip.pixels.const_bytes().data();
    std::memcpy(out + static_cast<std::size_t>(job.y) * row_bytes, in,
                row_bytes * static_cast<std::size_t>(job.rows));
    if (coverage != nullptr) {
      std::copy(strip.coverage.begin(), strip.coverage.end(),
                coverage->begin() + static_cast<std::ptrdiff_t>(job.y) * width);
    }
  }
  return result;
}

}  // namespace kestro

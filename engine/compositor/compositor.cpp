// flatten_rgb8: one pass on the calling thread, or horizontal strips on concurrent tasks
// stitched together in order.
#include "compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include "compositor/layer_compositing.h"
#include "model/environment.h"
#include "render/scratch_planes.h"

namespace kestro {

namespace {

constexpr std::int64_t kStripPixelThreshold = 4'000'000;
constexpr int kMinStripRows = 128;
constexpr int kMaxStripWorkers = 16;
// Canvas bytes of one band: colour and the float alpha of every pixel, sized so that a
// band stays in a core's cache while every layer is composited over it.
constexpr std::int64_t kBandBytes = 1024 * 1024;
constexpr std::int64_t kCanvasBytesPerPixel = 3 + sizeof(float);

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

// Renders rows y .. y + rows - 1 of the document into `out` (width x 3 bytes a row, already
// cleared, row y first) one band at a time over a single target, so that the band's alpha
// plane is allocated once and stays in the cache; writes each band's coverage to `coverage`
// (width bytes a row, row y first) when given.
void render_rows(const Document& document, std::uint8_t* out, int y, int rows,
                 std::uint8_t* coverage) {
  const int width = document.width();
  const std::size_t row_pixels = static_cast<std::size_t>(std::max(width, 0));
  render_detail::Rgb8PixelBufferTarget target;
  target.set_blends_in_linear_light(document.color_state().blend_space ==
                                    BlendSpace::linear_light);
  const int band = band_rows(document, rows);
  for (int first = y; first < y + rows; first += band) {
    const int count = std::min(band, y + rows - first);
    const auto offset = static_cast<std::size_t>(first - y) * row_pixels;
    target.retarget(out + offset * 3, width, count, 0, first);
    const Rect clip{0, first, width, count};
    render_detail::composite_layers(target, document.layers(), clip, nullptr, true, nullptr,
                                    &document.metadata().patterns);
    if (coverage != nullptr) target.write_coverage_bytes(coverage + offset);
  }
  render_detail::release_scratch_planes();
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
  const auto area = static_cast<std::size_t>(std::max(width, 0)) *
                    static_cast<std::size_t>(std::max(height, 0));
  int workers = std::min({available_workers, height / kMinStripRows, kMaxStripWorkers});
  if (workers < 2) workers = 1;
  workers = max_blocking_fanout_workers(workers);
  const bool strips = workers >= 2 &&
                      std::int64_t{width} * std::int64_t{height} >= kStripPixelThreshold &&
                      !environment_variable_is_set("KESTRO_RENDER_SINGLE_THREADED");
  if (!strips) {
    // A new buffer is already zero; every coverage byte is written by the bands.
    PixelBuffer result(width, height, PixelFormat::rgb8());
    if (coverage != nullptr) coverage->resize(area);
    if (area != 0) {
      render_rows(document, result.data().data(), 0, height,
                  coverage != nullptr ? coverage->data() : nullptr);
    }
    return result;
  }

  // Each strip renders into rows of its own, cleared and first touched by its worker, while
  // this thread clears the result: clearing a whole result before the strips start would
  // keep every worker waiting for it. Every task starts before any is awaited; a future
  // whose task is still running waits for it when discarded, so nothing outlives this call,
  // also when a strip fails.
  struct StripRows {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> coverage;
  };
  const int rows_per_strip = (height + workers - 1) / workers;
  const auto row_pixels = static_cast<std::size_t>(width);
  const bool want_coverage = coverage != nullptr;
  const Document* doc = &document;
  std::vector<std::future<StripRows>> jobs;
  jobs.reserve(static_cast<std::size_t>(workers));
  for (int y = 0; y < height; y += rows_per_strip) {
    const int rows = std::min(height - y, rows_per_strip);
    jobs.push_back(std::async(std::launch::async, [doc, y, rows, row_pixels, want_coverage] {
      const std::size_t pixels = row_pixels * static_cast<std::size_t>(rows);
      StripRows strip{std::vector<std::uint8_t>(pixels * 3), {}};
      if (want_coverage) strip.coverage.resize(pixels);
      render_rows(*doc, strip.pixels.data(), y, rows,
                  want_coverage ? strip.coverage.data() : nullptr);
      return strip;
    }));
  }
  PixelBuffer result(width, height, PixelFormat::rgb8());
  if (coverage != nullptr) coverage->resize(area);
  std::uint8_t* out = result.data().data();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const StripRows strip = jobs[i].get();
    const std::size_t first = i * static_cast<std::size_t>(rows_per_strip) * row_pixels;
    std::memcpy(out + first * 3, strip.pixels.data(), strip.pixels.size());
    if (want_coverage) {
      std::memcpy(coverage->data() + first, strip.coverage.data(), strip.coverage.size());
    }
  }
  return result;
}

}  // namespace kestro

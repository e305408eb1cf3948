// Flattening: the document's rows in bands, rendered straight into the caller's rows by the
// calling thread and, on large documents, workers of the engine's pool that take bands as they
// go.
#include "compositor/compositor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "compositor/layer_compositing.h"
#include "model/environment.h"
#include "model/shape_drawing.h"
#include "model/worker_pool.h"
#include "render/scratch_planes.h"
#include "styles/effect_frame.h"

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

// Where the rendered rows go: rgb8 rows and coverage rows (each may be null), or rgba8
// rows holding the colour and the coverage as alpha. Each is the document's width wide and
// starts at row 0 of the document.
struct RowsOut {
  std::uint8_t* rgb = nullptr;
  std::uint8_t* coverage = nullptr;
  std::uint8_t* rgba = nullptr;
};

// Renders rows first .. first + count - 1 of the document over `target`. The band's rgb8
// rows are the output's own when it has them (cleared here, so that their first touch is
// this thread's and happens while the band goes into its cache), else `scratch`'s.
void render_band(const Document& document, render_detail::Rgb8PixelBufferTarget& target,
                 const RowsOut& out, int first, int count, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint8_t>& scratch_coverage) {
  const int width = document.width();
  const std::size_t row_pixels = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t pixels = row_pixels * static_cast<std::size_t>(count);
  const std::size_t offset = static_cast<std::size_t>(first) * row_pixels;
  std::uint8_t* rows = nullptr;
  if (out.rgb != nullptr) {
    rows = out.rgb + offset * 3;
  } else {
    if (scratch.size() < pixels * 3) scratch.resize(pixels * 3);
    rows = scratch.data();
  }
  std::memset(rows, 0, pixels * 3);
  target.retarget(rows, width, count, 0, first);
  const Rect clip{0, first, width, count};
  const render_detail::EffectCanvasScope canvas({0, 0, width, document.height()});
  render_detail::composite_layers(target, document.layers(), clip, nullptr, true, nullptr,
                                  &document.metadata().patterns);
  if (out.coverage != nullptr) target.write_coverage_bytes(out.coverage + offset);
  if (out.rgba != nullptr) {
    if (scratch_coverage.size() < pixels) scratch_coverage.resize(pixels);
    target.write_coverage_bytes(scratch_coverage.data());
    std::uint8_t* rgba = out.rgba + offset * 4;
    const std::uint8_t* alpha = scratch_coverage.data();
    for (std::size_t i = 0; i < pixels; ++i, rows += 3, rgba += 4) {
      rgba[0] = rows[0];
      rgba[1] = rows[1];
      rgba[2] = rows[2];
      rgba[3] = alpha[i];
    }
  }
}

// A failure of the band with the lowest index, kept while the bands run on several threads.
class FirstFailure {
 public:
  void record(std::size_t band, std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    if (!failure_ || band < band_) {
      band_ = band;
      failure_ = std::move(failure);
    }
    failed_.store(true, std::memory_order_relaxed);
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::mutex mutex_;
  std::size_t band_ = 0;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
};

// Renders the whole document into `out` on up to `workers` threads, the calling thread one of
// them and the others idle workers of the engine's pool. The rows are cut into bands of `band` rows; each thread takes the next band not yet
// taken until none is left, so a thread whose bands were cheap takes more of them and none
// waits while work remains. After a failure no further band starts, and the failure of the
// lowest band is raised once every thread has stopped.
void render_bands(const Document& document, const RowsOut& out, int band, int workers) {
  const int height = document.height();
  const std::size_t bands = static_cast<std::size_t>((height + band - 1) / band);
  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  const Document* doc = &document;
  const auto work = [doc, &out, band, height, bands, &next, &failure] {
    render_detail::Rgb8PixelBufferTarget target;
    target.set_blends_in_linear_light(doc->color_state().blend_space == BlendSpace::linear_light);
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> scratch_coverage;
    for (std::size_t i = next.fetch_add(1); i < bands && !failure.failed(); i = next.fetch_add(1)) {
      try {
        const int first = static_cast<int>(i) * band;
        render_band(*doc, target, out, first, std::min(band, height - first), scratch, scratch_coverage);
      } catch (...) {
        failure.record(i, std::current_exception());
      }
    }
    render_detail::release_scratch_planes();
  };
  if (workers > 1) {
    // Each of the threads taking bands is one job of the engine's pool.
    const auto workers_count = static_cast<std::size_t>(workers);
    engine_worker_pool().run(workers_count, workers_count, [&work](std::size_t) { work(); });
  } else {
    work();
  }
  failure.rethrow();
}

// The worker count of a flatten: up to 16 threads of at least 128 rows each, on documents
// of at least 4,000,000 pixels unless KESTRO_RENDER_SINGLE_THREADED is set; else 1.
int flatten_workers(const Document& document, int available_workers) {
  const int width = document.width();
  const int height = document.height();
  int workers = std::min({available_workers, height / kMinStripRows, kMaxStripWorkers});
  if (workers < 2) workers = 1;
  workers = max_blocking_fanout_workers(workers);
  const bool strips = workers >= 2 &&
                      std::int64_t{width} * std::int64_t{height} >= kStripPixelThreshold &&
                      !environment_variable_is_set("KESTRO_RENDER_SINGLE_THREADED");
  return strips ? workers : 1;
}

// Renders the document into `out`. A styled document is walked in one band per thread
// (layer effects would be redone for every band), each thread taking an equal strip.
void flatten_into(const Document& document, const RowsOut& out, int available_workers) {
  // The layers are composited as they look: a shape whose drawing shows beyond its pixels
  // takes its whole drawing for the render, on a copy of the document.
  if (any_shape_drawing_held_apart(document.layers())) {
    Document whole = document;
    make_shape_drawings_whole(whole.layers(), Rect::from_size(document.width(), document.height()));
    flatten_into(whole, out, available_workers);
    return;
  }
  const int width = document.width();
  const int height = document.height();
  if (width <= 0 || height <= 0) return;
  const int workers = flatten_workers(document, available_workers);
  const int band = any_layer_styled(document.layers()) ? (height + workers - 1) / workers
                                                        : band_rows(document, height);
  render_bands(document, out, band, workers);
}

}  // namespace

PixelBuffer Compositor::flatten_rgb8(const Document& document,
                                     std::vector<std::uint8_t>* coverage) const {
  return render_detail::flatten_rgb8_with_workers(document, coverage, hardware_worker_threads());
}

void Compositor::flatten_rgba8_into(const Document& document, std::uint8_t* out) const {
  render_detail::flatten_rgba8_into_with_workers(document, out, hardware_worker_threads());
}

PixelBuffer render_detail::flatten_rgb8_with_workers(const Document& document,
                                                     std::vector<std::uint8_t>* coverage,
                                                     int available_workers) {
  const int width = document.width();
  const int height = document.height();
  const auto area = static_cast<std::size_t>(std::max(width, 0)) *
                    static_cast<std::size_t>(std::max(height, 0));
  // Every byte of the result and of the coverage is written by the bands.
  PixelBuffer result = PixelBuffer::uninitialized(width, height, PixelFormat::rgb8());
  if (coverage != nullptr) coverage->resize(area);
  if (area == 0) return result;
  RowsOut out;
  out.rgb = result.data().data();
  out.coverage = coverage != nullptr ? coverage->data() : nullptr;
  flatten_into(document, out, available_workers);
  return result;
}

void render_detail::flatten_rgba8_into_with_workers(const Document& document, std::uint8_t* out,
                                                    int available_workers) {
  RowsOut rows;
  rows.rgba = out;
  flatten_into(document, rows, available_workers);
}

}  // namespace kestro

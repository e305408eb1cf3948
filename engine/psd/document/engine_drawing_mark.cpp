// Marking the shape layers whose written pixels are the engine's own drawing, and taking such
// pixels as that drawing on reading when the mark holds.
#include "psd/document/engine_drawing_mark.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/codec/parallel_jobs.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro::psd {
namespace {

constexpr std::uint32_t kMarkVersion = 3;
constexpr std::size_t kMarkSize = 4 + 4 + 16 + 16 + 16 + 8;
// Rows digested together: the pixels' digest is the digest of the bands' digests in order,
// whatever number of threads takes the bands.
constexpr int kBandRows = 64;

// A 64-bit digest of a stream of numbers and bytes: each word mixed into the state by the
// finaliser of splitmix64.
class Digest {
 public:
  void add(std::uint64_t v) {
    state_ = mixed(state_ ^ (v + 0x9E3779B97F4A7C15ULL));
  }
  void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
  void add(float v) { add(std::uint64_t{std::bit_cast<std::uint32_t>(v)}); }
  void add(Rect r) {
    add(std::uint64_t(std::uint32_t(r.x)) << 32 | std::uint32_t(r.y));
    add(std::uint64_t(std::uint32_t(r.width)) << 32 | std::uint32_t(r.height));
  }
  // Bytes go through four lanes side by side, a word each in turn, which the state then takes
  // in order: the lanes' mixing does not wait on each other.
  void add_bytes(const std::uint8_t* bytes, std::size_t count) {
    add(std::uint64_t(count));
    std::array<std::uint64_t, 4> lanes{state_, ~state_, state_ + 0x9E3779B97F4A7C15ULL, state_ ^ 0xD6E8FEB86659FD93ULL};
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
      for (std::size_t k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i + 8 * k, 8);
        lanes[k] = mixed(lanes[k] ^ word) + 1;
      }
    }
    for (const std::uint64_t lane : lanes) add(lane);
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, 8);
      state_ = mixed(state_ ^ word) + 1;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, count - i);
    add(tail);
  }
  void add(std::string_view text) { add_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
  std::uint64_t value() const { return mixed(state_); }

 private:
  static std::uint64_t mixed(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_ = 0x6A09E667F3BCC908ULL;
};

// The outline of the shape and what decides where its drawing varies.
void add_outline(Digest& d, const VectorShapeContent& shape) {
  d.add(std::uint64_t(shape.path.subpaths.size()));
  for (const PathSubpath& subpath : shape.path.subpaths) {
    d.add(std::uint64_t(subpath.closed) << 40 | std::uint64_t(subpath.operation) << 32 |
          std::uint32_t(subpath.shape_group));
    d.add(std::uint64_t(subpath.anchors.size()));
    // As the drawing sees them: on its grid of 1/256 pixel.
    for (const PathAnchor& a : subpath.anchors) {
      for (const double v : {a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}) {
        d.add(std::isfinite(v) ? std::uint64_t(std::llround(std::clamp(v, -1e15, 1e15) * 256.0)) : ~std::uint64_t{0});
      }
    }
  }
  d.add(std::uint64_t(shape.disabled) << 9 | std::uint64_t(shape.invert) << 8 | shape.density);
  d.add(shape.feather);
  d.add(std::uint64_t(shape.parts.size()));
}

// Whether the rows `first` to `end` of `raster`'s pixels hold its colour beyond wherever they
// lie within `held` but outside `kept`.
bool band_beyond_holds(const PathRaster& raster, Rect held, Rect kept, int first, int end) {
  const Rect band = intersect_rect(held, Rect{held.x, raster.bounds.y + first, held.width, end - first});
  const std::vector<Rect> around = rect_outside(band, kept);
  return std::all_of(around.begin(), around.end(), [&](Rect part) { return path_raster_all_beyond(raster, part); });
}

// What a band of rows gives: its digest, and whether it holds the colour beyond where it should.
struct BandReading {
  std::uint64_t digest = 0;
  bool beyond_holds = true;
};

// One band of a raster's rows read: digested and, with `check`, looked at for the colour
// beyond outside `kept`.
BandReading read_band(const PathRaster& raster, Rect held, Rect kept, bool check, int band) {
  const PixelBuffer& pixels = raster.pixels;
  const int first = band * kBandRows;
  const int end = std::min(pixels.height(), first + kBandRows);
  Digest d;
  for (int y = first; y < end; ++y) {
    const std::span<const std::uint8_t> row = pixels.row(y);
    d.add_bytes(row.data(), row.size());
  }
  BandReading reading;
  reading.digest = d.value();
  if (check) reading.beyond_holds = band_beyond_holds(raster, held, kept, first, end);
  return reading;
}

int band_count(int rows) { return rows <= 0 ? 0 : (rows + kBandRows - 1) / kBandRows; }

// Bands of several rasters as the jobs of one fan-out over the read's workers.
struct BandJob {
  std::size_t raster;
  int band;
};

void run_band_jobs(const std::vector<BandJob>& jobs, std::uint64_t bytes,
                   const std::function<void(const BandJob&)>& job) {
  run_parallel_jobs(jobs.size(), parallel_workers(0, jobs.size(), bytes), [&](std::size_t j) { job(jobs[j]); });
}

// What the mark says of a drawing beside its digest.
struct MarkedDrawing {
  Rect area;   // the area the drawing is held over
  Rect place;  // where the whole drawing stands when the area cuts it
  Rect kept;   // the pixels held: where the drawing differs from the colour beyond
  std::array<std::uint8_t, 4> beyond{};
};

// The digest of a shape layer over a canvas whose drawing is as `marked` says, written as
// `pixels` at `bounds`, whose bands read as `bands`.
std::uint64_t drawing_digest(const VectorShapeContent& shape, Rect canvas, const MarkedDrawing& marked, Rect bounds,
                             const PixelBuffer& pixels, const std::vector<BandReading>& bands) {
  Digest d;
  d.add(std::uint64_t(kMarkVersion));
  d.add(canvas);
  d.add(marked.area);
  d.add(marked.place);
  d.add(marked.kept);
  add_outline(d, shape);
  const std::array<std::uint8_t, 4>& beyond = marked.beyond;
  d.add(std::uint64_t(beyond[0]) << 24 | std::uint64_t(beyond[1]) << 16 | std::uint64_t(beyond[2]) << 8 | beyond[3]);
  d.add(bounds);
  d.add(std::uint64_t(pixels.format().channels) << 8 | std::uint64_t(pixels.format().depth));
  d.add(std::uint64_t(bands.size()));
  for (const BandReading& band : bands) d.add(band.digest);
  return d.value();
}

void drop_marks(Layer& layer) {
  std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks_without_content_bump();
  std::erase_if(blocks, [](const UnknownPsdBlock& block) { return block.key == kEngineDrawingKey; });
}

bool carries_mark(const Layer& layer) {
  const std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const UnknownPsdBlock& block) { return block.key == kEngineDrawingKey; });
}

std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void write_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (const int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(v >> shift));
}

}  // namespace

bool any_engine_drawn_shape(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return layer_pixels_drawn_from_shape(layer) || carries_mark(layer) || any_engine_drawn_shape(layer.children());
  });
}

bool layer_written_with_mark(const Layer& layer) {
  if (!layer_pixels_drawn_from_shape(layer) || !vector_lock_reason(layer).empty()) return false;
  const PixelBuffer& pixels = layer.pixels();
  return !layer.vector_shape()->raster_area.empty() && (pixels.empty() || pixels.format() == PixelFormat::rgba8());
}

MarkedDrawingRects marked_drawing_rects(const Layer& layer, Rect canvas) {
  const PathRaster raster = shape_image_raster(layer);
  MarkedDrawingRects rects;
  rects.kept = path_raster_held_bounds(raster);
  rects.written = rects.kept;
  if (path_raster_beyond_shows(raster)) {
    const Rect shown = intersect_rect(canvas, raster.area);
    if (!shown.empty()) rects.written = rects.written.empty() ? shown : unite_rect(rects.written, shown);
  }
  return rects;
}

void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) mark_engine_drawings(layer.children(), canvas);
    if (carries_mark(layer)) drop_marks(layer);
    if (!layer_written_with_mark(layer)) continue;
    const VectorShapeContent shape = *layer.vector_shape();
    const MarkedDrawingRects rects = marked_drawing_rects(layer, canvas);
    // The pixels the layer holds within its drawing's area, and, where the colour beyond shows,
    // that colour laid over the rest of the canvas: the layer as it looks to a reader that takes
    // its pixels alone. Nothing past the area is written: a reopened layer holds what this one
    // holds within it.
    PathRaster written{shape.raster_area, rects.written, PixelBuffer(), shape.raster_beyond};
    if (rects.written.empty()) {
      written.bounds = Rect{};
    } else if (rects.written == layer.bounds()) {
      written.pixels = std::as_const(layer).pixels();
    } else {
      written.pixels = path_raster_pixels_over(shape_image_raster(layer), rects.written);
    }
    layer.set_pixels(written.pixels);
    layer.set_bounds(written.bounds);
    VectorShapeContent plain = shape;
    plain.raster_area = Rect{};
    plain.raster_beyond = {0, 0, 0, 0};
    layer.set_vector_shape(std::move(plain));
    const MarkedDrawing marked{shape.raster_area, shape.raster_place, rects.kept, shape.raster_beyond};
    std::vector<BandReading> bands(std::size_t(band_count(written.pixels.empty() ? 0 : written.pixels.height())));
    std::vector<BandJob> jobs;
    for (std::size_t b = 0; b < bands.size(); ++b) jobs.push_back({0, int(b)});
    run_band_jobs(jobs, written.pixels.byte_size(),
                  [&](const BandJob& job) { bands[std::size_t(job.band)] = read_band(written, {}, {}, false, job.band); });
    const std::uint64_t digest = drawing_digest(shape, canvas, marked, layer.bounds(), written.pixels, bands);
    UnknownPsdBlock mark;
    mark.key = kEngineDrawingKey;
    write_u32(mark.payload, kMarkVersion);
    mark.payload.insert(mark.payload.end(), shape.raster_beyond.begin(), shape.raster_beyond.end());
    for (const Rect r : {marked.area, marked.place, marked.kept}) {
      for (const std::int32_t v : {r.x, r.y, r.width, r.height}) write_u32(mark.payload, std::uint32_t(v));
    }
    write_u32(mark.payload, std::uint32_t(digest >> 32));
    write_u32(mark.payload, std::uint32_t(digest));
    layer.unknown_psd_blocks_without_content_bump().push_back(std::move(mark));
  }
}

std::optional<Rect> marked_drawing_kept(const std::vector<UnknownPsdBlock>& blocks) {
  const auto found = std::find_if(blocks.rbegin(), blocks.rend(),
                                  [](const UnknownPsdBlock& block) { return block.key == kEngineDrawingKey; });
  if (found == blocks.rend() || found->payload.size() != kMarkSize || read_u32(found->payload.data()) != kMarkVersion) {
    return std::nullopt;
  }
  const std::uint8_t* p = found->payload.data() + 40;
  return Rect{std::int32_t(read_u32(p)), std::int32_t(read_u32(p + 4)), std::int32_t(read_u32(p + 8)),
              std::int32_t(read_u32(p + 12))};
}

bool carries_engine_drawing_mark(const Layer& layer) { return carries_mark(layer); }

void drop_engine_drawing_mark(Layer& layer) {
  if (carries_mark(layer)) drop_marks(layer);
}

namespace {

// A layer whose mark is being checked against what was read.
struct MarkCheck {
  Layer* layer = nullptr;
  MarkedDrawing marked;
  std::uint64_t digest = 0;
  PathRaster read;
  Rect held;
  std::vector<BandReading> bands;
  bool holds = false;
  PixelBuffer kept;  // the pixels within `marked.kept`, once the mark holds and they are cut
};

// The mark of a layer as read, when it can hold for its pixels at all; the mark is dropped
// from the layer's blocks either way.
std::optional<MarkCheck> mark_of(Layer& layer) {
  std::optional<std::vector<std::uint8_t>> payload;
  for (const UnknownPsdBlock& block : std::as_const(layer).unknown_psd_blocks()) {
    if (block.key == kEngineDrawingKey) payload = block.payload;
  }
  if (!payload) return std::nullopt;
  drop_marks(layer);
  if (!layer.vector_shape() || payload->size() != kMarkSize || read_u32(payload->data()) != kMarkVersion) {
    return std::nullopt;
  }
  const std::uint8_t* p = payload->data();
  const auto rect_at = [](const std::uint8_t* q) {
    return Rect{std::int32_t(read_u32(q)), std::int32_t(read_u32(q + 4)), std::int32_t(read_u32(q + 8)),
                std::int32_t(read_u32(q + 12))};
  };
  MarkCheck check;
  check.layer = &layer;
  check.marked = MarkedDrawing{rect_at(p + 8), rect_at(p + 24), rect_at(p + 40), {p[4], p[5], p[6], p[7]}};
  check.digest = std::uint64_t(read_u32(p + 56)) << 32 | read_u32(p + 60);
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  if (check.marked.area.empty() || (!pixels.empty() && pixels.format() != PixelFormat::rgba8())) return std::nullopt;
  // The pixels held are those the mark names, which must lie where pixels are held and leave
  // only the colour beyond around them.
  check.read = PathRaster{check.marked.area, layer.bounds(), pixels, check.marked.beyond};
  check.held = pixels.empty() ? Rect{} : check.read.bounds;
  if (!check.marked.kept.empty() && intersect_rect(check.marked.kept, check.held) != check.marked.kept) {
    return std::nullopt;
  }
  check.bands.resize(std::size_t(band_count(pixels.empty() ? 0 : pixels.height())));
  return check;
}

// Whether the mark holds for the bands read.
bool mark_holds(const MarkCheck& check, Rect canvas) {
  return std::all_of(check.bands.begin(), check.bands.end(), [](const BandReading& band) { return band.beyond_holds; }) &&
         drawing_digest(*check.layer->vector_shape(), canvas, check.marked, check.read.bounds, check.read.pixels,
                        check.bands) == check.digest;
}

// The layer takes the drawing its mark holds for: the pixels within the rectangle the mark
// names (`check.kept` once cut, the pixels as read when they are all of it).
void take_drawing(MarkCheck& check) {
  Layer& layer = *check.layer;
  const Rect kept = check.marked.kept;
  VectorShapeContent drawn = *layer.vector_shape();
  drawn.raster_area = check.marked.area;
  drawn.raster_beyond = check.marked.beyond;
  drawn.raster_place = check.marked.place;
  check.read = PathRaster();
  if (kept.empty()) {
    layer.set_pixels(PixelBuffer());
  } else if (kept != layer.bounds()) {
    layer.set_pixels(std::move(check.kept));
  }
  layer.set_bounds(kept);
  drawn.drawn_pixels = layer.pixel_revision();
  layer.set_vector_shape(std::move(drawn));
  layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "kestro_raster";
}

}  // namespace

std::vector<bool> take_marked_engine_drawings(const std::vector<Layer*>& layers, Rect canvas) {
  std::vector<MarkCheck> checks;
  std::vector<std::size_t> check_of(layers.size(), layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (std::optional<MarkCheck> check = mark_of(*layers[i])) {
      check_of[i] = checks.size();
      checks.push_back(std::move(*check));
    }
  }
  // Every band of every marked layer, in one fan-out.
  std::vector<BandJob> jobs;
  std::uint64_t bytes = 0;
  for (std::size_t c = 0; c < checks.size(); ++c) {
    for (std::size_t b = 0; b < checks[c].bands.size(); ++b) jobs.push_back({c, int(b)});
    bytes += checks[c].read.pixels.byte_size();
  }
  run_band_jobs(jobs, bytes, [&](const BandJob& job) {
    MarkCheck& check = checks[job.raster];
    check.bands[std::size_t(job.band)] = read_band(check.read, check.held, check.marked.kept, true, job.band);
  });
  // The pixels of each drawing that holds cut to the rectangle its mark names, again in one
  // fan-out, a band of rows a job.
  jobs.clear();
  bytes = 0;
  std::vector<std::span<std::uint8_t>> outs(checks.size());
  for (std::size_t c = 0; c < checks.size(); ++c) {
    MarkCheck& check = checks[c];
    check.holds = mark_holds(check, canvas);
    const Rect kept = check.marked.kept;
    if (!check.holds || kept.empty() || kept == check.read.bounds) continue;
    check.kept = PixelBuffer::uninitialized(kept.width, kept.height, check.read.pixels.format());
    outs[c] = check.kept.mutable_bytes();
    for (int b = 0; b < band_count(kept.height); ++b) jobs.push_back({c, b});
    bytes += check.kept.byte_size();
  }
  run_band_jobs(jobs, bytes, [&](const BandJob& job) {
    const MarkCheck& check = checks[job.raster];
    const Rect kept = check.marked.kept;
    const Rect from = check.read.bounds;
    const std::size_t channels = std::size_t(check.read.pixels.format().channels);
    const std::size_t row_bytes = std::size_t(kept.width) * channels;
    const std::size_t skip = std::size_t(kept.x - from.x) * channels;
    for (int y = job.band * kBandRows; y < std::min(kept.height, (job.band + 1) * kBandRows); ++y) {
      std::memcpy(outs[job.raster].data() + row_bytes * std::size_t(y),
                  check.read.pixels.row(kept.y - from.y + y).data() + skip, row_bytes);
    }
  });
  std::vector<bool> taken(layers.size(), false);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (check_of[i] == layers.size() || !checks[check_of[i]].holds) continue;
    take_drawing(checks[check_of[i]]);
    taken[i] = true;
  }
  return taken;
}

}  // namespace kestro::psd

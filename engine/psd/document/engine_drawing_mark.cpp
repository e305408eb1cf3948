// Marking the shape layers whose written pixels are the engine's own drawing, and taking such
// pixels as that drawing on reading when the mark holds.
#include "psd/document/engine_drawing_mark.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/effect_padding.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "model/parallel_jobs.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/vector_blocks/layer_vector_blocks.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro::psd {
namespace {

constexpr std::uint32_t kMarkVersion = 4;
constexpr std::size_t kMarkSize = 4 + 4 + 16 + 16 + 16 + 8;
// The blocks of a shape's record that its drawing is made from: its outline, its fill, its
// stroke and the fill of its stroke group. The origination blocks only describe the outline.
constexpr std::array<std::string_view, 7> kDrawingBlockKeys{"vmsk", "vsms", "SoCo", "GdFl", "PtFl", "vscg", "vstk"};
// Coordinates a rectangle of a mark may reach: the canvas's sides are below 2^20 (write
// dimensions), and nothing the engine places lies 2^30 pixels from the origin.
constexpr std::int64_t kMarkReach = std::int64_t{1} << 30;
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
  // Bytes go through eight lanes side by side, a word each in turn: the word is added to its
  // lane, which is then multiplied and turned, each step one-to-one, so that a changed word
  // always changes its lane; the state takes the lanes in order. The lanes do not wait on each
  // other, and a word costs one multiplication, so that the pixels of a file are digested about
  // as fast as they are read.
  void add_bytes(const std::uint8_t* bytes, std::size_t count) {
    add(std::uint64_t(count));
    std::array<std::uint64_t, 8> lanes{};
    for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k] = state_ + 0x9E3779B97F4A7C15ULL * (k + 1);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
      for (std::size_t k = 0; k < 8; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i + 8 * k, 8);
        lanes[k] = std::rotl((lanes[k] + word) * 0x9FB21C651E98DF25ULL, 29);
      }
    }
    for (const std::uint64_t lane : lanes) add(lane);
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, 8);
      add(word);
    }
    std::uint64_t tail = 0;
    if (count > i) std::memcpy(&tail, bytes + i, count - i);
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

bool decides_drawing(std::string_view key) {
  return std::find(kDrawingBlockKeys.begin(), kDrawingBlockKeys.end(), key) != kDrawingBlockKeys.end();
}

// A block's payload as a file holds it: one of odd length takes the zero byte it is padded
// with, which a read keeps as part of it.
void add_block(Digest& d, std::string_view key, const std::vector<std::uint8_t>& payload) {
  d.add(key);
  if (payload.size() % 2 == 0) {
    d.add_bytes(payload.data(), payload.size());
  } else {
    std::vector<std::uint8_t> padded = payload;
    padded.push_back(0);
    d.add_bytes(padded.data(), padded.size());
  }
}

// What the record holds of the shape beside its blocks: the density and feather of its mask
// parameters (a feather as the record keeps it) and the number of its compound parts.
void add_shape_values(Digest& d, const VectorShapeContent& shape) {
  d.add(std::uint64_t(shape.density));
  d.add(feather_is_stored(shape.feather) ? shape.feather : 0.0);
  d.add(std::uint64_t(shape.parts.size()));
}

// The digest of what a record of the layer holds of its shape, as `blocks` (the record's vector
// blocks in order) and its values give it: the same bytes whether taken from the layer being
// written or from the layer read from the record.
template <typename Blocks>
std::uint64_t shape_source_digest(const VectorShapeContent& shape, const Blocks& blocks) {
  Digest d;
  for (const auto& block : blocks) {
    if (decides_drawing(block.key)) add_block(d, block.key, block.payload);
  }
  add_shape_values(d, shape);
  return d.value();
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

// One band of a raster's rows read: its pixels within `kept` digested (those outside it are its
// colour beyond, which the digest takes instead) and, with `check`, those outside looked at for
// that colour. Each pixel is read once.
BandReading read_band(const PathRaster& raster, Rect held, Rect kept, bool check, int band) {
  const PixelBuffer& pixels = raster.pixels;
  const int first = band * kBandRows;
  const int end = std::min(pixels.height(), first + kBandRows);
  Digest d;
  const Rect rows = intersect_rect(kept, Rect{raster.bounds.x, raster.bounds.y + first, raster.bounds.width, end - first});
  if (!rows.empty()) {
    const std::size_t channels = std::size_t(pixels.format().channels);
    const std::size_t skip = std::size_t(rows.x - raster.bounds.x) * channels;
    for (int y = rows.y; y < rows.y + rows.height; ++y) {
      d.add_bytes(pixels.row(y - raster.bounds.y).data() + skip, std::size_t(rows.width) * channels);
    }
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

// The digest of a shape layer over a canvas whose drawing is as `marked` says, made from what
// `source` digests (shape_source_digest), written as `pixels` at `bounds`, whose bands read as
// `bands`. The mark's version is not in it: a mark of another version is not read at all.
std::uint64_t drawing_digest(std::uint64_t source, Rect canvas, const EngineDrawingMark& marked, Rect bounds,
                             const PixelBuffer& pixels, const std::vector<BandReading>& bands) {
  Digest d;
  d.add(canvas);
  d.add(marked.area);
  d.add(marked.place);
  d.add(marked.kept);
  const std::array<std::uint8_t, 4>& beyond = marked.beyond;
  d.add(std::uint64_t(beyond[0]) << 24 | std::uint64_t(beyond[1]) << 16 | std::uint64_t(beyond[2]) << 8 | beyond[3]);
  d.add(source);
  d.add(bounds);
  d.add(std::uint64_t(pixels.format().channels) << 8 | std::uint64_t(pixels.format().depth));
  d.add(std::uint64_t(bands.size()));
  for (const BandReading& band : bands) d.add(band.digest);
  return d.value();
}

std::int64_t right_of(Rect r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottom_of(Rect r) { return std::int64_t{r.y} + r.height; }

// Whether `inner` lies within `outer` grown by `by` on every side.
bool within_grown(Rect inner, Rect outer, std::int64_t by) {
  return inner.x >= outer.x - by && inner.y >= outer.y - by && right_of(inner) <= right_of(outer) + by &&
         bottom_of(inner) <= bottom_of(outer) + by;
}

bool within(Rect inner, Rect outer) { return within_grown(inner, outer, 0); }

// A rectangle as a mark holds it: an empty one (a size below 1) all zeros, and all of any other
// within the reach of a mark's coordinates.
bool sane_rect(Rect r) {
  if (r.empty()) return r == Rect{};
  return r.x >= -kMarkReach && r.y >= -kMarkReach && right_of(r) <= kMarkReach && bottom_of(r) <= kMarkReach;
}

// Whether what a mark says of a drawing can hold for a record of a layer over `canvas` whose
// pixels are held at `held` (empty when it has none): the rectangles sane; the area the canvas
// or the canvas grown evenly by at least the margin a shape's drawing is held with and at most
// the farthest an effect reaches (as vector_shape_raster_area makes it); the held pixels within
// the area or at most a move's slack past it and, when the colour beyond shows, over all of the
// canvas; the rectangle of the pixels that differ from that colour within them, and within the
// place of the whole drawing when one is named; a colour beyond that shows nothing all zeros.
bool mark_fits(const EngineDrawingMark& marked, Rect canvas, Rect held) {
  const Rect area = marked.area;
  if (!sane_rect(area) || !sane_rect(marked.place) || !sane_rect(marked.kept) || area.empty() || canvas.empty()) {
    return false;
  }
  const std::int64_t grown = std::int64_t{canvas.x} - area.x;
  const bool area_fits =
      area == canvas || (grown >= kShapeRasterMargin && grown <= std::max(kShapeRasterMargin, kMaxEffectPadding) &&
                         area.y == canvas.y - grown && right_of(area) == right_of(canvas) + grown &&
                         bottom_of(area) == bottom_of(canvas) + grown);
  if (!area_fits) return false;
  const std::array<std::uint8_t, 4>& beyond = marked.beyond;
  if (beyond[3] == 0 && (beyond[0] != 0 || beyond[1] != 0 || beyond[2] != 0)) return false;
  if (!held.empty() && !within_grown(held, area, kPathRasterSlack)) return false;
  if (beyond[3] != 0 && (held.empty() || !within(canvas, held))) return false;
  if (!marked.kept.empty() && (held.empty() || !within(marked.kept, held))) return false;
  const Rect kept_in_area = intersect_rect(marked.kept, area);
  return marked.place.empty() || kept_in_area.empty() || within(kept_in_area, marked.place);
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

// The values a block's payload holds, when it is a mark of this engine's version (read first:
// it says how the rest reads) and size; whether they fit a record is not looked at.
std::optional<EngineDrawingMark> mark_values(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4 || read_u32(payload.data()) != kMarkVersion || payload.size() != kMarkSize) {
    return std::nullopt;
  }
  const std::uint8_t* p = payload.data();
  const auto rect_at = [](const std::uint8_t* q) {
    return Rect{std::int32_t(read_u32(q)), std::int32_t(read_u32(q + 4)), std::int32_t(read_u32(q + 8)),
                std::int32_t(read_u32(q + 12))};
  };
  return EngineDrawingMark{rect_at(p + 8), rect_at(p + 24), rect_at(p + 40), {p[4], p[5], p[6], p[7]},
                           std::uint64_t(read_u32(p + 56)) << 32 | read_u32(p + 60)};
}

// The mark a layer's drawing is written with over a canvas, its digest left to be made, when
// the layer is a shape whose pixels the engine drew (rgba8, or none) over an area, its vector
// data unlocked, and a reader would take the mark for the record written; `rects` are what the
// record holds of the drawing.
std::optional<EngineDrawingMark> mark_to_write(const Layer& layer, Rect canvas, MarkedDrawingRects& rects) {
  if (!layer_pixels_drawn_from_shape(layer) || !vector_lock_reason(layer).empty()) return std::nullopt;
  const VectorShapeContent& shape = *layer.vector_shape();
  const PixelBuffer& pixels = layer.pixels();
  if (shape.raster_area.empty() || (!pixels.empty() && pixels.format() != PixelFormat::rgba8())) return std::nullopt;
  rects = marked_drawing_rects(layer, canvas);
  const auto canonical = [](Rect r) { return r.empty() ? Rect{} : r; };
  EngineDrawingMark marked{shape.raster_area, canonical(shape.raster_place), canonical(rects.kept), shape.raster_beyond,
                           0};
  if (!mark_fits(marked, canvas, canonical(rects.written))) return std::nullopt;
  return marked;
}

}  // namespace

std::optional<EngineDrawingMark> read_engine_drawing_mark(std::span<const std::uint8_t> payload, Rect canvas,
                                                          Rect held) {
  std::optional<EngineDrawingMark> mark = mark_values(payload);
  if (!mark || !mark_fits(*mark, canvas, held)) return std::nullopt;
  return mark;
}

std::vector<std::uint8_t> engine_drawing_mark_payload(const EngineDrawingMark& mark) {
  std::vector<std::uint8_t> payload;
  payload.reserve(kMarkSize);
  write_u32(payload, kMarkVersion);
  payload.insert(payload.end(), mark.beyond.begin(), mark.beyond.end());
  for (const Rect r : {mark.area, mark.place, mark.kept}) {
    for (const std::int32_t v : {r.x, r.y, r.width, r.height}) write_u32(payload, std::uint32_t(v));
  }
  write_u32(payload, std::uint32_t(mark.digest >> 32));
  write_u32(payload, std::uint32_t(mark.digest));
  return payload;
}

bool any_engine_drawn_shape(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return layer_pixels_drawn_from_shape(layer) || carries_mark(layer) || any_engine_drawn_shape(layer.children());
  });
}

bool layer_written_with_mark(const Layer& layer, Rect canvas) {
  MarkedDrawingRects rects;
  return mark_to_write(layer, canvas, rects).has_value();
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

void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas, const CmykColorConverter& colors) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) mark_engine_drawings(layer.children(), canvas, colors);
    if (carries_mark(layer)) drop_marks(layer);
    MarkedDrawingRects rects;
    std::optional<EngineDrawingMark> marked = mark_to_write(layer, canvas, rects);
    if (!marked) continue;
    const VectorShapeContent shape = *layer.vector_shape();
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
      written.pixels = path_raster_rows_over(shape_image_raster(layer), rects.written);
    }
    layer.set_pixels(written.pixels);
    layer.set_bounds(written.bounds);
    VectorShapeContent plain = shape;
    plain.raster_area = Rect{};
    plain.raster_beyond = {0, 0, 0, 0};
    layer.set_vector_shape(std::move(plain));
    std::vector<BandReading> bands(std::size_t(band_count(written.pixels.empty() ? 0 : written.pixels.height())));
    std::vector<BandJob> jobs;
    for (std::size_t b = 0; b < bands.size(); ++b) jobs.push_back({0, int(b)});
    run_band_jobs(jobs, written.pixels.byte_size(), [&](const BandJob& job) {
      bands[std::size_t(job.band)] = read_band(written, {}, marked->kept, false, job.band);
    });
    // The record's blocks are those the writer then writes for the layer as it now is.
    const std::uint64_t source =
        shape_source_digest(*layer.vector_shape(), written_vector_blocks(layer, canvas.width, canvas.height, colors));
    marked->digest = drawing_digest(source, canvas, *marked, layer.bounds(), written.pixels, bands);
    UnknownPsdBlock mark;
    mark.key = kEngineDrawingKey;
    mark.payload = engine_drawing_mark_payload(*marked);
    layer.unknown_psd_blocks_without_content_bump().push_back(std::move(mark));
  }
}

std::optional<Rect> marked_drawing_kept(const std::vector<UnknownPsdBlock>& blocks) {
  const auto found = std::find_if(blocks.rbegin(), blocks.rend(),
                                  [](const UnknownPsdBlock& block) { return block.key == kEngineDrawingKey; });
  if (found == blocks.rend()) return std::nullopt;
  const std::optional<EngineDrawingMark> mark = mark_values(found->payload);
  if (!mark) return std::nullopt;
  return mark->kept;
}

bool carries_engine_drawing_mark(const Layer& layer) { return carries_mark(layer); }

void drop_engine_drawing_mark(Layer& layer) {
  if (carries_mark(layer)) drop_marks(layer);
}

namespace {

// A layer whose mark is being checked against what was read.
struct MarkCheck {
  Layer* layer = nullptr;
  EngineDrawingMark marked;
  std::uint64_t source = 0;  // shape_source_digest of the record as read
  PathRaster read;
  Rect held;
  std::vector<BandReading> bands;
  bool holds = false;
  PixelBuffer kept;  // the pixels within `marked.kept`, once the mark holds and they are cut
};

// The mark of a layer as read, when it can hold for its pixels at all; the mark is dropped
// from the layer's blocks either way.
std::optional<MarkCheck> mark_of(Layer& layer, Rect canvas) {
  std::optional<std::vector<std::uint8_t>> payload;
  std::size_t marks = 0;
  for (const UnknownPsdBlock& block : std::as_const(layer).unknown_psd_blocks()) {
    if (block.key == kEngineDrawingKey && ++marks == 1) payload = block.payload;
  }
  if (!payload) return std::nullopt;
  drop_marks(layer);
  if (!layer.vector_shape() || marks != 1) return std::nullopt;
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  const Rect bounds = layer.bounds();
  if (!pixels.empty() && (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width ||
                          pixels.height() != bounds.height)) {
    return std::nullopt;
  }
  const Rect held = pixels.empty() ? Rect{} : bounds;
  const std::optional<EngineDrawingMark> mark = read_engine_drawing_mark(*payload, canvas, held);
  if (!mark) return std::nullopt;
  MarkCheck check;
  check.layer = &layer;
  check.marked = *mark;
  // The pixels held are those the mark names, which must leave only the colour beyond around
  // them.
  check.read = PathRaster{mark->area, bounds, pixels, mark->beyond};
  check.held = held;
  check.source = shape_source_digest(*layer.vector_shape(), std::as_const(layer).unknown_psd_blocks());
  check.bands.resize(std::size_t(band_count(pixels.empty() ? 0 : pixels.height())));
  return check;
}

// Whether the mark holds for the bands read.
bool mark_holds(const MarkCheck& check, Rect canvas) {
  return std::all_of(check.bands.begin(), check.bands.end(), [](const BandReading& band) { return band.beyond_holds; }) &&
         drawing_digest(check.source, canvas, check.marked, check.read.bounds, check.read.pixels,
                        check.bands) == check.marked.digest;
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
    if (std::optional<MarkCheck> check = mark_of(*layers[i], canvas)) {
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

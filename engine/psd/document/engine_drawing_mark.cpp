// Marking the shape layers whose written pixels are the engine's own drawing, and taking such
// pixels as that drawing on reading when the mark holds.
#include "psd/document/engine_drawing_mark.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_raster.h"

namespace kestro::psd {
namespace {

constexpr std::uint32_t kMarkVersion = 2;
constexpr std::size_t kMarkSize = 4 + 4 + 16 + 16 + 8;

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

// The digest of a shape layer over a canvas whose drawing is held over `area` with the colour
// `beyond` and whose written pixels are `pixels` at `bounds`.
std::uint64_t drawing_digest(const VectorShapeContent& shape, Rect canvas, Rect area, Rect place,
                             const std::array<std::uint8_t, 4>& beyond, Rect bounds, const PixelBuffer& pixels) {
  Digest d;
  d.add(std::uint64_t(kMarkVersion));
  d.add(canvas);
  d.add(area);
  d.add(place);
  add_outline(d, shape);
  d.add(std::uint64_t(beyond[0]) << 24 | std::uint64_t(beyond[1]) << 16 | std::uint64_t(beyond[2]) << 8 | beyond[3]);
  d.add(bounds);
  d.add(std::uint64_t(pixels.format().channels) << 8 | std::uint64_t(pixels.format().depth));
  for (int y = 0; y < pixels.height() && !pixels.empty(); ++y) {
    const std::span<const std::uint8_t> row = pixels.row(y);
    d.add_bytes(row.data(), row.size());
  }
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

void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) mark_engine_drawings(layer.children(), canvas);
    if (carries_mark(layer)) drop_marks(layer);
    if (!layer_pixels_drawn_from_shape(layer) || !vector_lock_reason(layer).empty()) continue;
    const VectorShapeContent shape = *layer.vector_shape();
    const PathRaster image = shape_image_raster(layer);
    if (shape_drawing_held_apart(layer)) layer = layer_with_whole_shape_drawing(layer, canvas);
    if (image.area.empty()) continue;
    const std::uint64_t digest = drawing_digest(shape, canvas, image.area, shape.raster_place, image.beyond,
                                                layer.bounds(), std::as_const(layer).pixels());
    UnknownPsdBlock mark;
    mark.key = kEngineDrawingKey;
    write_u32(mark.payload, kMarkVersion);
    mark.payload.insert(mark.payload.end(), image.beyond.begin(), image.beyond.end());
    const Rect place = shape.raster_place;
    for (const std::int32_t v : {image.area.x, image.area.y, image.area.width, image.area.height, place.x, place.y,
                                 place.width, place.height}) {
      write_u32(mark.payload, std::uint32_t(v));
    }
    write_u32(mark.payload, std::uint32_t(digest >> 32));
    write_u32(mark.payload, std::uint32_t(digest));
    layer.unknown_psd_blocks_without_content_bump().push_back(std::move(mark));
  }
}

void drop_engine_drawing_mark(Layer& layer) {
  if (carries_mark(layer)) drop_marks(layer);
}

bool take_marked_engine_drawing(Layer& layer, Rect canvas) {
  std::optional<std::vector<std::uint8_t>> payload;
  for (const UnknownPsdBlock& block : std::as_const(layer).unknown_psd_blocks()) {
    if (block.key == kEngineDrawingKey) payload = block.payload;
  }
  if (!payload) return false;
  drop_marks(layer);
  if (!layer.vector_shape() || payload->size() != kMarkSize || read_u32(payload->data()) != kMarkVersion) return false;
  const std::uint8_t* p = payload->data();
  const std::array<std::uint8_t, 4> beyond{p[4], p[5], p[6], p[7]};
  const Rect area{std::int32_t(read_u32(p + 8)), std::int32_t(read_u32(p + 12)), std::int32_t(read_u32(p + 16)),
                  std::int32_t(read_u32(p + 20))};
  const Rect place{std::int32_t(read_u32(p + 24)), std::int32_t(read_u32(p + 28)), std::int32_t(read_u32(p + 32)),
                   std::int32_t(read_u32(p + 36))};
  const std::uint64_t digest = std::uint64_t(read_u32(p + 40)) << 32 | read_u32(p + 44);
  const VectorShapeContent& shape = *layer.vector_shape();
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  if (area.empty() || (!pixels.empty() && pixels.format() != PixelFormat::rgba8()) ||
      drawing_digest(shape, canvas, area, place, beyond, layer.bounds(), pixels) != digest) {
    return false;
  }
  PathRaster held = path_raster_trimmed(PathRaster{area, layer.bounds(), pixels, beyond});
  VectorShapeContent drawn = shape;
  drawn.raster_area = area;
  drawn.raster_beyond = beyond;
  drawn.raster_place = place;
  layer.set_pixels(std::move(held.pixels));
  layer.set_bounds(held.bounds);
  drawn.drawn_pixels = layer.pixel_revision();
  layer.set_vector_shape(std::move(drawn));
  layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "kestro_raster";
  return true;
}

}  // namespace kestro::psd

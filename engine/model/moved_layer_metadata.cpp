// Moving a layer's masks, raw vector-mask blocks, vector data, smart-object corners and
// text transform with its pixels.
#include "model/moved_layer_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/affine_transform_text.h"
#include "model/layer_flags.h"
#include "model/layer_vector_mask.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Both limits are held in 64 bits so that the sums compared with them are also formed in 64 bits
// and cannot wrap before the test.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool is_vector_mask_block(const UnknownPsdBlock& block) {
  return block.key == "vmsk" || block.key == "vsms";
}

// The pixel delta as an 8.24 fraction of the document side.
std::int32_t fixed_shift(int delta, int side) {
  // A side of zero or less has no fraction to give, so that axis gets a shift of 0 and the
  // division below is never reached.
  if (delta == 0 || side <= 0) return 0;
  // 16777216 is 2^24, one whole side in 8.24 form. A delta of 10 on a side of 1000 gives
  // 167772.16, rounded to 167772.
  const long long shift = std::llround(double(delta) * 16777216.0 / double(side));
  // A move of 128 sides or more no longer fits: 200 pixels on a side of 1 would be 3355443200, and
  // is held at 2147483647.
  return static_cast<std::int32_t>(std::clamp<long long>(shift, kInt32Min, kInt32Max));
}

// Rewrites four bytes in place and checks no bounds, so the caller must make sure that at + 3 lies
// inside the vector.
void add_saturated_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t delta) {
  const std::uint32_t raw = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                            std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  // The cast to a signed value brings back the sign before the sum: bytes FF FF FF FF are -1, and
  // a delta of 3 stores 00 00 00 02. Clamping keeps a far point at the edge of the range, where
  // wrapping would throw it to the opposite side.
  const std::int64_t moved =
      std::clamp<std::int64_t>(std::int64_t{static_cast<std::int32_t>(raw)} + delta, kInt32Min,
                               kInt32Max);
  const std::uint32_t out = static_cast<std::uint32_t>(static_cast<std::int32_t>(moved));
  bytes[at] = std::uint8_t(out >> 24);
  bytes[at + 1] = std::uint8_t(out >> 16);
  bytes[at + 2] = std::uint8_t(out >> 8);
  bytes[at + 3] = std::uint8_t(out);
}

// Vector mask block payload: version (4 bytes), flags (4), then 26-byte path records.
// Knot records (selectors 1, 2, 4, 5; big-endian 16-bit at the record start) hold three
// points (preceding control, anchor, leaving control), each vertical then horizontal, as
// big-endian signed 8.24 fractions of the document height and width.
void shift_vector_mask_block(std::vector<std::uint8_t>& payload, std::int32_t vx,
                             std::int32_t vy) {
  constexpr std::size_t kRecordSize = 26;
  // Starts past the 8 bytes of version and flags. A tail shorter than a whole record fails the
  // condition and keeps its bytes.
  for (std::size_t r = 8; r + kRecordSize <= payload.size(); r += kRecordSize) {
    const unsigned selector = unsigned{payload[r]} << 8 | payload[r + 1];
    // Records with other selectors are passed over unchanged, since their bytes are not read as
    // points here.
    if (selector != 1 && selector != 2 && selector != 4 && selector != 5) continue;
    for (std::size_t point = 0; point < 3; ++point) {
      // Points start at r + 2, r + 10 and r + 18, vertical first, hence vy before vx. The last
      // horizontal value ends at r + 26, exactly the record's end, so the loop condition covers
      // every access.
      add_saturated_be32(payload, r + 2 + point * 8, vy);
      add_saturated_be32(payload, r + 6 + point * 8, vx);
    }
  }
}

void shift_raw_vector_masks(Layer& layer, int dx, int dy, int document_width,
                            int document_height) {
  const std::int32_t vx = fixed_shift(dx, document_width);
  const std::int32_t vy = fixed_shift(dy, document_height);
  if (vx == 0 && vy == 0) return;
  // The search goes through the const accessor, so the mutable list is asked for only when there
  // is a vector mask block to change.
  const std::vector<UnknownPsdBlock>& current = std::as_const(layer).unknown_psd_blocks();
  if (std::none_of(current.begin(), current.end(), is_vector_mask_block)) return;
  for (UnknownPsdBlock& block : layer.unknown_psd_blocks_without_content_bump()) {
    // 34 is the 8 header bytes plus one 26-byte record, the least payload that can hold a knot.
    if (is_vector_mask_block(block) && block.payload.size() >= 34) {
      shift_vector_mask_block(block.payload, vx, vy);
    }
  }
}

std::int32_t offset_saturated(std::int32_t value, int delta) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} + delta,
                                                            kInt32Min, kInt32Max));
}

// The moved paths keep the points a file of the document holds, as a transformed path does,
// so that the document and the file it writes draw them alike from here on.
void move_vector_shape(Layer& layer, int dx, int dy, int document_width, int document_height) {
  if (!layer.vector_shape()) return;
  VectorShapeContent moved = *layer.vector_shape();
  translate_vector_shape_content(moved, dx, dy);
  // Comes after the translation, because adding dx and dy to points already fitted to the file's
  // fractions could take them off those fractions again.
  store_path_coordinates(moved.path, document_width, document_height);
  layer.set_vector_shape_translated(std::move(moved));
  mark_layer_vector_block_dirty(layer);
}

// An unlinked vector mask stays where it is on the canvas.
void move_vector_mask(Layer& layer, int dx, int dy, int document_width, int document_height) {
  if (!layer.vector_mask() || layer.vector_mask()->not_linked) return;
  LayerVectorMask moved = *layer.vector_mask();
  translate_vector_path(moved.path, dx, dy);
  store_path_coordinates(moved.path, document_width, document_height);
  // Only the raster's position changes, by the same whole-pixel delta as the path. It saturates,
  // so bounds near the integer limits stop there instead of overflowing.
  moved.raster.bounds.x = offset_saturated(moved.raster.bounds.x, dx);
  moved.raster.bounds.y = offset_saturated(moved.raster.bounds.y, dy);
  layer.set_vector_mask_translated(std::move(moved));
  mark_layer_vector_block_dirty(layer);
}

void move_smart_object_corners(Layer& layer, int dx, int dy) {
  if (!layer_is_smart_object(layer)) return;
  // The two transforms are handled independently: one that is missing or does not parse is skipped
  // with its text untouched, and the other still moves.
  for (const char* key :
       {"kestro.smart_object.transform", "kestro.smart_object.non_affine_transform"}) {
    // Looked up afresh for each key, since the previous turn may have written to the map.
    const LayerMetadata& metadata = std::as_const(layer).metadata();
    const auto it = metadata.find(key);
    if (it == metadata.end()) continue;
    std::optional<SmartObjectCorners> corners = parse_smart_object_transform(it->second);
    if (!corners) continue;
    // Corners lie flat as x, y, x, y, so even entries take dx and the odd ones after them dy. With
    // dx 5 and dy -2, a corner (10, 20) becomes (15, 18).
    for (std::size_t i = 0; i < corners->size(); i += 2) {
      (*corners)[i] += dx;
      (*corners)[i + 1] += dy;
    }
    layer.metadata_without_content_bump()[key] = serialize_smart_object_transform(*corners);
    mark_layer_smart_object_block_dirty(layer);
  }
}

void move_text_transform(Layer& layer, int dx, int dy) {
  constexpr const char* kTransformKey = "kestro.text.transform";
  if (!layer_is_text(layer)) return;
  const LayerMetadata& metadata = std::as_const(layer).metadata();
  const auto it = metadata.find(kTransformKey);
  if (it == metadata.end()) return;
  std::optional<AffineTransform> transform = parse_layer_affine_transform(it->second);
  // Text that does not parse is left as it was. Entries 4 and 5 are the translation, so adding to
  // them moves the text and leaves its scale and slant in entries 0 to 3 alone.
  if (!transform) return;
  (*transform)[4] += dx;
  (*transform)[5] += dy;
  layer.metadata_without_content_bump()[kTransformKey] = serialize_layer_affine_transform(*transform);
}

// Whether v has a fixed-point value a file of the extent holds.
bool fixed_within_reach(double v, int extent) {
  // Without a usable extent or a finite value there is no fixed-point value to judge, so the
  // answer is true, meaning no objection.
  if (extent < 1 || !std::isfinite(v)) return true;
  const double fixed = std::round(v * 16777216.0 / double(extent));
  // Compared as doubles, before any conversion to an integer that might not hold the value. The
  // range is uneven: with an extent of 100, -12800 gives exactly -2^31 and passes, while 12800
  // gives 2^31 and fails.
  return fixed >= double(kInt32Min) && fixed <= double(kInt32Max);
}

// Whether v moved by delta still has a fixed-point value a file of the extent holds.
bool coordinate_within_reach(double v, int delta, int extent) {
  // An axis that does not move passes even if its coordinate is already out of reach, so a
  // sideways move is not refused over a vertical value it leaves alone.
  return delta == 0 || fixed_within_reach(v + delta, extent);
}

// Control points count as well as anchors, because each is stored as a value of its own; the first
// one out of reach settles the answer.
bool path_within_reach(const VectorPath& path, int dx, int dy, int width, int height) {
  for (const PathSubpath& subpath : path.subpaths) {
    for (const PathAnchor& a : subpath.anchors) {
      for (const double x : {a.x, a.in_x, a.out_x}) {
        if (!coordinate_within_reach(x, dx, width)) return false;
      }
      for (const double y : {a.y, a.in_y, a.out_y}) {
        if (!coordinate_within_reach(y, dy, height)) return false;
      }
    }
  }
  return true;
}

bool mapped_path_within_reach(const VectorPath& path, const std::array<double, 6>& m, int width,
                              int height) {
  for (const PathSubpath& subpath : path.subpaths) {
    for (const PathAnchor& a : subpath.anchors) {
      for (const auto& [x, y] : {std::pair{a.x, a.y}, std::pair{a.in_x, a.in_y}, std::pair{a.out_x, a.out_y}}) {
        // The map takes (x, y) to (m0 x + m2 y + m4, m1 x + m3 y + m5): {2, 0, 0, 1, 5, 0} sends
        // (10, 20) to (25, 20). Unlike a plain move, there is no exemption for an axis left
        // unchanged.
        if (!fixed_within_reach(m[0] * x + m[2] * y + m[4], width) ||
            !fixed_within_reach(m[1] * x + m[3] * y + m[5], height)) {
          return false;
        }
      }
    }
  }
  return true;
}

bool be32_shift_within_reach(const std::vector<std::uint8_t>& bytes, std::size_t at,
                             std::int32_t delta) {
  if (delta == 0) return true;
  const std::uint32_t raw = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                            std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  // The same 64-bit sum as in add_saturated_be32, tested here where that function clamps it.
  const std::int64_t moved = std::int64_t{static_cast<std::int32_t>(raw)} + delta;
  return moved >= kInt32Min && moved <= kInt32Max;
}

// The knots shift_vector_mask_block would saturate.
bool raw_vector_masks_within_reach(const Layer& layer, int dx, int dy, int document_width,
                                   int document_height) {
  // Matches the conditions under which translate_moved_layer_metadata shifts raw blocks. In the
  // other cases they are not shifted, so they cannot go out of reach.
  if (!layer_mask_linked(layer) || layer.vector_shape() || layer.vector_mask()) return true;
  const std::int32_t vx = fixed_shift(dx, document_width);
  const std::int32_t vy = fixed_shift(dy, document_height);
  if (vx == 0 && vy == 0) return true;
  constexpr std::size_t kRecordSize = 26;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (!is_vector_mask_block(block) || block.payload.size() < 34) continue;
    const std::vector<std::uint8_t>& payload = block.payload;
    // Walks the same records, selectors and offsets as shift_vector_mask_block; a change to one
    // has to be made in the other, or the answer no longer fits what the move does.
    for (std::size_t r = 8; r + kRecordSize <= payload.size(); r += kRecordSize) {
      const unsigned selector = unsigned{payload[r]} << 8 | payload[r + 1];
      if (selector != 1 && selector != 2 && selector != 4 && selector != 5) continue;
      for (std::size_t point = 0; point < 3; ++point) {
        if (!be32_shift_within_reach(payload, r + 2 + point * 8, vy) ||
            !be32_shift_within_reach(payload, r + 6 + point * 8, vx)) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Changes nothing and adds dx and dy itself, so it has to be asked while the layer still holds its
// coordinates from before the move.
bool moved_vector_data_within_file_reach(const Layer& layer, int dx, int dy, int document_width,
                                         int document_height) {
  if (dx == 0 && dy == 0) return true;
  if (layer.vector_shape() &&
      !path_within_reach(layer.vector_shape()->path, dx, dy, document_width, document_height)) {
    return false;
  }
  // An unlinked vector mask is left out because move_vector_mask does not move it.
  if (layer.vector_mask() && !layer.vector_mask()->not_linked &&
      !path_within_reach(layer.vector_mask()->path, dx, dy, document_width, document_height)) {
    return false;
  }
  return raw_vector_masks_within_reach(layer, dx, dy, document_width, document_height);
}

bool mapped_vector_data_within_file_reach(const Layer& layer, const std::array<double, 6>& map, int width,
                                          int height) {
  if (layer.vector_shape() && !mapped_path_within_reach(layer.vector_shape()->path, map, width, height)) {
    return false;
  }
  // Here the vector mask is tested whether linked or not, and raw blocks are not looked at.
  return !layer.vector_mask() || mapped_path_within_reach(layer.vector_mask()->path, map, width, height);
}

bool mapped_path_within_file_reach(const VectorPath& path, const std::array<double, 6>& map, int width,
                                   int height) {
  return mapped_path_within_reach(path, map, width, height);
}

void translate_moved_layer_metadata(Layer& layer, int dx, int dy, int document_width,
                                    int document_height) {
  if (dx == 0 && dy == 0) return;
  // This link governs the layer mask and the raw blocks only. The vector shape moves regardless,
  // and a vector mask goes by its own not_linked flag.
  if (layer_mask_linked(layer)) {
    layer.translate_linked_mask(dx, dy);
    // Raw blocks are shifted only when the layer has neither a vector shape nor a vector mask;
    // otherwise those carry the move and mark the vector block dirty.
    if (!layer.vector_shape() && !layer.vector_mask()) {
      shift_raw_vector_masks(layer, dx, dy, document_width, document_height);
    }
  }
  // The remaining steps each return early when the layer lacks their kind of data, so they can be
  // called for any layer. Each call adds the delta again, so one move must make just one call.
  move_vector_shape(layer, dx, dy, document_width, document_height);
  move_vector_mask(layer, dx, dy, document_width, document_height);
  move_smart_object_corners(layer, dx, dy);
  move_text_transform(layer, dx, dy);
}

}  // namespace kestro

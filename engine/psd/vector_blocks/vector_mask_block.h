// The "vmsk" / "vsms" layer blocks (a vector mask or a shape's outline: flags and path
// records), the keys of the blocks that carry vector content, and the mask plane derived
// from a vector mask.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/coverage_buffer.h"
#include "model/export.h"
#include "model/layer_vector_mask.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {
namespace psd {

struct ParsedVectorMaskBlock {
  VectorPath path;
  bool disabled = false;    // flag bit 2
  bool invert = false;      // flag bit 0
  bool not_linked = false;  // flag bit 1
};

// A "vmsk" or "vsms" payload: nothing unless it holds more than 33 bytes and its records
// read (the version is not checked; only the last flags byte counts).
std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                             int width, int height);

// The "vmsk" payload: version 3, the flags, the path's records, padded to a multiple of 4.
std::vector<std::uint8_t> vector_mask_block_payload(const VectorPath& path, bool disabled,
                                                    bool invert, bool not_linked, int width,
                                                    int height);

// True exactly for "vmsk", "vsms", "vscg", "vstk", "vogk", "SoCo", "GdFl" and "PtFl".
bool is_vector_content_block_key(std::string_view key);

// The coverage of the mask's outline (never inverted) over its path's bounds with one
// pixel of margin left and top and two right and bottom, cut to the canvas; the empty
// buffer for a path without knots, with a coordinate that is not finite, or wholly outside
// the canvas. This is the plane stored as a layer's mask channel when the vector mask's
// density or feather must travel in the record.
CoverageBuffer vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas);

// The rectangle vector_mask_derived_plane draws over (the plane holds at most that much).
Rect vector_mask_derived_window(const VectorPath& path, Rect canvas);

}  // namespace psd
}  // namespace kestro

// Vector mask blocks: reading and writing "vmsk" / "vsms" payloads, and the mask plane a
// vector mask is stored as.
#include "psd/vector_blocks/vector_mask_block.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "psd/codec/sections.h"
#include "psd/vector_blocks/path_records.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {

namespace {

constexpr std::size_t kHeaderSize = 8;

}  // namespace

// Payload layout:
//   4  version (3; not checked)
//   4  flags: bit 0 invert, bit 1 not linked, bit 2 disabled (only the last byte is read)
//   26 x n path records
//   0 or 2 zero bytes padding to a multiple of 4
std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                             int width, int height) {
  if (payload.size() <= kHeaderSize + kPathRecordSize - 1) return std::nullopt;
  std::optional<VectorPath> path = read_path_records(payload, kHeaderSize, width, height);
  if (!path) return std::nullopt;
  const std::uint8_t flags = payload[7];
  ParsedVectorMaskBlock block;
  block.path = std::move(*path);
  block.invert = (flags & 1) != 0;
  block.not_linked = (flags & 2) != 0;
  block.disabled = (flags & 4) != 0;
  return block;
}

std::vector<std::uint8_t> vector_mask_block_payload(const VectorPath& path, bool disabled,
                                                    bool invert, bool not_linked, int width,
                                                    int height) {
  const std::uint8_t flags = static_cast<std::uint8_t>((invert ? 1 : 0) | (not_linked ? 2 : 0) |
                                                       (disabled ? 4 : 0));
  std::vector<std::uint8_t> payload{0, 0, 0, 3, 0, 0, 0, flags};
  append_path_records(payload, path, width, height);
  while (payload.size() % 4 != 0) payload.push_back(0);
  return payload;
}

bool is_vector_content_block_key(std::string_view key) {
  static constexpr std::array<std::string_view, 8> kKeys{"vmsk", "vsms", "vscg", "vstk",
                                                          "vogk", "SoCo", "GdFl", "PtFl"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

Rect vector_mask_derived_window(const VectorPath& path, Rect canvas) {
  const std::optional<std::array<double, 4>> bounds = path.bounds();
  if (!bounds) return {};
  for (const double v : *bounds) {
    if (!std::isfinite(v)) return {};
  }
  // One pixel of margin left and top, two right and bottom, kept within the canvas: a
  // reader shows nothing outside it, and a path reaching far beyond it must not make a
  // plane of that size.
  const double left = std::max(std::floor((*bounds)[0]) - 1.0, double(canvas.x));
  const double top = std::max(std::floor((*bounds)[1]) - 1.0, double(canvas.y));
  const double right = std::min(std::ceil((*bounds)[2]) + 2.0, double(canvas.x) + canvas.width);
  const double bottom = std::min(std::ceil((*bounds)[3]) + 2.0, double(canvas.y) + canvas.height);
  if (!(right > left) || !(bottom > top)) return {};
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
              static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

CoverageBuffer vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas) {
  const Rect window = vector_mask_derived_window(mask.path, canvas);
  if (window.empty()) return {};
  LayerVectorMask outline = mask;
  outline.invert = false;
  return rasterize_vector_mask_coverage(outline, window);
}

}  // namespace kestro::psd

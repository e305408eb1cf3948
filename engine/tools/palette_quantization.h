// Making an indexed palette of at most 256 colours from pixels: colour keys, distinct
// colour counts, the exact palette of an image with few colours, the median cut and the
// weighted refinement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

struct PaletteColorCount {
  RgbColor color;
  std::uint64_t count = 0;
};

struct Palette {
  std::vector<RgbColor> colors;
  std::vector<std::string> names;  // an optional name per colour; empty when made here
};

// r << 16 | g << 8 | b: orders colours by red, then green, then blue.
constexpr std::uint32_t palette_color_key(RgbColor c) {
  return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | std::uint32_t(c.b);
}
constexpr RgbColor palette_color_from_key(std::uint32_t key) {
  return {std::uint8_t(key >> 16 & 255), std::uint8_t(key >> 8 & 255), std::uint8_t(key & 255)};
}

// One entry per distinct colour of the counted pixels, by ascending key. Buffers of fewer
// than three channels (or other than 8-bit) give none. With alpha and a threshold above 0,
// only pixels whose alpha reaches the threshold count.
std::vector<PaletteColorCount> collect_color_counts(const PixelBuffer& pixels,
                                                    std::uint8_t alpha_threshold);

// At most max_colors colours by median cut: the box with the widest channel range (then
// the larger count) is split at the weighted median of that channel until there are
// enough boxes; each box gives its count-weighted mean, boxes in the order of their first
// colour's key. Throws std::runtime_error "Cannot quantize an empty color box" only on an
// internal inconsistency.
std::vector<RgbColor> median_cut_palette(const std::vector<PaletteColorCount>& counts,
                                         std::size_t max_colors);

// 2 dr^2 + 4 dg^2 + 3 db^2.
std::uint32_t weighted_color_distance(RgbColor a, RgbColor b);

// A k-means pass over 6-bit colour cells in the weighted distance, at most `iterations`
// rounds (fewer when nothing moves or `cancel` returns true); the result is sorted by key
// without duplicates. Fewer than two colours, no counts or no iterations: unchanged.
std::vector<RgbColor> refine_palette_weighted(const std::vector<PaletteColorCount>& counts,
                                              std::vector<RgbColor> palette, int iterations,
                                              const std::function<bool()>& cancel);

// The distinct colours in key order when there is at least one and at most max_colors.
std::optional<Palette> exact_palette_from_pixels(const PixelBuffer& pixels,
                                                 std::size_t max_colors,
                                                 std::uint8_t alpha_threshold);

// The exact palette when the pixels have at most max_colors colours (max_colors used
// within 1..256), else the median cut's.
Palette quantize_to_palette(const PixelBuffer& pixels, std::size_t max_colors,
                            std::uint8_t alpha_threshold);

}  // namespace kestro

// Finding the nearest colour of an indexed palette: the 32 x 32 x 32 lookup table, the
// snapping of single pixels that the pixel writers call, and the snapping context.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Built once per palette, then only read (several threads may read it at once).
struct PaletteLut {
  std::vector<RgbColor> palette;  // at most 256 colours
  // Empty, or 32,768 entries: entry (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) holds the
  // index of the palette colour nearest to that cell's centre colour.
  std::vector<std::uint8_t> table;
  std::unordered_set<std::uint32_t> exact_keys;  // palette_color_key of every palette colour

  // Replaces the content with the first 256 colours and their table (empty for none).
  void build(std::span<const RgbColor> colors);
  bool contains(RgbColor c) const;
  // 0 for an empty table.
  std::uint16_t index_for(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
  // The colour itself when the palette is empty or holds it exactly, else the table's
  // palette colour for its cell.
  RgbColor snap(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
};

// What the pixel writers need to snap: usable when `lut` is set and its palette is not
// empty. The table is not owned.
struct PaletteSnapContext {
  const PaletteLut* lut = nullptr;
  std::uint8_t alpha_threshold = 128;  // snapped alpha is 255 from here, else 0
  float coverage_threshold = 0.5f;     // writes of lower coverage are dropped
};

// The index, among the first 256 colours, of the smallest squared distance to c (lowest
// index on ties); 0 for an empty palette.
std::uint16_t nearest_palette_index(RgbColor c, std::span<const RgbColor> palette);

// With a usable context and at least three channels: the colour becomes the table's snap
// of it and, with a fourth channel, alpha becomes 255 or 0 by the alpha threshold.
void snap_pixel_to_palette(std::uint8_t* pixel, std::uint16_t channels,
                           const PaletteSnapContext& context);

}  // namespace kestro

// The palette lookup table and single-pixel snapping.
#include "tools/palette_lut.h"

#include <algorithm>
#include <limits>

#include "tools/palette_quantization.h"

namespace kestro {
namespace {

// Maps colours to entries of a palette capped at 256 colours, so that an index fits the table's
// bytes. Building compares the centre of each 8 x 8 x 8 colour cell with the whole palette; after
// that a snap costs one set lookup and one table read. The direct search skips the table and
// measures the colour itself, so near a cell's edge it can pick another entry than a snap does.
constexpr std::size_t kMaxPaletteColors = 256;
constexpr std::size_t kTableSize = 32 * 32 * 32;

// The largest sum is 3 * 255 * 255 = 195,075, so int arithmetic cannot overflow.
std::uint32_t squared_distance(RgbColor a, int r, int g, int b) {
  const int dr = int(a.r) - r;
  const int dg = int(a.g) - g;
  const int db = int(a.b) - b;
  return std::uint32_t(dr * dr + dg * dg + db * db);
}

std::size_t nearest_index(std::span<const RgbColor> palette, int r, int g, int b) {
  std::size_t best = 0;
  std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::uint32_t d = squared_distance(palette[i], r, g, b);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

std::size_t cell_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Five high bits per channel: (200, 100, 50) gives 25, 12 and 6, hence cell 25,990.
  return std::size_t(r >> 3) << 10 | std::size_t(g >> 3) << 5 | std::size_t(b >> 3);
}

}  // namespace

void PaletteLut::build(std::span<const RgbColor> colors) {
  palette.assign(colors.begin(), colors.begin() + std::min(colors.size(), kMaxPaletteColors));
  exact_keys.clear();
  // Cleared before the early return, so an empty palette leaves no old entries for the queries to
  // find.
  table.clear();
  if (palette.empty()) return;
  for (const RgbColor c : palette) exact_keys.insert(palette_color_key(c));
  table.resize(kTableSize);
  for (std::size_t t = 0; t < kTableSize; ++t) {
    // Undoes the packing of cell_of and takes the cell's centre: 25 stands for 200..207 and gives
    // 204. The highest, 31, gives 252.
    const int r = int((t >> 10) & 31) * 8 + 4;
    const int g = int((t >> 5) & 31) * 8 + 4;
    const int b = int(t & 31) * 8 + 4;
    table[t] = std::uint8_t(nearest_index(palette, r, g, b));
  }
}

bool PaletteLut::contains(RgbColor c) const { return exact_keys.count(palette_color_key(c)) != 0; }

std::uint16_t PaletteLut::index_for(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  if (table.empty()) return 0;
  return table[cell_of(r, g, b)];
}

RgbColor PaletteLut::snap(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  const RgbColor c{r, g, b};
  // Exact palette colours are never moved to another entry of the same cell.
  if (palette.empty() || table.empty() || contains(c)) return c;
  return palette[table[cell_of(r, g, b)]];
}

std::uint16_t nearest_palette_index(RgbColor c, std::span<const RgbColor> palette) {
  if (palette.empty()) return 0;
  const std::span<const RgbColor> used = palette.first(std::min(palette.size(), kMaxPaletteColors));
  return std::uint16_t(nearest_index(used, c.r, c.g, c.b));
}

void snap_pixel_to_palette(std::uint8_t* pixel, std::uint16_t channels,
                           const PaletteSnapContext& context) {
  if (context.lut == nullptr || context.lut->palette.empty() || channels < 3) return;
  const RgbColor s = context.lut->snap(pixel[0], pixel[1], pixel[2]);
  pixel[0] = s.r;
  pixel[1] = s.g;
  pixel[2] = s.b;
  // The colour is snapped even where alpha drops to 0, unlike in apply_palette_to_pixels.
  if (channels >= 4) pixel[3] = pixel[3] >= context.alpha_threshold ? 255 : 0;
}

}  // namespace kestro

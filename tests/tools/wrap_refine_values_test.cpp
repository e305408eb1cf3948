// The wrap-around offset in both directions at once, pixel for pixel, and the weighted
// palette refinement against a model of its cells and k-means passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/document_channel.h"
#include "support/geometry_fixtures.h"
#include "tools/palette_quantization.h"
#include "tools/wrap_offset.h"

namespace kestro {
namespace {

// Checks two tools against expected results computed here by simpler means. The wrap test rolls a
// patterned layer, its mask and an extra channel together, then looks up where each pixel must
// have come from in copies kept from before the roll. The palette test builds sorted colour counts
// and hands the same input to the tool and to a plain k-means model. Both sides must return the
// same colours in the same order, so the model's rounding and tie rules matter as much as its
// means.
TEST(WrapRefineValues, WrapOffsetRollsEveryPixelBothWays) {
  const int w = 7, h = 5;
  struct Case {
    int dx, dy;
  };
  // Offsets below zero and beyond a side are covered: on a width of 7, -9 acts as 5, and on a
  // height of 5, 12 acts as 2.
  for (const Case c : {Case{3, -2}, Case{-9, 1}, Case{1, 12}}) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    Document document(w, h, PixelFormat::rgba8());
    Layer layer = test::patterned_layer(1, {0, 0, w, h});
    layer.set_mask(test::patterned_mask({0, 0, w, h}));
    const Layer before = layer;
    document.add_layer(layer);
    const PixelBuffer channel = test::patterned_pixels(w, h, PixelFormat::gray8(), 5);
    document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha, channel));
    wrap_offset_document(document, c.dx, c.dy);
    const Layer& after = *document.find_layer(1);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The pixel now at (x, y) came from (x - dx, y - dy), wrapped.
        const int sx = (((x - c.dx) % w) + w) % w, sy = (((y - c.dy) % h) + h) % h;
        ASSERT_EQ(std::vector<std::uint8_t>(after.pixels().pixel(x, y), after.pixels().pixel(x, y) + 4),
                  std::vector<std::uint8_t>(before.pixels().pixel(sx, sy), before.pixels().pixel(sx, sy) + 4))
            << x << "," << y;
        ASSERT_EQ(after.mask()->pixels.pixel(x, y)[0], before.mask()->pixels.pixel(sx, sy)[0]) << x << "," << y;
        ASSERT_EQ(document.channels()[0].pixels().pixel(x, y)[0], channel.pixel(sx, sy)[0]) << x << "," << y;
      }
    }
  }
}

// k-means on 6-bit cells with the 2-4-3 weighted distance, means rounded half up.
std::vector<RgbColor> refine_model(const std::vector<PaletteColorCount>& counts, std::vector<RgbColor> palette,
                                   int iterations) {
  // Sums are weighted by pixel count and kept unrounded, so palette means can be taken from them
  // rather than from the already rounded cell mean.
  struct Cell {
    std::uint32_t key;
    std::uint64_t count = 0, sum[3] = {0, 0, 0};
    RgbColor mean{};
    std::size_t entry = 0;
  };
  std::vector<Cell> cells;
  for (const PaletteColorCount& c : counts) {
    // Six top bits per channel, red highest: (10, 10, 10) gives 2, 2, 2 and the key 8192 + 128 + 2
    // = 8322.
    const std::uint32_t key = std::uint32_t(c.color.r >> 2) << 12 | std::uint32_t(c.color.g >> 2) << 6 | (c.color.b >> 2);
    // Only the last cell is compared, so a key that comes back after a different one starts a
    // second cell; the result depends on the order of the counts.
    if (cells.empty() || cells.back().key != key) cells.push_back({key});
    Cell& cell = cells.back();
    cell.count += c.count;
    cell.sum[0] += c.count * c.color.r, cell.sum[1] += c.count * c.color.g, cell.sum[2] += c.count * c.color.b;
  }
  // Adding n / 2 first rounds halves up: sum 5 over 2 gives (1 + 5) / 2 = 3. n must not be zero.
  const auto mean = [](std::uint64_t sum, std::uint64_t n) { return std::uint8_t((n / 2 + sum) / n); };
  for (Cell& cell : cells) {
    cell.mean = {mean(cell.sum[0], cell.count), mean(cell.sum[1], cell.count), mean(cell.sum[2], cell.count)};
  }
  const auto distance = [](RgbColor a, RgbColor b) {
    const long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
  };
  for (int i = 0;; ++i) {
    bool changed = false;
    for (Cell& cell : cells) {
      std::size_t best = 0;
      for (std::size_t p = 1; p < palette.size(); ++p) {
        // Strictly less, so a tie keeps the lower palette index.
        if (distance(cell.mean, palette[p]) < distance(cell.mean, palette[best])) best = p;
      }
      changed = changed || best != cell.entry;
      cell.entry = best;
    }
    // The first pass can't stop here: entries start at 0, so cells all nearest to colour 0 would
    // look settled before any mean was taken.
    if (i > 0 && !changed) break;
    for (std::size_t p = 0; p < palette.size(); ++p) {
      std::uint64_t n = 0, s[3] = {0, 0, 0};
      for (const Cell& cell : cells) {
        if (cell.entry != p) continue;
        n += cell.count;
        for (int k = 0; k < 3; ++k) s[k] += cell.sum[k];
      }
      // A colour that no cell chose keeps its value, which also avoids dividing by zero.
      if (n > 0) palette[p] = {mean(s[0], n), mean(s[1], n), mean(s[2], n)};
    }
    // Leaves after the update, so one iteration means one assignment and one move of the palette.
    if (i + 1 == iterations) break;
  }
  std::sort(palette.begin(), palette.end(),
            [](RgbColor a, RgbColor b) { return palette_color_key(a) < palette_color_key(b); });
  // Colours that converged to the same value collapse, so the result can be shorter than the
  // starting palette.
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  return palette;
}

TEST(WrapRefineValues, WeightedRefinementMatchesTheModel) {
  std::vector<PaletteColorCount> counts;
  for (int i = 0; i < 60; ++i) {
    const RgbColor c{std::uint8_t((i * 37) % 256), std::uint8_t((i * 91 + 13) % 256), std::uint8_t((i * i * 7) % 256)};
    counts.push_back({c, std::uint64_t(1 + (i * 13) % 9)});
    // Neighbours in the same 6-bit cell, which merge when adjacent in key order.
    counts.push_back({{c.r, c.g, std::uint8_t(c.b ^ 1)}, std::uint64_t(1 + i % 4)});
  }
  // The model merges only neighbouring cells, and the unique call below drops only neighbouring
  // equals, so both rely on this order.
  std::sort(counts.begin(), counts.end(), [](const PaletteColorCount& a, const PaletteColorCount& b) {
    return palette_color_key(a.color) < palette_color_key(b.color);
  });
  counts.erase(std::unique(counts.begin(), counts.end(),
                           [](const PaletteColorCount& a, const PaletteColorCount& b) { return a.color == b.color; }),
               counts.end());
  const std::vector<RgbColor> start = {{10, 10, 10}, {240, 30, 30}, {30, 240, 30}, {30, 30, 240}, {200, 200, 200}, {128, 128, 0}};
  for (const int iterations : {1, 2, 5, 50}) {
    SCOPED_TRACE(iterations);
    EXPECT_EQ(refine_palette_weighted(counts, start, iterations, {}), refine_model(counts, start, iterations));
  }
}

}  // namespace
}  // namespace kestro

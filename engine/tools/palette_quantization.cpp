// Colour counting, the median cut, the weighted refinement and palette quantisation.
#include "tools/palette_quantization.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace kestro {
namespace {

constexpr std::size_t kKeyCount = std::size_t{1} << 24;
// From this many pixels on, colours are counted in a table with a counter for every
// possible key (64 MiB), which is faster than a hash map and smaller than one holding
// millions of colours; below it a hash map grows with the colours actually met.
constexpr std::uint64_t kDenseCountPixels = std::uint64_t{1} << 21;
constexpr std::size_t kInitialMapReserve = std::size_t{1} << 16;

std::uint32_t key_at(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
}

template <typename Visit>
void for_each_counted_pixel(const PixelBuffer& pixels, std::uint8_t alpha_threshold,
                            Visit&& visit) {
  const int channels = pixels.format().channels;
  const bool every_pixel = channels == 3 || alpha_threshold == 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < pixels.width(); ++x, p += channels) {
      if (every_pixel || p[3] >= alpha_threshold) visit(key_at(p));
    }
  }
}

// Colours met in a box and their channel ranges
// =============================================

struct ColorBox {
  std::vector<PaletteColorCount> colors;
  std::uint64_t total = 0;
  std::array<std::uint8_t, 3> low{};
  std::array<std::uint8_t, 3> high{};
  // Key of the box's first colour in its stored order: the order of the input for the
  // first box, the order by the split channel (then key) for the parts of a split.
  std::uint32_t first_key = 0;
};

std::uint8_t channel_of(const RgbColor& c, int channel) {
  return channel == 0 ? c.r : channel == 1 ? c.g : c.b;
}

void measure(ColorBox& box) {
  if (box.colors.empty()) throw std::runtime_error("Cannot quantize an empty color box");
  box.total = 0;
  box.low = {255, 255, 255};
  box.high = {0, 0, 0};
  for (const PaletteColorCount& entry : box.colors) {
    box.total += entry.count;
    for (int c = 0; c < 3; ++c) {
      box.low[c] = std::min(box.low[c], channel_of(entry.color, c));
      box.high[c] = std::max(box.high[c], channel_of(entry.color, c));
    }
  }
}

int range_of(const ColorBox& box, int channel) { return box.high[channel] - box.low[channel]; }

int widest_range(const ColorBox& box) {
  return std::max({range_of(box, 0), range_of(box, 1), range_of(box, 2)});
}

int split_channel(const ColorBox& box) {
  const int r = range_of(box, 0), g = range_of(box, 1), b = range_of(box, 2);
  if (r >= g && r >= b) return 0;
  return g >= b ? 1 : 2;
}

// Splits the box's colours, ordered by the split channel with ties by key, after the
// shortest prefix whose count reaches half the total (at least one colour on each side).
// The order is found through a histogram of the channel, so only the colours of the
// median's channel value are sorted.
std::pair<ColorBox, ColorBox> split_box(const ColorBox& box) {
  const int channel = split_channel(box);
  const std::size_t n = box.colors.size();
  std::array<std::uint64_t, 256> sums{};
  for (const PaletteColorCount& e : box.colors) sums[channel_of(e.color, channel)] += e.count;
  const std::uint64_t target = std::max<std::uint64_t>(box.total / 2, 1);

  // The value holding the colour that completes the prefix, and the count before it. When
  // no prefix reaches the target (counts of 0) the prefix is all but the last colour, the
  // last of the highest value present.
  std::uint64_t before = 0;
  int median_value = box.high[channel];
  bool reached = false;
  for (int v = 0; v < 256; ++v) {
    if (before + sums[v] >= target) {
      median_value = v;
      reached = true;
      break;
    }
    before += sums[v];
  }
  std::vector<PaletteColorCount> tied;
  std::size_t lower = 0;
  for (const PaletteColorCount& e : box.colors) {
    const int v = channel_of(e.color, channel);
    if (v < median_value) ++lower;
    if (v == median_value) tied.push_back(e);
  }
  std::stable_sort(tied.begin(), tied.end(), [](const auto& a, const auto& b) {
    return palette_color_key(a.color) < palette_color_key(b.color);
  });
  std::size_t prefix = n;
  if (reached) {
    std::uint64_t sum = before;
    for (std::size_t i = 0; i < tied.size(); ++i) {
      sum += tied[i].count;
      if (sum >= target) {
        prefix = lower + i + 1;
        break;
      }
    }
  }
  // Every colour below the median value lies in the prefix, which ends inside the tied
  // colours, so capping it at n - 1 still keeps all of them on the left.
  const std::size_t left_count = std::clamp<std::size_t>(prefix, 1, n - 1);
  const std::size_t take = left_count - lower;

  ColorBox left, right;
  left.colors.reserve(left_count);
  right.colors.reserve(n - left_count);
  for (const PaletteColorCount& e : box.colors) {
    const int v = channel_of(e.color, channel);
    if (v < median_value) left.colors.push_back(e);
    if (v > median_value) right.colors.push_back(e);
  }
  for (std::size_t i = 0; i < tied.size(); ++i) {
    (i < take ? left : right).colors.push_back(tied[i]);
  }

  const auto first_by_channel = [channel](const ColorBox& part) {
    const auto less = [channel](const PaletteColorCount& a, const PaletteColorCount& b) {
      const int va = channel_of(a.color, channel), vb = channel_of(b.color, channel);
      if (va != vb) return va < vb;
      return palette_color_key(a.color) < palette_color_key(b.color);
    };
    return palette_color_key(
        std::min_element(part.colors.begin(), part.colors.end(), less)->color);
  };
  measure(left);
  measure(right);
  left.first_key = first_by_channel(left);
  right.first_key = first_by_channel(right);
  return {std::move(left), std::move(right)};
}

RgbColor weighted_mean(const std::vector<PaletteColorCount>& colors, std::uint64_t total) {
  const std::uint64_t t = std::max<std::uint64_t>(total, 1);
  std::array<std::uint64_t, 3> sums{};
  for (const PaletteColorCount& e : colors) {
    sums[0] += std::uint64_t(e.color.r) * e.count;
    sums[1] += std::uint64_t(e.color.g) * e.count;
    sums[2] += std::uint64_t(e.color.b) * e.count;
  }
  return {std::uint8_t((sums[0] + t / 2) / t), std::uint8_t((sums[1] + t / 2) / t),
          std::uint8_t((sums[2] + t / 2) / t)};
}

// Weighted refinement cells
// =========================

struct Cell {
  std::uint32_t key = 0;
  RgbColor mean;
  std::uint64_t count = 0;
  std::uint64_t sum_r = 0, sum_g = 0, sum_b = 0;
};

std::uint32_t cell_key(RgbColor c) {
  return std::uint32_t(c.r >> 2) << 12 | std::uint32_t(c.g >> 2) << 6 | std::uint32_t(c.b >> 2);
}

std::uint8_t rounded_mean(std::uint64_t sum, std::uint64_t count) {
  return std::uint8_t((count / 2 + sum) / count);
}

}  // namespace

std::vector<PaletteColorCount> collect_color_counts(const PixelBuffer& pixels,
                                                    std::uint8_t alpha_threshold) {
  const PixelFormat format = pixels.format();
  if (format.channels < 3 || format.depth != BitDepth::u8 || pixels.empty()) return {};
  const std::uint64_t pixel_count = std::uint64_t(pixels.width()) * std::uint64_t(pixels.height());
  std::vector<PaletteColorCount> result;
  if (pixel_count >= kDenseCountPixels && pixel_count <= std::numeric_limits<std::uint32_t>::max()) {
    std::vector<std::uint32_t> table(kKeyCount, 0);
    for_each_counted_pixel(pixels, alpha_threshold, [&](std::uint32_t key) { ++table[key]; });
    for (std::size_t key = 0; key < kKeyCount; ++key) {
      if (table[key] != 0) {
        result.push_back({palette_color_from_key(std::uint32_t(key)), table[key]});
      }
    }
    return result;
  }
  // At most 2^24 keys exist whatever the pixel count, so the map is never sized by it.
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  counts.reserve(std::size_t(std::min<std::uint64_t>(pixel_count, kInitialMapReserve)));
  for_each_counted_pixel(pixels, alpha_threshold, [&](std::uint32_t key) { ++counts[key]; });
  result.reserve(counts.size());
  for (const auto& [key, count] : counts) result.push_back({palette_color_from_key(key), count});
  std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return palette_color_key(a.color) < palette_color_key(b.color);
  });
  return result;
}

std::vector<RgbColor> median_cut_palette(const std::vector<PaletteColorCount>& counts,
                                         std::size_t max_colors) {
  if (counts.empty() || max_colors == 0) return {};
  std::vector<ColorBox> boxes(1);
  boxes[0].colors = counts;
  measure(boxes[0]);
  boxes[0].first_key = palette_color_key(counts.front().color);
  while (boxes.size() < max_colors) {
    std::size_t chosen = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colors.size() < 2) continue;
      if (chosen == boxes.size()) {
        chosen = i;
        continue;
      }
      const int range = widest_range(boxes[i]);
      const int best = widest_range(boxes[chosen]);
      if (range > best || (range == best && boxes[i].total > boxes[chosen].total)) chosen = i;
    }
    if (chosen == boxes.size()) break;
    auto [left, right] = split_box(boxes[chosen]);
    boxes[chosen] = std::move(left);
    boxes.push_back(std::move(right));
  }
  std::sort(boxes.begin(), boxes.end(),
            [](const ColorBox& a, const ColorBox& b) { return a.first_key < b.first_key; });
  std::vector<RgbColor> palette;
  palette.reserve(boxes.size());
  for (const ColorBox& box : boxes) palette.push_back(weighted_mean(box.colors, box.total));
  return palette;
}

std::uint32_t weighted_color_distance(RgbColor a, RgbColor b) {
  const int dr = int(a.r) - int(b.r);
  const int dg = int(a.g) - int(b.g);
  const int db = int(a.b) - int(b.b);
  return std::uint32_t(2 * dr * dr + 4 * dg * dg + 3 * db * db);
}

std::vector<RgbColor> refine_palette_weighted(const std::vector<PaletteColorCount>& counts,
                                              std::vector<RgbColor> palette, int iterations,
                                              const std::function<bool()>& cancel) {
  if (counts.empty() || iterations < 1 || palette.size() < 2) return palette;
  std::vector<Cell> cells;
  for (const PaletteColorCount& e : counts) {
    const std::uint32_t key = cell_key(e.color);
    if (cells.empty() || cells.back().key != key) cells.push_back({key, {}, 0, 0, 0, 0});
    Cell& cell = cells.back();
    cell.count += e.count;
    cell.sum_r += e.count * e.color.r;
    cell.sum_g += e.count * e.color.g;
    cell.sum_b += e.count * e.color.b;
  }
  for (Cell& cell : cells) {
    // A cell of zero count (all its entries counted 0) keeps a black mean.
    if (cell.count == 0) continue;
    cell.mean = {rounded_mean(cell.sum_r, cell.count), rounded_mean(cell.sum_g, cell.count),
                 rounded_mean(cell.sum_b, cell.count)};
  }
  std::vector<std::size_t> assigned(cells.size(), 0);
  for (int i = 0;; ++i) {
    if (cancel && cancel()) break;
    bool changed = false;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::size_t best = 0;
      std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
      for (std::size_t p = 0; p < palette.size(); ++p) {
        const std::uint32_t d = weighted_color_distance(cells[c].mean, palette[p]);
        if (d < best_distance) {
          best_distance = d;
          best = p;
        }
      }
      if (assigned[c] != best) {
        assigned[c] = best;
        changed = true;
      }
    }
    if (i > 0 && !changed) break;
    std::vector<Cell> sums(palette.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
      Cell& s = sums[assigned[c]];
      s.count += cells[c].count;
      s.sum_r += cells[c].sum_r;
      s.sum_g += cells[c].sum_g;
      s.sum_b += cells[c].sum_b;
    }
    for (std::size_t p = 0; p < palette.size(); ++p) {
      if (sums[p].count == 0) continue;
      palette[p] = {rounded_mean(sums[p].sum_r, sums[p].count),
                    rounded_mean(sums[p].sum_g, sums[p].count),
                    rounded_mean(sums[p].sum_b, sums[p].count)};
    }
    if (i + 1 == iterations) break;
  }
  std::sort(palette.begin(), palette.end(), [](RgbColor a, RgbColor b) {
    return palette_color_key(a) < palette_color_key(b);
  });
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  return palette;
}

std::optional<Palette> exact_palette_from_pixels(const PixelBuffer& pixels,
                                                 std::size_t max_colors,
                                                 std::uint8_t alpha_threshold) {
  const std::vector<PaletteColorCount> counts = collect_color_counts(pixels, alpha_threshold);
  if (counts.empty() || counts.size() > max_colors) return std::nullopt;
  Palette palette;
  palette.colors.reserve(counts.size());
  for (const PaletteColorCount& e : counts) palette.colors.push_back(e.color);
  return palette;
}

Palette quantize_to_palette(const PixelBuffer& pixels, std::size_t max_colors,
                            std::uint8_t alpha_threshold) {
  const std::size_t limit = std::clamp<std::size_t>(max_colors, 1, 256);
  const std::vector<PaletteColorCount> counts = collect_color_counts(pixels, alpha_threshold);
  Palette palette;
  if (!counts.empty() && counts.size() <= limit) {
    palette.colors.reserve(counts.size());
    for (const PaletteColorCount& e : counts) palette.colors.push_back(e.color);
    return palette;
  }
  palette.colors = median_cut_palette(counts, limit);
  return palette;
}

}  // namespace kestro

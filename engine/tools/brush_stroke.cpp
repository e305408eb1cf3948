// Whole brush strokes: the dab and segments of a stroke give each pixel the highest coverage
// any of them reaches, written once over the pixel as it was before the stroke.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/brush_painting.h"
#include "tools/detail/brush_walk.h"

namespace kestro {
namespace {

// Per-pixel records of a stroke, in tiles of 64 x 64 document pixels made on first touch,
// so the memory follows the painted area rather than the canvas. Strokes stay on the
// canvas, so coordinates are never negative.
template <typename Tile>
class StrokeTiles {
 public:
  static constexpr int kShift = 6;
  static constexpr int kSize = 1 << kShift;
  static constexpr int kMask = kSize - 1;

  Tile& at(int x, int y) {
    const std::uint64_t key = std::uint64_t(std::uint32_t(y >> kShift)) << 32 |
                              std::uint32_t(x >> kShift);
    if (last_ != nullptr && key == last_key_) return *last_;
    std::unique_ptr<Tile>& slot = tiles_[key];
    if (!slot) slot = std::make_unique<Tile>();
    last_key_ = key;
    last_ = slot.get();
    return *last_;
  }
  static std::size_t index(int x, int y) { return std::size_t(y & kMask) * kSize + std::size_t(x & kMask); }

  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [key, tile] : tiles_) {
      visit(int(key & 0xffffffffu) << kShift, int(key >> 32) << kShift, *tile);
    }
  }

 private:
  std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> tiles_;
  std::uint64_t last_key_ = 0;
  Tile* last_ = nullptr;
};

// Without hooks that change a dab's colour or do the writing, the stroke only records the
// highest coverage of each pixel while it walks, then writes every pixel once.
class StrokeCoverageAccumulator {
 public:
  struct Tile {
    std::array<float, StrokeTiles<Tile>::kSize * StrokeTiles<Tile>::kSize> coverage{};
  };

  bool operator()(int x, int y, std::uint8_t*, std::uint16_t, float coverage, const EditOptions&,
                  bool) {
    float& best = tiles_.at(x, y).coverage[StrokeTiles<Tile>::index(x, y)];
    best = std::max(best, std::min(coverage, 1.0f));
    return false;
  }

  // Writes the recorded pixels into the layer (which holds them all: layers only grow).
  Rect write(Layer& layer, const EditOptions& options, bool erase) const {
    PixelBuffer& pixels = layer.pixels();
    const Rect bounds = layer.bounds();
    const std::uint16_t channels = pixels.format().channels;
    constexpr int kSize = StrokeTiles<Tile>::kSize;
    render_detail::ChangedArea changed;
    tiles_.for_each([&](int left, int top, const Tile& tile) {
      for (int j = 0; j < kSize; ++j) {
        const float* row_coverage = &tile.coverage[std::size_t(j) * kSize];
        std::uint8_t* row = nullptr;
        for (int i = 0; i < kSize; ++i) {
          if (!(row_coverage[i] > 0.0f)) continue;
          const int x = left + i, y = top + j;
          if (row == nullptr) row = pixels.row(y - bounds.y).data();
          if (write_pixel(row + std::size_t(x - bounds.x) * channels, channels, options, erase,
                          row_coverage[i])) {
            changed.add(x, y);
          }
        }
      }
    });
    return changed.rect();
  }

 private:
  StrokeTiles<Tile> tiles_;
};

// With such hooks each write happens as the stroke walks: a pixel keeps its bytes from
// before the stroke, a stronger coverage is applied again to those bytes and a weaker or
// equal one is dropped.
class StrokeCoverageWriter {
 public:
  bool operator()(int x, int y, std::uint8_t* pixel, std::uint16_t channels, float coverage,
                  const EditOptions& options, bool erase) {
    if (!(coverage > 0.0f)) return false;
    const float c = std::min(coverage, 1.0f);
    Tile& tile = tiles_.at(x, y);
    const std::size_t index = StrokeTiles<Tile>::index(x, y);
    float& applied = tile.coverage[index];
    std::uint8_t* original = &tile.original[index * 4];
    const int compared = std::min<int>(channels, 4);
    if (applied == 0.0f) {
      // Pixels that gain alpha later (a layer grown to RGBA) gain it opaque.
      original[3] = 255;
      std::memcpy(original, pixel, std::size_t(compared));
      applied = c;
      return plain_(x, y, pixel, channels, c, options, erase);
    }
    if (c <= applied) return false;
    std::array<std::uint8_t, 4> before{};
    std::memcpy(before.data(), pixel, std::size_t(compared));
    std::memcpy(pixel, original, std::size_t(compared));
    applied = c;
    plain_(x, y, pixel, channels, c, options, erase);
    return std::memcmp(before.data(), pixel, std::size_t(compared)) != 0;
  }

 private:
  struct Tile {
    std::array<float, 64 * 64> coverage{};
    std::array<std::uint8_t, 64 * 64 * 4> original{};
  };

  render_detail::PlainBrushWriter plain_;
  StrokeTiles<Tile> tiles_;
};

template <typename Writer>
Rect walk_stroke(Document& document, Layer& layer, std::span<const std::pair<double, double>> points,
                 const EditOptions& options, bool erase, Writer& writer) {
  Rect changed = render_detail::walk_computed_dab(document, layer, points[0].first,
                                                  points[0].second, options, erase, writer);
  for (std::size_t i = 1; i < points.size(); ++i) {
    changed = unite_rect(changed, render_detail::walk_computed_segment(
                                      document, layer, points[i - 1].first, points[i - 1].second,
                                      points[i].first, points[i].second, options, erase, writer));
  }
  return changed;
}

}  // namespace

Rect paint_brush_stroke(Document& document, std::uint64_t layer_id,
                        std::span<const std::pair<double, double>> points,
                        const EditOptions& options, bool erase) {
  if (points.empty()) return {};
  if (brush_tip_usable(options.tip)) {
    if (points.size() == 1) {
      return paint_brush_dab(document, layer_id, points[0].first, points[0].second, options, erase);
    }
    BrushTipStrokeState state;
    Rect changed;
    for (std::size_t i = 1; i < points.size(); ++i) {
      changed = unite_rect(changed, paint_tip_segment(document, layer_id, points[i - 1].first,
                                                      points[i - 1].second, points[i].first,
                                                      points[i].second, options, erase, state));
    }
    return changed;
  }
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  if (options.dab_color || options.pixel_observer || options.pixel_writer) {
    StrokeCoverageWriter writer;
    return walk_stroke(document, *layer, points, options, erase, writer);
  }
  StrokeCoverageAccumulator accumulator;
  walk_stroke(document, *layer, points, options, erase, accumulator);
  return accumulator.write(*layer, options, erase);
}

}  // namespace kestro

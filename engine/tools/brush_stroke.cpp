// Whole brush strokes: the dab and segments of a stroke written through a per-stroke record
// of the coverage each pixel received and the pixel as it was before the stroke.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/brush_painting.h"
#include "tools/detail/brush_walk.h"

namespace kestro {
namespace {

// The pixels a stroke has touched, in tiles of 64 x 64 document pixels made on first touch,
// so its memory follows the painted area rather than the canvas. A pixel first touched
// keeps its bytes from before the stroke; a later, stronger coverage is applied again to
// those bytes, and a weaker or equal one is dropped. The stroke thus paints every pixel
// once at the highest coverage any of its parts gives it.
class StrokeCoverageWriter {
 public:
  bool operator()(int x, int y, std::uint8_t* pixel, std::uint16_t channels, float coverage,
                  const EditOptions& options, bool erase) {
    if (!(coverage > 0.0f)) return false;
    const float c = std::min(coverage, 1.0f);
    Tile& tile = tile_at(x, y);
    const std::size_t index = std::size_t(y & kTileMask) * kTileSize + std::size_t(x & kTileMask);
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
  static constexpr int kTileShift = 6;
  static constexpr int kTileSize = 1 << kTileShift;
  static constexpr int kTileMask = kTileSize - 1;

  struct Tile {
    std::array<float, kTileSize * kTileSize> coverage{};
    std::array<std::uint8_t, kTileSize * kTileSize * 4> original{};
  };

  Tile& tile_at(int x, int y) {
    // Strokes stay on the canvas, so the coordinates are not negative.
    const std::uint64_t key = std::uint64_t(std::uint32_t(y >> kTileShift)) << 32 |
                              std::uint32_t(x >> kTileShift);
    if (last_ != nullptr && key == last_key_) return *last_;
    std::unique_ptr<Tile>& slot = tiles_[key];
    if (!slot) slot = std::make_unique<Tile>();
    last_key_ = key;
    last_ = slot.get();
    return *last_;
  }

  render_detail::PlainBrushWriter plain_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> tiles_;
  std::uint64_t last_key_ = 0;
  Tile* last_ = nullptr;
};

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
  StrokeCoverageWriter writer;
  Rect changed = render_detail::walk_computed_dab(document, *layer, points[0].first, points[0].second,
                                             options, erase, writer);
  for (std::size_t i = 1; i < points.size(); ++i) {
    changed = unite_rect(changed, render_detail::walk_computed_segment(
                                      document, *layer, points[i - 1].first, points[i - 1].second,
                                      points[i].first, points[i].second, options, erase, writer));
  }
  return changed;
}

}  // namespace kestro

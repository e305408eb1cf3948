// The place of a shape layer drawn by the engine, from its outline where its drawing is cut, and
// its drawing there, with a small cache of the drawings made.
#include "vector/shape_place.h"

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/detail/recent_entries.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_pattern_tiles.h"
#include "vector/shape_raster_moves.h"

namespace kestro {
namespace {

// Drawings of at most this many layers, and of at most this many bytes beside the newest.
constexpr std::size_t kCachedPlaces = 4;
constexpr std::size_t kCachedPlaceBytes = 268'435'456;

// A drawing of a layer in one state (revisions are drawn from one process-wide counter) over a
// canvas and a rectangle, from the tiles it was drawn with.
struct PlaceKey {
  std::array<std::uint64_t, 4> layer;  // id and the three revisions
  Rect canvas;
  Rect rect;
  std::vector<const void*> tiles;

  friend bool operator==(const PlaceKey&, const PlaceKey&) = default;
};

struct PlacedDrawing {
  PlaceKey key;
  std::vector<PixelBuffer> tiles;  // held, so that the storage the key names is not another's meanwhile
  PixelBuffer pixels;
};

struct PlaceCache {
  std::mutex mutex;
  std::list<PlacedDrawing> entries;  // the most recent first
};

PlaceCache& place_cache() {
  static PlaceCache* cache = new PlaceCache();  // never destroyed: renders may run at exit
  return *cache;
}

// The pixels of the layer's drawing over `rect`: the pixels it holds there, and the rest drawn.
PixelBuffer drawing_over(const Layer& layer, Rect canvas, const PatternStore* patterns, Rect rect) {
  std::vector<PixelBuffer> tiles = shape_pattern_tiles(*layer.vector_shape(), patterns);
  PlaceKey key{{layer.id(), layer.render_revision(), layer.content_revision(), layer.pixel_revision()},
               canvas,
               rect,
               {}};
  for (const PixelBuffer& tile : tiles) key.tiles.push_back(tile.empty() ? nullptr : tile.storage_identity());
  PlaceCache& cache = place_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (!(it->key == key)) continue;
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return it->pixels;
    }
  }
  PathRaster drawn = vector_shape_raster_over_window(layer, canvas, patterns, rect, run_on_engine_workers);
  drawn.area = rect;
  PixelBuffer pixels = path_raster_pixels_over(drawn, rect);
  const std::lock_guard lock(cache.mutex);
  cache.entries.push_front(PlacedDrawing{std::move(key), std::move(tiles), pixels});
  render_detail::trim_recent_entries(cache.entries, kCachedPlaces, kCachedPlaceBytes,
                                     [](const PlacedDrawing& entry) { return entry.pixels.byte_size(); });
  return pixels;
}

}  // namespace

std::optional<Rect> vector_shape_place(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (shape == nullptr || shape->raster_area.empty() || !layer_pixels_drawn_from_shape(layer)) return std::nullopt;
  if (shape->raster_place.empty()) return std::nullopt;
  return shape->raster_place;
}

Layer layer_with_shape_drawing_at_place(const Layer& layer, Rect canvas, const PatternStore* patterns,
                                        const std::function<bool(Rect)>& take) {
  Layer whole = layer_with_whole_shape_drawing(layer, canvas);
  const std::optional<Rect> place = vector_shape_place(layer);
  const Rect held = std::as_const(whole).pixels().empty() ? Rect{} : whole.bounds();
  if (!place || place->empty() || intersect_rect(held, *place) == *place) return whole;
  const Rect rect = held.empty() ? *place : unite_rect(held, *place);
  if (!take(rect)) return whole;
  // Over the rectangle the pixels the layer holds are its drawing, and the rest is drawn (once
  // for a layer in one state: a command undone and made again finds it).
  whole.set_pixels(drawing_over(layer, canvas, patterns, rect));
  whole.set_bounds(rect);
  return whole;
}

}  // namespace kestro

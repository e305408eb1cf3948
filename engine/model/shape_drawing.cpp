// Making a shape layer's whole drawing from the pixels held apart from it, with a small cache
// of the copies made.
#include "model/shape_drawing.h"

#include <algorithm>
#include <array>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>

#include "model/vector_layer.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Copies of at most this many layers, and of at most this many bytes beside the newest.
constexpr std::size_t kCachedDrawings = 4;
// 256 MiB, counted over the pixel bytes of the cached layers alone.
constexpr std::size_t kCachedBytes = 268'435'456;

// The drawing the area holds, its pixels cut to where they differ from the colour beyond: what
// the layer stands for, whatever it holds past the area for moves to bring into view.
PathRaster held_drawing(const Layer& layer) {
  const PathRaster raster = shape_image_raster(layer);
  if (raster.pixels.empty() || raster.area.empty()) return raster;
  // Pixels wholly inside the area hold nothing back for a later move, so they are used uncut.
  if (intersect_rect(raster.bounds, raster.area) == raster.bounds) return raster;
  return path_raster_trimmed(raster);
}

// Index 3 is the alpha of the colour beyond; at 0 that colour adds nothing to the drawing.
bool beyond_shows(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  return shape != nullptr && !shape->raster_area.empty() && shape->raster_beyond[3] != 0;
}

// Where held_drawing's pixels stand, found without cutting them.
Rect held_drawing_bounds(const Layer& layer) {
  // These cases must match those of held_drawing, or shape_whole_drawing_rect would report another
  // rectangle than the one whole_drawing fills.
  const PathRaster raster = shape_image_raster(layer);
  if (raster.pixels.empty()) return {};
  if (raster.area.empty() || intersect_rect(raster.bounds, raster.area) == raster.bounds) return raster.bounds;
  return path_raster_trimmed_bounds(raster);
}

// The rectangle of the whole drawing of pixels at `bounds` over `area`.
Rect whole_rect(Rect bounds, Rect area, bool shows, Rect canvas) {
  if (!shows) return bounds;
  // The bounds join the canvas so that pixels outside it are kept, and the area then limits both.
  // Horizontally, canvas 0 to 100, bounds 80 to 130 and area -20 to 120 give 0 to 120.
  const Rect shown = intersect_rect(unite_rect(canvas, bounds), area);
  // An empty intersection keeps its left and top, so it is replaced by the plain empty rectangle.
  return shown.empty() ? Rect{} : shown;
}

// The layer must have a vector shape, which is dereferenced untested; shape_drawing_held_apart
// makes sure of it for the caller.
Layer whole_drawing(const Layer& layer, Rect canvas) {
  const PathRaster held = held_drawing(layer);
  const Rect to = whole_rect(held.pixels.empty() ? Rect{} : held.bounds, held.area, beyond_shows(layer), canvas);
  VectorShapeContent content = *layer.vector_shape();
  // When the target is exactly where the held pixels stand, they serve as they are; otherwise rows
  // are made over the whole target.
  PixelBuffer pixels = to == held.bounds ? held.pixels : path_raster_rows_over(held, to);
  // With the area and the colour cleared, shape_drawing_held_apart is false for the copy, so
  // passing it through again returns it unchanged.
  content.raster_area = Rect{};
  content.raster_beyond = {0, 0, 0, 0};
  Layer whole = layer;
  whole.set_pixels(std::move(pixels));
  whole.set_bounds(to);
  whole.set_vector_shape(std::move(content));
  return whole;
}

using DrawingKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t>;

// The mutex guards the list. Order is by last use: a hit moves to the front, and eviction cuts
// from the back.
struct DrawingCache {
  std::mutex mutex;
  std::list<std::pair<DrawingKey, Layer>> entries;  // the most recent first
};

DrawingCache& drawing_cache() {
  static DrawingCache* cache = new DrawingCache();  // never destroyed: renders may run at exit
  return *cache;
}

}  // namespace

PathRaster shape_image_raster(const Layer& layer) {
  PathRaster raster;
  raster.bounds = layer.bounds();
  raster.pixels = layer.pixels();
  if (const VectorShapeContent* shape = layer.vector_shape().get()) {
    raster.area = shape->raster_area;
    // The colour is taken over only together with an area; without one the raster keeps its
    // default.
    if (!raster.area.empty()) raster.beyond = shape->raster_beyond;
  }
  return raster;
}

bool shape_drawing_held_apart(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (shape == nullptr || shape->raster_area.empty()) return false;
  const PixelBuffer& pixels = layer.pixels();
  // Pixels in another format count as the whole drawing, so such layers pass through unchanged.
  // Empty pixels go on to the next test, since a shape may consist of its colour beyond alone.
  if (!pixels.empty() && pixels.format() != PixelFormat::rgba8()) return false;
  return shape->raster_beyond[3] != 0 ||
         (!pixels.empty() && intersect_rect(layer.bounds(), shape->raster_area) != layer.bounds());
}

// Searches depth first and stops at the first match.
bool any_shape_drawing_held_apart(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return shape_drawing_held_apart(layer) || any_shape_drawing_held_apart(layer.children());
  });
}

bool shape_fill_shows_everywhere(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  return shape != nullptr && shape->parts.empty() && (shape->disabled || shape->path.empty()) &&
         vector_lock_reason(layer).empty();
}

bool shape_fill_without_place(const Layer& layer, Rect canvas) {
  if (!shape_fill_shows_everywhere(layer) || layer.vector_shape()->fill.kind == VectorFillKind::pattern) return false;
  // The intersection equals the canvas only when the drawing covers all of it; a drawing over 0 to
  // 50 of a canvas 0 to 100 wide fails.
  return intersect_rect(canvas, shape_whole_drawing_rect(layer, canvas)) == canvas;
}

Rect shape_whole_drawing_rect(const Layer& layer, Rect canvas) {
  if (!shape_drawing_held_apart(layer)) return layer.pixels().empty() ? Rect{} : layer.bounds();
  return whole_rect(held_drawing_bounds(layer), layer.vector_shape()->raster_area, beyond_shows(layer), canvas);
}

Layer layer_with_whole_shape_drawing(const Layer& layer, Rect canvas) {
  if (!shape_drawing_held_apart(layer)) return layer;
  // The canvas is part of the key because the rectangle of the whole drawing depends on it; the id
  // and revisions tie the entry to one state of the layer.
  const DrawingKey key{layer.id(),  layer.render_revision(), layer.content_revision(), layer.pixel_revision(),
                       canvas.x,    canvas.y,                canvas.width,             canvas.height};
  DrawingCache& cache = drawing_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->first != key) continue;
      // Splicing relinks the list node without invalidating the iterator, so it can still be read
      // below.
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      Layer found = it->second;
      found.set_visible(layer.visible());  // the one change that advances no revision
      return found;
    }
  }
  // The drawing is made with the mutex released, so other threads can use the cache meanwhile. Two
  // threads that miss on the same key may each add an entry; the lookup takes the first, and the
  // other ages out.
  Layer whole = whole_drawing(layer, canvas);
  const std::lock_guard lock(cache.mutex);
  cache.entries.emplace_front(key, whole);
  std::size_t bytes = 0;
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    bytes += it->second.pixels().byte_size();
    // The newest entry stays even if it alone exceeds the byte limit. With entries of 100 MiB
    // each, the third brings the sum to 300 and is dropped with all those behind it; with small
    // ones, the fifth is the first to go.
    if (it != cache.entries.begin() && (bytes > kCachedBytes || std::distance(cache.entries.begin(), it) >=
                                                                     std::ptrdiff_t(kCachedDrawings))) {
      cache.entries.erase(it, cache.entries.end());
      // The erase has invalidated the iterator, so the loop must end here.
      break;
    }
  }
  return whole;
}

void make_shape_drawings_whole(std::vector<Layer>& layers, Rect canvas) {
  for (Layer& layer : layers) {
    if (shape_drawing_held_apart(layer)) {
      layer = layer_with_whole_shape_drawing(layer, canvas);
    } else if (any_shape_drawing_held_apart(std::as_const(layer).children())) {
      // The check reads the children through a const layer, so mutable access is taken only where
      // a descendant will be replaced.
      make_shape_drawings_whole(layer.children(), canvas);
    }
  }
}

std::uint8_t shape_drawing_alpha_at(const Layer& layer, std::int64_t x, std::int64_t y) {
  const PathRaster raster = shape_image_raster(layer);
  // The fourth byte is alpha only in rgba8, so other formats answer 0. Empty pixels go on, as the
  // colour beyond may still cover the point.
  if (!raster.pixels.empty() && raster.pixels.format() != PixelFormat::rgba8()) return 0;
  std::array<std::uint8_t, 4> value{};
  path_raster_value_at(raster, x, y, value.data());
  return value[3];
}

}  // namespace kestro

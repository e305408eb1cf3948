// Making a shape layer's whole drawing from the pixels held apart from it, with a small cache
// of the copies made.
#include "model/shape_drawing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>

#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Copies of at most this many layers, and of at most this many bytes beside the newest.
constexpr std::size_t kCachedDrawings = 4;
constexpr std::size_t kCachedBytes = 268'435'456;

bool clear(const std::array<std::uint8_t, 4>& colour) { return colour[3] == 0; }

bool contains(Rect outer, Rect inner) { return intersect_rect(inner, outer) == inner; }

// The rgba8 pixels of `part` (at `at`) over `to`, `beyond` everywhere else.
PixelBuffer placed(const PixelBuffer& part, Rect at, Rect to, const std::array<std::uint8_t, 4>& beyond) {
  if (to.empty()) return PixelBuffer();
  PixelBuffer out = PixelBuffer::uninitialized(to.width, to.height, PixelFormat::rgba8());
  for (int y = 0; y < to.height; ++y) {
    std::uint8_t* row = out.row(y).data();
    for (int x = 0; x < to.width; ++x) std::memcpy(row + 4 * std::size_t(x), beyond.data(), 4);
  }
  const Rect shared = part.empty() ? Rect{} : intersect_rect(at, to);
  for (int y = 0; y < shared.height; ++y) {
    const std::uint8_t* in = part.row(shared.y - at.y + y).data() + 4 * std::size_t(shared.x - at.x);
    std::memcpy(out.row(shared.y - to.y + y).data() + 4 * std::size_t(shared.x - to.x), in,
                4 * std::size_t(shared.width));
  }
  return out;
}

Layer whole_drawing(const Layer& layer) {
  const VectorShapeContent& shape = *layer.vector_shape();
  const Rect at = layer.bounds();
  // A colour beyond the pixels fills the window; without one the drawing is what the pixels
  // hold within it.
  const Rect to = clear(shape.raster_beyond) ? intersect_rect(at, shape.raster_window) : shape.raster_window;
  VectorShapeContent content = shape;
  if (!content.fill_raster.empty()) content.fill_raster = placed(shape.fill_raster, at, to, shape.raster_beyond);
  if (!content.stroke_raster.empty()) content.stroke_raster = placed(shape.stroke_raster, at, to, {0, 0, 0, 0});
  content.raster_window = Rect{};
  content.raster_beyond = {0, 0, 0, 0};
  Layer whole = layer;
  whole.set_pixels(placed(layer.pixels(), at, to, shape.raster_beyond));
  whole.set_bounds(to);
  whole.set_vector_shape(std::move(content));
  return whole;
}

std::size_t drawing_bytes(const Layer& layer) {
  return layer.pixels().byte_size() + layer.vector_shape()->fill_raster.byte_size() +
         layer.vector_shape()->stroke_raster.byte_size();
}

using DrawingKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

struct DrawingCache {
  std::mutex mutex;
  std::list<std::pair<DrawingKey, Layer>> entries;  // the most recent first
};

DrawingCache& drawing_cache() {
  static DrawingCache* cache = new DrawingCache();  // never destroyed: renders may run at exit
  return *cache;
}

}  // namespace

bool shape_drawing_held_apart(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (shape == nullptr || shape->raster_window.empty()) return false;
  const Rect at = layer.bounds();
  if (!at.empty() && !contains(shape->raster_window, at)) return true;
  return !clear(shape->raster_beyond) && !(!at.empty() && contains(at, shape->raster_window));
}

bool any_shape_drawing_held_apart(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return shape_drawing_held_apart(layer) || any_shape_drawing_held_apart(layer.children());
  });
}

Layer layer_with_whole_shape_drawing(const Layer& layer) {
  if (!shape_drawing_held_apart(layer)) return layer;
  const DrawingKey key{layer.id(), layer.render_revision(), layer.content_revision(), layer.pixel_revision()};
  DrawingCache& cache = drawing_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->first != key) continue;
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      Layer found = it->second;
      found.set_visible(layer.visible());  // the one change that advances no revision
      return found;
    }
  }
  Layer whole = whole_drawing(layer);
  const std::lock_guard lock(cache.mutex);
  cache.entries.emplace_front(key, whole);
  std::size_t bytes = 0;
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    bytes += drawing_bytes(it->second);
    if (it != cache.entries.begin() && (bytes > kCachedBytes || std::distance(cache.entries.begin(), it) >=
                                                                     std::ptrdiff_t(kCachedDrawings))) {
      cache.entries.erase(it, cache.entries.end());
      break;
    }
  }
  return whole;
}

void make_shape_drawings_whole(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    if (shape_drawing_held_apart(layer)) {
      layer = layer_with_whole_shape_drawing(layer);
    } else if (any_shape_drawing_held_apart(std::as_const(layer).children())) {
      make_shape_drawings_whole(layer.children());
    }
  }
}

std::uint8_t shape_drawing_alpha_at(const Layer& layer, std::int64_t x, std::int64_t y) {
  const auto inside = [x, y](Rect r) {
    return x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.width && y < std::int64_t{r.y} + r.height;
  };
  const VectorShapeContent* shape = layer.vector_shape().get();
  const bool windowed = shape != nullptr && !shape->raster_window.empty();
  if (windowed && !inside(shape->raster_window)) return 0;
  const Rect b = layer.bounds();
  const PixelBuffer& pixels = layer.pixels();
  if (inside(b) && !pixels.empty() && pixels.format() == PixelFormat::rgba8()) {
    return pixels.pixel(static_cast<int>(x - b.x), static_cast<int>(y - b.y))[3];
  }
  return windowed ? shape->raster_beyond[3] : 0;
}

}  // namespace kestro

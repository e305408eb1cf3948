// Drawing a shape's fill and stroke apart for a render, once for a layer's shape and pixels,
// when its pixels are the engine's drawing of it.
#include "vector/shape_apart_images.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>

#include "model/path_raster.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// Answers for at most this many layer states, and images of at most this many bytes.
constexpr std::size_t kCachedAnswers = 16;
constexpr std::size_t kCachedBytes = 268'435'456;

bool shows_paint(const VectorFill& fill) {
  return fill.kind == VectorFillKind::solid || fill.kind == VectorFillKind::gradient ||
         fill.kind == VectorFillKind::pattern;
}

// A shape the engine draws with its fill and stroke apart.
bool strokes_apart_from_fill(const VectorShapeContent& shape) {
  return shape.parts.empty() && !shape.disabled && !shape.path.empty() && shape.stroke.enabled &&
         shape.stroke.fill_enabled && shows_paint(shape.fill) && shows_paint(shape.stroke.content) &&
         shape.stroke.width > 0.0 && shape.stroke.opacity > 0.0 && shape.stroke.blend_mode == BlendMode::normal;
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    if (!std::ranges::equal(a.row(y), b.row(y))) return false;
  }
  return true;
}

// Whether the layer's pixels over the rows of `rows` (within its bounds) are the drawing's there:
// the drawing over a window is the part of the whole drawing the window holds.
bool rows_drawn(const Layer& layer, const VectorShapeContent& content, Rect area, const VectorPaintBounds& paint_bounds,
                const PatternStore* patterns, Rect rows) {
  const Rect window = intersect_rect(rows, layer.bounds());
  if (window.empty()) return true;
  const ShapeRasterResult part =
      draw_vector_shape(content, intersect_rect(window, area), patterns, &layer, &paint_bounds);
  const PixelBuffer want = path_raster_pixels_over(PathRaster{area, part.bounds, part.image, part.beyond}, window);
  const PixelBuffer& pixels = layer.pixels();
  const std::size_t from = 4 * std::size_t(window.x - layer.bounds().x);
  for (int y = 0; y < window.height; ++y) {
    const auto held = pixels.row(window.y - layer.bounds().y + y).subspan(from, 4 * std::size_t(window.width));
    if (!std::ranges::equal(held, want.row(y))) return false;
  }
  return true;
}

std::shared_ptr<const ShapeApartImages> drawn_apart(const Layer& layer, Rect canvas, const PatternStore* patterns) {
  const VectorShapeContent& content = *layer.vector_shape();
  const Rect bounds = layer.bounds();
  const Rect area = vector_shape_raster_area(layer, content, canvas);
  const VectorPaintBounds paint_bounds = vector_shape_paint_bounds(layer, content, canvas);
  // Pixels the engine did not draw (another program's, mostly) are first looked at along a few
  // rows, so that pixels which are not the drawing are told apart without drawing all of it. (An
  // aligned gradient spans what the drawing over a window covers, unless the paint bounds name
  // the whole shape's: a row of it is not that row of the whole drawing.)
  const auto spans_drawing = [](const VectorFill& paint) {
    return paint.kind == VectorFillKind::gradient && paint.gradient.align;
  };
  if (!layer_pixels_drawn_from_shape(layer) && !spans_drawing(content.fill) && !spans_drawing(content.stroke.content)) {
    for (const std::int64_t at : {std::int64_t{bounds.y} + bounds.height / 2, std::int64_t{bounds.y},
                                  std::int64_t{bounds.y} + bounds.height - 1}) {
      if (!rows_drawn(layer, content, area, paint_bounds, patterns, Rect{bounds.x, std::int32_t(at), bounds.width, 1})) {
        return nullptr;
      }
    }
  }
  const ShapeRasterResult drawn = draw_vector_shape(content, area, patterns, &layer, &paint_bounds);
  if (drawn.fill_image.empty() || drawn.stroke_image.empty()) return nullptr;
  const auto over_bounds = [&](const PixelBuffer& image, const std::array<std::uint8_t, 4>& beyond) {
    return path_raster_pixels_over(PathRaster{area, drawn.bounds, image, beyond}, bounds);
  };
  // The pixels hold all that varies of the drawing, and hold it as drawn.
  const Rect varying = path_raster_trimmed(PathRaster{area, drawn.bounds, drawn.image, drawn.beyond}).bounds;
  if (!varying.empty() && intersect_rect(varying, bounds) != varying) return nullptr;
  if (!same_pixels(over_bounds(drawn.image, drawn.beyond), layer.pixels())) return nullptr;
  auto images = std::make_shared<ShapeApartImages>();
  images->bounds = bounds;
  images->fill = over_bounds(drawn.fill_image, drawn.beyond);
  images->stroke = over_bounds(drawn.stroke_image, {0, 0, 0, 0});
  return images;
}

// The tile a paint of the shape draws from, when it paints a pattern the store holds.
PixelBuffer pattern_tile(const VectorFill& paint, const PatternStore* patterns) {
  if (paint.kind != VectorFillKind::pattern || patterns == nullptr) return {};
  const PatternResource* found = patterns->find(paint.pattern_id);
  return found != nullptr ? found->tile : PixelBuffer();
}

// The shape, the pixels, the bounds, the canvas's size and the tiles its fill and stroke draw
// from (a copy of a document holds the same tiles in a store of its own).
using AnswerKey = std::tuple<std::shared_ptr<const VectorShapeContent>, const void*, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t, std::int32_t, std::int32_t, const void*, const void*>;

struct Answer {
  AnswerKey key;
  // Held, so that the storage the key names is not another's meanwhile.
  PixelBuffer pixels;
  std::array<PixelBuffer, 2> tiles;
  std::shared_ptr<const ShapeApartImages> images;
};

struct AnswerCache {
  std::mutex mutex;
  std::list<Answer> entries;  // the most recent first
};

AnswerCache& answer_cache() {
  static AnswerCache* cache = new AnswerCache();  // never destroyed: renders may run at exit
  return *cache;
}

std::size_t image_bytes(const std::shared_ptr<const ShapeApartImages>& images) {
  return images ? images->fill.byte_size() + images->stroke.byte_size() : 0;
}

}  // namespace

std::shared_ptr<const ShapeApartImages> vector_shape_apart_images(const Layer& layer, Rect canvas,
                                                                  const PatternStore* patterns) {
  const std::shared_ptr<const VectorShapeContent>& shape = layer.vector_shape();
  const PixelBuffer& pixels = layer.pixels();
  if (!shape || !strokes_apart_from_fill(*shape) || pixels.empty() || pixels.format() != PixelFormat::rgba8() ||
      pixels.width() != layer.bounds().width || pixels.height() != layer.bounds().height) {
    return nullptr;
  }
  // The answer holds the shape and the pixels, so the addresses in its key name no others
  // while it is kept.
  const Rect b = layer.bounds();
  std::array<PixelBuffer, 2> tiles{pattern_tile(shape->fill, patterns), pattern_tile(shape->stroke.content, patterns)};
  const auto tile_identity = [](const PixelBuffer& tile) { return tile.empty() ? nullptr : tile.storage_identity(); };
  const AnswerKey key{shape,        pixels.storage_identity(), b.x, b.y, b.width, b.height, canvas.width, canvas.height,
                      tile_identity(tiles[0]), tile_identity(tiles[1])};
  AnswerCache& cache = answer_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->key != key) continue;
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return it->images;
    }
  }
  std::shared_ptr<const ShapeApartImages> images = drawn_apart(layer, canvas, patterns);
  const std::lock_guard lock(cache.mutex);
  cache.entries.push_front(Answer{key, pixels, std::move(tiles), images});
  std::size_t bytes = 0;
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    bytes += image_bytes(it->images);
    if (it != cache.entries.begin() &&
        (bytes > kCachedBytes || std::distance(cache.entries.begin(), it) >= std::ptrdiff_t(kCachedAnswers))) {
      cache.entries.erase(it, cache.entries.end());
      break;
    }
  }
  return images;
}

}  // namespace kestro

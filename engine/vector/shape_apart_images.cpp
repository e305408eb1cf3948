// Drawing a shape's fill and stroke apart for a render, once for a layer's shape and pixels,
// when its pixels are the engine's drawing of it.
#include "vector/shape_apart_images.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "model/path_raster.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/detail/recent_entries.h"
#include "vector/shape_pattern_tiles.h"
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
      draw_vector_shape(content, intersect_rect(window, area), patterns, &layer, &paint_bounds, false);
  const PixelBuffer want = path_raster_pixels_over(PathRaster{area, part.bounds, part.image, part.beyond}, window);
  const PixelBuffer& pixels = layer.pixels();
  const std::size_t from = 4 * std::size_t(window.x - layer.bounds().x);
  for (int y = 0; y < window.height; ++y) {
    const auto held = pixels.row(window.y - layer.bounds().y + y).subspan(from, 4 * std::size_t(window.width));
    if (!std::ranges::equal(held, want.row(y))) return false;
  }
  return true;
}

// A shape whose stroke the path draws and a render may take apart from its fill.
bool strokes_normally(const VectorShapeContent& shape) {
  const VectorStroke& stroke = shape.stroke;
  return stroke.enabled && stroke.width > 0.0 && stroke.opacity > 0.0 && shows_paint(stroke.content) &&
         stroke.blend_mode == BlendMode::normal && !shape.disabled && !(shape.feather > 0.05) && shape.parts.empty() &&
         !shape.path.empty();
}

// How far alpha may differ at a pixel where the outline still describes the pixels, and at how
// many pixels (against those the stroke covers) it may differ further: another program's edges
// come out a few levels off the engine's, an outline moved by a pixel takes a whole ring.
constexpr int kOutlineAlphaSlack = 64;
constexpr int kOutlineStrokeShare = 32;

// Whether `held` (the layer's rgba8 pixels at `bounds`) shows the alpha of `image` (the drawing
// over its area) within the slack above, wherever either shows on the canvas.
bool outline_describes(const PathRaster& image, const PathRaster& stroke, const PixelBuffer& held, Rect bounds,
                       Rect canvas) {
  const Rect varying = path_raster_trimmed_bounds(image);
  const Rect over = intersect_rect(canvas, varying.empty() ? bounds : unite_rect(bounds, varying));
  if (over.empty()) return false;
  const PixelBuffer drawn = path_raster_pixels_over(image, over);
  const PixelBuffer stroked = path_raster_pixels_over(stroke, over);
  std::uint64_t differing = 0;
  std::uint64_t covered = 0;
  for (int y = 0; y < over.height; ++y) {
    const std::uint8_t* d = drawn.row(y).data();
    const std::uint8_t* k = stroked.row(y).data();
    const std::int64_t held_y = std::int64_t{over.y} + y - bounds.y;
    const bool row_held = held_y >= 0 && held_y < bounds.height;
    for (int x = 0; x < over.width; ++x, d += 4, k += 4) {
      const std::int64_t held_x = std::int64_t{over.x} + x - bounds.x;
      const int a = row_held && held_x >= 0 && held_x < bounds.width
                        ? held.row(int(held_y))[std::size_t(held_x) * 4 + 3]
                        : 0;
      differing += std::abs(int(d[3]) - a) > kOutlineAlphaSlack;
      covered += k[3] != 0;
    }
  }
  return covered != 0 && differing * kOutlineStrokeShare <= covered;
}

// What a render may take of a shape layer's stroke apart: its fill and stroke exactly, when the
// pixels are the engine's drawing, and whether the outline still describes the pixels.
struct Apart {
  std::shared_ptr<const ShapeApartImages> images;
  bool describes = false;
};

Apart drawn_apart(const Layer& layer, Rect canvas, const PatternStore* patterns) {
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
  bool may_be_drawing = strokes_apart_from_fill(content);
  if (may_be_drawing && !layer_pixels_drawn_from_shape(layer) && !spans_drawing(content.fill) &&
      !spans_drawing(content.stroke.content)) {
    for (const std::int64_t at : {std::int64_t{bounds.y} + bounds.height / 2, std::int64_t{bounds.y},
                                  std::int64_t{bounds.y} + bounds.height - 1}) {
      if (!rows_drawn(layer, content, area, paint_bounds, patterns, Rect{bounds.x, std::int32_t(at), bounds.width, 1})) {
        may_be_drawing = false;
        break;
      }
    }
  }
  // Pixels that are not the drawing may still be described by the outline, for a stroke drawn
  // normally; nothing else is asked of them.
  if (!may_be_drawing && !strokes_normally(content)) return {};
  const ShapeRasterResult drawn = draw_vector_shape(content, area, patterns, &layer, &paint_bounds);
  const PathRaster image{area, drawn.bounds, drawn.image, drawn.beyond};
  Apart out;
  if (may_be_drawing && !drawn.fill_image.empty() && !drawn.stroke_image.empty()) {
    const auto over_bounds = [&](const PixelBuffer& part, const std::array<std::uint8_t, 4>& beyond) {
      return path_raster_pixels_over(PathRaster{area, drawn.bounds, part, beyond}, bounds);
    };
    // The pixels hold all that varies of the drawing, and hold it as drawn.
    const Rect varying = path_raster_trimmed_bounds(image);
    if ((varying.empty() || intersect_rect(varying, bounds) == varying) &&
        same_pixels(over_bounds(drawn.image, drawn.beyond), layer.pixels())) {
      auto images = std::make_shared<ShapeApartImages>();
      images->bounds = bounds;
      images->fill = over_bounds(drawn.fill_image, drawn.beyond);
      images->stroke = over_bounds(drawn.stroke_image, {0, 0, 0, 0});
      out.images = std::move(images);
      out.describes = true;
      return out;
    }
  }
  // The stroke alone: its own image, or the whole drawing of a shape without a fill.
  const PixelBuffer& stroke = drawn.stroke_image.empty() ? drawn.image : drawn.stroke_image;
  out.describes = strokes_normally(content) && !stroke.empty() &&
                  outline_describes(image, PathRaster{area, drawn.bounds, stroke, {0, 0, 0, 0}}, layer.pixels(),
                                    bounds, canvas);
  return out;
}

// The shape, the pixels, the bounds, the canvas's size and the tiles its fill and stroke draw
// from (a copy of a document holds the same tiles in a store of its own).
using AnswerKey = std::tuple<std::shared_ptr<const VectorShapeContent>, const void*, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::vector<const void*>>;

struct Answer {
  AnswerKey key;
  // Held, so that the storage the key names is not another's meanwhile.
  PixelBuffer pixels;
  std::vector<PixelBuffer> tiles;
  Apart apart;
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

// The answer for the layer in its state, made once (see the header).
Apart apart_of(const Layer& layer, Rect canvas, const PatternStore* patterns) {
  const std::shared_ptr<const VectorShapeContent>& shape = layer.vector_shape();
  const PixelBuffer& pixels = layer.pixels();
  if (!shape || (!strokes_apart_from_fill(*shape) && !strokes_normally(*shape)) || pixels.empty() ||
      pixels.format() != PixelFormat::rgba8() || pixels.width() != layer.bounds().width ||
      pixels.height() != layer.bounds().height) {
    return {};
  }
  // The answer holds the shape and the pixels, so the addresses in its key name no others
  // while it is kept.
  const Rect b = layer.bounds();
  std::vector<PixelBuffer> tiles = shape_pattern_tiles(*shape, patterns);
  std::vector<const void*> tile_identities;
  for (const PixelBuffer& tile : tiles) tile_identities.push_back(tile.empty() ? nullptr : tile.storage_identity());
  const AnswerKey key{shape,        pixels.storage_identity(), b.x, b.y, b.width, b.height, canvas.width, canvas.height,
                      std::move(tile_identities)};
  AnswerCache& cache = answer_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->key != key) continue;
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return it->apart;
    }
  }
  Apart apart = drawn_apart(layer, canvas, patterns);
  const std::lock_guard lock(cache.mutex);
  cache.entries.push_front(Answer{key, pixels, std::move(tiles), apart});
  render_detail::trim_recent_entries(cache.entries, kCachedAnswers, kCachedBytes,
                                     [](const Answer& entry) { return image_bytes(entry.apart.images); });
  return apart;
}

}  // namespace

std::shared_ptr<const ShapeApartImages> vector_shape_apart_images(const Layer& layer, Rect canvas,
                                                                  const PatternStore* patterns) {
  return apart_of(layer, canvas, patterns).images;
}

bool vector_shape_outline_describes_pixels(const Layer& layer, Rect canvas, const PatternStore* patterns) {
  return apart_of(layer, canvas, patterns).describes;
}

}  // namespace kestro

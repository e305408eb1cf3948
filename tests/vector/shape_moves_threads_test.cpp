// Large feathered shapes moved across the sides of the area their drawing is held over, and one
// drawn whole where a command takes all of its drawing. The parts a move brings in are drawn
// (their feather blurred tile by tile) and joined with the pixels carried along on the engine's
// workers. Whatever the threads did, the layer holds the moved shape's drawing as it is worked out
// whole: the sharp drawing over a window holding all of it, each premultiplied 16-bit plane
// blurred as one, back to bytes. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/layer.h"
#include "model/mask_feather.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "path_builders.h"
#include "vector/shape_place.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro {
namespace {

// Held over x -256..1656 and y -256..1256.
const Rect kMovesCanvas{0, 0, 1400, 1000};

VectorShapeContent feathered_ellipse(std::array<double, 4> box, bool stroked) {
  VectorShapeContent shape;
  shape.path = test::path_of({test::ellipse(box[0], box[1], box[2], box[3])});
  shape.fill.kind = VectorFillKind::solid;
  shape.fill.color = {150, 60, 190};
  shape.feather = 8;
  if (stroked) {
    shape.stroke.enabled = true;
    shape.stroke.width = 6;
    shape.stroke.content.kind = VectorFillKind::solid;
    shape.stroke.content.color = {20, 200, 90};
  }
  return shape;
}

// The feathered drawing of `content` over `window` (which holds all of it and the blur's reach
// around it), clear beyond: the sharp drawing's premultiplied 16-bit planes blurred whole, a pixel
// whose alpha rounds to 0 clear.
PathRaster whole_feathered_drawing(const VectorShapeContent& content, Rect window) {
  VectorShapeContent sharp = content;
  sharp.feather = 0.0;
  const ShapeRasterResult drawn = rasterize_vector_shape(sharp, window, nullptr, nullptr, nullptr);
  const std::size_t n = std::size_t(window.width) * std::size_t(window.height);
  std::array<std::vector<std::uint16_t>, 4> planes;
  for (auto& plane : planes) plane.assign(n, 0);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (!drawn.bounds.contains(window.x + x, window.y + y)) continue;
      const std::uint8_t* p = drawn.image.pixel(window.x + x - drawn.bounds.x, window.y + y - drawn.bounds.y);
      const std::uint32_t a16 = p[3] * 257u;
      const std::size_t i = std::size_t(y) * std::size_t(window.width) + std::size_t(x);
      planes[3][i] = std::uint16_t(a16);
      for (std::size_t c = 0; c < 3; ++c) planes[c][i] = std::uint16_t((p[c] * a16 + 127) / 255);
    }
  }
  for (auto& plane : planes) mask_feather_blur(plane, window.width, window.height, mask_feather_box_radii(content.feather));
  PixelBuffer pixels(window.width, window.height, PixelFormat::rgba8());
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(window.width) + std::size_t(x);
      const std::uint32_t a16 = planes[3][i];
      if (a16 <= 128) continue;
      std::uint8_t* o = pixels.pixel(x, y);
      for (std::size_t c = 0; c < 3; ++c) {
        o[c] = std::uint8_t(std::min<std::uint32_t>(255, (a16 / 2 + planes[c][i] * 255u) / a16));
      }
      o[3] = std::uint8_t((a16 + 128) / 257);
    }
  }
  return path_raster_trimmed(PathRaster{window, window, std::move(pixels), {0, 0, 0, 0}});
}

// The window the reference is worked out over: the shape's box, its stroke and three reaches of
// the blur around it.
Rect reference_window(std::array<double, 4> box) {
  const int margin = 80;
  return {static_cast<int>(box[0]) - margin, static_cast<int>(box[1]) - margin,
          static_cast<int>(box[2] - box[0]) + 2 * margin, static_cast<int>(box[3] - box[1]) + 2 * margin};
}

// How many bytes of `pixels` over `bounds` differ from the reference's there.
std::size_t differing_bytes(const PixelBuffer& pixels, Rect bounds, const PathRaster& reference) {
  const PixelBuffer want = path_raster_pixels_over(reference, bounds);
  std::size_t differing = 0;
  for (int y = 0; y < bounds.height; ++y) {
    const auto a = pixels.row(y);
    const auto b = want.row(y);
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  }
  return differing;
}

// Moved as the editor moves a layer: its path and its held pixels go along, then its drawing.
void move_shape(Layer& layer, int dx, int dy) {
  const VectorShapeContent before = *layer.vector_shape();
  VectorShapeContent moved = before;
  translate_vector_shape_content(moved, dx, dy);
  store_path_coordinates(moved.path, kMovesCanvas.width, kMovesCanvas.height);
  layer.set_vector_shape_translated(moved);
  const Rect b = layer.bounds();
  layer.set_bounds({b.x + dx, b.y + dy, b.width, b.height});
  move_vector_shape_raster(layer, before, dx, dy, kMovesCanvas, nullptr);
}

// Each shape crosses a side of the area (a corner for the last one); every move brings a part of
// it in that the first one draws, along with the rest of it within a move's slack: some 400 to
// 600 thousand pixels, joined with the carried ones into a buffer of several megabytes.
TEST(ShapeMovesThreads, AFeatheredShapeDraggedAcrossTheAreasSidesHoldsItsWholeDrawing) {
  struct Case {
    const char* name;
    std::array<double, 4> box;
    bool stroked;
    std::pair<int, int> step;
    int moves;
  };
  const Case cases[] = {
      {"across the bottom side, moved up", {200.25, 1100.5, 1200.75, 1800.5}, false, {0, -3}, 3},
      {"across the right side, moved left", {1500.5, 100.25, 2500.5, 800.75}, false, {-30, 0}, 2},
      {"across the top side, stroked, moved down", {150.5, -650.75, 1150.25, 50.5}, true, {0, 3}, 2},
      {"across the bottom left corner, moved in", {-700.5, 1000.25, 300.5, 1700.75}, false, {4, -3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(3, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_vector_shape(feathered_ellipse(c.box, c.stroked));
    update_vector_shape_raster(layer, kMovesCanvas, nullptr);
    const Rect area = vector_shape_raster_area(layer, *layer.vector_shape(), kMovesCanvas);
    std::array<double, 4> box = c.box;
    for (int i = 0; i < c.moves; ++i) {
      move_shape(layer, c.step.first, c.step.second);
      box = {box[0] + c.step.first, box[1] + c.step.second, box[2] + c.step.first, box[3] + c.step.second};
      const PathRaster reference = whole_feathered_drawing(*layer.vector_shape(), reference_window(box));
      const Rect held = layer.bounds();
      SCOPED_TRACE(testing::Message() << "move " << i + 1 << ", held at " << held.x << "," << held.y << " "
                                      << held.width << "x" << held.height);
      // Everything the area shows of the drawing is held.
      const Rect shows = intersect_rect(reference.bounds, area);
      ASSERT_EQ(intersect_rect(held, shows), shows);
      EXPECT_EQ(differing_bytes(std::as_const(layer).pixels(), held, reference), 0u);
      EXPECT_EQ(vector_shape_place(layer).value_or(held), reference.bounds);
    }
  }
}

// A shape parked past the area holds none of its drawing; a command that takes all of it gets
// the whole drawing, drawn in pieces on the workers and joined.
TEST(ShapeMovesThreads, AParkedShapeGivesItsWholeDrawingAtItsPlace) {
  const std::array<double, 4> box{1800.5, 100.25, 2900.75, 900.5};
  Layer layer(4, "parked", PixelBuffer(0, 0, PixelFormat::rgba8()));
  layer.set_vector_shape(feathered_ellipse(box, true));
  update_vector_shape_raster(layer, kMovesCanvas, nullptr);
  const PathRaster reference = whole_feathered_drawing(*layer.vector_shape(), reference_window(box));
  const Layer placed = layer_with_shape_drawing_at_place(layer, kMovesCanvas, nullptr, [](Rect) { return true; });
  ASSERT_EQ(placed.bounds(), reference.bounds);
  EXPECT_EQ(differing_bytes(placed.pixels(), placed.bounds(), reference), 0u);
}

}  // namespace
}  // namespace kestro

// Large shapes, most of them feathered, moved across the sides of the area their drawing is held
// over, and one drawn whole where a command takes all of its drawing. The parts a move brings in
// are drawn (a feather blurred tile by tile, a sharp drawing in pieces) and joined with the pixels
// carried along on the engine's workers. Whatever the threads did, the layer holds the moved
// shape's drawing as it is worked out whole (feathered_drawing_reference.h for a feather). Also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "feathered_drawing_reference.h"
#include "model/layer.h"
#include "model/path_raster.h"
#include "model/vector_shape_content.h"
#include "path_builders.h"
#include "vector/shape_place.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro {
namespace {

// Held over x -256..1656 and y -256..1256.
const Rect kMovesCanvas{0, 0, 1400, 1000};

VectorShapeContent large_ellipse(std::array<double, 4> box, bool stroked, double feather) {
  VectorShapeContent shape;
  shape.path = test::path_of({test::ellipse(box[0], box[1], box[2], box[3])});
  shape.fill.kind = VectorFillKind::solid;
  shape.fill.color = {150, 60, 190};
  shape.feather = feather;
  if (stroked) {
    shape.stroke.enabled = true;
    shape.stroke.width = 6;
    shape.stroke.content.kind = VectorFillKind::solid;
    shape.stroke.content.color = {20, 200, 90};
  }
  return shape;
}

// The window the reference is worked out over: the shape's box, its stroke and three reaches of
// the blur around it.
Rect reference_window(std::array<double, 4> box) {
  const int margin = 80;
  return {static_cast<int>(box[0]) - margin, static_cast<int>(box[1]) - margin,
          static_cast<int>(box[2] - box[0]) + 2 * margin, static_cast<int>(box[3] - box[1]) + 2 * margin};
}

// The whole drawing of the shape over the window, cut to where it differs from its colour beyond:
// blurred whole when feathered, else drawn at once.
PathRaster whole_drawing(const VectorShapeContent& content, Rect window) {
  if (content.feather > 0.05) return path_raster_trimmed(test::whole_feathered_drawing(content, window));
  const ShapeRasterResult drawn = rasterize_vector_shape(content, window, nullptr, nullptr, nullptr);
  return path_raster_trimmed(PathRaster{window, drawn.bounds, drawn.image, drawn.beyond});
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

// Each shape crosses a side of the area (a corner for one); every move brings a part of it in
// that the first one draws, along with the rest of it within a move's slack: some 300 to 600
// thousand pixels (a feathered part in one piece, a sharp one in several), joined with the
// carried ones into a buffer of several megabytes. One parked shape comes into reach whole.
TEST(ShapeMovesThreads, ALargeShapeDraggedAcrossTheAreasSidesHoldsItsWholeDrawing) {
  struct Case {
    const char* name;
    std::array<double, 4> box;
    bool stroked;
    double feather;
    std::pair<int, int> step;
    int moves;
  };
  const Case cases[] = {
      {"feathered, across the bottom side, moved up", {200.25, 1100.5, 1200.75, 1800.5}, false, 8, {0, -3}, 3},
      {"feathered, across the right side, moved left", {1500.5, 100.25, 2500.5, 800.75}, false, 8, {-30, 0}, 2},
      {"feathered and stroked, across the top side, moved down", {150.5, -650.75, 1150.25, 50.5}, true, 8, {0, 3}, 2},
      {"feathered, across the bottom left corner, moved in", {-700.5, 1000.25, 300.5, 1700.75}, false, 8, {4, -3}, 2},
      {"stroked, across the left side, moved in", {-720.5, 200.25, 280.75, 900.5}, true, 0, {3, 0}, 2},
      // Over a million pixels come into reach at once, drawn whole on fewer than four workers.
      {"stroked, parked past the left side, moved into reach", {-2405.5, 50.25, -1205.25, 950.5}, true, 0, {960, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(3, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_vector_shape(large_ellipse(c.box, c.stroked, c.feather));
    update_vector_shape_raster(layer, kMovesCanvas, nullptr);
    const Rect area = vector_shape_raster_area(layer, *layer.vector_shape(), kMovesCanvas);
    std::array<double, 4> box = c.box;
    for (int i = 0; i < c.moves; ++i) {
      test::move_shape_layer(layer, c.step.first, c.step.second, kMovesCanvas);
      box = {box[0] + c.step.first, box[1] + c.step.second, box[2] + c.step.first, box[3] + c.step.second};
      const PathRaster reference = whole_drawing(*layer.vector_shape(), reference_window(box));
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
// the whole drawing, drawn in pieces on the workers and joined (a sharp one of over a million
// pixels drawn whole on fewer than four workers).
TEST(ShapeMovesThreads, AParkedShapeGivesItsWholeDrawingAtItsPlace) {
  const std::array<double, 4> box{1800.5, 100.25, 2900.75, 900.5};
  for (const double feather : {8.0, 0.0}) {
    SCOPED_TRACE(feather);
    const std::array<double, 4> parked =
        feather > 0 ? box : std::array<double, 4>{box[0], box[1], box[2] + 300, box[3] + 100};
    Layer layer(4, "parked", PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_vector_shape(large_ellipse(parked, true, feather));
    update_vector_shape_raster(layer, kMovesCanvas, nullptr);
    const PathRaster reference = whole_drawing(*layer.vector_shape(), reference_window(parked));
    const Layer placed = layer_with_shape_drawing_at_place(layer, kMovesCanvas, nullptr, [](Rect) { return true; });
    ASSERT_EQ(placed.bounds(), reference.bounds);
    EXPECT_EQ(differing_bytes(placed.pixels(), placed.bounds(), reference), 0u);
  }
}

}  // namespace
}  // namespace kestro

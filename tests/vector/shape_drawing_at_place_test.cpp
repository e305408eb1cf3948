// A shape the engine drew whose drawing the area around the canvas cuts stands where its whole
// drawing does, and layer_with_shape_drawing_at_place gives all of that drawing: the pixels a
// drawing of the whole shape at once gives there, however much of it the area holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/layer.h"
#include "model/path_raster.h"
#include "model/pattern_store.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "path_builders.h"
#include "vector/shape_place.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// A 4 x 3 tile of strong contrasts, "checks".
const PatternStore& checks_tiles() {
  static const PatternStore store = [] {
    PatternStore made;
    PatternResource tile;
    tile.id = "checks";
    tile.tile = PixelBuffer(4, 3, PixelFormat::rgba8());
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        std::uint8_t* p = tile.tile.pixel(x, y);
        const bool dark = (x + y) % 2 == 0;
        p[0] = dark ? 10 : 240;
        p[1] = static_cast<std::uint8_t>(60 * x);
        p[2] = static_cast<std::uint8_t>(90 * y);
        p[3] = 255;
      }
    }
    made.resources.push_back(tile);
    return made;
  }();
  return store;
}

enum class PlacePaint { colour, gradient, pattern };

VectorShapeContent placed_ellipse(double x0, double y0, double x1, double y1, PlacePaint paint, double feather) {
  VectorShapeContent shape;
  shape.path = test::path_of({test::ellipse(x0, y0, x1, y1)});
  shape.fill.color = {200, 60, 30};
  shape.stroke.enabled = true;
  shape.stroke.width = 4;
  shape.stroke.content.color = {10, 90, 240};
  shape.feather = feather;
  if (paint == PlacePaint::gradient) {
    shape.fill.kind = VectorFillKind::gradient;
    shape.fill.gradient.angle = 30.0f;
    shape.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                       GradientColorStop{1.0f, {250, 210, 0}, 0.5f, 0}};
    shape.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  if (paint == PlacePaint::pattern) {
    shape.fill.kind = VectorFillKind::pattern;
    shape.fill.pattern_id = "checks";
    shape.fill.pattern_scale = 1.5;
  }
  return shape;
}

// On a 200 x 160 canvas the drawing is held over the canvas and 256 pixels around it, x from
// -256 to 456 and y from -256 to 416. Shapes across each side of that area, and one wholly past
// it, with a colour, an aligned gradient (which spans the whole shape) or a pattern.
TEST(ShapePlace, AShapeTheAreaCutsGivesAllOfItsDrawingAtItsPlace) {
  struct Case {
    const char* name;
    std::array<double, 4> box;
    PlacePaint paint = PlacePaint::colour;
    double feather = 0;
  };
  const Case cases[] = {
      {"across the area's right side", {380.5, 30.25, 560.75, 130.5}},
      {"across the area's left side", {-330.25, 20.5, -180.5, 120.25}},
      {"across the area's top side", {30.5, -330.75, 150.25, -200.5}, PlacePaint::gradient},
      {"across the area's bottom side", {20.25, 360.5, 170.5, 470.75}, PlacePaint::pattern},
      {"across the right side, feathered 3", {400.5, 40.5, 520.25, 120.75}, PlacePaint::colour, 3},
      {"across the left side, a gradient", {-320.5, 30.5, -150.25, 140.75}, PlacePaint::gradient},
      {"wholly past the right side", {600.5, 40.5, 720.25, 110.75}},
  };
  const Rect canvas{0, 0, 200, 160};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(9, c.name, PixelBuffer());
    layer.set_vector_shape(placed_ellipse(c.box[0], c.box[1], c.box[2], c.box[3], c.paint, c.feather));
    update_vector_shape_raster(layer, canvas, &checks_tiles());
    const VectorShapeContent& shape = *layer.vector_shape();
    const std::optional<Rect> reach = vector_shape_reach(shape);
    ASSERT_TRUE(reach);
    // The whole shape drawn at once, over a window holding all it reaches.
    const VectorPaintBounds paint = vector_shape_paint_bounds(layer, shape, canvas);
    const ShapeRasterResult all = draw_vector_shape(shape, *reach, &checks_tiles(), &layer, &paint);
    const PathRaster whole = path_raster_trimmed(PathRaster{*reach, all.bounds, all.image, all.beyond});
    ASSERT_FALSE(whole.bounds.empty());
    ASSERT_EQ(vector_shape_place(layer), std::optional<Rect>(whole.bounds));
    // The area holds only a part of it.
    const Rect held = std::as_const(layer).pixels().empty() ? Rect{} : layer.bounds();
    ASSERT_NE(intersect_rect(held, whole.bounds), whole.bounds);

    std::vector<Rect> asked;
    const Layer placed = layer_with_shape_drawing_at_place(layer, canvas, &checks_tiles(), [&](Rect rect) {
      asked.push_back(rect);
      return true;
    });
    EXPECT_EQ(asked, std::vector<Rect>{whole.bounds});
    ASSERT_EQ(placed.bounds(), whole.bounds);
    const PixelBuffer& got = placed.pixels();
    ASSERT_EQ(got.width(), whole.pixels.width());
    ASSERT_EQ(got.height(), whole.pixels.height());
    std::size_t differing = 0;
    for (int y = 0; y < got.height(); ++y) {
      const auto a = got.row(y);
      const auto b = whole.pixels.row(y);
      for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    }
    EXPECT_EQ(differing, 0u);

    // Refused, the copy holds what the area holds.
    const Layer refused = layer_with_shape_drawing_at_place(layer, canvas, &checks_tiles(), [](Rect) { return false; });
    EXPECT_EQ(refused.bounds(), layer_with_whole_shape_drawing(layer, canvas).bounds());
  }
}

}  // namespace
}  // namespace kestro

// Tests of where a feathered shape layer stands: the place its layer reports holds every pixel of
// its whole drawing that differs from its colour beyond, and little more, against the drawing
// worked out whole: the sharp drawing over a window holding all of it, blurred as one plane.
#include "vector/shape_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "model/mask_feather.h"
#include "model/vector_layer.h"
#include "vector/feathered_drawing_reference.h"
#include "vector/path_builders.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro {
namespace {

const Rect kPlaceCanvas{0, 0, 60, 50};

VectorShapeContent solid_shape(const VectorPath& path, RgbColor color = {200, 40, 30}) {
  VectorShapeContent content;
  content.path = path;
  content.fill.kind = VectorFillKind::solid;
  content.fill.color = color;
  return content;
}

// The smallest rectangle of the whole feathered drawing's pixels that differ from its colour
// beyond, worked out over `window` (which holds it all, and the blur's reach around it).
Rect whole_drawing_shows(const VectorShapeContent& content, Rect window) {
  return path_raster_trimmed_bounds(test::whole_feathered_drawing(content, window));
}

TEST(ShapePlace, AFeatheredShapeStandsWhereItsWholeDrawingShows) {
  VectorShapeContent stroked = solid_shape(test::path_of({test::ellipse(12.3, 10.7, 44.5, 38.2)}));
  stroked.stroke.enabled = true;
  stroked.stroke.width = 3;
  stroked.stroke.content.kind = VectorFillKind::solid;
  stroked.stroke.content.color = {10, 200, 60};
  VectorShapeContent density = solid_shape(test::path_of({test::polygon({{30, 4}, {52, 25}, {30, 46}, {8, 25}})}));
  density.density = 200;
  VectorShapeContent far = solid_shape(test::path_of({test::rectangle(330.5, 20, 352, 31.25)}));
  VectorShapeContent speck = solid_shape(test::path_of({test::rectangle(28, 22, 31, 25)}));
  VectorShapeContent inverted = solid_shape(test::path_of({test::rectangle(20, 15, 40, 35)}));
  inverted.invert = true;
  const struct {
    const char* name;
    VectorShapeContent content;
    double feather;
  } cases[] = {
      {"an ellipse stroked in another colour", stroked, 4.0},
      {"a rhombus of density 200", density, 9.0},
      {"a bar past the area the drawing is held over", far, 12.0},
      {"a speck the feather blurs away", speck, 40.0},
      {"a square cut out of a fill", inverted, 6.0},
      {"a small feather", stroked, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = c.content;
    content.feather = c.feather;
    const std::array<int, 3> radii = mask_feather_box_radii(c.feather);
    const int reach = radii[0] + radii[1] + radii[2];
    Layer layer(1, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_vector_shape(content);
    update_vector_shape_raster(layer, kPlaceCanvas, nullptr);
    const Rect place = vector_shape_place(layer).value_or(layer.bounds());
    // The whole drawing over a window that holds the shape, its stroke and three reaches of the
    // blur around them.
    const Rect window{-4 * reach - 20, -4 * reach - 20, 400 + 8 * reach, 100 + 8 * reach};
    const Rect shows = whole_drawing_shows(content, window);
    if (shows.empty()) {
      EXPECT_TRUE(place.empty()) << place.x << "," << place.y << " " << place.width << "x" << place.height;
      continue;
    }
    EXPECT_EQ(intersect_rect(place, shows), shows)
        << "place " << place.x << "," << place.y << " " << place.width << "x" << place.height << ", shows " << shows.x
        << "," << shows.y << " " << shows.width << "x" << shows.height;
    EXPECT_LE(shows.x - place.x, 1);
    EXPECT_LE(shows.y - place.y, 1);
    EXPECT_LE(place.x + place.width - shows.x - shows.width, 1);
    EXPECT_LE(place.y + place.height - shows.y - shows.height, 1);
  }
}

// Over a colour beyond that shows (a density, an inverted outline), a feather reaching farther
// than a few dozen pixels stands where the blur can move any of the planes it works on (alpha,
// colours) off their values beyond: it holds every pixel that differs, and the planes that move
// lie within it, a few pixels short of its sides.
TEST(ShapePlace, ALongFeatherOverAColourBeyondStandsWhereItsPlanesMove) {
  VectorShapeContent density = solid_shape(test::path_of({test::polygon({{30, 4}, {52, 25}, {30, 46}, {8, 25}})}));
  density.density = 200;
  VectorShapeContent faint = solid_shape(test::path_of({test::ellipse(12.3, 10.7, 44.5, 38.2)}), {20, 90, 250});
  faint.density = 254;
  VectorShapeContent inverted = solid_shape(test::path_of({test::rectangle(20, 15, 40, 35)}));
  inverted.invert = true;
  const struct {
    const char* name;
    VectorShapeContent content;
    double feather;
  } cases[] = {
      {"a rhombus of density 200", density, 30.0},
      {"an ellipse of density 254", faint, 60.0},
      {"a square cut out of a fill", inverted, 25.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = c.content;
    content.feather = c.feather;
    const int reach = mask_feather_reach(c.feather);
    ASSERT_GT(reach, 64);
    Layer layer(1, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_vector_shape(content);
    update_vector_shape_raster(layer, kPlaceCanvas, nullptr);
    const Rect place = vector_shape_place(layer).value_or(layer.bounds());
    const Rect window{-3 * reach - 20, -3 * reach - 20, 100 + 6 * reach, 100 + 6 * reach};
    const Rect shows = whole_drawing_shows(content, window);
    const Rect planes = test::whole_feathered_planes_depart(content, window);
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(intersect_rect(planes, shows), shows);
    EXPECT_EQ(intersect_rect(place, planes), planes);
    const int slack = 2 + reach / 10;
    EXPECT_LE(planes.x - place.x, slack);
    EXPECT_LE(planes.y - place.y, slack);
    EXPECT_LE(place.x + place.width - planes.x - planes.width, slack);
    EXPECT_LE(place.y + place.height - planes.y - planes.height, slack);
  }
}

// A feathered shape stands where it can show whether its area cuts it or not: moved from past
// the area into it (and back), its place moves by exactly the step, and it is where a fresh
// drawing of the moved shape puts it.
TEST(ShapePlace, AFeatheredShapeKeepsItsPlaceAcrossTheAreasEdge) {
  const Rect canvas{0, 0, 200, 160};
  VectorShapeContent content = solid_shape(test::path_of({test::rectangle(600.5, 60, 640, 80.5)}));
  content.feather = 100;
  Layer layer(1, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, canvas, nullptr);
  const std::optional<Rect> start = vector_shape_place(layer);
  ASSERT_TRUE(start);
  Rect want = *start;
  for (const auto& [dx, dy] : {std::pair{-500, 7}, std::pair{-3, -2}, std::pair{480, 0}}) {
    SCOPED_TRACE(testing::Message() << "moved by " << dx << ", " << dy);
    test::move_shape_layer(layer, dx, dy, canvas);
    want = {want.x + dx, want.y + dy, want.width, want.height};
    EXPECT_EQ(vector_shape_place(layer).value_or(layer.bounds()), want);
    Layer fresh(1, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    fresh.set_vector_shape(*layer.vector_shape());
    update_vector_shape_raster(fresh, canvas, nullptr);
    EXPECT_EQ(vector_shape_place(fresh).value_or(fresh.bounds()), want);
  }
}

}  // namespace
}  // namespace kestro

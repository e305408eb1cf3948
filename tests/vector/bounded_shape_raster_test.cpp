// Shapes hold only what their outline, stroke and feather reach near the canvas, with the colour
// a fill shows beyond the outline (a density, an inverted, switched-off or missing outline, a
// first shape that subtracts) kept beside: the layer's pixels widened with that colour are, to
// the byte, the drawing of the whole area at once (rasterize_vector_shape over it), and a moved
// raster is exactly a fresh drawing of the moved shape, at every edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/layer.h"
#include "model/layer_style_gradient.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "path_builders.h"
#include "model/path_raster.h"
#include "model/pattern_store.h"
#include "vector/detail/bounded_coverage.h"
#include "vector/shape_apart_images.h"
#include "vector/shape_place.h"
#include "vector/shape_raster.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster_moves.h"

namespace kestro {
namespace {

struct BoundedCase {
  std::string name;
  VectorPath path;
  std::uint8_t density = 255;
  bool invert = false;
  bool disabled = false;
  bool stroked = false;
  double stroke_width = 6;
  std::uint8_t alignment = 1;
  double feather = 0;
  bool compound = false;  // the path's two shape groups drawn as two parts of their own
  bool gradient = false;  // the fill (and a stroke) a linear gradient aligned with the layer
  int moves = 24;         // moves of the walk
  bool pattern = false;   // the fill a pattern going with the layer
  std::array<double, 2> pattern_phase{0.25, -1.5};
};

// One 3 x 2 tile, "t".
const PatternStore& patterns() {
  static const PatternStore store = [] {
    PatternStore made;
    PatternResource tile;
    tile.id = "t";
    tile.tile = PixelBuffer(3, 2, PixelFormat::rgba8());
    const std::uint8_t values[] = {0, 200, 90, 255, 30, 150};
    for (int i = 0; i < 6; ++i) {
      std::uint8_t* p = tile.tile.pixel(i % 3, i / 3);
      p[0] = values[i];
      p[1] = static_cast<std::uint8_t>(255 - values[i]);
      p[2] = 40;
      p[3] = static_cast<std::uint8_t>(120 + values[i] / 2);
    }
    made.resources.push_back(tile);
    return made;
  }();
  return store;
}

LayerStyleGradient ramp(float angle) {
  LayerStyleGradient gradient;
  gradient.style = 0;
  gradient.angle = angle;
  gradient.align = true;
  gradient.dither = true;
  gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                          GradientColorStop{1.0f, {250, 210, 0}, 0.5f, 0}};
  gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.6f, 0.5f}};
  return gradient;
}

VectorShapeContent shape_of(const BoundedCase& c) {
  VectorShapeContent shape;
  shape.path = c.path;
  shape.density = c.density;
  shape.invert = c.invert;
  shape.disabled = c.disabled;
  shape.fill.color = {200, 60, 30};
  shape.stroke.enabled = c.stroked;
  shape.stroke.width = c.stroke_width;
  shape.stroke.alignment = c.alignment;
  shape.stroke.content.color = {10, 90, 240};
  shape.feather = c.feather;
  if (c.gradient) {
    shape.fill.kind = VectorFillKind::gradient;
    shape.fill.gradient = ramp(30.0f);
    shape.stroke.content.kind = VectorFillKind::gradient;
    shape.stroke.content.gradient = ramp(120.0f);
  }
  if (c.pattern) {
    shape.fill.kind = VectorFillKind::pattern;
    shape.fill.pattern_id = "t";
    shape.fill.pattern_scale = 1.5;
    shape.fill.pattern_phase_x = c.pattern_phase[0];
    shape.fill.pattern_phase_y = c.pattern_phase[1];
  }
  if (c.compound) {
    VectorShapePart first;
    first.shape_groups = {0};
    first.fill.color = {200, 60, 30};
    VectorShapePart second;
    second.shape_groups = {1};
    second.fill.color = {20, 40, 220};
    second.stroke.enabled = true;
    second.stroke.width = 3;
    second.stroke.content.color = {250, 250, 10};
    second.opacity = 0.6f;
    shape.parts = {first, second};
  }
  return shape;
}

std::vector<BoundedCase> bounded_cases() {
  const VectorPath ellipse = test::path_of({test::ellipse(40.3, 30.6, 170.2, 120.9)});
  const VectorPath off_edge = test::path_of({test::ellipse(-30.5, 150.25, 90.75, 260.5)});
  const VectorPath holed = test::path_of({test::rectangle(20, 20, 180, 140), test::ellipse(60, 50, 120, 100, 0, 2)});
  const VectorPath first_subtracts = test::path_of({test::ellipse(50.5, 40.25, 150.75, 120.5, 0, 2)});
  const VectorPath operations = test::path_of({test::ellipse(20.3, 20.6, 120.2, 110.9, 0, 1),
                                               test::ellipse(70.5, 40.5, 180.5, 140.5, 1, 2),
                                               test::rectangle(30, 60, 170, 90, 2, 3),
                                               test::ellipse(90.25, 10.75, 130.5, 150.25, 3, 0)});
  const VectorPath large = test::path_of({test::ellipse(-600.5, -420.25, 880.75, 610.5)});
  const VectorPath two_groups = test::path_of({test::ellipse(20.3, 20.6, 120.2, 110.9, 0),
                                               test::ellipse(70.5, 40.5, 180.5, 140.5, 1)});
  const VectorPath off_edge_groups = test::path_of({test::ellipse(-40.3, 20.6, 60.2, 110.9, 0),
                                                    test::rectangle(150.5, 100.5, 260.5, 190.5, 1)});
  return {
      {"density 128", ellipse, 128},
      {"density 128, stroked", ellipse, 128, false, false, true},
      {"density 40, stroked outside, past the canvas", off_edge, 40, false, false, true, 9, 2},
      {"density 204, a hole", holed, 204},
      {"inverted, stroked inside", ellipse, 255, true, false, true, 5, 0},
      {"inverted, density 90", ellipse, 90, true},
      {"disabled outline", ellipse, 255, false, true, true},
      {"disabled outline, density 128", ellipse, 128, false, true},
      {"no path", VectorPath{}, 255},
      {"no path, density 77", VectorPath{}, 77},
      {"feathered 3", ellipse, 255, false, false, false, 6, 1, 3},
      {"feathered 8, stroked, past the canvas", off_edge, 255, false, false, true, 5, 2, 8},
      {"plain, stroked", ellipse, 255, false, false, true},
      {"density 128, feathered 6, stroked", ellipse, 128, false, false, true, 4, 1, 6},
      {"first shape subtracts", first_subtracts, 255},
      {"first shape subtracts, density 150, feathered 2", first_subtracts, 150, false, false, false, 6, 1, 2},
      {"shapes subtracted, intersected, excluded", operations, 255, false, false, true, 3},
      {"larger than the area, stroked", large, 255, false, false, true, 7},
      {"larger than the area, density 90, feathered 4", large, 90, false, false, false, 6, 1, 4},
      {"two parts", two_groups, 255, false, false, false, 6, 1, 0, true},
      {"two parts past the canvas, density 100", off_edge_groups, 100, false, false, false, 6, 1, 0, true},
      {"gradient", ellipse, 255, false, false, false, 6, 1, 0, false, true},
      {"gradient, stroked gradient, past the canvas", off_edge, 255, false, false, true, 5, 2, 0, false, true},
      {"gradient larger than the area, stroked gradient", large, 255, false, false, true, 7, 1, 0, false, true, 8},
      {"gradient larger than the area, feathered 3", large, 255, false, false, false, 6, 1, 3, false, true, 8},
      {"gradient, density 128", ellipse, 128, false, false, false, 6, 1, 0, false, true},
      {"pattern, no path", VectorPath{}, 255, false, false, false, 6, 1, 0, false, false, 10, true},
      {"pattern, inverted, stroked, past the canvas", off_edge, 255, true, false, true, 5, 2, 0, false, false, 10,
       true},
      {"pattern, density 128, feathered 2", ellipse, 128, false, false, false, 6, 1, 2, false, false, 10, true},
      {"inverted gradient, stroked gradient, past the canvas", off_edge, 255, true, false, true, 5, 2, 0, false,
       true, 8},
  };
}

void expect_same_pixels(const PixelBuffer& got, const PixelBuffer& want, const std::string& what) {
  ASSERT_EQ(got.width(), want.width()) << what;
  ASSERT_EQ(got.height(), want.height()) << what;
  std::size_t differing = 0;
  for (int y = 0; y < want.height(); ++y) {
    const auto a = got.row(y);
    const auto b = want.row(y);
    for (std::size_t i = 0; i < b.size(); ++i) differing += a[i] != b[i];
  }
  EXPECT_EQ(differing, 0u) << what;
}

// The drawing the layer stands for, against its area drawn at once (rasterize_vector_shape):
// the layer's pixels are that drawing cut to what differs from the colour beyond, its whole
// drawing the same over the rectangle it covers, its fill and stroke apart the same, and the
// alpha a reader samples the same.
void expect_area_drawing(const Layer& layer, Rect canvas, const std::string& what) {
  const VectorShapeContent& shape = *layer.vector_shape();
  ASSERT_FALSE(shape.raster_area.empty()) << what;
  const VectorPaintBounds paint = vector_shape_paint_bounds(layer, shape, canvas);
  const ShapeRasterResult reference = rasterize_vector_shape(shape, shape.raster_area, &patterns(), &layer, &paint);
  const auto over = [&](const PixelBuffer& image, Rect rect) {
    return path_raster_pixels_over(PathRaster{shape.raster_area, reference.bounds, image, {0, 0, 0, 0}}, rect);
  };
  const PathRaster trimmed = path_raster_trimmed(
      PathRaster{shape.raster_area, reference.bounds, reference.image, shape.raster_beyond});
  EXPECT_EQ(layer.bounds(), trimmed.bounds) << what;
  expect_same_pixels(layer.pixels(), over(reference.image, layer.bounds()), what + ": pixels");
  // A drawing of all the shape reaches at once, its gradients spanning what it drew: the area's
  // drawing is the part of it the area holds, however much of the shape the area cuts away.
  if (const std::optional<Rect> reach = vector_shape_reach(shape)) {
    const Rect all = unite_rect(*reach, shape.raster_area);
    const VectorPaintBounds own{canvas, std::nullopt, std::nullopt};
    const ShapeRasterResult uncut = draw_vector_shape(shape, all, &patterns(), &layer, &own);
    expect_same_pixels(layer.pixels(),
                       path_raster_pixels_over(PathRaster{all, uncut.bounds, uncut.image, uncut.beyond}, layer.bounds()),
                       what + ": the part of the whole shape's drawing");
  }
  const Layer whole = layer_with_whole_shape_drawing(layer, canvas);
  expect_same_pixels(whole.pixels(), over(reference.image, whole.bounds()), what + ": whole drawing");
  if (!reference.fill_image.empty() && !layer.pixels().empty()) {
    const std::shared_ptr<const ShapeApartImages> apart = vector_shape_apart_images(layer, canvas, &patterns());
    ASSERT_TRUE(apart) << what;
    expect_same_pixels(apart->fill, over(reference.fill_image, layer.bounds()), what + ": fill");
    expect_same_pixels(apart->stroke, over(reference.stroke_image, layer.bounds()), what + ": stroke");
  }
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 70}, {199, 159}, {3, 150}}) {
    const std::uint8_t want = whole.bounds().contains(x, y)
                                  ? whole.pixels().pixel(x - whole.bounds().x, y - whole.bounds().y)[3]
                                  : 0;
    EXPECT_EQ(shape_drawing_alpha_at(layer, x, y), want) << what << " at " << x << ", " << y;
  }
}

TEST(BoundedShapeRaster, HeldPixelsAreTheAreasDrawing) {
  const Rect canvas{0, 0, 200, 160};
  for (const BoundedCase& c : bounded_cases()) {
    Layer layer(7, c.name, PixelBuffer());
    layer.set_vector_shape(shape_of(c));
    update_vector_shape_raster(layer, canvas, &patterns());
    const VectorShapeContent& shape = *layer.vector_shape();
    // What is held lies within the area, and within what the outline, the stroke and the
    // feather reach.
    EXPECT_EQ(intersect_rect(layer.bounds(), shape.raster_area), layer.bounds()) << c.name;
    if (const std::optional<Rect> reach = vector_shape_reach(shape); reach && !layer.bounds().empty()) {
      EXPECT_EQ(intersect_rect(layer.bounds(), *reach), layer.bounds()) << c.name;
    }
    expect_area_drawing(layer, canvas, c.name);
  }
}

// Moves the layer's shape by (dx, dy) as the editor moves a shape: its path moved and kept on the
// file's points and the drawing grid, its pattern going with it, its pixels' bounds offset, and
// its drawing moved along (move_vector_shape_raster).
void move_shape(Layer& layer, int dx, int dy, Rect canvas) {
  const VectorShapeContent before = *layer.vector_shape();
  VectorShapeContent moved = before;
  translate_vector_shape_content(moved, dx, dy);
  moved.fill.pattern_phase_x += dx;
  moved.fill.pattern_phase_y += dy;
  store_path_coordinates(moved.path, canvas.width, canvas.height);
  layer.set_vector_shape_translated(moved);
  const Rect b = layer.bounds();
  layer.set_bounds({b.x + dx, b.y + dy, b.width, b.height});
  move_vector_shape_raster(layer, before, dx, dy, canvas, &patterns());
}

// The moved layer against a fresh drawing of its shape: what the area holds is the fresh
// drawing's, to the byte; what the layer keeps past the area for later moves is the moved shape's
// drawing there too; its whole drawing, area, colour beyond and place are the fresh drawing's.
void expect_fresh_drawing(const Layer& layer, Rect canvas, const std::string& what) {
  Layer drawn(7, layer.name(), PixelBuffer());
  drawn.set_vector_shape(*layer.vector_shape());
  update_vector_shape_raster(drawn, canvas, &patterns());
  const PathRaster held = path_raster_trimmed(shape_image_raster(layer));
  ASSERT_EQ(held.bounds, drawn.bounds()) << what;
  expect_same_pixels(held.pixels, std::as_const(drawn).pixels(), what);
  const PathRaster image = shape_image_raster(layer);
  for (const Rect past : rect_outside(image.pixels.empty() ? Rect{} : image.bounds, image.area)) {
    const VectorPaintBounds paint = vector_shape_paint_bounds(layer, *layer.vector_shape(), canvas);
    const ShapeRasterResult kept = draw_vector_shape(*layer.vector_shape(), past, &patterns(), &layer, &paint);
    expect_same_pixels(path_raster_pixels_over(PathRaster{image.bounds, image.bounds, image.pixels, {}}, past),
                       path_raster_pixels_over(PathRaster{past, kept.bounds, kept.image, kept.beyond}, past),
                       what + ": pixels kept past the area");
  }
  const Layer whole = layer_with_whole_shape_drawing(layer, canvas);
  const Layer drawn_whole = layer_with_whole_shape_drawing(drawn, canvas);
  ASSERT_EQ(whole.bounds(), drawn_whole.bounds()) << what;
  expect_same_pixels(whole.pixels(), drawn_whole.pixels(), what + ": whole drawing");
  EXPECT_EQ(layer.vector_shape()->raster_area, drawn.vector_shape()->raster_area) << what;
  EXPECT_EQ(layer.vector_shape()->raster_beyond, drawn.vector_shape()->raster_beyond) << what;
  // Where the whole drawing stands moves with it, however much of it the area holds.
  EXPECT_EQ(vector_shape_place(layer).value_or(layer.bounds()), vector_shape_place(drawn).value_or(drawn.bounds()))
      << what;
}

// Seeded walks of every case, with steps of up to 60 pixels that cross every edge of the
// canvas and take it off the canvas and back: after each move, the layer is to the byte what
// drawing the moved shape at once gives.
TEST(BoundedShapeRaster, AMovedRasterIsTheMovedShapesDrawing) {
  const Rect canvas{0, 0, 200, 160};
  std::mt19937 random(81);
  std::uniform_int_distribution<int> step(-60, 60);
  for (const BoundedCase& c : bounded_cases()) {
    Layer layer(7, c.name, PixelBuffer());
    layer.set_vector_shape(shape_of(c));
    update_vector_shape_raster(layer, canvas, &patterns());
    for (int i = 0; i < c.moves; ++i) {
      const int dx = step(random);
      const int dy = i % 5 == 4 ? 0 : step(random);
      move_shape(layer, dx, dy, canvas);
      expect_fresh_drawing(layer, canvas, c.name + ", move " + std::to_string(i) + " by " + std::to_string(dx) +
                                              ", " + std::to_string(dy));
    }
  }
}

// The area a drawing is held over reaches 256 pixels past the canvas. Shapes of a few kinds are
// walked out across each side of it, drawn afresh out there (as reading a file draws them, their
// pixels cut to the area) and walked back, in seeded steps of 30 to 80 pixels along the axis (and
// a few across it), so that what a move brings into the area comes in at every side, beside
// pixels carried along and beside none: after each move the layer is to the byte what drawing the
// moved shape at once gives.
TEST(BoundedShapeRaster, AShapeWalkedAcrossEachSideOfItsAreaIsTheMovedShapesDrawing) {
  const Rect canvas{0, 0, 200, 160};
  const VectorPath ellipse = test::path_of({test::ellipse(40.3, 30.6, 170.2, 120.9)});
  const VectorPath two_groups = test::path_of({test::ellipse(20.3, 20.6, 120.2, 110.9, 0),
                                               test::ellipse(70.5, 40.5, 180.5, 140.5, 1)});
  // A pattern whose phase the painter takes in single precision, just short of 2^20 pixels: past
  // it the steps are twice as coarse (1/8 pixel), so a move across it moves the tile by 1/16 of a
  // pixel more or less than its step.
  BoundedCase pattern_far{"pattern phased near 2^20, stroked", ellipse, 255, false, false, true};
  pattern_far.pattern = true;
  pattern_far.pattern_phase = {1048575.3, -1048575.3};
  const std::vector<BoundedCase> cases{
      {"plain, stroked", ellipse, 255, false, false, true},
      {"density 128, stroked outside", ellipse, 128, false, false, true, 5, 2},
      {"inverted, stroked inside", ellipse, 255, true, false, true, 5, 0},
      {"gradient, stroked gradient", ellipse, 255, false, false, true, 5, 1, 0, false, true},
      {"two parts", two_groups, 255, false, false, false, 6, 1, 0, true},
      pattern_far,
  };
  // Each leg: the axis's step direction and how far the walk goes before it turns back.
  struct Leg {
    const char* side;
    int x;
    int y;
    int reach;
  };
  constexpr Leg kLegs[] = {{"left", -1, 0, 760}, {"top", 0, -1, 700}, {"right", 1, 0, 760}, {"bottom", 0, 1, 700}};
  std::mt19937 random(90);
  std::uniform_int_distribution<int> along(30, 80);
  std::uniform_int_distribution<int> across(-9, 9);
  for (const BoundedCase& c : cases) {
    Layer layer(7, c.name, PixelBuffer());
    layer.set_vector_shape(shape_of(c));
    update_vector_shape_raster(layer, canvas, &patterns());
    for (const Leg& leg : kLegs) {
      int aside = 0;
      for (const int sign : {1, -1}) {
        int gone = 0;
        for (int i = 0; gone < leg.reach; ++i) {
          const int step = std::min(along(random), leg.reach - gone);
          gone += step;
          // Out with a little drift across the axis, back on the way it came.
          const int drift = sign > 0 && i % 3 == 2 ? across(random) : (sign < 0 && gone == leg.reach ? -aside : 0);
          aside += drift;
          const int dx = leg.x * step * sign + (leg.x == 0 ? drift : 0);
          const int dy = leg.y * step * sign + (leg.y == 0 ? drift : 0);
          move_shape(layer, dx, dy, canvas);
          expect_fresh_drawing(layer, canvas, c.name + ", " + leg.side + (sign > 0 ? " out" : " back") + ", by " +
                                                  std::to_string(dx) + ", " + std::to_string(dy));
        }
        // Out there the shape is drawn afresh, as reading a file or changing its look draws it:
        // its pixels then hold what the area holds, and all the way back its drawing comes in.
        if (sign > 0) update_vector_shape_raster(layer, canvas, &patterns());
      }
    }
  }
}

// A shape parked far past its area (its pixels hold nothing there) or across its side (they hold
// a part) moved onto the canvas at once, and one moved across the area's side at once, are their
// fresh drawings: what the move brings into the area is drawn in pieces beside the pixels carried
// along, and an aligned gradient in a piece spans the whole shape however much of it the area held
// before or holds after.
TEST(BoundedShapeRaster, AShapeMovedFarAtOnceIsTheMovedShapesDrawing) {
  const Rect canvas{0, 0, 200, 160};
  const VectorPath ellipse = test::path_of({test::ellipse(40.3, 30.6, 170.2, 120.9)});
  const std::vector<BoundedCase> cases{
      {"plain, stroked", ellipse, 255, false, false, true},
      {"gradient", ellipse, 255, false, false, false, 6, 1, 0, false, true},
      {"gradient, stroked gradient outside", ellipse, 255, false, false, true, 5, 2, 0, false, true},
      {"gradient, feathered 3", ellipse, 255, false, false, false, 6, 1, 3, false, true},
  };
  // From where the shape was drawn to where it is moved at once.
  const std::pair<std::array<int, 2>, std::array<int, 2>> moves[] = {
      {{900, 20}, {-900, -20}},  // parked far right, back onto the canvas
      {{20, -800}, {-30, 790}},  // parked far above, back onto the canvas
      {{380, 0}, {-300, 10}},    // across the area's right side (held in part), onto the canvas
      {{10, -300}, {5, 290}},    // across the area's top side (held in part), onto the canvas
      {{0, 0}, {430, 5}},        // from the canvas across the area's right side
      {{-700, 0}, {460, 10}},    // parked far left, across the area's left side
  };
  for (const BoundedCase& c : cases) {
    for (const auto& [out, back] : moves) {
      Layer layer(7, c.name, PixelBuffer());
      VectorShapeContent shape = shape_of(c);
      translate_vector_shape_content(shape, out[0], out[1]);
      store_path_coordinates(shape.path, canvas.width, canvas.height);
      layer.set_vector_shape(std::move(shape));
      update_vector_shape_raster(layer, canvas, &patterns());
      move_shape(layer, back[0], back[1], canvas);
      expect_fresh_drawing(layer, canvas,
                           c.name + ", drawn at " + std::to_string(out[0]) + ", " + std::to_string(out[1]) +
                               " and moved by " + std::to_string(back[0]) + ", " + std::to_string(back[1]));
    }
  }
}

// A shape feathered farther than a move's slack that shows past the area its drawing is held
// over is held that slack past the area too: over the area its pixels are the area's drawing,
// past it the drawing there, no farther than the slack; the moves that stay within the slack
// carry them along without drawing, each leaving what drawing the moved shape afresh gives.
TEST(BoundedShapeRaster, AWideFeatherPastTheAreaIsHeldASlackFurther) {
  const Rect canvas{0, 0, 60, 50};
  VectorShapeContent shape;
  shape.path = test::path_of({test::rectangle(230.5, -40, 400, 90.25)});
  shape.fill.kind = VectorFillKind::solid;
  shape.fill.color = {30, 140, 220};
  shape.feather = 100;  // box radii 99, 99 and 100
  Layer layer(7, "wide feather", PixelBuffer());
  layer.set_vector_shape(shape);
  update_vector_shape_raster(layer, canvas, nullptr);
  for (int i = 0; i < 4; ++i) {
    const std::string what = "after " + std::to_string(i) + " moves";
    const PathRaster image = shape_image_raster(layer);
    ASSERT_FALSE(image.pixels.empty()) << what;
    ASSERT_NE(intersect_rect(image.bounds, image.area), image.bounds) << what;
    EXPECT_EQ(intersect_rect(image.bounds, render_detail::grown_rect(image.area, kPathRasterSlack)), image.bounds)
        << what;
    const VectorPaintBounds paint = vector_shape_paint_bounds(layer, *layer.vector_shape(), canvas);
    const ShapeRasterResult area = draw_vector_shape(*layer.vector_shape(), image.area, nullptr, &layer, &paint);
    const PathRaster held = path_raster_trimmed(image);
    const PathRaster fresh = path_raster_trimmed(PathRaster{image.area, area.bounds, area.image, area.beyond});
    ASSERT_EQ(held.bounds, fresh.bounds) << what;
    expect_same_pixels(held.pixels, fresh.pixels, what);
    for (const Rect past : rect_outside(image.bounds, image.area)) {
      const ShapeRasterResult kept = draw_vector_shape(*layer.vector_shape(), past, nullptr, &layer, &paint);
      expect_same_pixels(path_raster_pixels_over(PathRaster{image.bounds, image.bounds, image.pixels, {}}, past),
                         path_raster_pixels_over(PathRaster{past, kept.bounds, kept.image, kept.beyond}, past),
                         what + ": pixels kept past the area");
    }
    if (i == 3) break;
    // A move of (-3, 2) whole pixels, as the editor moves a shape.
    const VectorShapeContent before = *layer.vector_shape();
    VectorShapeContent moved = before;
    translate_vector_shape_content(moved, -3, 2);
    store_path_coordinates(moved.path, canvas.width, canvas.height);
    layer.set_vector_shape_translated(moved);
    const Rect b = layer.bounds();
    layer.set_bounds({b.x - 3, b.y + 2, b.width, b.height});
    const auto storage = std::as_const(layer).pixels().storage_identity();
    move_vector_shape_raster(layer, before, -3, 2, canvas, nullptr);
    EXPECT_EQ(std::as_const(layer).pixels().storage_identity(), storage) << what << ": carried";
  }
}

}  // namespace
}  // namespace kestro

// Shapes whose fill shows beyond the outline as one colour keep only what the outline and the
// stroke reach: the layer's pixels widened with that colour over the window are, to the byte,
// the drawing of the whole window (rasterize_vector_shape over it), and moves that keep the
// raster are exactly a fresh drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/layer.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "path_builders.h"
#include "vector/shape_raster.h"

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
};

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
  return shape;
}

std::vector<BoundedCase> bounded_cases() {
  const VectorPath ellipse = test::path_of({test::ellipse(40.3, 30.6, 170.2, 120.9)});
  const VectorPath off_edge = test::path_of({test::ellipse(-30.5, 150.25, 90.75, 260.5)});
  const VectorPath holed = test::path_of({test::rectangle(20, 20, 180, 140), test::ellipse(60, 50, 120, 100, 0, 2)});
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

// The whole drawing the layer stands for, against the whole window drawn at once.
void expect_whole_window_drawing(const Layer& layer, const std::string& what) {
  const VectorShapeContent& shape = *layer.vector_shape();
  ASSERT_FALSE(shape.raster_window.empty()) << what;
  VectorShapeContent reference_shape = shape;
  const ShapeRasterResult reference =
      rasterize_vector_shape(reference_shape, shape.raster_window, nullptr, &layer, nullptr);
  const Layer whole = layer_with_whole_shape_drawing(layer);
  EXPECT_EQ(whole.bounds(), reference.bounds) << what;
  expect_same_pixels(whole.pixels(), reference.image, what + ": pixels");
  expect_same_pixels(whole.vector_shape()->fill_raster, reference.fill_image, what + ": fill");
  expect_same_pixels(whole.vector_shape()->stroke_raster, reference.stroke_image, what + ": stroke");
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 70}, {199, 159}, {3, 150}}) {
    const std::uint8_t want = whole.bounds().contains(x, y)
                                  ? whole.pixels().pixel(x - whole.bounds().x, y - whole.bounds().y)[3]
                                  : 0;
    EXPECT_EQ(shape_drawing_alpha_at(layer, x, y), want) << what << " at " << x << ", " << y;
  }
}

TEST(BoundedShapeRaster, WidenedPixelsAreTheWholeWindowsDrawing) {
  const Rect canvas{0, 0, 200, 160};
  for (const BoundedCase& c : bounded_cases()) {
    Layer layer(7, c.name, PixelBuffer());
    layer.set_vector_shape(shape_of(c));
    ASSERT_TRUE(vector_shape_drawn_bounded(*layer.vector_shape())) << c.name;
    update_vector_shape_raster(layer, canvas, nullptr);
    const VectorShapeContent& shape = *layer.vector_shape();
    // What is held covers no more than the outline and the stroke reach.
    EXPECT_LT(std::int64_t(layer.bounds().width) * layer.bounds().height,
              std::int64_t(shape.raster_window.width) * shape.raster_window.height)
        << c.name;
    const int beyond = c.feather > 0 ? 0 : c.invert || c.disabled || c.path.empty() ? 255 : 255 - c.density;
    EXPECT_EQ(shape.raster_beyond[3], beyond) << c.name;
    expect_whole_window_drawing(layer, c.name);
  }
}

// A raster that moves along with its shape is what drawing the moved shape gives; a move it
// cannot follow exactly (points off the drawing grid, or the drawing reaching the window's
// edge) is refused.
TEST(BoundedShapeRaster, ARasterMovesAlongOnlyWhereTheMovedDrawingIsTheSame) {
  const Rect canvas{0, 0, 200, 160};
  for (const BoundedCase& c : bounded_cases()) {
    if (c.path.empty() || c.disabled) continue;
    Layer layer(7, c.name, PixelBuffer());
    layer.set_vector_shape(shape_of(c));
    update_vector_shape_raster(layer, canvas, nullptr);
    layer.metadata()["kestro.vector.raster_status"] = "kestro_raster";
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{3, -2}, {-40, 25}, {17, 0}}) {
      const std::string what = c.name + " by " + std::to_string(dx) + ", " + std::to_string(dy);
      VectorShapeContent moved = *layer.vector_shape();
      translate_vector_shape_content(moved, dx, dy);
      const std::optional<Rect> window =
          vector_shape_raster_moves_along(layer, *layer.vector_shape(), moved, layer.bounds(), dx, dy, canvas);
      Layer drawn(7, c.name, PixelBuffer());
      drawn.set_vector_shape(moved);
      update_vector_shape_raster(drawn, canvas, nullptr);
      if (!window) {
        // Only shapes whose drawing the window cuts, or that stand past the origin, are refused.
        const Rect b = layer.bounds();
        const bool cut = b.x <= 0 || b.y <= 0 || b.x + b.width >= canvas.width || b.y + b.height >= canvas.height ||
                         drawn.bounds().x <= 0 || drawn.bounds().y <= 0 ||
                         drawn.bounds().x + drawn.bounds().width >= canvas.width ||
                         drawn.bounds().y + drawn.bounds().height >= canvas.height;
        EXPECT_TRUE(cut) << what;
        continue;
      }
      EXPECT_EQ(*window, drawn.vector_shape()->raster_window) << what;
      const Rect b = layer.bounds();
      EXPECT_EQ((Rect{b.x + dx, b.y + dy, b.width, b.height}), drawn.bounds()) << what;
      expect_same_pixels(layer.pixels(), drawn.pixels(), what);
      expect_same_pixels(layer.vector_shape()->fill_raster, drawn.vector_shape()->fill_raster, what + ": fill");
      expect_same_pixels(layer.vector_shape()->stroke_raster, drawn.vector_shape()->stroke_raster, what + ": stroke");
    }
  }
}

// Shapes whose surroundings are not one colour are drawn over their whole window as before.
TEST(BoundedShapeRaster, OtherShapesAreNotBounded) {
  VectorShapeContent gradient = shape_of(bounded_cases()[0]);
  gradient.fill.kind = VectorFillKind::gradient;
  VectorShapeContent plain = shape_of(bounded_cases()[1]);
  plain.density = 255;
  VectorShapeContent unfilled = shape_of(bounded_cases()[1]);
  unfilled.stroke.fill_enabled = false;
  for (const VectorShapeContent& shape : {gradient, plain, unfilled}) {
    EXPECT_FALSE(vector_shape_drawn_bounded(shape));
    Layer layer(7, "", PixelBuffer());
    layer.set_vector_shape(shape);
    update_vector_shape_raster(layer, Rect{0, 0, 200, 160}, nullptr);
    EXPECT_TRUE(layer.vector_shape()->raster_window.empty());
    EXPECT_FALSE(shape_drawing_held_apart(layer));
  }
}

}  // namespace
}  // namespace kestro

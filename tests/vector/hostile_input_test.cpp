// Paths and settings no editor would make: coordinates that are not finite or are huge, a
// million tiny dashes, a shape far from the canvas with a density below 255. Each finishes
// with its largest allocation watched by the replaced operator new.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/shape_drawing.h"
#include "support/bad_settings_support.h"
#include "support/pixel_bytes.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"
#include "vector/shape_raster.h"
#include "vector/stroke_outline.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

const Rect kHostileCanvas{0, 0, 1200, 600};

VectorStroke hostile_stroke(double width, VectorStrokeCap cap = VectorStrokeCap::round) {
  VectorStroke stroke;
  stroke.enabled = true;
  stroke.width = width;
  stroke.cap = cap;
  stroke.join = VectorStrokeJoin::round;
  stroke.content.kind = VectorFillKind::solid;
  return stroke;
}

// Fill, stroke, mask and layer raster of one path, each with the allocation watch.
void render_everything(const VectorPath& path) {
  test::reset_largest_allocation();
  (void)rasterize_vector_path(path, VectorRasterOptions{kHostileCanvas});
  (void)rasterize_vector_stroke(path, hostile_stroke(3), VectorRasterOptions{kHostileCanvas});
  Layer layer(1, "shape", PixelBuffer(8, 8, PixelFormat::rgba8()));
  LayerVectorMask mask;
  mask.path = path;
  mask.feather = 3;
  layer.set_vector_mask(mask);
  update_vector_mask_raster(layer, kHostileCanvas);
  VectorShapeContent content;
  content.path = path;
  content.stroke = hostile_stroke(3);
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, kHostileCanvas, nullptr);
  EXPECT_LT(test::largest_allocation(), test::kLargeAllocation);
}

TEST(HostileVectorInput, CoordinatesThatAreNotFiniteOrHuge) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {std::nan(""), inf, -inf, 1e9, -1e9, 1e300, -1e300,
                           std::numeric_limits<double>::max()}) {
    SCOPED_TRACE(bad);
    render_everything(test::path_of({test::polygon({{10, 10}, {bad, 20}, {30, bad}, {15, 40}})}));
    PathSubpath curve;
    curve.anchors = {{10, 10, bad, 10, 10, bad, false}, {50, 50, 50, bad, bad, 50, false}};
    render_everything(test::path_of({curve}));
  }
}

// A million dashes a little over 1/256 pixel long, on eight subpaths of 1,000 pixels: no
// subpath reaches the per-subpath limit, the path as a whole is drawn solid.
TEST(HostileVectorInput, AMillionTinyDashes) {
  VectorPath path;
  for (int i = 0; i < 8; ++i) {
    path.subpaths.push_back(test::polygon({{100, 100.0 + 50 * i}, {1100, 100.0 + 50 * i}}, false));
  }
  VectorStroke dashed = hostile_stroke(1);
  dashed.dash_pattern = {0.004, 0.004};
  test::reset_largest_allocation();
  const CoverageBuffer result = rasterize_vector_stroke(path, dashed, VectorRasterOptions{kHostileCanvas});
  EXPECT_LT(test::largest_allocation(), test::kLargeAllocation);
  const CoverageBuffer solid = rasterize_vector_stroke(path, hostile_stroke(1), VectorRasterOptions{kHostileCanvas});
  EXPECT_EQ(result.bounds, solid.bounds);
  EXPECT_EQ(kestro::test::stored_bytes(result.coverage), kestro::test::stored_bytes(solid.coverage));
}

// A small shape ten million pixels away with density 100: the layer is painted over the
// canvas only, with the uncovered area showing at 255 - 100.
TEST(HostileVectorInput, FarAwayShapeWithDensity) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(1e7, 1e7, 1e7 + 20, 1e7 + 20)});
  content.density = 100;
  Layer layer(1, "far", PixelBuffer(8, 8, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  test::reset_largest_allocation();
  update_vector_shape_raster(layer, kHostileCanvas, nullptr);
  EXPECT_LT(test::largest_allocation(), test::kLargeAllocation);
  // Nothing of the outline is near: the layer holds only the fill's colour beyond it, which
  // its drawing shows over the whole canvas.
  EXPECT_TRUE(layer.pixels().empty());
  const Layer whole = layer_with_whole_shape_drawing(layer, kHostileCanvas);
  EXPECT_EQ(whole.bounds(), kHostileCanvas);
  EXPECT_EQ(whole.pixels().pixel(1000, 500)[3], 155);
}

}  // namespace
}  // namespace kestro

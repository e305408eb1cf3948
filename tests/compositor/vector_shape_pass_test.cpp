// The vector-shape case of a pixel layer: fill effects drawn on the shape's fill raster and
// its stroke raster drawn again above them, and the layers that are drawn as ordinary pixel
// layers instead.
#include <gtest/gtest.h>

#include "model/vector_shape_content.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

const RgbColor kStroke{0, 200, 0};
const RgbColor kFill{200, 0, 0};
const RgbColor kBlue{0, 0, 255};

// A 4 x 1 shape layer: pixel 0 its stroke at half alpha, pixels 1 to 3 its fill; the fill
// and stroke rasters hold the two apart. A blue colour overlay is enabled.
Layer shape_layer(int raster_width = 4, float overlay_opacity = 1.0f) {
  PixelBuffer image = solid_pixels(4, 1, kFill);
  PixelBuffer fill = solid_pixels(raster_width, 1, kFill);
  PixelBuffer stroke = solid_pixels(raster_width, 1, kStroke, 0);
  image.pixel(0, 0)[0] = kStroke.r;
  image.pixel(0, 0)[1] = kStroke.g;
  image.pixel(0, 0)[2] = kStroke.b;
  image.pixel(0, 0)[3] = 128;
  fill.pixel(0, 0)[3] = 0;
  stroke.pixel(0, 0)[3] = 128;
  Layer layer(1, "shape", image);
  VectorShapeContent content;
  content.fill_raster = fill;
  content.stroke_raster = stroke;
  layer.set_vector_shape(content);
  LayerColorOverlay overlay;
  overlay.enabled = true;
  overlay.color = kBlue;
  overlay.opacity = overlay_opacity;
  layer.layer_style().color_overlays = {overlay};
  return layer;
}

TEST(VectorShapePass, OverlaysColourTheFillAndTheStrokeIsDrawnAbove) {
  struct Case {
    const char* name;
    Layer layer;
    FlatPixel stroke, fill;
  };
  Layer empty_rasters = shape_layer();
  VectorShapeContent without = *empty_rasters.vector_shape();
  without.stroke_raster = PixelBuffer();
  empty_rasters.set_vector_shape(without);
  const Case cases[] = {
      // The stroke at alpha a = 128/255, drawn twice: a + (1 - a) a of coverage.
      {"vector-shape case", shape_layer(), {0, 200, 0, 192}, {0, 0, 255, 255}},
      // Ordinary pixel layers: the overlay is folded into the whole layer, stroke included.
      {"rasters of another size", shape_layer(3), {0, 0, 255, 128}, {0, 0, 255, 255}},
      {"no stroke raster", std::move(empty_rasters), {0, 0, 255, 128}, {0, 0, 255, 255}},
      {"overlay of opacity 0", shape_layer(4, 0.0f), {0, 200, 0, 128}, {200, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Flattened out = flatten(document_of(4, 1, {c.layer}));
    EXPECT_EQ(out.at(0, 0), c.stroke);
    EXPECT_EQ(out.at(2, 0), c.fill);
  }
}

// Below full fill opacity the stroke raster is drawn with opacity x raster alpha x fill.
TEST(VectorShapePass, FillOpacityScalesTheRedrawnStroke) {
  Layer layer = shape_layer();
  layer.set_fill_opacity(0.5f);
  const Flattened out = flatten(document_of(4, 1, {std::move(layer)}));
  // Content at 0.25 (the stroke pixel's 0.5 times the fill), then the pass at 0.25 again.
  EXPECT_EQ(out.at(0, 0), (FlatPixel{0, 200, 0, 112}));
  EXPECT_EQ(out.at(2, 0).b, 255);
}

}  // namespace
}  // namespace kestro::test

// The vector-shape case of a pixel layer: fill effects drawn on the shape's fill raster and
// its stroke raster drawn again above them (and above the layers clipped to it), and the
// layers that are drawn as ordinary pixel layers instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "model/vector_shape_content.h"
#include "vector/shape_raster.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

const RgbColor kStroke{0, 200, 0};
const RgbColor kFill{200, 0, 0};
const RgbColor kBlue{0, 0, 255};

// A shape layer on a 4 x 1 canvas, drawn by the engine: the rectangle (1, 0) - (4, 1) filled
// red with a green stroke one pixel wide outside it at half opacity, so that on the canvas
// pixel 0 is its stroke at half alpha and pixels 1 to 3 its fill; the engine draws the fill and
// the stroke apart. A blue colour overlay is enabled.
Layer shape_layer(float overlay_opacity = 1.0f, bool stroked = true) {
  Layer layer(1, "shape", PixelBuffer());
  VectorShapeContent content;
  PathSubpath rectangle;
  for (const auto& [x, y] : {std::pair{1.0, 0.0}, {4.0, 0.0}, {4.0, 1.0}, {1.0, 1.0}}) {
    rectangle.anchors.push_back({x, y, x, y, x, y, false});
  }
  rectangle.closed = true;
  content.path.subpaths = {rectangle};
  content.fill.color = kFill;
  content.stroke.enabled = stroked;
  content.stroke.width = 1.0;
  content.stroke.alignment = 2;
  content.stroke.opacity = 0.5;
  content.stroke.content.color = kStroke;
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(content);
  update_vector_shape_raster(layer, Rect{0, 0, 4, 1}, nullptr);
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
  const Case cases[] = {
      // The stroke at alpha a = 128/255, drawn twice: a + (1 - a) a of coverage.
      {"vector-shape case", shape_layer(), {0, 200, 0, 192}, {0, 0, 255, 255}},
      // An ordinary pixel layer: the overlay is folded into the whole layer.
      {"no stroke", shape_layer(1.0f, false), {0, 0, 0, 0}, {0, 0, 255, 255}},
      {"overlay of opacity 0", shape_layer(0.0f), {0, 200, 0, 128}, {200, 0, 0, 255}},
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

// A 6 x 4 shape layer at (1, 1) read from a file: the rectangle (1, 1) - (7, 5) filled grey
// with an inside stroke one pixel wide in red, its pixels holding both, without rasters of
// their own.
Layer stored_stroked_shape() {
  PixelBuffer pixels = solid_pixels(6, 4, {128, 128, 128});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      if (x == 0 || x == 5 || y == 0 || y == 3) std::copy_n(&kFill.r, 3, pixels.pixel(x, y));
    }
  }
  Layer layer(1, "stroked", std::move(pixels));
  layer.set_bounds({1, 1, 6, 4});
  VectorShapeContent content;
  PathSubpath rectangle;
  for (const auto& [x, y] : {std::pair{1.0, 1.0}, {7.0, 1.0}, {7.0, 5.0}, {1.0, 5.0}}) {
    rectangle.anchors.push_back({x, y, x, y, x, y, false});
  }
  content.path.subpaths = {rectangle};
  content.fill.color = {128, 128, 128};
  content.stroke.enabled = true;
  content.stroke.width = 1.0;
  content.stroke.alignment = 0;
  content.stroke.content.color = kFill;
  layer.set_vector_shape(content);
  return layer;
}

TEST(VectorShapePass, AStoredShapeStrokeLiesAboveItsOverlaysAndClippedLayers) {
  // The stroke ring of the shape stays red over what covers its fill: its colour overlay,
  // the layers clipped to it, or both. At fill 0.5 the ring shows the stroke at half
  // strength over the clipped layer.
  struct Case {
    const char* name;
    bool overlay;
    bool member;
    float fill;
    FlatPixel ring, inside;
  };
  const FlatPixel red{200, 0, 0, 255};
  const Case cases[] = {
      {"colour overlay", true, false, 1.0f, red, {0, 0, 255, 255}},
      {"clipped layer", false, true, 1.0f, red, {0, 200, 0, 255}},
      {"colour overlay and clipped layer", true, true, 1.0f, red, {0, 0, 255, 255}},
      {"clipped layer over fill 0.5", false, true, 0.5f, {100, 100, 0, 255}, {0, 200, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer shape = stored_stroked_shape();
    shape.set_fill_opacity(c.fill);
    if (c.overlay) {
      LayerColorOverlay overlay;
      overlay.enabled = true;
      overlay.color = kBlue;
      shape.layer_style().color_overlays = {overlay};
    }
    std::vector<Layer> layers{std::move(shape)};
    if (c.member) {
      Layer member = solid_layer(2, {0, 0, 8, 6}, kStroke);
      member.set_clipped(true);
      layers.push_back(std::move(member));
    }
    const Flattened out = flatten(document_of(8, 6, std::move(layers)));
    for (int y = 1; y <= 4; ++y) {
      for (int x = 1; x <= 6; ++x) {
        const bool ring = x == 1 || x == 6 || y == 1 || y == 4;
        const FlatPixel expected = ring ? c.ring : c.inside;
        EXPECT_EQ(out.at(x, y), expected) << x << ", " << y;
      }
    }
    EXPECT_EQ(out.at(0, 0), (FlatPixel{0, 0, 0, 0}));
  }
}

}  // namespace
}  // namespace kestro::test

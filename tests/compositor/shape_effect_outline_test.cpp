// The effects of a shape layer whose fill fades to transparent: drawn around its path's
// outline, not along the fading alpha of its pixels.
#include <gtest/gtest.h>

#include "model/vector_shape_content.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

const RgbColor kOutlineGreen{0, 255, 0};

// The rectangle (2, 1) - (8, 5) as a path, its fill a red gradient from opaque at the left
// to transparent at the right, with pixels as Photoshop stores them: alpha 255, 204, 153,
// 102, 51 and 0 across its six columns. An outside stroke of 2 pixels, green.
Layer fading_shape() {
  PixelBuffer pixels = solid_pixels(6, 4, {255, 0, 0});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) pixels.pixel(x, y)[3] = static_cast<std::uint8_t>(255 - 51 * x);
  }
  Layer layer(1, "shape", std::move(pixels));
  layer.set_bounds({2, 1, 6, 4});
  VectorShapeContent content;
  PathSubpath rectangle;
  for (const auto& [x, y] : {std::pair{2.0, 1.0}, {8.0, 1.0}, {8.0, 5.0}, {2.0, 5.0}}) {
    rectangle.anchors.push_back({x, y, x, y, x, y, false});
  }
  content.path.subpaths = {rectangle};
  content.fill.kind = VectorFillKind::gradient;
  content.fill.gradient.color_stops = {{0.0f, {255, 0, 0}}, {1.0f, {255, 0, 0}}};
  content.fill.gradient.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.0f}};
  layer.set_vector_shape(content);
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.color = kOutlineGreen;
  stroke.size = 2.0f;
  stroke.position = 0;
  layer.layer_style().strokes = {stroke};
  return layer;
}

TEST(ShapeEffectOutline, AStrokeGoesAroundTheWholePath) {
  const Flattened out = flatten(document_of(11, 7, {fading_shape()}));
  const FlatPixel green{0, 255, 0, 255};
  for (int y = 1; y <= 4; ++y) {
    SCOPED_TRACE(y);
    // Both sides alike, the transparent one too.
    for (const int x : {0, 1, 8, 9}) EXPECT_EQ(out.at(x, y), green) << x;
    // Inside the path the outside stroke draws nothing: the faded fill shows alone.
    EXPECT_EQ(out.at(7, y), (FlatPixel{0, 0, 0, 0}));
    EXPECT_EQ(out.at(4, y), (FlatPixel{255, 0, 0, 153}));
  }
  for (int x = 2; x <= 7; ++x) {
    EXPECT_EQ(out.at(x, 0), green) << x;
    EXPECT_EQ(out.at(x, 5), green) << x;
  }
}

}  // namespace
}  // namespace kestro::test

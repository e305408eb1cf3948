// Tests of the box a layer effect's gradient is laid over, through whole documents: a shape
// layer's path, a pixel or type layer's half-covered pixels, a stroke's band around either,
// and the ramp laid over that box. Every expected colour is worked out by hand from the box.
#include "styles/effect_gradient_box.h"

#include <gtest/gtest.h>

#include "model/vector_shape_content.h"
#include "styles/effect_frame.h"
#include "styles/stroke.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

// Black to white, two stops, as a layer effect's gradient.
LayerStyleGradient grey_ramp(float angle, std::uint16_t smoothness = 0) {
  LayerStyleGradient g;
  g.angle = angle;
  g.smoothness = smoothness;
  g.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
  g.alpha_stops = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  return g;
}

LayerGradientFill grey_overlay(float angle, std::uint16_t smoothness = 0) {
  LayerGradientFill r;
  r.enabled = true;
  r.gradient = grey_ramp(angle, smoothness);
  return r;
}

PathSubpath closed_polygon(std::initializer_list<std::pair<double, double>> corners) {
  PathSubpath subpath;
  for (const auto& [x, y] : corners) subpath.anchors.push_back({x, y, x, y, x, y, false});
  return subpath;
}

// A shape layer whose path is the rectangle (2.5, 2.25) - (12.75, 10.5), with opaque white
// pixels over the whole pixels it covers most of: columns 3 to 12, rows 3 to 9.
Layer rectangle_shape() {
  PixelBuffer pixels = solid_pixels(16, 14, {255, 255, 255}, 0);
  for (int y = 3; y <= 9; ++y) {
    for (int x = 3; x <= 12; ++x) pixels.pixel(x, y)[3] = 255;
  }
  Layer layer(1, "shape", std::move(pixels));
  layer.set_bounds({0, 0, 16, 14});
  VectorShapeContent content;
  content.path.subpaths = {
      closed_polygon({{2.5, 2.25}, {12.75, 2.25}, {12.75, 10.5}, {2.5, 10.5}})};
  content.fill.kind = VectorFillKind::solid;
  content.fill.color = {255, 255, 255};
  layer.set_vector_shape(content);
  return layer;
}

int grey_at(const Flattened& out, int x, int y) {
  const FlatPixel p = out.at(x, y);
  EXPECT_EQ(p.a, 255) << x << ", " << y;
  EXPECT_TRUE(p.r == p.g && p.g == p.b) << p;
  return p.r;
}

TEST(EffectGradientBox, ShapeLayerOverlaySpansItsPath) {
  // At 90 degrees the box's chord through its centre (7.625, 6.375) runs from y = 10.5 up
  // to y = 2.25; moved down to whole pixels the ramp runs from y = 10 (t = 0) to y = 2
  // (t = 1), a pixel measured at its top edge: t = (10 - y) / 8. (The pixels alone, rows 3
  // to 9, would give t = (10 - y) / 7: 219 at row 4.)
  Layer layer = rectangle_shape();
  layer.layer_style().gradient_fills = {grey_overlay(90.0f)};
  const Flattened out = flatten(document_of(16, 14, {layer}));
  EXPECT_EQ(grey_at(out, 6, 3), 223);  // 0.875 x 255 = 223.1
  EXPECT_EQ(grey_at(out, 6, 4), 191);  // 0.75 x 255 = 191.25
  EXPECT_EQ(grey_at(out, 11, 8), 64);  // 0.25 x 255 = 63.75
  EXPECT_EQ(grey_at(out, 6, 9), 32);   // 0.125 x 255 = 31.9

  // With full smoothness the two stops follow the smoothness curve
  // c(t) = t / 2 + 3 t^2 / 2 - t^3: c(0.75) = 0.796875, c(0.25) = 0.203125.
  layer.layer_style().gradient_fills = {grey_overlay(90.0f, 4096)};
  const Flattened smooth = flatten(document_of(16, 14, {layer}));
  EXPECT_EQ(grey_at(smooth, 6, 4), 203);  // 203.2
  EXPECT_EQ(grey_at(smooth, 11, 8), 52);  // 51.8
}

TEST(EffectGradientBox, PathBoxFollowsTheCurvesNotTheirControlPoints) {
  // The top edge bulges up from (0, 10) to (10, 10) with both control points at y = 2: the
  // curve's highest point is 10 + 0.75 x (2 - 10) = 4. The rest is straight.
  Layer layer = rectangle_shape();
  VectorShapeContent content = *layer.vector_shape();
  PathSubpath bulge = closed_polygon({{0.0, 10.0}, {10.0, 10.0}, {10.0, 14.0}, {0.0, 14.0}});
  bulge.anchors[0].out_y = 2.0;
  bulge.anchors[1].in_y = 2.0;
  content.path.subpaths = {bulge};
  layer.set_vector_shape(content);
  const GradientBox box =
      render_detail::aligned_gradient_box(layer, layer.pixels(), layer.bounds());
  EXPECT_DOUBLE_EQ(box.x, 0.0);
  EXPECT_DOUBLE_EQ(box.y, 4.0);
  EXPECT_DOUBLE_EQ(box.width, 10.0);
  EXPECT_DOUBLE_EQ(box.height, 10.0);
  // Drawn somewhere else than its own bounds, the shape's pixels give the box: their
  // half-covered columns 3 to 12 and rows 3 to 9, moved with them.
  const GradientBox moved =
      render_detail::aligned_gradient_box(layer, layer.pixels(), {5, 5, 16, 14});
  EXPECT_EQ(moved, (GradientBox{8.0, 8.0, 10.0, 7.0}));
}

// A pixel layer at (2, 2): opaque over columns 4 to 13 and rows 5 to 10, with faint rows
// (alpha 100) above and below, which do not count toward the box: (4, 5, 10, 6).
Layer block_with_faint_rows() {
  PixelBuffer pixels = solid_pixels(16, 12, {90, 90, 90}, 0);
  for (int y = 2; y <= 9; ++y) {
    for (int x = 2; x <= 11; ++x) pixels.pixel(x, y)[3] = y == 2 || y == 9 ? 100 : 255;
  }
  Layer layer(1, "block", std::move(pixels));
  layer.set_bounds({2, 2, 16, 12});
  return layer;
}

LayerStroke gradient_stroke(float size, std::int32_t position) {
  LayerStroke s;
  s.enabled = true;
  s.size = size;
  s.position = position;
  s.gradient_fill = true;
  s.gradient = grey_ramp(90.0f);
  return s;
}

TEST(EffectGradientBox, AlignedGradientStrokeSpansTheStrokedBox) {
  // An outside stroke of 2 grows the box (4, 5, 10, 6) to (2, 3, 14, 10): the ramp runs
  // from y = 13 (t = 0) to y = 3 (t = 1), t = (13 - y) / 10, on the band left of the block.
  Layer layer = block_with_faint_rows();
  layer.layer_style().strokes = {gradient_stroke(2.0f, 0)};
  const Flattened out = flatten(document_of(20, 16, {layer}));
  EXPECT_EQ(grey_at(out, 3, 5), 204);  // t = 0.8
  EXPECT_EQ(grey_at(out, 2, 7), 153);  // t = 0.6
  EXPECT_EQ(grey_at(out, 3, 9), 102);  // t = 0.4

  // An inside stroke spans the box itself, a centre stroke half its size beyond it.
  struct Case {
    const char* name;
    float size;
    std::int32_t position;
    GradientBox box;
  };
  const Case cases[] = {
      {"inside", 2.0f, 1, {4.0, 5.0, 10.0, 6.0}},
      {"centre", 3.0f, 2, {2.5, 3.5, 13.0, 9.0}},
      {"outside", 2.0f, 0, {2.0, 3.0, 14.0, 10.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerStroke s = gradient_stroke(c.size, c.position);
    const auto prepared = render_detail::prepare_stroke_render(
        layer, layer.pixels(), {0, 0, 20, 16}, layer.bounds(), s, std::nullopt, nullptr, 0,
        nullptr);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->paint_bounds, c.box);
  }
}

TEST(EffectGradientBox, RadialOverlayKeepsTheSnappedCentreOverTheHalfCoveredBox) {
  // The box (4, 5, 10, 6) at 90 degrees and scale 1.5: the centre snapped to the pixel
  // centre (9.5, 8.5), the radius floor(1.5 x 6 / 2) = 4, t = distance / 4 from the centre
  // to the pixel's centre.
  Layer layer = block_with_faint_rows();
  LayerGradientFill radial = grey_overlay(90.0f);
  radial.gradient.style = 1;
  radial.gradient.scale = 1.5f;
  layer.layer_style().gradient_fills = {radial};
  const Flattened out = flatten(document_of(20, 16, {layer}));
  EXPECT_EQ(grey_at(out, 11, 8), 128);  // 2 to the right: t = 0.5, 127.5
  EXPECT_EQ(grey_at(out, 9, 6), 128);   // 2 above
  EXPECT_EQ(grey_at(out, 12, 8), 191);  // t = 0.75
  EXPECT_EQ(grey_at(out, 9, 9), 64);    // t = 0.25
}

// The half-covered box counts alpha 128 and not 127: a block opaque over columns 2 to 7 and
// rows 3 to 6, with a row (2) and a column (1) of alpha 128 that count and a row (7) and a
// column (8) of alpha 127 that do not.
TEST(EffectGradientBox, HalfCoveredMeansAlpha128OrMore) {
  PixelBuffer pixels = solid_pixels(10, 10, {90, 90, 90}, 0);
  for (int y = 2; y <= 7; ++y) {
    for (int x = 1; x <= 8; ++x) {
      const bool inner = x >= 2 && x <= 7 && y >= 3 && y <= 6;
      pixels.pixel(x, y)[3] = inner ? 255 : (x == 8 || y == 7) ? 127 : 128;
    }
  }
  const Layer layer(1, "block", std::move(pixels));
  EXPECT_EQ(render_detail::aligned_gradient_box(layer, layer.pixels(), {20, 30, 10, 10}),
            (GradientBox{21.0, 32.0, 7.0, 5.0}));
}

// A gradient not aligned with its layer is laid over the canvas (20 x 20), not the layer's
// box (12, 6, 4, 4): linear at 0 degrees, t = x / 20 (from the canvas's left side to its
// right); radial, t = the distance of (x, y) from (10, 10) over 10. Over the layer's box the
// linear overlay would give 0, 64, 128 and 191 across its four columns. The overlay is
// folded into the content at fill 1 and drawn as a pass of its own at fill 0.5; the stroke
// (outside, 2) lies around the block.
TEST(EffectGradientBox, UnalignedGradientsSpanTheCanvas) {
  struct Probe {
    int x;
    int y;
    int grey;
  };
  struct Case {
    const char* name;
    std::int32_t style;
    bool stroke;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {"linear overlay", 0, false, {{12, 7, 153}, {13, 8, 166}, {15, 6, 191}}},  // t 0.6, 0.65, 0.75
      {"radial overlay", 1, false, {{13, 6, 128}, {15, 9, 130}, {12, 9, 57}}},  // 5, sqrt 26, sqrt 5
      {"linear stroke", 0, true, {{11, 7, 140}, {16, 8, 204}}},                  // t 0.55, 0.8
      {"radial stroke", 1, true, {{11, 7, 81}, {16, 8, 161}}},                   // sqrt 10, sqrt 40
  };
  for (const Case& c : cases) {
    for (const float fill : {1.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << c.name << ", fill " << fill);
      Layer layer(1, "block", solid_pixels(4, 4, {255, 255, 255}));
      layer.set_bounds({12, 6, 4, 4});
      layer.set_fill_opacity(fill);
      LayerStyleGradient gradient = grey_ramp(0.0f);
      gradient.style = c.style;
      gradient.align = false;
      if (c.stroke) {
        LayerStroke s = gradient_stroke(2.0f, 0);
        s.gradient = gradient;
        layer.layer_style().strokes = {s};
      } else {
        LayerGradientFill overlay = grey_overlay(0.0f);
        overlay.gradient = gradient;
        layer.layer_style().gradient_fills = {overlay};
      }
      const Flattened out = flatten(document_of(20, 20, {layer}));
      for (const Probe& p : c.probes) EXPECT_EQ(grey_at(out, p.x, p.y), p.grey) << p.x << ", " << p.y;
    }
  }

  // Drawn on their own, with no document walk to name the canvas, they keep the layer's
  // box: a stroke's reach (the block grown by 3).
  Layer layer(1, "block", solid_pixels(4, 4, {255, 255, 255}));
  layer.set_bounds({12, 6, 4, 4});
  LayerStroke s = gradient_stroke(2.0f, 0);
  s.gradient.align = false;
  const auto stroke_box = [&] {
    return render_detail::prepare_stroke_render(layer, layer.pixels(), {0, 0, 20, 20},
                                                layer.bounds(), s, std::nullopt, nullptr, 0,
                                                nullptr)
        ->paint_bounds;
  };
  EXPECT_EQ(stroke_box(), (GradientBox{9.0, 3.0, 10.0, 10.0}));
  {
    const render_detail::EffectCanvasScope canvas({0, 0, 30, 25});
    EXPECT_EQ(stroke_box(), (GradientBox{0.0, 0.0, 30.0, 25.0}));
  }
  EXPECT_EQ(stroke_box(), (GradientBox{9.0, 3.0, 10.0, 10.0}));
}

// A type layer as the reader makes one: its text in the metadata and its glyphs' pixels,
// here opaque over columns 10 to 69 and rows 20 to 31 with an anti-aliased fringe (alpha
// 60) one pixel around.
Layer type_layer() {
  PixelBuffer pixels = solid_pixels(64, 16, {200, 30, 30}, 0);
  for (int y = 1; y <= 14; ++y) {
    for (int x = 1; x <= 62; ++x) {
      const bool fringe = y == 1 || y == 14 || x == 1 || x == 62;
      pixels.pixel(x, y)[3] = fringe ? 60 : 255;
    }
  }
  Layer layer(1, "Gradient Overlay", std::move(pixels));
  layer.set_bounds({8, 18, 64, 16});
  layer.metadata()["kestro.text"] = "Gradient Overlay";
  return layer;
}

TEST(EffectGradientBox, TypeLayerOverlaySpansItsHalfCoveredGlyphs) {
  // The box (10, 20, 60, 12) at 87 degrees: the chord through its centre (40, 26) meets the
  // top and bottom sides 6 / sin 87 from the centre, at (39.69, 32) and (40.31, 20), which
  // move down to (39, 32) (t = 0) and (40, 20) (t = 1). A pixel's t is its top-left corner's
  // distance along (1, -12) from the middle (39.5, 26), over the length 145 (squared), plus
  // one half: ((x - 39.5) - 12 (y - 26)) / 145 + 0.5.
  Layer layer = type_layer();
  layer.layer_style().gradient_fills = {grey_overlay(87.0f)};
  const Flattened out = flatten(document_of(80, 40, {layer}));
  EXPECT_EQ(grey_at(out, 45, 23), 200);  // t = 0.7862
  EXPECT_EQ(grey_at(out, 39, 26), 127);  // t = 0.4966
  EXPECT_EQ(grey_at(out, 12, 22), 164);  // t = 0.6414
  EXPECT_EQ(grey_at(out, 20, 30), 9);    // t = 0.0345
  EXPECT_EQ(grey_at(out, 60, 21), 255);  // t = 1.07, held at 1
}

}  // namespace
}  // namespace kestro::test

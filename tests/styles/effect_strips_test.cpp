// A large document full of layer styles renders to the same bytes on 1, 2, 7 and 16
// workers, also where the effects' masks weigh whole blobs of soft shapes cut by strips,
// and where gradients not aligned with their layers are laid over the whole canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "compositor/compositor.h"
#include "support/pixel_bytes.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

constexpr int kSide = 2048;

// A soft round shape (alpha below 1 everywhere) of the given radius.
Layer soft_disc(std::uint64_t id, int cx, int cy, int radius, RgbColor color) {
  const int side = 2 * radius + 1;
  PixelBuffer pixels(side, side, PixelFormat::rgba8());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double r = std::hypot(x - radius, y - radius) / radius;
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
      p[3] = r < 1.0 ? static_cast<std::uint8_t>(220.0 * (1.0 - r)) : 0;
    }
  }
  Layer layer(id, "disc", std::move(pixels));
  layer.set_bounds({cx - radius, cy - radius, side, side});
  return layer;
}

Document styled_document() {
  Layer shadowed = soft_disc(1, 400, 500, 200, {200, 60, 40});
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.size = 40.0f;
  shadow.spread = 40.0f;  // a dilation of 16: the chamfer
  shadow.distance = 30.0f;
  shadow.blend_mode = BlendMode::dissolve;
  shadowed.layer_style().drop_shadows = {shadow};
  LayerInnerShadow inner;
  inner.enabled = true;
  inner.size = 30.0f;
  inner.choke = 50.0f;
  shadowed.layer_style().inner_shadows = {inner};

  Layer glowing = soft_disc(2, 1200, 900, 300, {40, 90, 200});
  LayerOuterGlow glow;
  glow.enabled = true;
  glow.size = 25.0f;
  glow.technique = 1;
  glowing.layer_style().outer_glows = {glow};
  LayerInnerGlow centre;
  centre.enabled = true;
  centre.size = 20.0f;
  centre.choke = 30.0f;
  centre.technique = 1;
  centre.source = 0;
  glowing.layer_style().inner_glows = {centre};
  LayerSatin satin;
  satin.enabled = true;
  glowing.layer_style().satins = {satin};
  LayerGradientFill gradient;
  gradient.enabled = true;
  gradient.opacity = 0.6f;
  gradient.blend_mode = BlendMode::colorBurn;
  gradient.gradient.style = 1;
  gradient.gradient.color_stops = {{0.0f, {255, 255, 0}}, {1.0f, {0, 0, 255}}};
  glowing.layer_style().gradient_fills = {gradient};

  Layer group = group_of(3, {soft_disc(4, 700, 1500, 250, {90, 200, 90})}, BlendMode::passThrough);
  LayerOuterGlow group_glow;
  group_glow.enabled = true;
  group_glow.size = 30.0f;
  group_glow.spread = 50.0f;  // the chamfer: the group's whole silhouette
  group.layer_style().outer_glows = {group_glow};
  group.layer_style().satins = {satin};

  // Without masks that weigh whole blobs a group's silhouette is cut to the strip and the
  // reach of its effects, which for a precise inner glow is its three box blurs.
  Layer reaching = group_of(6, {soft_disc(7, 1500, 400, 200, {200, 200, 90})},
                            BlendMode::passThrough);
  LayerInnerGlow group_inner;
  group_inner.enabled = true;
  group_inner.size = 24.0f;
  group_inner.technique = 1;
  reaching.layer_style().inner_glows = {group_inner};
  reaching.layer_style().satins = {satin};

  Layer faded = soft_disc(5, 1600, 1600, 200, {250, 250, 250});
  faded.set_fill_opacity(0.4f);
  LayerColorOverlay overlay;
  overlay.enabled = true;
  overlay.color = {10, 200, 30};
  overlay.blend_mode = BlendMode::colorDodge;
  faded.layer_style().color_overlays = {overlay};
  faded.layer_style().drop_shadows = {shadow};

  return document_of(kSide, kSide,
                     {std::move(shadowed), std::move(glowing), std::move(group),
                      std::move(reaching), std::move(faded)});
}

TEST(EffectStrips, SameBytesForEveryWorkerCount) {
  const Document document = styled_document();
  std::vector<std::uint8_t> one_coverage;
  const PixelBuffer one = render_detail::flatten_rgb8_with_workers(document, &one_coverage, 1);
  for (const int workers : {2, 7, 16}) {
    SCOPED_TRACE(workers);
    std::vector<std::uint8_t> coverage;
    const PixelBuffer many = render_detail::flatten_rgb8_with_workers(document, &coverage, workers);
    EXPECT_TRUE(kestro::test::stored_bytes(many) == kestro::test::stored_bytes(one));
    EXPECT_TRUE(coverage == one_coverage);
  }
}

// A document large enough (4.2 megapixels) to be flattened in strips, one per worker, with
// small blocks straddling row 1024, where the strips of 2 and 16 workers meet. Each has a
// gradient not aligned with it, which is laid over the whole canvas (2048 x 2048) and not
// over the rows of the strip it is drawn in: linear at 90 degrees, t = (2048 - y) / 2048
// (a pixel measured at its top edge, from the canvas's bottom to its top); radial at 0
// degrees, t = the distance of (x, y) from (1024, 1024) over 1024. Each block is 32 x 64,
// white, at rows 992 to 1055; a stroke is outside, 2 wide.
Document unaligned_gradient_document() {
  LayerStyleGradient linear;
  linear.angle = 90.0f;
  linear.align = false;
  linear.smoothness = 0;
  linear.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
  linear.alpha_stops = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  LayerStyleGradient radial = linear;
  radial.angle = 0.0f;
  radial.style = 1;
  const auto block = [](std::uint64_t id, int x) {
    Layer layer(id, "block", solid_pixels(32, 64, {255, 255, 255}));
    layer.set_bounds({x, 992, 32, 64});
    return layer;
  };
  const auto overlay = [](const LayerStyleGradient& gradient) {
    LayerGradientFill fill;
    fill.enabled = true;
    fill.gradient = gradient;
    return fill;
  };
  const auto stroke = [](const LayerStyleGradient& gradient) {
    LayerStroke s;
    s.enabled = true;
    s.size = 2.0f;
    s.position = 0;
    s.gradient_fill = true;
    s.gradient = gradient;
    return s;
  };
  Layer linear_overlay = block(1, 200);
  linear_overlay.layer_style().gradient_fills = {overlay(linear)};
  Layer radial_overlay = block(2, 1100);
  radial_overlay.layer_style().gradient_fills = {overlay(radial)};
  Layer radial_stroke = block(3, 900);
  radial_stroke.layer_style().strokes = {stroke(radial)};
  Layer linear_stroke = block(4, 1600);
  linear_stroke.layer_style().strokes = {stroke(linear)};
  return document_of(kSide, kSide,
                     {std::move(linear_overlay), std::move(radial_overlay),
                      std::move(radial_stroke), std::move(linear_stroke)});
}

TEST(EffectStrips, UnalignedGradientsSpanTheCanvasInEveryStrip) {
  struct Probe {
    int x;
    int y;
    int grey;
  };
  const Probe probes[] = {
      {210, 1004, 130},   // linear overlay: t = 1044 / 2048, 130.0
      {220, 1044, 125},   // t = 1004 / 2048, 125.0
      {1110, 1000, 22},   // radial overlay: distance sqrt(86^2 + 24^2) = 89.3, 22.2
      {1130, 1050, 27},   // sqrt(106^2 + 26^2) = 109.1, 27.2
      {898, 1000, 32},    // radial stroke, left of the block: sqrt(126^2 + 24^2) = 128.3, 31.9
      {932, 1040, 23},    // right of it: sqrt(92^2 + 16^2) = 93.4, 23.3
      {1599, 1004, 130},  // linear stroke, left of the block
      {1598, 1044, 125},
  };
  const Document document = unaligned_gradient_document();
  // One worker walks the whole canvas in one band.
  std::vector<std::uint8_t> one_coverage;
  const PixelBuffer one = render_detail::flatten_rgb8_with_workers(document, &one_coverage, 1);
  const auto expect_probes = [&](const PixelBuffer& rgb, const std::vector<std::uint8_t>& coverage) {
    for (const Probe& p : probes) {
      const std::uint8_t* pixel = rgb.pixel(p.x, p.y);
      const FlatPixel got{pixel[0], pixel[1], pixel[2],
                          coverage[std::size_t(p.y) * kSide + std::size_t(p.x)]};
      EXPECT_EQ(got, (FlatPixel{p.grey, p.grey, p.grey, 255})) << p.x << ", " << p.y;
    }
  };
  expect_probes(one, one_coverage);
  for (const int workers : {2, 7, 16}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::vector<std::uint8_t> coverage;
    const PixelBuffer many = render_detail::flatten_rgb8_with_workers(document, &coverage, workers);
    expect_probes(many, coverage);
    EXPECT_TRUE(kestro::test::stored_bytes(many) == kestro::test::stored_bytes(one));
    EXPECT_TRUE(coverage == one_coverage);
  }
}

}  // namespace
}  // namespace kestro::test

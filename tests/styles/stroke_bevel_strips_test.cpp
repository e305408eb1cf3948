// Documents full of strokes and bevels render to the same bytes however the canvas is cut
// into strips: on 1, 7 and 16 workers, and in strips of a few rows, also where a strip cuts
// through anti-aliased edges, faint skirts and the shapes' cores.
#include <gtest/gtest.h>

#include <cmath>

#include "compositor/compositor.h"
#include "support/pixel_bytes.h"
#include "compositor/layer_compositing.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

// An anti-aliased disc of the given radius with a faint skirt reaching `skirt` further.
Layer disc(std::uint64_t id, int cx, int cy, int radius, int skirt, RgbColor color) {
  // The side is odd, so the disc has a true centre pixel at (reach, reach). Radius 14 with skirt 3
  // gives reach 17 and side 35.
  const int reach = radius + skirt;
  const int side = 2 * reach + 1;
  PixelBuffer pixels(side, side, PixelFormat::rgba8());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - reach, y - reach);
      const double edge = std::clamp(radius - d + 0.5, 0.0, 1.0);
      // Testing the skirt first keeps a skirt of 0 from dividing by zero. Beyond the rim the faint
      // part falls from 0.3 to 0 at reach: with radius 14 and skirt 3, distance 14 gets alpha 128
      // from the edge term and distance 15 gets 51 from the skirt.
      const double faint = skirt > 0 && d < reach ? 0.3 * (1.0 - (d - radius) / skirt) : 0.0;
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
      p[3] = static_cast<std::uint8_t>(std::lround(255.0 * std::max(edge, faint)));
    }
  }
  Layer layer(id, "disc", std::move(pixels));
  // Subtracting the reach puts the centre pixel exactly on (cx, cy) of the canvas.
  layer.set_bounds({cx - reach, cy - reach, side, side});
  return layer;
}

LayerStroke stroke(float size, std::int32_t position, float opacity) {
  LayerStroke s;
  s.enabled = true;
  s.size = size;
  s.position = position;
  s.opacity = opacity;
  s.color = {250, 200, 0};
  return s;
}

LayerBevelEmboss bevel(std::int32_t style, std::int32_t technique, float size, float soften) {
  LayerBevelEmboss b;
  b.enabled = true;
  b.style = style;
  b.technique = technique;
  b.size = size;
  b.soften = soften;
  b.texture.enabled = true;
  // Must match the id of the tile that styled_document stores in the document's patterns.
  b.texture.pattern_id = "t";
  return b;
}

// Layers of `scale` times a small layout, each with strokes and bevels.
Document styled_document(int side, int scale) {
  Layer outlined = disc(1, 30 * scale, 28 * scale, 14 * scale, 3 * scale, {200, 60, 40});
  // This stroke width grows with the scale, 3 pixels at scale 1 and 24 at scale 8, while the other
  // stroke and bevel sizes stay fixed.
  LayerStroke burst = stroke(3.0f * static_cast<float>(scale), 0, 0.8f);
  burst.gradient_fill = true;
  burst.gradient.style = 5;
  burst.gradient.color_stops = {{0.0f, {255, 0, 0}}, {1.0f, {0, 0, 255}}};
  burst.gradient.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.3f}};
  outlined.layer_style().strokes = {burst, stroke(2.0f, 2, 1.0f)};
  outlined.layer_style().bevels = {bevel(4, 1, 3.0f, 1.0f), bevel(0, 0, 5.0f, 2.0f)};
  LayerInnerGlow glow;
  glow.enabled = true;
  outlined.layer_style().inner_glows = {glow};

  Layer embossed = disc(2, 70 * scale, 60 * scale, 20 * scale, 0, {40, 90, 200});
  embossed.set_opacity(0.8f);
  embossed.layer_style().strokes = {stroke(4.0f, 1, 0.6f)};
  embossed.layer_style().bevels = {bevel(3, 2, 6.0f, 0.0f), bevel(1, 1, 4.0f, 3.0f)};

  Layer group = group_of(3, {disc(4, 40 * scale, 70 * scale, 10 * scale, 2 * scale, {90, 200, 90})},
                         BlendMode::passThrough);
  group.layer_style().strokes = {stroke(2.5f, 0, 1.0f)};
  group.layer_style().bevels = {bevel(2, 1, 4.0f, 0.0f)};

  Document document = document_of(side, side, {std::move(outlined), std::move(embossed),
                                               std::move(group)});
  PatternResource tile;
  tile.id = "t";
  tile.tile = solid_pixels(3, 2, {10, 200, 90});
  // One differing pixel keeps the tile from being uniform, so the texture has a step that depends
  // on position.
  tile.tile.pixel(1, 0)[0] = 250;
  document.metadata().patterns.resources.push_back(tile);
  return document;
}

TEST(StrokeBevelStrips, StripsOfAFewRowsMatchTheWholeCanvas) {
  const Document document = styled_document(96, 1);
  const auto render = [&](int rows) {
    PixelBuffer out(96, 96, PixelFormat::rgb8());
    // Clearing first gives pixels that no layer touches the same bytes in each rendering, so the
    // comparison rests on drawn content alone.
    out.clear(0);
    for (int y = 0; y < 96; y += rows) {
      // The target spans the whole image and only the rectangle passed below limits the rows. The
      // last strip is cut to what is left: strips of 13 rows end with one of 5, strips of 40 with
      // one of 16.
      render_detail::Rgb8PixelBufferTarget target(out, 0, 0);
      render_detail::composite_layers(target, document.layers(),
                                      Rect{0, y, 96, std::min(rows, 96 - y)}, nullptr, true,
                                      nullptr, &document.metadata().patterns);
    }
    return out;
  };
  const PixelBuffer whole = render(96);
  for (const int rows : {1, 5, 13, 40}) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers; the strip height is
    // reported instead.
    EXPECT_TRUE(kestro::test::stored_bytes(render(rows)) == kestro::test::stored_bytes(whole)) << rows;
  }
}

TEST(StrokeBevelStrips, SameBytesForEveryWorkerCount) {
  // At scale 8 the lowest layer bounds end at row 656 of 2048, so the canvas has both crowded rows
  // and a large empty part.
  const Document document = styled_document(2048, 8);
  std::vector<std::uint8_t> one_coverage;
  // The single-worker result is the reference for the colours and for the coverage, which is
  // compared separately because an RGB image cannot show a difference in it.
  const PixelBuffer one = render_detail::flatten_rgb8_with_workers(document, &one_coverage, 1);
  for (const int workers : {7, 16}) {
    SCOPED_TRACE(workers);
    std::vector<std::uint8_t> coverage;
    const PixelBuffer many =
        render_detail::flatten_rgb8_with_workers(document, &coverage, workers);
    EXPECT_TRUE(kestro::test::stored_bytes(many) == kestro::test::stored_bytes(one));
    EXPECT_TRUE(coverage == one_coverage);
  }
}

}  // namespace
}  // namespace kestro::test

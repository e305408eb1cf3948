// Tests of a styled clip base's own pixels in its run: unsuitable pixels and areas, opaque
// three-channel pixels, base coverage, and the fill effects folded into its colours.
#include "compositor/clip_run_base_content.h"

#include <gtest/gtest.h>

#include "color/blend_modes.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

using test::solid_layer;

const Rect kRun{0, 0, 4, 1};

struct RunPixel {
  int r, g, b;
  float alpha, base;
};

RunPixel pixel(const IsolatedClipGroupTarget& run, int x) {
  const auto i = static_cast<std::size_t>(x);
  return {run.rgb[i * 3], run.rgb[i * 3 + 1], run.rgb[i * 3 + 2], run.alpha[i],
          run.base_coverage[i]};
}

TEST(ClipRunBaseContent, UnsuitablePixelsAndAreasDrawNothing) {
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(fold);
    const Layer layer = solid_layer(1, kRun, {200, 100, 50});
    const PixelBuffer wide(4, 1, PixelFormat{ColorModel::rgb, BitDepth::u16, 4});
    const PixelBuffer gray(4, 1, PixelFormat::gray8());
    for (const PixelBuffer* pixels : {&wide, &gray}) {
      IsolatedClipGroupTarget run(kRun, true);
      composite_clip_base_content(run, layer, *pixels, kRun, kRun, fold, std::nullopt, nullptr,
                                  nullptr);
      for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(run, x).alpha, 0.0f);
    }
    IsolatedClipGroupTarget run(kRun, true);
    composite_clip_base_content(run, layer, layer.pixels(), {10, 0, 4, 1}, kRun, fold,
                                std::nullopt, nullptr, nullptr);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(run, x).base, 0.0f);
  }
}

TEST(ClipRunBaseContent, OpaqueThreeChannelPixelsAndCoverage) {
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(fold);
    Layer layer(1, "rgb", test::solid_pixels(4, 1, {200, 100, 50}, 255, 3));
    // The base's own opacity and mask play no part here.
    layer.set_opacity(0.3f);
    layer.mask() = test::uniform_mask(kRun, 0);
    IsolatedClipGroupTarget run(kRun, true);
    composite_clip_base_content(run, layer, layer.pixels(), kRun, kRun, fold, std::nullopt,
                                nullptr, nullptr);
    const RunPixel p = pixel(run, 2);
    EXPECT_EQ(p.r, 200);
    EXPECT_FLOAT_EQ(p.alpha, 1.0f);
    EXPECT_FLOAT_EQ(p.base, 1.0f);
  }
}

TEST(ClipRunBaseContent, FoldedFillsColourTheBase) {
  // Alpha 0, 0.5, 1 and 1; a green colour overlay at 0.5 over red.
  Layer layer = solid_layer(1, kRun, {255, 0, 0});
  layer.pixels().pixel(0, 0)[3] = 0;
  layer.pixels().pixel(1, 0)[3] = 128;
  LayerColorOverlay overlay;
  overlay.enabled = true;
  overlay.color = {0, 255, 0};
  overlay.opacity = 0.5f;
  layer.layer_style().color_overlays = {overlay};
  IsolatedClipGroupTarget run(kRun, true);
  composite_clip_base_content(run, layer, layer.pixels(), kRun, kRun, true, std::nullopt, nullptr,
                              nullptr);
  EXPECT_EQ(pixel(run, 0).alpha, 0.0f);  // transparent: neither drawn nor recorded
  EXPECT_EQ(pixel(run, 0).base, 0.0f);
  const Rgb8 folded = composite_blended_rgb({0, 255, 0}, {255, 0, 0}, BlendMode::normal, 0.5f, 1.0f);
  for (const int x : {1, 3}) {
    const RunPixel p = pixel(run, x);
    EXPECT_EQ(p.r, folded[0]);
    EXPECT_EQ(p.g, folded[1]);
    EXPECT_EQ(p.b, folded[2]);
  }
  EXPECT_FLOAT_EQ(pixel(run, 1).alpha, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(pixel(run, 1).base, 128.0f / 255.0f);
  // The base's opacity and mask are the run's to apply later; its fill opacity fades the
  // pixels drawn here but not the coverage its clipped layers take, folded or not.
  Layer faded = layer;
  faded.set_opacity(0.3f);
  faded.set_fill_opacity(0.5f);
  faded.mask() = test::uniform_mask(kRun, 0, 0);
  for (const bool fold : {true, false}) {
    SCOPED_TRACE(fold);
    IsolatedClipGroupTarget faded_run(kRun, true);
    composite_clip_base_content(faded_run, faded, faded.pixels(), kRun, kRun, fold, std::nullopt,
                                nullptr, nullptr);
    const std::vector<float> expected_alpha = {0.0f, 64.0f / 255.0f, 0.5f, 0.5f};
    for (int x = 0; x < 4; ++x) {
      EXPECT_NEAR(pixel(faded_run, x).alpha, expected_alpha[std::size_t(x)], 1e-6f);
      EXPECT_EQ(pixel(faded_run, x).base, pixel(run, x).base);
    }
    EXPECT_EQ(pixel(faded_run, 3).r, fold ? pixel(run, 3).r : 255);
  }
  // Without folding the base keeps its own colour.
  IsolatedClipGroupTarget plain(kRun, true);
  composite_clip_base_content(plain, layer, layer.pixels(), kRun, kRun, false, std::nullopt,
                              nullptr, nullptr);
  EXPECT_EQ(pixel(plain, 3).r, 255);
  EXPECT_EQ(pixel(plain, 3).g, 0);
}

}  // namespace
}  // namespace kestro::render_detail

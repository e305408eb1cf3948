// Tests of the isolated clip-group target: clip mode, base coverage, merges and read-back.
#include "render/isolated_clip_group_target.h"

#include <gtest/gtest.h>

#include "color/blend_modes.h"
#include "compositor/layer_compositing.h"
#include "render/composite_snapshot.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

// Draws into an isolated group target, then checks what it holds and what it hands on. Rows drawn
// outside clip mode record base coverage, and once clip_mode is set that coverage limits later
// writes. The remaining tests take a filled target and read it back as RGBA or merge it into an
// RGB8 canvas, either plainly with a blend mode or under a layer's opacity, mask and blend-if
// ranges.
constexpr std::uint8_t kRed[] = {255, 0, 0};

TEST(IsolatedClipGroupTarget, ClipModeLimitsWritesToTheBase) {
  IsolatedClipGroupTarget run({0, 0, 3, 1}, true);
  // Base: pixel 0 at opacity 0.5, pixel 1 opaque, pixel 2 only through composite_color
  // (as effects are drawn), which records no base coverage.
  const std::uint8_t base[] = {100, 100, 100};
  // Three-channel pixels count as opaque, so the recorded coverage is the opacity alone: 0.5 here
  // and 1 for the next pixel.
  run.composite_blended_row(0, 0, base, nullptr, 1, 3, 0.5f, BlendMode::normal);
  run.composite_blended_row(1, 0, base, nullptr, 1, 3, 1.0f, BlendMode::normal);
  run.composite_color(2, 0, {100, 100, 100}, 1.0f, BlendMode::normal);
  EXPECT_FLOAT_EQ(run.base_coverage[0], 0.5f);
  EXPECT_FLOAT_EQ(run.base_coverage[2], 0.0f);

  // The base has to be drawn before this switch, since clipped writes are measured against the
  // coverage recorded so far.
  run.clip_mode = true;
  run.composite_blended_row(0, 0, kRed, nullptr, 1, 3, 1.0f, BlendMode::normal);
  run.composite_color(1, 0, {40, 200, 0}, 0.5f, BlendMode::multiply);
  run.composite_color(2, 0, {255, 0, 0}, 1.0f, BlendMode::normal);

  // Full-strength red replaces the base colour completely, yet the alpha stays at the base's 0.5.
  // An ordinary composite would have raised it to 1.
  const CompositeSample half = run.sample_color(0, 0);
  EXPECT_EQ(half.r, 255);
  EXPECT_FLOAT_EQ(half.alpha, 0.5f);
  // The base pixel is opaque, so clipping reduces to an ordinary blend over it. For red, multiply
  // gives 40 x 100 / 255, about 16, and the half mix with 100 gives about 58.
  const Rgb8 mixed =
      composite_blended_rgb({40, 200, 0}, {100, 100, 100}, BlendMode::multiply, 0.5f, 1.0f);
  const CompositeSample opaque = run.sample_color(1, 0);
  EXPECT_EQ(opaque.r, mixed[0]);
  EXPECT_EQ(opaque.g, mixed[1]);
  EXPECT_FLOAT_EQ(opaque.alpha, 1.0f);
  EXPECT_EQ(run.sample_color(2, 0).r, 100);  // no base coverage there
}

TEST(IsolatedClipGroupTarget, ReadBackAsRgba) {
  IsolatedClipGroupTarget target({5, 5, 2, 1}, false);
  // The target starts at (5, 5), so this pixel is read back below at (1, 0) of the buffer.
  target.store_color(6, 5, {1, 2, 3}, 0.5f);
  const PixelBuffer rgba = target.to_pixel_buffer();
  ASSERT_EQ(rgba.format(), PixelFormat::rgba8());
  // 0.5 x 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(rgba.pixel(1, 0)[3], 128);
  EXPECT_EQ(rgba.pixel(1, 0)[2], 3);
  // An empty rect still gives a buffer with its own dimensions, here zero columns and five rows.
  const PixelBuffer thin = IsolatedClipGroupTarget({0, 0, 0, 5}, false).to_pixel_buffer();
  EXPECT_EQ(thin.width(), 0);
  EXPECT_EQ(thin.height(), 5);
}

TEST(IsolatedClipGroupTarget, MergeIntoInNormalAndDissolve) {
  IsolatedClipGroupTarget source({0, 0, 64, 4}, false);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 64; ++x) source.store_color(x, y, {10, 20, 30}, 0.25f);
  }
  PixelBuffer canvas(64, 4, PixelFormat::rgb8());
  Rgb8PixelBufferTarget plain(canvas, 0, 0);
  source.merge_into(plain, BlendMode::normal);
  // The canvas starts transparent, so a normal merge carries over the source's alpha and colour
  // unchanged.
  EXPECT_FLOAT_EQ(plain.sample_color(3, 2).alpha, 0.25f);
  EXPECT_EQ(plain.sample_color(3, 2).g, 20);

  // Dissolve: every pixel opaque or untouched, the same way every time.
  PixelBuffer first_buffer(64, 4, PixelFormat::rgb8());
  PixelBuffer second_buffer(64, 4, PixelFormat::rgb8());
  Rgb8PixelBufferTarget first(first_buffer, 0, 0);
  Rgb8PixelBufferTarget second(second_buffer, 0, 0);
  source.merge_into(first, BlendMode::dissolve);
  source.merge_into(second, BlendMode::dissolve);
  int drawn = 0;
  for (float a : first.alpha()) {
    EXPECT_TRUE(a == 0.0f || a == 1.0f);
    drawn += a == 1.0f;
  }
  // At alpha 0.25 about 64 of the 256 pixels should be drawn. The wide bounds accept any
  // reasonable scatter but reject a merge that draws almost nothing or nearly half.
  EXPECT_GT(drawn, 20);
  EXPECT_LT(drawn, 110);
  EXPECT_EQ(first.alpha(), second.alpha());
}

TEST(IsolatedClipGroupTarget, MergeLayerIntoAppliesTheLayer) {
  IsolatedClipGroupTarget source({0, 0, 2, 1}, false);
  source.store_color(0, 0, {200, 0, 0}, 1.0f);
  source.store_color(1, 0, {200, 0, 0}, 1.0f);
  const auto merged = [&](const Layer& layer, const LayerBlendIf& blend_if,
                          const CompositeSnapshot* snapshot) {
    // Each call starts from a fresh canvas with opaque blue on the left and a transparent pixel on
    // the right, so no case sees the result of an earlier one.
    PixelBuffer canvas(2, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(canvas, 0, 0);
    target.store_color(0, 0, {0, 0, 200}, 1.0f);
    source.merge_layer_into(target, layer, blend_if, snapshot, std::nullopt);
    return std::pair{target.sample_color(0, 0), target.sample_color(1, 0)};
  };

  Layer group = test::group_of(1, {}, BlendMode::passThrough);
  group.set_opacity(0.5f);
  auto [over_blue, over_nothing] = merged(group, {}, nullptr);
  // Half of red 200 over blue 200 leaves 100 in both channels.
  EXPECT_EQ(over_blue.r, 100);  // pass-through merges as normal
  EXPECT_EQ(over_blue.b, 100);
  EXPECT_FLOAT_EQ(over_nothing.alpha, 0.5f);

  group.set_opacity(0.0f);
  EXPECT_EQ(merged(group, {}, nullptr).second.alpha, 0.0f);
  // Opacity goes back to full so that only the mask can account for the zero alpha.
  group.set_opacity(1.0f);
  group.set_mask(test::uniform_mask({0, 0, 2, 1}, 0));
  EXPECT_EQ(merged(group, {}, nullptr).second.alpha, 0.0f);
  group.clear_mask();

  // Underlying ranges that reject a blue backdrop: full effect over the transparent pixel,
  // and a missing snapshot reads as a transparent backdrop.
  LayerBlendIf blend_if;
  // The backdrop's blue of 200 lies above the range's upper limit of 100, so the layer is held
  // back there.
  blend_if.blue_underlying = {0, 0, 100, 100};
  PixelBuffer backdrop_buffer(2, 1, PixelFormat::rgb8());
  Rgb8PixelBufferTarget backdrop(backdrop_buffer, 0, 0);
  backdrop.store_color(0, 0, {0, 0, 200}, 1.0f);
  const CompositeSnapshot snapshot(backdrop, {0, 0, 2, 1});
  auto [rejected, accepted] = merged(group, blend_if, &snapshot);
  // Zero red means the blue pixel was left as it was, while the pixel beside it takes the group in
  // full.
  EXPECT_EQ(rejected.r, 0);
  EXPECT_FLOAT_EQ(accepted.alpha, 1.0f);
  // Same canvas and ranges, but without a snapshot the blue is not seen, so the red is drawn over
  // it.
  EXPECT_EQ(merged(group, blend_if, nullptr).first.r, 200);
}

}  // namespace
}  // namespace kestro::render_detail

// Tests of the effect frame: composite_effect_color across blend modes, the offset rule, the
// exterior knock-out, mask acquisition with and without a provider, and paint bounds.
#include "styles/effect_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "styles/detail/effect_rules.h"
#include "styles/effect_color.h"
#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::EffectTestTarget;
using test::shape_layer;

TEST(EffectFrame, CompositeEffectColorByBlendMode) {
  struct Case {
    const char* name;
    BlendMode mode;
    RgbColor color;
    float alpha;
    float destination_alpha;  // of the pixel at (0, 0)
    int x;                    // 5 lies outside the target
    bool special;
    RgbColor written;
    float written_alpha;  // composite_color's alpha, or the special fill's fill
  };
  // clang-format off
  const Case cases[] = {
      {"normal passes through", BlendMode::normal, {10, 20, 30}, 0.3f, 1.0f, 0,
       false, {10, 20, 30}, 0.3f},
      {"multiply passes through", BlendMode::multiply, {10, 20, 30}, 1.7f, 0.0f, 0,
       false, {10, 20, 30}, 1.7f},
      {"colour burn fades toward white", BlendMode::colorBurn, {0, 128, 255}, 0.5f, 1.0f, 0,
       false, {128, 192, 255}, 1.0f},
      {"linear burn fades toward white", BlendMode::linearBurn, {0, 0, 0}, 0.25f, 1.0f, 0,
       false, {191, 191, 191}, 1.0f},
      {"colour dodge fades toward black", BlendMode::colorDodge, {255, 101, 0}, 0.5f, 1.0f, 0,
       false, {128, 51, 0}, 1.0f},
      {"colour dodge at alpha 0", BlendMode::colorDodge, {255, 101, 0}, 0.0f, 1.0f, 0,
       false, {0, 0, 0}, 0.0f},
      {"linear dodge fades toward black", BlendMode::linearDodge, {255, 101, 0}, 0.5f, 1.0f,
       0, false, {128, 51, 0}, 1.0f},
      {"linear dodge over alpha 0.99", BlendMode::linearDodge, {9, 9, 9}, 0.6f, 0.99f, 0,
       true, {9, 9, 9}, 0.6f},
      {"linear burn over alpha 0.99", BlendMode::linearBurn, {9, 9, 9}, 0.6f, 0.99f, 0,
       true, {9, 9, 9}, 0.6f},
      {"colour dodge outside the target", BlendMode::colorDodge, {9, 9, 9}, 0.6f, 1.0f, 5,
       true, {9, 9, 9}, 0.6f},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectTestTarget target({0, 0, 1, 1}, c.destination_alpha);
    composite_effect_color(target, c.x, 0, c.color, c.alpha, c.mode, DissolveField::drop_shadow);
    ASSERT_EQ(target.writes.size(), 1u);
    const test::TargetWrite& w = target.writes[0];
    EXPECT_EQ(w.special, c.special);
    EXPECT_EQ(w.color, c.written);
    EXPECT_FLOAT_EQ(w.alpha, c.written_alpha);
    EXPECT_EQ(w.mode, c.mode);
  }
}

TEST(EffectFrame, LinearDodgeAddsTheColourScaledByItsAlpha) {
  // A bevel highlight (251, 250, 137) at alpha 0.124 in linear dodge over an opaque
  // (249, 237, 52), as in a Photoshop file whose composite holds (255, 255, 69) there: the
  // colour scaled by the alpha, (31, 31, 17), is added; blending the sum by the alpha would
  // give (250, 239, 69).
  EffectTestTarget target({0, 0, 1, 1}, 1.0f, {249, 237, 52});
  composite_effect_color(target, 0, 0, {251, 250, 137}, 0.124f, BlendMode::linearDodge,
                         DissolveField::bevel_emboss);
  EXPECT_EQ(target.color(0, 0), (RgbColor{255, 255, 69}));
  EXPECT_FLOAT_EQ(target.alpha(0, 0), 1.0f);
}

TEST(EffectFrame, DissolveDrawsFullyOrNotAtAllWithTheEffectsOwnGrain) {
  const Rect area{0, 0, 64, 64};
  EffectTestTarget shadow(area);
  EffectTestTarget glow(area);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      composite_effect_color(shadow, x, y, {1, 2, 3}, 0.4f, BlendMode::dissolve,
                             DissolveField::drop_shadow);
      composite_effect_color(glow, x, y, {1, 2, 3}, 0.4f, BlendMode::dissolve,
                             DissolveField::outer_glow);
    }
  }
  for (const test::TargetWrite& w : shadow.writes) {
    EXPECT_EQ(w.alpha, 1.0f);
    EXPECT_EQ(w.mode, BlendMode::normal);
  }
  const double share = static_cast<double>(shadow.writes.size()) / (64.0 * 64.0);
  EXPECT_NEAR(share, 0.4, 0.03);
  EXPECT_NE(shadow.alphas(), glow.alphas());

  EffectTestTarget none(area);
  composite_effect_color(none, 3, 3, {1, 2, 3}, 0.0f, BlendMode::dissolve,
                         DissolveField::drop_shadow);
  EXPECT_TRUE(none.writes.empty());
  composite_effect_color(none, 3, 3, {1, 2, 3}, 1.5f, BlendMode::dissolve,
                         DissolveField::drop_shadow);
  EXPECT_EQ(none.writes.size(), 1u);
}

// Worked by hand: dx = distance x cos(180 - angle), dy = distance x sin(180 - angle), rounded.
// At multiples of 30 degrees one component of an odd distance is an exact half (cos 60 and
// sin 30 are 0.5), which rounds away from zero as Photoshop places it: angle 120 and
// distance 5 give (2.5, 4.33) and so (3, 4); 45 degrees never gives a half.
TEST(EffectFrame, OffsetFromAngleAndDistance) {
  struct Case {
    float angle;
    float distance;
    int dx;
    int dy;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case c :
       {Case{120, 5, 3, 4}, Case{120, 1, 1, 1}, Case{120, 3, 2, 3}, Case{120, 7, 4, 6},
        Case{120, 21, 11, 18}, Case{120, 29999, 15000, 25980}, Case{120, 10, 5, 9},
        Case{120, -5, -3, -4}, Case{60, 5, -3, 4}, Case{-120, 5, 3, -4}, Case{150, 5, 4, 3},
        Case{30, 3, -3, 2}, Case{-30, 5, -4, -3}, Case{45, 10, -7, 7}, Case{119.99f, 5, 2, 4},
        Case{90, 10, 0, 10}, Case{0, 10, -10, 0}, Case{180, 10, 10, 0}, Case{nan, 10, 0, 0},
        Case{90, nan, 0, 0}, Case{inf, 10, 0, 0}, Case{90, effect_distance(1e30f), 0, 30000}}) {
    const EffectOffset offset = effect_offset(c.angle, c.distance);
    EXPECT_EQ(offset.dx, c.dx) << c.angle << " " << c.distance;
    EXPECT_EQ(offset.dy, c.dy) << c.angle << " " << c.distance;
  }
}

TEST(EffectFrame, ExteriorKnockoutFactor) {
  struct Case {
    float fill_times_opacity;
    float layer_alpha;
    float factor;
  };
  for (const Case c : {Case{1.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 0.0f}, Case{1.0f, 0.5f, 1.0f},
                       Case{1.0f, 0.0f, 1.0f}, Case{0.0f, 0.75f, 0.25f}, Case{0.0f, 1.0f, 0.0f}}) {
    EXPECT_FLOAT_EQ(exterior_knockout_factor(c.fill_times_opacity, c.layer_alpha), c.factor)
        << c.fill_times_opacity << " " << c.layer_alpha;
  }
}

// A provider that records its calls and can hold one entry.
class RecordingProvider : public StyleMaskProvider {
 public:
  bool should_cache(Rect) override { return cache; }
  std::shared_ptr<const StyleMaskEntry> find(const Layer&, StyleMaskKind, unsigned, Rect full, Rect,
                                             std::optional<Rect>) override {
    ++finds;
    looked_up = full;
    return held;
  }
  void store(const Layer&, StyleMaskKind, unsigned, Rect, Rect, std::optional<Rect>,
             std::shared_ptr<const StyleMaskEntry> entry) override {
    ++stores;
    stored = std::move(entry);
  }

  bool cache = true;
  std::shared_ptr<const StyleMaskEntry> held;
  std::shared_ptr<const StyleMaskEntry> stored;
  Rect looked_up;
  int finds = 0;
  int stores = 0;
};

TEST(EffectFrame, StyleMaskForRender) {
  const Layer pixel = shape_layer({0, 0, 4, 4});
  const Layer group(2, "group", LayerKind::group);
  const Rect full{-5, -5, 14, 14};
  const Rect clipped{-5, -1, 14, 3};
  Rect asked;
  const auto make = [&](Rect m) {
    asked = m;
    StyleMaskEntry entry;
    entry.mask.assign(static_cast<std::size_t>(m.width * m.height), 0.5f);
    return entry;
  };
  const auto call = [&](StyleMaskProvider* provider, const Layer& layer) {
    return style_mask_for_render(provider, layer, StyleMaskKind::outer_glow, 3, full, full, clipped,
                                 pixel.bounds(), std::nullopt, make);
  };

  EXPECT_EQ(call(nullptr, pixel).second, clipped);
  EXPECT_EQ(asked, clipped);
  // Without a provider a group's mask is cut to the clip like any other: its full rect may
  // be far larger than what is drawn.
  EXPECT_EQ(call(nullptr, group).second, clipped);
  EXPECT_EQ(asked, clipped);

  RecordingProvider declining;
  declining.cache = false;
  EXPECT_EQ(call(&declining, pixel).second, clipped);
  EXPECT_EQ(declining.finds, 0);
  EXPECT_EQ(call(&declining, group).second, full);  // groups are always looked up
  EXPECT_EQ(declining.finds, 1);
  EXPECT_EQ(declining.stores, 1);

  RecordingProvider holding;
  holding.held = std::make_shared<const StyleMaskEntry>();
  const auto hit = call(&holding, pixel);
  EXPECT_EQ(hit.first, holding.held);
  EXPECT_EQ(hit.second, full);
  EXPECT_EQ(holding.stores, 0);

  RecordingProvider failing;
  EXPECT_THROW(style_mask_for_render(&failing, pixel, StyleMaskKind::outer_glow, 0, full, full,
                                     clipped, pixel.bounds(), std::nullopt,
                                     [](Rect) -> StyleMaskEntry { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(failing.stores, 1);
  EXPECT_EQ(failing.stored, nullptr);
}

// GCC 12's null check misreads stores to a thread_local defined in another object under
// UndefinedBehaviorSanitizer; the store itself is sound.
__attribute__((no_sanitize_undefined)) void use_view_table(const RasterViewTable* table) {
  raster_view_context = table;
}

TEST(EffectFrame, PaintBounds) {
  // A 6 x 4 layer at (10, 20) whose visible pixels are the 2 x 1 block at (3, 2).
  PixelBuffer pixels(6, 4, PixelFormat::rgba8());
  pixels.pixel(3, 2)[3] = 255;
  pixels.pixel(4, 2)[3] = 9;
  Layer layer(7, "sparse", pixels);
  const Rect rect{10, 20, 6, 4};
  layer.set_bounds(rect);
  EXPECT_EQ(paint_bounds_for_render(layer, layer.pixels(), rect, false, 5), rect);
  EXPECT_EQ(paint_bounds_for_render(layer, layer.pixels(), rect, true, 5), (Rect{13, 22, 2, 1}));
  const PixelBuffer clear(6, 4, PixelFormat::rgba8());
  EXPECT_EQ(paint_bounds_for_render(layer, clear, rect, true, 0), rect);

  RasterViewTable table{{7, {{1, 1, 2, 2}, {3, 3, 4, 4}}}};
  use_view_table(&table);
  EXPECT_EQ(paint_bounds_for_render(layer, layer.pixels(), rect, false, 2), (Rect{-1, -1, 6, 6}));
  EXPECT_EQ(paint_bounds_for_render(layer, layer.pixels(), rect, true, 2), (Rect{3, 3, 4, 4}));
  use_view_table(nullptr);
}

}  // namespace
}  // namespace kestro::render_detail

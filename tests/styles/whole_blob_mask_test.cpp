// Effect masks do not depend on how the canvas is cut into render strips, also where a blob
// of the shape is cut by a strip's mask rect (the chamfer's blob strengths).
#include "styles/whole_blob_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "styles/drop_shadow.h"
#include "styles/effect_test_target.h"
#include "styles/inner_glow.h"
#include "styles/inner_shadow.h"
#include "styles/outer_glow.h"

namespace kestro::render_detail {
namespace {

// A soft round blob whose alpha never reaches 1, and a faint bar beside it.
Layer soft_layer() {
  PixelBuffer pixels(60, 40, PixelFormat::rgba8());
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const double r = std::hypot(x - 20.0, y - 20.0);
      double a = r < 16.0 ? 200.0 * (1.0 - r / 16.0) : 0.0;
      if (x >= 44 && x < 47 && y >= 2 && y < 38) a = 60.0 + y;
      pixels.pixel(x, y)[3] = static_cast<std::uint8_t>(a);
    }
  }
  Layer layer(1, "soft", std::move(pixels));
  layer.set_bounds({5, 7, 60, 40});
  return layer;
}

using Planner = std::function<std::optional<EffectPaint>(const Layer&, Rect clip)>;

// The alpha every pixel of the canvas receives, rendered in strips of `rows`.
std::vector<float> render_in_strips(const Planner& planner, const Layer& layer, int rows) {
  const Rect canvas{0, 0, 80, 60};
  std::vector<float> alphas(80 * 60, -2.0f);
  for (int y = 0; y < canvas.height; y += rows) {
    const Rect strip{0, y, 80, std::min(rows, canvas.height - y)};
    const auto paint = planner(layer, strip);
    for (int py = strip.y; py < strip.y + strip.height; ++py) {
      for (int px = 0; px < 80; ++px) {
        alphas[static_cast<std::size_t>(py * 80 + px)] = test::paint_alpha(paint, px, py);
      }
    }
  }
  return alphas;
}

TEST(WholeBlobMask, EffectsDoNotDependOnTheStrips) {
  struct Case {
    std::string name;
    Planner planner;
  };
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.size = 20.0f;
  shadow.spread = 60.0f;  // a dilation of 12: the chamfer
  LayerOuterGlow precise;
  precise.enabled = true;
  precise.size = 9.0f;
  precise.technique = 1;
  LayerInnerShadow choked;
  choked.enabled = true;
  choked.size = 20.0f;
  choked.choke = 50.0f;
  LayerInnerGlow centre;
  centre.enabled = true;
  centre.size = 12.0f;
  centre.choke = 40.0f;
  centre.technique = 1;
  centre.source = 0;
  const Case cases[] = {
      {"drop shadow",
       [&](const Layer& l, Rect clip) {
         return plan_drop_shadow(l, l.pixels(), clip, l.bounds(), shadow, std::nullopt, nullptr, 0);
       }},
      {"precise outer glow",
       [&](const Layer& l, Rect clip) {
         return plan_outer_glow(l, l.pixels(), clip, l.bounds(), precise, std::nullopt, nullptr, 0);
       }},
      {"choked inner shadow",
       [&](const Layer& l, Rect clip) {
         return plan_inner_shadow(l, l.pixels(), clip, l.bounds(), choked, std::nullopt, nullptr, 0,
                                  nullptr);
       }},
      {"precise centre glow",
       [&](const Layer& l, Rect clip) {
         return plan_inner_glow(l, l.pixels(), clip, l.bounds(), centre, std::nullopt, nullptr, 0,
                                nullptr);
       }},
  };
  const Layer layer = soft_layer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> whole = render_in_strips(c.planner, layer, 60);
    for (const int rows : {1, 7, 13, 30}) {
      EXPECT_EQ(render_in_strips(c.planner, layer, rows), whole) << rows << " rows";
    }
  }
}

TEST(WholeBlobMask, CutBlobsAreFound) {
  // A 4 x 3 part of a 4 x 6 plane, cut along its bottom edge.
  const Rect full{0, 0, 4, 6};
  const Rect part{0, 0, 4, 3};
  const std::vector<float> faint{0, 0,    0, 0,  //
                                 0, 0,    0, 0,  //
                                 0, 0.5f, 0, 0};
  const std::vector<float> strong{0, 0,    0, 0,  //
                                  0, 1,    0, 0,  //
                                  0, 0.5f, 0, 0};
  EXPECT_TRUE(cut_blob_may_be_stronger(faint, part, full, false));
  EXPECT_FALSE(cut_blob_may_be_stronger(strong, part, full, false));
  EXPECT_FALSE(cut_blob_may_be_stronger(faint, full, full, false));
  // Inverted, the faint pixel's surroundings form one blob of strength 1.
  EXPECT_FALSE(cut_blob_may_be_stronger(faint, part, full, true));
  EXPECT_EQ(crop_plane(strong, part, {1, 1, 2, 2}), (std::vector<float>{1, 0, 0.5f, 0}));
}

}  // namespace
}  // namespace kestro::render_detail

// Pixel layers: the content pass with masks, fill opacity, Blend If, channel restriction,
// dissolve and the special-fill modes; unsupported formats; layers whose bounds claim
// more than their pixels.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "color/blend_modes.h"
#include "color/special_fill.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

// Flattens tiny documents and compares single pixels with known or separately computed values.
// Table-driven cases edit one fresh layer and look at it twice, over an opaque backdrop and over
// nothing, because many settings differ only where something lies beneath. Further tests cover
// dissolve by counting painted pixels, formats the compositor must refuse, and layers whose bounds
// are larger than their buffer. Blended colours are taken from the colour functions themselves, so
// the cases check how layer settings reach those functions, not the formulas.
constexpr RgbColor kBackdrop{40, 80, 120};
constexpr RgbColor kPaint{200, 150, 100};

// The layer drawn over an opaque backdrop at x = 0 and over nothing at x = 1.
std::vector<FlatPixel> over_backdrop(Layer layer) {
  const Flattened flat =
      flatten(document_of(2, 1, {solid_layer(1, {0, 0, 1, 1}, kBackdrop), std::move(layer)}));
  return {flat.at(0, 0), flat.at(1, 0)};
}

// The alpha is fixed at 255, so the result describes only the pixel at x = 0, where the backdrop
// is opaque.
FlatPixel composite(RgbColor s, RgbColor d, BlendMode mode, float a) {
  const Rgb8 c = composite_blended_rgb({s.r, s.g, s.b}, {d.r, d.g, d.b}, mode, a, 1.0f);
  return {c[0], c[1], c[2], 255};
}

TEST(PixelLayers, ContentAlphaAndBlending) {
  struct Case {
    const char* name;
    std::function<void(Layer&)> edit;
    FlatPixel over;   // x = 0
    FlatPixel alone;  // x = 1
  };
  const FlatPixel paint{kPaint.r, kPaint.g, kPaint.b, 255};
  const FlatPixel backdrop{kBackdrop.r, kBackdrop.g, kBackdrop.b, 255};
  // Fill 0.5 and opacity 0.8 go in as separate arguments, matching the colour dodge case below;
  // multiplying them first would lose the point that fill acts inside this mode.
  const SpecialFillResult dodge = composite_special_fill_rgb(
      {kPaint.r, kPaint.g, kPaint.b}, {kBackdrop.r, kBackdrop.g, kBackdrop.b},
      BlendMode::colorDodge, 1.0f, 0.5f, 0.8f, 1.0f);
  // Restricted channels are bits: 1 holds back red, which stays 40 over the backdrop and 0 over
  // nothing while the alpha still reaches 255. With 7 all three are held back, and no coverage is
  // left either.
  const Case cases[] = {
      {"plain", [](Layer&) {}, paint, paint},
      {"opacity 0", [](Layer& l) { l.set_opacity(0.0f); }, backdrop, {}},
      {"hidden", [](Layer& l) { l.set_visible(false); }, backdrop, {}},
      {"multiply", [](Layer& l) { l.set_blend_mode(BlendMode::multiply); },
       composite(kPaint, kBackdrop, BlendMode::multiply, 1.0f), paint},
      {"fill 0.5 scales the alpha",
       [](Layer& l) { l.set_fill_opacity(0.5f); },
       composite(kPaint, kBackdrop, BlendMode::normal, 0.5f),
       {200, 150, 100, 128}},
      {"fill acts inside colour dodge",
       [](Layer& l) {
         // Over nothing there is no colour to dodge, so the paint keeps its bytes and both factors
         // scale the alpha: 0.5 * 0.8 * 255 = 102.
         l.set_blend_mode(BlendMode::colorDodge);
         l.set_fill_opacity(0.5f);
         l.set_opacity(0.8f);
       },
       {dodge.color[0], dodge.color[1], dodge.color[2], 255},
       {200, 150, 100, 102}},
      {"mask",
       [](Layer& l) {
         // The mask is 0 inside its bounds, which cover only x = 1, and 255 outside them, so x = 0
         // shows the paint in full.
         l.set_mask(uniform_mask({1, 0, 1, 1}, 0, 255));
       },
       paint,
       {}},
      {"red restricted",
       [](Layer& l) { l.set_restricted_channels(1); },
       {kBackdrop.r, kPaint.g, kPaint.b, 255},
       {0, 150, 100, 255}},
      {"all channels restricted", [](Layer& l) { l.set_restricted_channels(7); }, backdrop, {}},
      {"Blend If on the layer's own colour",
       [](Layer& l) {
         LayerBlendIf b;
         // The paint's red is 200, so the layer disappears at both pixels, whatever lies beneath.
         b.red_source = {0, 0, 100, 100};  // hides reds above 100
         l.set_blend_if(b, true);
       },
       backdrop,
       {}},
      {"Blend If on the backdrop",
       [](Layer& l) {
         LayerBlendIf b;
         b.blue_underlying = {0, 0, 100, 100};  // hides over blues above 100; none alone
         l.set_blend_if(b, true);
       },
       backdrop, paint},
      {"an enabled shadow resolves the blend first",
       [](Layer& l) {
         // The expected colour is computed from paint and backdrop alone, so the shadow must leave
         // no trace under the opaque layer.
         l.set_blend_mode(BlendMode::screen);
         l.layer_style().drop_shadows.push_back({});
         l.layer_style().drop_shadows.back().enabled = true;
       },
       composite(kPaint, kBackdrop, BlendMode::screen, 1.0f), paint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layer for each case keeps one edit from leaking into the next.
    Layer layer = solid_layer(2, {0, 0, 2, 1}, kPaint);
    c.edit(layer);
    const std::vector<FlatPixel> got = over_backdrop(std::move(layer));
    EXPECT_EQ(got[0], c.over);
    EXPECT_EQ(got[1], c.alone);
  }
}

TEST(PixelLayers, DissolvePaintsPixelsFullyOrNotAtAll) {
  Layer layer = solid_layer(2, {0, 0, 32, 8}, kPaint);
  layer.set_blend_mode(BlendMode::dissolve);
  layer.set_opacity(0.5f);
  const Flattened flat = flatten(document_of(32, 8, {std::move(layer)}));
  int painted = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const FlatPixel p = flat.at(x, y);
      // Opacity decides how many pixels are painted, never how strongly: a pixel with alpha 128
      // would fail here.
      ASSERT_TRUE(p == FlatPixel{} || p == (FlatPixel{200, 150, 100, 255})) << p;
      painted += p.a == 255;
    }
  }
  // About half of the 256 pixels, 128, should be painted. The limits leave 47 either way, so the
  // exact dissolve pattern may change without breaking the test.
  EXPECT_GT(painted, 80);
  EXPECT_LT(painted, 176);
}

TEST(PixelLayers, UnsupportedFormatsFailTheRender) {
  for (PixelFormat format : {PixelFormat::rgb16(), PixelFormat::gray8(), PixelFormat::rgbf32()}) {
    SCOPED_TRACE(format.channels);
    Layer layer(1, "wide", PixelBuffer(2, 2, format));
    try {
      flatten(document_of(2, 2, {std::move(layer)}));
      // Reached only if flatten returns normally. An exception of another type escapes the catch
      // below and fails the test as well.
      FAIL() << "expected a refusal";
    } catch (const std::invalid_argument& e) {
      // The full text is compared, so rewording the message in the compositor means changing it
      // here too.
      EXPECT_STREQ(e.what(),
                   "The starter compositor currently supports RGB/RGBA 8-bit layers only");
    }
  }
  // A layer without pixels in a supported format is no error; it simply draws nothing.
  Layer empty(1, "empty", PixelBuffer(0, 0, PixelFormat::rgba8()));
  EXPECT_EQ(flatten(document_of(2, 2, {std::move(empty)})).at(1, 1), FlatPixel{});
}

// Bounds larger than the pixel buffer (a damaged file or a bug) must not read past the
// buffer: only the pixels the buffer holds are drawn, on every road.
TEST(PixelLayers, BoundsBeyondThePixelsDrawOnlyThePixels) {
  struct Case {
    const char* name;
    int channels;
    std::function<void(Layer&)> edit;
  };
  const Case cases[] = {
      {"rgb rows", 3, [](Layer&) {}},
      {"rgba rows", 4, [](Layer&) {}},
      {"per pixel", 4, [](Layer& l) { l.set_fill_opacity(0.5f); }},
      {"styled clip base", 4,
       [](Layer& l) {
         l.layer_style().inner_glows.push_back({});
         l.layer_style().inner_glows.back().enabled = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(1, "short", solid_pixels(2, 2, kPaint, 255, c.channels));
    // Set after construction so that it replaces the bounds of the 2 x 2 buffer. Real pixels exist
    // only at x and y from 1 to 2, while the bounds reach past the 8 x 8 canvas.
    layer.set_bounds({1, 1, 40, 40});
    c.edit(layer);
    // This member covers the whole canvas and makes the short layer a clip base. If the base
    // claimed coverage outside its pixels, the member could show up there.
    Layer member = solid_layer(2, {0, 0, 8, 8}, {1, 2, 3});
    member.set_clipped(true);
    member.set_opacity(0.01f);
    const Flattened flat = flatten(document_of(8, 8, {std::move(layer), std::move(member)}));
    // (2, 2) is the last pixel the buffer holds; the next two checks are one step past it in each
    // direction, and (7, 7) is far outside the buffer but still within the bounds.
    EXPECT_GT(flat.at(2, 2).a, 0);
    EXPECT_EQ(flat.at(3, 2).a, 0);
    EXPECT_EQ(flat.at(2, 3).a, 0);
    EXPECT_EQ(flat.at(7, 7).a, 0);
  }
}

}  // namespace
}  // namespace kestro::test

// Documents that blend in linear light, as Photoshop blends a 32-bit document: opacity,
// masks, modes, translucent layers, groups, clipping, adjustments and overlays mix the
// linear-light values the sRGB-encoded bytes stand for. Expected bytes are worked out here
// in double precision from the sRGB curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "color/adjustment_settings.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

// The linear-light value of an sRGB-encoded byte.
double linear_of_srgb_byte(int byte) {
  // Bytes 0 to 10 fall on the straight part of the curve (10 / 255 = 0.0392), higher ones on the
  // power part: 128 gives ((0.502 + 0.055) / 1.055) ^ 2.4 = 0.216.
  const double v = byte / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The nearest sRGB-encoded byte of a linear-light value.
int srgb_byte_of_linear(double linear) {
  // The clamp keeps a sum that rounding pushed just past 0 or 1 inside the byte range.
  const double v = std::clamp(linear, 0.0, 1.0);
  const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(encoded * 255.0));
}

constexpr RgbColor kLinearRed{255, 0, 0};
constexpr RgbColor kLinearBlue{0, 0, 255};
constexpr RgbColor kLinearPaint{200, 150, 100};
constexpr RgbColor kLinearUnder{40, 80, 120};

// Takes the document by value and changes only its blend space, so the layers built by a case stay
// as they were. Without this step a case would be flattened in the document's default space, which
// the second test asserts is encoded.
Document blended_in_linear_light(Document document) {
  document.color_state().blend_space = BlendSpace::linear_light;
  return document;
}

TEST(LinearLightBlending, LayersMixTheLinearValuesOfTheirColours) {
  struct Case {
    const char* name;
    // A function rather than a document, so each case builds its layers only when the loop at the
    // end runs it.
    std::function<Document()> document;  // 1 x 1
    FlatPixel expected;
  };
  // A mask or alpha byte of 128 weighs 0.50196, not 0.5, so cases using it need their own expected
  // bytes instead of `mid`.
  const double half = 128.0 / 255.0;
  // 50 % red over blue: 0.5 of each in linear light, which encodes as 187.52.
  const int mid = srgb_byte_of_linear(0.5);
  // Checks the helpers before anything relies on them. Mixing the encoded bytes would give 127 or
  // 128 here, so 188 clearly tells the two blend spaces apart.
  ASSERT_EQ(mid, 188);
  const FlatPixel red_over_blue{mid, 0, mid, 255};

  // These two repeat the channels of kLinearPaint and kLinearUnder by index (0 red, 1 green, 2
  // blue); change them together with the constants.
  const auto paint = [](int c) { return linear_of_srgb_byte(c == 0 ? 200 : c == 1 ? 150 : 100); };
  const auto under = [](int c) { return linear_of_srgb_byte(c == 0 ? 40 : c == 1 ? 80 : 120); };
  // Evaluates a formula on linear values per channel and encodes only the result. Alpha is fixed
  // at 255, so it suits only cases whose result is opaque.
  const auto each = [](const std::function<double(int)>& f) {
    return FlatPixel{srgb_byte_of_linear(f(0)), srgb_byte_of_linear(f(1)),
                     srgb_byte_of_linear(f(2)), 255};
  };
  // Two layers of alpha 128 / 255: blue, then red over it.
  const double two_alpha = half + half * (1.0 - half);
  // The "mask 128" case captures this layer by reference, so it has to live until the loop has
  // run.
  Layer masked_red = solid_layer(2, {0, 0, 1, 1}, kLinearRed);
  // Red weighs 0.50196 and blue 0.49804, which encode as 188 and 187; the expected pixel is
  // therefore not symmetric.
  masked_red.set_mask(uniform_mask({0, 0, 1, 1}, 128));

  const Case cases[] = {
      {"opacity 50 %",
       [] {
         Layer top = solid_layer(2, {0, 0, 1, 1}, kLinearRed);
         top.set_opacity(0.5f);
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearBlue), top});
       },
       red_over_blue},
      {"mask 128",
       [&] { return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearBlue), masked_red}); },
       {srgb_byte_of_linear(half), 0, srgb_byte_of_linear(1.0 - half), 255}},
      {"multiply",
       [] {
         // In red, 200 and 40 are 0.5776 and 0.0212 in linear light; their product 0.01226 encodes
         // as 29, where multiplying the bytes would give 31.
         Layer top = solid_layer(2, {0, 0, 1, 1}, kLinearPaint);
         top.set_blend_mode(BlendMode::multiply);
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearUnder), top});
       },
       each([&](int c) { return paint(c) * under(c); })},
      {"screen at 60 %",
       [] {
         Layer top = solid_layer(2, {0, 0, 1, 1}, kLinearPaint);
         top.set_blend_mode(BlendMode::screen);
         top.set_opacity(0.6f);
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearUnder), top});
       },
       each([&](int c) {
         // The mode is worked out at full strength first, and opacity then mixes its result with
         // the layer beneath. In red, the screen value 0.5865 becomes 0.6 * 0.5865 + 0.4 * 0.0212
         // = 0.3604, byte 162.
         const double screen = paint(c) + under(c) - paint(c) * under(c);
         return 0.6 * screen + 0.4 * under(c);
       })},
      {"translucent over nothing keeps its colour",
       [] { return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearPaint, 128)}); },
       {200, 150, 100, 128}},
      {"translucent over translucent",
       [] {
         // The colour is straight, so each layer's share is divided by the joint alpha 0.752: red
         // weighs 0.502 / 0.752 = 0.668, blue 0.25 / 0.752 = 0.332, and the alpha byte is 192.
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearBlue, 128),
                                   solid_layer(2, {0, 0, 1, 1}, kLinearRed, 128)});
       },
       {srgb_byte_of_linear(half / two_alpha), 0,
        srgb_byte_of_linear(half * (1.0 - half) / two_alpha),
        static_cast<int>(std::lround(two_alpha * 255.0))}},
      {"group at 50 %",
       [] {
         // The opacity sits on the group while the red inside stays opaque, so the merge of the
         // group itself has to happen in linear light.
         Layer group = group_of(3, {solid_layer(2, {0, 0, 1, 1}, kLinearRed)});
         group.set_opacity(0.5f);
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearBlue), group});
       },
       red_over_blue},
      {"invert masked at 128",
       [] {
         AdjustmentSettings invert;
         invert.kind = AdjustmentKind::invert;
         Layer adjustment = adjustment_of(2, invert);
         adjustment.set_mask(uniform_mask({0, 0, 1, 1}, 128));
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearPaint), adjustment});
       },
       each([&](int c) {
         // The inversion works on the encoded byte (200 becomes 55); only the mix with the
         // original through the mask is linear. Inverting the linear value would give another
         // colour.
         const int inverted = 255 - (c == 0 ? 200 : c == 1 ? 150 : 100);
         return half * linear_of_srgb_byte(inverted) + (1.0 - half) * paint(c);
       })},
      {"clipped to a half-covering base over white",
       [] {
         // The opaque red replaces the base's blue entirely but keeps the base's alpha of 128 /
         // 255. Over white, red stays at 1.0, while green and blue keep the white's share of
         // 0.498, byte 187.
         Layer clipped = solid_layer(3, {0, 0, 1, 1}, kLinearRed);
         clipped.set_clipped(true);
         return document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, {255, 255, 255}),
                                   solid_layer(2, {0, 0, 1, 1}, kLinearBlue, 128), clipped});
       },
       {255, srgb_byte_of_linear(1.0 - half), srgb_byte_of_linear(1.0 - half), 255}},
      {"colour overlay at 50 %",
       [] {
         Layer layer = solid_layer(1, {0, 0, 1, 1}, kLinearRed);
         LayerColorOverlay overlay;
         overlay.enabled = true;
         overlay.color = {0, 255, 0};
         overlay.opacity = 0.5f;
         layer.layer_style().color_overlays.push_back(overlay);
         return document_of(1, 1, {layer});
       },
       {mid, mid, 0, 255}},
  };
  // EXPECT lets the remaining cases run after a mismatch, so the name is streamed to tell which
  // one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(flatten(blended_in_linear_light(c.document())).at(0, 0), c.expected) << c.name;
  }
}

// The same layers in a document that blends its bytes mix the bytes, as 8- and 16-bit
// documents do: 50 % red over blue gives half of each byte.
TEST(LinearLightBlending, DocumentsOfEncodedColoursMixTheBytes) {
  Layer top = solid_layer(2, {0, 0, 1, 1}, kLinearRed);
  top.set_opacity(0.5f);
  const Document document = document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kLinearBlue), top});
  // Guards the premise: if new documents started out in linear light, the checks below would be
  // testing the wrong space.
  ASSERT_EQ(document.color_state().blend_space, BlendSpace::encoded);
  const FlatPixel p = flatten(document).at(0, 0);
  // Half of 255 is 127.5, so both 127 and 128 pass, whichever way the renderer rounds.
  EXPECT_NEAR(p.r, 127.5, 0.5);
  EXPECT_EQ(p.g, 0);
  EXPECT_NEAR(p.b, 127.5, 0.5);
}

}  // namespace
}  // namespace kestro::test

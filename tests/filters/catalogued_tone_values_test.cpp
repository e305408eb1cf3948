// The catalogued adjustments, colour looks and the filters the executor computes itself, every
// value against an independent reference, with each parameter changed alone from its default.
#include <gtest/gtest.h>

#include <functional>

#include "filters/reference_registry.h"
#include "filters/reference_spatial.h"
#include "filters/reference_tone.h"

namespace kestro {
namespace {

using I = std::int64_t;

// PerPixelAdjustmentsAndTheirMixes, SharpenEdgesVignetteMosaicAndGrain and
// CompositeLooksStepByStep share these images, so a change here reaches all three. AutomaticLevels
// builds its own.
std::vector<ref::Image> tone_inputs() {
  // A one-pixel-wide and a one-pixel-high image reach every edge rule at once.
  return {ref::noise_image(23, 17, 1), ref::scene_image(20, 15, 1), ref::noise_image(9, 7, 2, 0, 3), ref::noise_image(1, 6, 3),
          ref::noise_image(7, 1, 4, 0, 3)};
}

TEST(CataloguedToneValues, PerPixelAdjustmentsAndTheirMixes) {
  using namespace ref;
  // mix_by_amount takes the filtered image first and the original second; exchanging them would
  // turn 37 percent into 63. Rows without an amount expect the plain filter, which pins the
  // default at 100. grayscale and desaturate share the reference greyed, so they must agree pixel
  // for pixel. brightness_contrast has no row with defaults only, and its last row names contrast
  // before brightness, although the reference takes brightness first: (in, 12, -60).
  const std::vector<ref::CataloguedCase> cases = {
      {"invert", {}, [](const Image& in) { return inverted(in); }},
      {"invert", {{"amount", I{37}}}, [](const Image& in) { return mix_by_amount(inverted(in), in, 37); }},
      {"invert", {{"amount", I{90}}}, [](const Image& in) { return mix_by_amount(inverted(in), in, 90); }},
      {"grayscale", {}, [](const Image& in) { return greyed(in); }},
      {"grayscale", {{"amount", I{23}}}, [](const Image& in) { return mix_by_amount(greyed(in), in, 23); }},
      {"desaturate", {}, [](const Image& in) { return greyed(in); }},
      {"desaturate", {{"amount", I{61}}}, [](const Image& in) { return mix_by_amount(greyed(in), in, 61); }},
      {"sepia", {}, [](const Image& in) { return sepia_toned(in); }},
      {"sepia", {{"amount", I{71}}}, [](const Image& in) { return mix_by_amount(sepia_toned(in), in, 71); }},
      {"threshold", {}, [](const Image& in) { return thresholded(in, 128); }},
      {"threshold", {{"threshold", I{77}}}, [](const Image& in) { return thresholded(in, 77); }},
      {"posterize", {}, [](const Image& in) { return posterized(in, 4); }},
      {"posterize", {{"levels", I{2}}}, [](const Image& in) { return posterized(in, 2); }},
      {"posterize", {{"levels", I{7}}}, [](const Image& in) { return posterized(in, 7); }},
      {"brightness_contrast", {{"brightness", I{-30}}}, [](const Image& in) { return brightness_contrast(in, -30, 0); }},
      {"brightness_contrast", {{"contrast", I{45}}}, [](const Image& in) { return brightness_contrast(in, 0, 45); }},
      {"brightness_contrast", {{"contrast", I{-60}}, {"brightness", I{12}}},
       [](const Image& in) { return brightness_contrast(in, 12, -60); }},
  };
  ref::expect_catalogued_cases(cases, tone_inputs());
}

TEST(CataloguedToneValues, AutomaticLevels) {
  using namespace ref;
  // A narrow, lopsided range per channel so that every channel has a record of its own.
  Image narrow = noise_image(40, 30, 5);
  // Each sample is rewritten from its own old value, so the loop must run just once over fresh
  // noise. Only channels 0 to 2 change; a fourth keeps what noise_image gave it.
  for (int y = 0; y < narrow.h; ++y) {
    for (int x = 0; x < narrow.w; ++x) {
      // The remainder is at most 89, so this channel spans 60 to 149.
      narrow.at(x, y, 0) = 60 + narrow.i(x, y, 0) % 90;
      // % and / have equal rank and work from left to right: the square is reduced modulo 140
      // first, then halved, then raised by 20. A sample of 13 gives 169 % 140 = 29, 29 / 2 = 14
      // and so 34; the top is 20 + 139 / 2 = 89. Squares leave at most 24 of the 140 possible
      // remainders, which makes this channel uneven.
      narrow.at(x, y, 1) = 20 + (narrow.i(x, y, 1) * narrow.i(x, y, 1)) % 140 / 2;
      // This channel spans 150 to 209, wholly above the other two, so levels taken per channel
      // differ from levels taken over all of them.
      narrow.at(x, y, 2) = 150 + narrow.i(x, y, 2) % 60;
    }
  }
  const std::vector<ref::CataloguedCase> cases = {
      {"auto_tone", {}, [](const Image& in) { return auto_levelled(in, AutoMode::tone); }},
      {"auto_tone", {{"amount", I{40}}}, [](const Image& in) { return mix_by_amount(auto_levelled(in, AutoMode::tone), in, 40); }},
      {"auto_contrast", {}, [](const Image& in) { return auto_levelled(in, AutoMode::contrast); }},
      {"auto_contrast", {{"amount", I{55}}},
       [](const Image& in) { return mix_by_amount(auto_levelled(in, AutoMode::contrast), in, 55); }},
      {"auto_color", {}, [](const Image& in) { return auto_levelled(in, AutoMode::color); }},
      {"auto_color", {{"amount", I{70}}}, [](const Image& in) { return mix_by_amount(auto_levelled(in, AutoMode::color), in, 70); }},
  };
  ref::expect_catalogued_cases(cases, {narrow, scene_image(31, 19, 1)});
}

TEST(CataloguedToneValues, SharpenEdgesVignetteMosaicAndGrain) {
  using namespace ref;
  // Neither image side of 23 x 17 is a multiple of the pixelate sizes: 4 leaves 3 and 1 over, 5
  // leaves 3 and 2, so cut-off cells are covered. On 20 x 15 the size 5 divides evenly. The
  // vignette centres are doubles and follow the strength, x before y, as in vignetted(in, 55, 20,
  // 50).
  const std::vector<ref::CataloguedCase> cases = {
      {"sharpen", {}, [](const Image& in) { return sharpened(in, 100); }},
      {"sharpen", {{"amount", I{37}}}, [](const Image& in) { return sharpened(in, 37); }},
      {"sharpen", {{"amount", I{300}}}, [](const Image& in) { return sharpened(in, 300); }},
      {"edge_detect", {}, [](const Image& in) { return edges_detected(in, 100); }},
      {"edge_detect", {{"strength", I{23}}}, [](const Image& in) { return edges_detected(in, 23); }},
      {"vignette", {}, [](const Image& in) { return vignetted(in, 55, 50, 50); }},
      {"vignette", {{"strength", I{90}}}, [](const Image& in) { return vignetted(in, 90, 50, 50); }},
      {"vignette", {{"center_x", 20.0}}, [](const Image& in) { return vignetted(in, 55, 20, 50); }},
      {"vignette", {{"center_y", 85.5}}, [](const Image& in) { return vignetted(in, 55, 50, 85.5); }},
      {"pixelate", {}, [](const Image& in) { return cells_averaged(in, 4); }},
      {"pixelate", {{"block_size", I{5}}}, [](const Image& in) { return cells_averaged(in, 5); }},
      {"film_grain", {}, [](const Image& in) { return grained(in, 50); }},
      {"film_grain", {{"amount", I{100}}}, [](const Image& in) { return grained(in, 100); }},
      {"film_grain", {{"amount", I{13}}}, [](const Image& in) { return grained(in, 13); }},
  };
  ref::expect_catalogued_cases(cases, tone_inputs());
}

// The looks as their steps define them, each step computed by the references.
ref::Image soft_glow_reference(const ref::Image& in, int amount) {
  using namespace ref;
  // Read from the inside out: blur, round, tint, then contrast. The rounding sits before the tint,
  // so the tint starts from whole values; moving it could shift results by one.
  const Image glow = contrasted(tinted(rounded(binomial_blurred(in)), 26, 14, -4), 0.9, 128);
  // The glow is combined with the untouched input, and the second tint comes after that, so it
  // colours both parts. The amount is applied last, against the original.
  return mix_by_amount(tinted(mixed_toward(in, glow, 38), 8, 4, 0), in, amount);
}

ref::Image punchy_reference(const ref::Image& in, int amount) {
  using namespace ref;
  // Contrast comes first, then saturation, then sharpening at 100, the same strength as the
  // sharpen default.
  return mix_by_amount(sharpened(saturated(contrasted(in, 1.28, 128), 1.26), 100), in, amount);
}

ref::Image noir_reference(const ref::Image& in, int amount) {
  using namespace ref;
  // The grain goes on before the greying, so any colour in it is removed too, and the contrast
  // then acts on the grain as well.
  const Image grey = contrasted(greyed(grained(in, 50)), 1.55, 128);
  // 55, 50, 50 are the vignette defaults from the table above, so a change of those defaults has
  // to be weighed here too. The result is rounded before the mix by amount.
  return mix_by_amount(rounded(vignetted(grey, 55, 50, 50)), in, amount);
}

ref::Image matte_reference(const ref::Image& in, int amount) {
  using namespace ref;
  // Saturation is lowered before contrast, and the split toning comes after both, so its tints are
  // not weakened by either.
  const Image toned = split_toned(contrasted(saturated(in, 0.82), 0.92, 128));
  return mix_by_amount(rounded(vignetted(toned, 55, 50, 50)), in, amount);
}

ref::Image vintage_reference(const ref::Image& in, int amount) {
  using namespace ref;
  // The contrast step takes 112 as its last number where the other looks take 128.
  const Image washed = contrasted(saturated(mixed_toward(in, sepia_toned(in), 45), 0.72), 0.86, 112);
  // The fade needs the original beside the washed image, and the grain follows it, so the grain is
  // not faded.
  return mix_by_amount(grained(faded(washed, in), 50), in, amount);
}

TEST(CataloguedToneValues, CompositeLooksStepByStep) {
  // The references go through the mix even at the default 100, where its weights are 0 and 100 and
  // the filtered value comes back unchanged.
  const std::vector<ref::CataloguedCase> cases = {
      {"soft_glow", {}, [](const ref::Image& in) { return soft_glow_reference(in, 100); }},
      {"soft_glow", {{"amount", I{64}}}, [](const ref::Image& in) { return soft_glow_reference(in, 64); }},
      {"punchy_color", {}, [](const ref::Image& in) { return punchy_reference(in, 100); }},
      {"punchy_color", {{"amount", I{30}}}, [](const ref::Image& in) { return punchy_reference(in, 30); }},
      {"noir", {}, [](const ref::Image& in) { return noir_reference(in, 100); }},
      {"noir", {{"amount", I{45}}}, [](const ref::Image& in) { return noir_reference(in, 45); }},
      {"cinematic_matte", {}, [](const ref::Image& in) { return matte_reference(in, 100); }},
      {"cinematic_matte", {{"amount", I{81}}}, [](const ref::Image& in) { return matte_reference(in, 81); }},
      {"vintage_fade", {}, [](const ref::Image& in) { return vintage_reference(in, 100); }},
      {"vintage_fade", {{"amount", I{12}}}, [](const ref::Image& in) { return vintage_reference(in, 12); }},
  };
  ref::expect_catalogued_cases(cases, tone_inputs());
}

// The mix by amount on worked numbers: an unfiltered 200 and a filtered 55 (invert) at 30 percent
// give (70 x 200 + 30 x 55) / 100 = 156, not (30 x 200 + 70 x 55) / 100 = 98.
TEST(CataloguedToneValues, AmountWeighsTheFilteredImage) {
  const ref::Image pixel = ref::flat_image(1, 1, {200, 10, 128, 99});
  const PixelBuffer out = ref::run_catalogued("invert", pixel, {{"amount", I{30}}});
  // The exact mix is 156.5, so 156 also shows that the division truncates; rounding to nearest
  // would give 157.
  EXPECT_EQ(out.pixel(0, 0)[0], 156);
  // 700 + 7350 = 8050, which integer division turns into 80.
  EXPECT_EQ(out.pixel(0, 0)[1], (70 * 10 + 30 * 245) / 100);
  EXPECT_EQ(out.pixel(0, 0)[2], (70 * 128 + 30 * 127) / 100);
  // Alpha is neither inverted nor mixed: inverting it to 156 and mixing at 30 percent would give
  // 116.
  EXPECT_EQ(out.pixel(0, 0)[3], 99);
}

}  // namespace
}  // namespace kestro

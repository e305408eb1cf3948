// Every fixed-setting starter's values against an independent reference, on RGBA and RGB
// images.
#include <gtest/gtest.h>

#include <functional>

#include "filters/reference_aperture.h"
#include "filters/reference_gaussian.h"
#include "filters/reference_registry.h"
#include "filters/reference_renderers.h"
#include "filters/reference_starters.h"

namespace kestro {
namespace {

using StarterReference = std::function<ref::Image(const ref::Image&)>;

// Adapts a reference written for RGBA to RGB input: an opaque alpha is added, the reference runs,
// and the alpha is dropped again. Images with four or more channels go straight through. The
// function is captured by value because the returned closure outlives this call.
StarterReference staged_starter(std::function<ref::Image(const ref::Image&)> rgba) {
  return [rgba](const ref::Image& in) {
    if (in.c >= 4) return rgba(in);
    return ref::without_alpha(rgba(ref::with_opaque_alpha(in)));
  };
}

// Rebuilds the look from single steps, whose order matters because each works on the previous
// result.
ref::Image soft_glow_starter_reference(const ref::Image& in) {
  using namespace ref;
  // The glow is a separate branch made from a blurred copy. The blur is rounded before the tint,
  // so the later steps start from whole values, while the untouched input remains the base of the
  // mix below.
  const Image glow = contrasted_float(tinted(rounded(binomial_blurred(in)), 26, 14, -4), 0.9f, 128);
  return tinted(mixed_toward(in, glow, 38), 8, 4, 0);
}

ref::Image vintage_starter_reference(const ref::Image& in) {
  using namespace ref;
  // Read from the inside out: a 45 mix toward sepia, then saturation 0.72, then contrast 0.86
  // about 112. Unlike the other contrast steps in these references, the pivot is not 128.
  const Image washed = contrasted_float(saturated_float(mixed_toward(in, sepia_toned(in), 45), 0.72f), 0.86f, 112);
  // The fade needs the original input as well as the washed image. Grain goes on last, so it is
  // not softened by the fade.
  return grained(faded(washed, in), 50);
}

// Applies each starter through the registry by name and compares it with a reference composed from
// independent steps. Names are stored without their common prefix. The brightness_contrast
// reference returns its input, so that starter's fixed settings must change nothing. In noir the
// grain comes before the greying, which turns any colour in the grain into grey.
TEST(StarterValues, EveryStarterAgainstItsReference) {
  using namespace ref;
  const std::vector<std::pair<const char*, StarterReference>> starters = {
      {"invert", [](const Image& in) { return inverted_any(in); }},
      {"brightness_contrast", [](const Image& in) { return in; }},
      {"grayscale", [](const Image& in) { return greyed(in); }},
      {"desaturate", [](const Image& in) { return greyed(in); }},
      {"auto_tone", [](const Image& in) { return auto_levelled(in, AutoMode::tone); }},
      {"auto_contrast", [](const Image& in) { return auto_levelled(in, AutoMode::contrast); }},
      {"auto_color", [](const Image& in) { return auto_levelled(in, AutoMode::color); }},
      {"soft_glow", soft_glow_starter_reference},
      {"punchy_color", [](const Image& in) { return sharpened(saturated_float(contrasted_float(in, 1.28f, 128), 1.26f), 100); }},
      {"noir", [](const Image& in) { return vignetted_fixed(contrasted_float(greyed(grained(in, 50)), 1.55f, 128)); }},
      {"cinematic_matte",
       [](const Image& in) { return vignetted_fixed(split_toned(contrasted_float(saturated_float(in, 0.82f), 0.92f, 128))); }},
      {"vintage_fade", vintage_starter_reference},
      {"sepia", [](const Image& in) { return sepia_toned(in); }},
      {"threshold", [](const Image& in) { return thresholded(in, 128); }},
      {"posterize", [](const Image& in) { return posterized_fixed(in); }},
      {"box_blur", [](const Image& in) { return window_mean(in, 1, false); }},
      {"sharpen", [](const Image& in) { return sharpened(in, 100); }},
      {"unsharp_mask", [](const Image& in) { return unsharp_fixed(in); }},
      {"gaussian_blur", [](const Image& in) { return binomial_blurred(in); }},
      {"motion_blur", [](const Image& in) { return row_smeared(in); }},
      {"radial_blur", [](const Image& in) { return spun(in, 2.199114857512855, 16, (in.w - 1) * 0.5, (in.h - 1) * 0.5); }},
      {"edge_detect", [](const Image& in) { return edges_detected(in, 100); }},
      {"emboss", [](const Image& in) { return embossed_fixed(in); }},
      {"glowing_edges", [](const Image& in) { return glowing_fixed(in); }},
      {"twirl", [](const Image& in) { return twirled_fixed(in); }},
      {"wave", [](const Image& in) { return waved_fixed(in); }},
      {"pinch_bloat", [](const Image& in) { return pinched_fixed(in); }},
      {"clouds", [](const Image& in) { return clouds_painted(in, {255, 255, 255}, {0, 0, 0}, 96, 6, 40, 1); }},
      {"pixelate", [](const Image& in) { return cells_averaged(in, 4); }},
      {"color_halftone", [](const Image& in) { return halftoned(in, 10, 75, 60); }},
      {"film_grain", [](const Image& in) { return grained(in, 50); }},
      {"add_noise", staged_starter([](const Image& in) { return noise_added(in, 12.5, false, false, 1); })},
      {"vignette", [](const Image& in) { return vignetted_fixed(in); }},
      {"high_pass", staged_starter([](const Image& in) { return high_passed(in, 10); })},
      {"median", staged_starter([](const Image& in) { return median_filtered(in, 1); })},
      {"dust_and_scratches", staged_starter([](const Image& in) { return dust_removed(in, 1, 0); })},
      {"surface_blur", staged_starter([](const Image& in) { return surface_blurred(in, 5, 15); })},
      {"lens_blur", [](const Image& in) { return lens_blurred(in, 15, 6, 50, 0); }},
      {"iris_blur", [](const Image& in) { return iris_blurred(in, 15, 50, 50, 0, 50, 40, 50); }},
      {"tilt_shift_blur", [](const Image& in) { return tilt_shifted(in, 15, 50, 50, 0, 10, 20); }},
      {"plastic_wrap", staged_starter([](const Image& in) { return plastic_wrapped(in, 9, 7, 5); })},
  };
  // A newly registered starter fails here until it gets a row in the table. The count alone does
  // not prove that the names match; that rests on the apply calls below.
  ASSERT_EQ(starters.size(), test::builtin_registry().filters().size());
  // The last input has three channels, which sends the staged references through their added
  // opaque alpha. The sizes are small and not square, so mixed-up widths and heights show.
  const std::vector<ref::Image> inputs = {ref::noise_image(19, 14, 31), ref::scene_image(24, 17, 1), ref::noise_image(13, 12, 32, 0, 3)};
  for (const auto& [name, reference] : starters) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // Starters edit the buffer in place, so each run starts from a fresh copy, and the reference
      // reads the unchanged input.
      PixelBuffer buffer = ref::to_buffer(inputs[i]);
      test::builtin_registry().apply(std::string("kestro.filters.") + name, buffer);
      ref::expect_image(buffer, reference(inputs[i]), std::string(name) + " on input " + std::to_string(i));
    }
  }
}

// The starters that take any number of channels change a single grey channel.
TEST(StarterValues, GreyBuffersThroughTheAnyChannelStarters) {
  // The final argument asks for one channel, so these starters must work without assuming that
  // colour or alpha is present.
  const ref::Image grey = ref::noise_image(11, 6, 33, 0, 1);
  for (const auto& [name, expected] : std::vector<std::pair<const char*, ref::Image>>{
           {"invert", ref::inverted_any(grey)}, {"posterize", ref::posterized_fixed(grey)}}) {
    PixelBuffer buffer = ref::to_buffer(grey);
    test::builtin_registry().apply(std::string("kestro.filters.") + name, buffer);
    ref::expect_image(buffer, expected, name);
  }
  // Film grain is checked against its per-pixel offset instead of a whole reference image.
  PixelBuffer grained = ref::to_buffer(grey);
  test::builtin_registry().apply("kestro.filters.film_grain", grained);
  for (int y = 0; y < 6; ++y) {
    // The offset depends on position and channel, here channel 0, and the sum is clamped: 250 with
    // an offset of 10 must give 255, not wrap round to 4.
    for (int x = 0; x < 11; ++x) EXPECT_EQ(grained.pixel(x, y)[0], ref::clamp255(grey.i(x, y, 0) + ref::grain_offset(x, y, 0, 15)));
  }
}

}  // namespace
}  // namespace kestro

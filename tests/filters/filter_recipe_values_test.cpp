// A recipe's mix of each entry over the image it received, against the 16-bit weighted mix
// recomputed in the test, on images with varied and zero alpha.
#include <gtest/gtest.h>

#include "filters/filter_recipe.h"
#include "filters/reference_registry.h"
#include "filters/reference_spatial.h"
#include "filters/reference_tone.h"

namespace kestro {
namespace {

// The filtered image over the base with an opacity; the darken mode when `darken` is set.
ref::Image recipe_mix(const ref::Image& base, const ref::Image& filtered, double opacity, bool darken) {
  const std::uint64_t w = static_cast<std::uint64_t>(std::llround(std::min(opacity, 1.0) * 65535));
  ref::Image out = base;
  for (int y = 0; y < base.h; ++y) {
    for (int x = 0; x < base.w; ++x) {
      const std::uint64_t ab = std::uint64_t(base.a(x, y)), af = std::uint64_t(filtered.a(x, y));
      const std::uint64_t wb = (65535 - w) * ab, wf = w * af, total = wb + wf;
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t d = std::uint64_t(base.i(x, y, k));
        std::uint64_t t = std::uint64_t(filtered.i(x, y, k));
        if (darken && ab != 0 && af != 0) t = std::min(t, d);
        out.at(x, y, k) = total == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (total / 2 + wb * d + wf * t) / total));
      }
      if (base.alpha()) out.at(x, y, 3) = double(std::min<std::uint64_t>(255, (total + 32767) / 65535));
    }
  }
  return out;
}

FilterRecipeEntry recipe_values_entry(const std::string& name, FilterParameterMap values, double opacity, BlendMode mode) {
  FilterInvocation invocation = test::builtin_registry().default_invocation("kestro.filters." + name, {}, {255, 255, 255});
  for (const auto& [key, value] : values) invocation.parameters[key] = value;
  return {invocation, true, opacity, mode};
}

TEST(FilterRecipeValues, EachEntryMixedOverWhatItReceived) {
  for (const ref::Image& input : {ref::noise_image(13, 11, 41), ref::noise_image(9, 8, 42, 0, 3)}) {
    SCOPED_TRACE(input.c);
    // Box blur at 30 percent, then sharpen in darken mode at 80 percent (the blur changes the
    // alpha, so both weights matter), then an inactive entry.
    const FilterRecipe recipe{{recipe_values_entry("box_blur", {{"radius", std::int64_t{2}}}, 0.3, BlendMode::normal),
                               recipe_values_entry("sharpen", {{"amount", std::int64_t{170}}}, 0.8, BlendMode::darken),
                               recipe_values_entry("invert", {}, 0.0, BlendMode::normal)}};
    PixelBuffer buffer = ref::to_buffer(input);
    test::builtin_registry().apply(recipe, buffer, nullptr);
    const ref::Image first = recipe_mix(input, ref::rounded(ref::window_mean(input, 2, false)), 0.3, false);
    const ref::Image second = recipe_mix(first, ref::sharpened(first, 170), 0.8, true);
    ref::expect_image(buffer, second, "box blur then sharpen");
  }
}

}  // namespace
}  // namespace kestro

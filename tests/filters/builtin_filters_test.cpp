// Registration of the 41 built-in filters, and every starter and every catalogued default on
// small RGBA and RGB images.
#include "filters/builtin_filters.h"

#include <gtest/gtest.h>

#include "filters/filter_registry.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Compares identifiers and display names as an ordered list, so moving a filter in the
// registration order fails the test just as renaming it does. Display names are not always derived
// from the identifier: pixelate is shown as "Pixel Mosaic" and film_grain as "Analog Grain".
TEST(BuiltinFilters, RegisterTheFortyOneInTableOrderOnceOnly) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"invert", "Invert"},
      {"brightness_contrast", "Brightness/Contrast"},
      {"grayscale", "Grayscale"},
      {"desaturate", "Desaturate"},
      {"auto_tone", "Auto Tone"},
      {"auto_contrast", "Auto Contrast"},
      {"auto_color", "Auto Color"},
      {"soft_glow", "Soft Glow"},
      {"punchy_color", "Punchy Color"},
      {"noir", "Noir"},
      {"cinematic_matte", "Cinematic Matte"},
      {"vintage_fade", "Vintage Fade"},
      {"sepia", "Vintage Sepia"},
      {"threshold", "Threshold"},
      {"posterize", "Posterize"},
      {"box_blur", "Box Blur"},
      {"sharpen", "Sharpen"},
      {"unsharp_mask", "Unsharp Mask"},
      {"gaussian_blur", "Gaussian Blur"},
      {"motion_blur", "Motion Blur"},
      {"radial_blur", "Radial Blur"},
      {"edge_detect", "Edge Detect"},
      {"emboss", "Emboss"},
      {"glowing_edges", "Glowing Edges"},
      {"twirl", "Twirl"},
      {"wave", "Wave"},
      {"pinch_bloat", "Pinch/Bloat"},
      {"clouds", "Clouds"},
      {"pixelate", "Pixel Mosaic"},
      {"color_halftone", "Color Halftone"},
      {"film_grain", "Analog Grain"},
      {"add_noise", "Add Noise"},
      {"vignette", "Lens Vignette"},
      {"high_pass", "High Pass"},
      {"median", "Median"},
      {"dust_and_scratches", "Dust & Scratches"},
      {"surface_blur", "Surface Blur"},
      {"lens_blur", "Lens Blur"},
      {"iris_blur", "Iris Blur"},
      {"tilt_shift_blur", "Tilt-Shift Blur"},
      {"plastic_wrap", "Plastic Wrap"},
  };
  std::vector<std::pair<std::string, std::string>> registered;
  for (const FilterDefinition& d : registry.filters()) {
    registered.emplace_back(d.id, d.name);
    EXPECT_TRUE(d.catalog.execute) << d.id;
    EXPECT_EQ(d.catalog.version, 1) << d.id;
  }
  std::vector<std::pair<std::string, std::string>> ids;
  for (const auto& [name, display] : expected) ids.emplace_back("kestro.filters." + name, display);
  EXPECT_EQ(registered, ids);
  try {
    // Registering into the same registry again must throw on a repeated identifier.
    register_builtin_filters(registry);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Filter identifier is already registered");
  }
  // The failed second registration must not have added anything before it threw.
  EXPECT_EQ(registry.filters().size(), 41u);
}

// Runs both forms of each filter, the starter applied by identifier and the default invocation,
// and checks only what holds for all of them: size, format and a completed progress report. Pixel
// values are tested elsewhere.
TEST(BuiltinFilters, EveryStarterAndEveryDefaultKeepsSizeAndFormat) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat::rgb8()}) {
    PixelBuffer image(13, 9, format);
    // A repeatable pattern that wraps modulo 256: byte 10 is 370 + 2 = 372, stored as 116. With
    // four channels the alpha varies as well, so partly transparent pixels are covered.
    for (std::size_t i = 0; i < image.data().size(); ++i) image.data()[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    for (const FilterDefinition& d : registry.filters()) {
      SCOPED_TRACE(testing::Message() << d.id << " with " << format.channels << " channels");
      PixelBuffer started = image;
      registry.apply(d.id, started);
      EXPECT_EQ(started.format(), format);
      EXPECT_EQ(started.width(), 13);
      EXPECT_EQ(started.height(), 9);
      // Starts again from the source image, because the starter has already changed its own copy
      // in place.
      PixelBuffer filtered = image;
      test::ProgressRecorder recorder;
      registry.apply(registry.default_invocation(d.id, {20, 40, 60}, {250, 240, 230}), filtered, &recorder.progress);
      EXPECT_EQ(filtered.format(), format);
      EXPECT_EQ(filtered.width(), 13);
      EXPECT_EQ(filtered.height(), 9);
      // Must stop the test if there are no reports, since back() on an empty vector is undefined.
      ASSERT_FALSE(recorder.reports.empty());
      // The first two fields of the last report must be equal: the work done has reached the
      // total.
      EXPECT_EQ(std::get<0>(recorder.reports.back()), std::get<1>(recorder.reports.back())) << "ends complete";
    }
  }
}

}  // namespace
}  // namespace kestro

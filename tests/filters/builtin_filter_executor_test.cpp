// The ten built-in filters through the registry: guards of the executor, the inline filters,
// the mix by amount, and each filter's kernel on small fixtures.
#include "filters/builtin_filter_executor.h"

#include <gtest/gtest.h>

#include "filters/builtin_filters.h"
#include "filters/filter_test_support.h"
#include "filters/gaussian_blur.h"

namespace kestro {
namespace {

const FilterRegistry& registry() {
  static const FilterRegistry instance = [] {
    FilterRegistry r;
    register_builtin_filters(r);
    return r;
  }();
  return instance;
}

FilterInvocation invocation(const std::string& name, FilterParameterMap overrides = {}) {
  FilterInvocation result = registry().default_invocation("kestro.filters." + name, {}, {255, 255, 255});
  for (auto& [key, value] : overrides) result.parameters[key] = value;
  return result;
}

PixelBuffer applied(const std::string& name, PixelBuffer buffer, FilterParameterMap overrides = {}) {
  registry().apply(invocation(name, std::move(overrides)), buffer, nullptr);
  return buffer;
}

const char* const kTen[] = {"invert", "desaturate", "sepia", "box_blur", "sharpen", "unsharp_mask",
                            "gaussian_blur", "motion_blur", "add_noise", "high_pass"};

TEST(BuiltinFilterExecutor, GuardsDepthChannelsAndEmptyBuffers) {
  for (const char* name : kTen) {
    SCOPED_TRACE(name);
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    try {
      registry().apply(invocation(name), deep, nullptr);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Filter previews support UInt8 buffers only");
    }
    test::ProgressRecorder recorder;
    PixelBuffer gray(3, 3, PixelFormat::gray8());
    gray.clear(77);
    registry().apply(invocation(name), gray, &recorder.progress);
    EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(9, 77));
    PixelBuffer empty(0, 4, PixelFormat::rgba8());
    registry().apply(invocation(name), empty, &recorder.progress);
    EXPECT_TRUE(recorder.reports.empty());
  }
  PixelBuffer buffer(1, 1, PixelFormat::rgba8());
  FilterInvocation unknown;
  unknown.filter_id = "kestro.filters.emboss";
  EXPECT_THROW(execute_builtin_filter(registry(), unknown, buffer, nullptr), std::invalid_argument);
}

TEST(BuiltinFilterExecutor, EveryFilterKeepsSizeFormatAndRunsOnRgbAndRgba) {
  for (const char* name : kTen) {
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat::rgb8()}) {
      SCOPED_TRACE(testing::Message() << name << " channels " << format.channels);
      PixelBuffer buffer(13, 9, format);
      for (std::size_t i = 0; i < buffer.data().size(); ++i) buffer.data()[i] = static_cast<std::uint8_t>(i * 37);
      const PixelBuffer before = buffer;
      test::ProgressRecorder recorder;
      registry().apply(invocation(name), buffer, &recorder.progress);
      EXPECT_EQ(buffer.format(), format);
      EXPECT_EQ(buffer.width(), 13);
      EXPECT_EQ(buffer.height(), 9);
      EXPECT_NE(test::bytes(buffer), test::bytes(before));
      ASSERT_FALSE(recorder.reports.empty());
      EXPECT_EQ(std::get<0>(recorder.reports.back()), std::get<1>(recorder.reports.back())) << "ends complete";
    }
  }
}

TEST(BuiltinFilterExecutor, InlineFiltersAndTheirAmounts) {
  const PixelBuffer image = test::pattern_image(11, 7);
  EXPECT_EQ(test::bytes(applied("invert", applied("invert", image))), test::bytes(image));
  EXPECT_EQ(test::bytes(applied("invert", image, {{"amount", std::int64_t{0}}})), test::bytes(image));
  EXPECT_EQ(test::bytes(applied("sharpen", image, {{"amount", std::int64_t{0}}})), test::bytes(image));
  const PixelBuffer white = test::rgba_image(2, 2, [](int, int) -> std::array<std::uint8_t, 4> { return {255, 255, 255, 40}; });
  const PixelBuffer sepia = applied("sepia", white);
  EXPECT_EQ((std::array<int, 4>{sepia.data()[0], sepia.data()[1], sepia.data()[2], sepia.data()[3]}),
            (std::array<int, 4>{255, 255, 238, 40}));
  const PixelBuffer half = applied("invert", white, {{"amount", std::int64_t{50}}});
  EXPECT_EQ(half.data()[0], 127);  // (50 x 255 + 50 x 0) / 100, truncated
  const PixelBuffer grey = applied("desaturate", test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> {
    return {200, 100, 50, 255};
  }));
  EXPECT_EQ(grey.data()[0], (30 * 200 + 59 * 100 + 11 * 50) / 100);
  EXPECT_EQ(grey.data()[2], grey.data()[0]);
  const PixelBuffer flat = test::rgba_image(6, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {50, 60, 70, 255}; });
  for (const char* name : {"sharpen", "box_blur", "gaussian_blur", "motion_blur", "unsharp_mask"}) {
    EXPECT_EQ(test::bytes(applied(name, flat)), test::bytes(flat)) << name;
  }
}

TEST(BuiltinFilterExecutor, CancelledAtTheFirstReportLeavesRowFiltersUntouched) {
  const PixelBuffer image = test::pattern_image(8, 8);
  for (const char* name : {"invert", "sharpen", "box_blur"}) {
    SCOPED_TRACE(name);
    PixelBuffer buffer = image;
    test::ProgressRecorder recorder;
    recorder.cancel_at = 0;
    EXPECT_THROW(registry().apply(invocation(name), buffer, &recorder.progress), FilterCancelled);
    EXPECT_EQ(test::bytes(buffer), test::bytes(image));
  }
}

TEST(BuiltinFilterExecutor, BoxBlurPathsAgreeAndGaussianIsTheRenderer) {
  const PixelBuffer image = test::pattern_image(40, 31);
  // Radius 12 takes the weighted ring, 13 the exact running sums; compare each with a plain
  // average over the edge-replicated window.
  for (const int radius : {1, 12, 13, 30}) {
    SCOPED_TRACE(radius);
    const PixelBuffer out = applied("box_blur", image, {{"radius", std::int64_t{radius}}});
    for (int y = 0; y < 31; y += 5) {
      for (int x = 0; x < 40; x += 3) {
        double s[4] = {0, 0, 0, 0};
        for (int dy = -radius; dy <= radius; ++dy) {
          for (int dx = -radius; dx <= radius; ++dx) {
            const std::uint8_t* p = image.pixel(std::clamp(x + dx, 0, 39), std::clamp(y + dy, 0, 30));
            for (int c = 0; c < 3; ++c) s[c] += p[c] * p[3];
            s[3] += p[3];
          }
        }
        const std::uint8_t* o = out.pixel(x, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], s[3] > 0 ? s[c] / s[3] : 0, 0.5 + 1e-9);
        EXPECT_NEAR(o[3], s[3] / ((2 * radius + 1) * (2 * radius + 1)), 0.5 + 1e-9);
      }
    }
  }
  const PixelBuffer gaussian = applied("gaussian_blur", image, {{"radius", std::int64_t{3}}});
  EXPECT_EQ(test::bytes(gaussian), test::bytes(render_photoshop_gaussian_blur(image, {0, 0, 40, 31}, 3.0, nullptr).pixels));
}

TEST(BuiltinFilterExecutor, AddNoiseReadsItsChoicesExactly) {
  const PixelBuffer image = test::pattern_image(9, 9);
  const auto uniform = test::bytes(applied("add_noise", image));
  EXPECT_EQ(uniform, test::bytes(applied("add_noise", image)));
  EXPECT_NE(uniform, test::bytes(applied("add_noise", image, {{"seed", std::int64_t{2}}})));
  EXPECT_NE(uniform, test::bytes(applied("add_noise", image, {{"distribution", std::string("gaussian")}})));
  FilterInvocation capital = invocation("add_noise");
  capital.parameters["distribution"] = std::string("Gaussian");
  EXPECT_FALSE(registry().supports(capital));
  const PixelBuffer grey = test::rgba_image(9, 9, [](int, int) -> std::array<std::uint8_t, 4> { return {128, 128, 128, 9}; });
  const PixelBuffer mono = applied("add_noise", grey, {{"monochromatic", true}, {"amount", 20.0}});
  for (int i = 0; i < 81 * 4; i += 4) {
    EXPECT_EQ(mono.data()[i], mono.data()[i + 1]);
    EXPECT_EQ(mono.data()[i], mono.data()[i + 2]);
    EXPECT_EQ(mono.data()[i + 3], 9);
  }
}

}  // namespace
}  // namespace kestro

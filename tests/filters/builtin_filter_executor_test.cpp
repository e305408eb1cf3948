// The built-in filters through the registry: guards of the executor, the inline filters, the
// mix by amount, and filters' kernels on small fixtures.
#include "filters/builtin_filter_executor.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"
#include "filters/gaussian_blur.h"

namespace kestro {
namespace {

// Runs each registered filter through the registry's invocation path with three buffers it must
// not process: one of the wrong depth, one with a single channel and one without pixels. Only the
// first is an error; the other two return quietly.
TEST(BuiltinFilterExecutor, GuardsDepthChannelsAndEmptyBuffers) {
  for (const FilterDefinition& definition : test::builtin_registry().filters()) {
    // builtin_invocation takes the bare name, so the common prefix is cut off first.
    const std::string name = definition.id.substr(std::string("kestro.filters.").size());
    SCOPED_TRACE(name);
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    try {
      test::builtin_registry().apply(test::builtin_invocation(name), deep, nullptr);
      // Reached only if apply did not throw. The try block is used in place of EXPECT_THROW
      // because the message is checked too.
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Filter previews support UInt8 buffers only");
    }
    // One recorder serves both the gray and the empty run, so the final check proves that neither
    // reported any progress. It is created anew for each filter.
    test::ProgressRecorder recorder;
    PixelBuffer gray(3, 3, PixelFormat::gray8());
    gray.clear(77);
    test::builtin_registry().apply(test::builtin_invocation(name), gray, &recorder.progress);
    EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(9, 77));
    // A single zero dimension is enough to make the buffer empty.
    PixelBuffer empty(0, 4, PixelFormat::rgba8());
    test::builtin_registry().apply(test::builtin_invocation(name), empty, &recorder.progress);
    EXPECT_TRUE(recorder.reports.empty());
  }
  PixelBuffer buffer(1, 1, PixelFormat::rgba8());
  // The buffer is a valid 1 x 1 RGBA image, which leaves the identifier as the only reason to
  // throw.
  FilterInvocation unknown;
  unknown.filter_id = "kestro.filters.unknown";
  EXPECT_THROW(execute_builtin_filter(test::builtin_registry(), unknown, buffer, nullptr), std::invalid_argument);
}

// Reached without the registry's normalising, with every value beyond its range or none at all,
// the executor runs a filter as the registry runs the invocation it normalises: each arm reads a
// parameter with the default and range of its catalogue row.
TEST(BuiltinFilterExecutor, ReachedDirectlyReadsEachParameterAsItsCatalogueRowDefinesIt) {
  const PixelBuffer image = test::pattern_image(9, 7);
  for (const FilterDefinition& definition : test::builtin_registry().filters()) {
    // -1 puts the bounded parameters below their minimum, 1 puts them above their maximum, and 0
    // leaves the map empty so that defaults apply.
    for (const int side : {-1, 0, 1}) {
      SCOPED_TRACE(definition.id + " side " + std::to_string(side));
      FilterInvocation raw;
      raw.filter_id = definition.id;
      for (const FilterParameterDefinition& parameter : definition.catalog.parameters) {
        // Parameters without bounds, such as a choice or a switch, are left out on each side and
        // so exercise their defaults.
        if (side == 0 || !parameter.minimum || !parameter.maximum) continue;
        // For lens_blur's radius, whose range stops at 100, the upper side gives 1100.
        const double beyond = side < 0 ? *parameter.minimum - 1000 : *parameter.maximum + 1000;
        if (parameter.kind == FilterParameterKind::integer) {
          // An integer parameter must be stored as an integer; otherwise the test would vary the
          // type along with the range.
          raw.parameters[parameter.id] = static_cast<std::int64_t>(beyond);
        } else {
          raw.parameters[parameter.id] = beyond;
        }
      }
      // The raw invocation must normalise despite its values, and the assertion guards the
      // dereference below.
      const std::optional<FilterInvocation> normalized = test::builtin_registry().normalize(raw);
      ASSERT_TRUE(normalized);
      // Filters write in place, so each of the two routes needs its own copy of the image.
      PixelBuffer direct = image;
      execute_builtin_filter(test::builtin_registry(), raw, direct, nullptr);
      PixelBuffer through = image;
      test::builtin_registry().apply(*normalized, through, nullptr);
      EXPECT_EQ(test::bytes(direct), test::bytes(through));
    }
  }
}

TEST(BuiltinFilterExecutor, InlineFiltersAndTheirAmounts) {
  const PixelBuffer image = test::pattern_image(11, 7);
  // Inverting twice must restore each byte, since 255 - (255 - v) = v.
  EXPECT_EQ(test::bytes(test::builtin_applied("invert", test::builtin_applied("invert", image))), test::bytes(image));
  // At amount 0 the mix is (100 x v + 0) / 100, which is v exactly, so no rounding error may creep
  // in.
  EXPECT_EQ(test::bytes(test::builtin_applied("invert", image, {{"amount", std::int64_t{0}}})), test::bytes(image));
  EXPECT_EQ(test::bytes(test::builtin_applied("sharpen", image, {{"amount", std::int64_t{0}}})), test::bytes(image));
  const PixelBuffer white = test::rgba_image(2, 2, [](int, int) -> std::array<std::uint8_t, 4> { return {255, 255, 255, 40}; });
  const PixelBuffer sepia = test::builtin_applied("sepia", white);
  EXPECT_EQ((std::array<int, 4>{sepia.data()[0], sepia.data()[1], sepia.data()[2], sepia.data()[3]}),
            (std::array<int, 4>{255, 255, 238, 40}));
  const PixelBuffer half = test::builtin_applied("invert", white, {{"amount", std::int64_t{50}}});
  EXPECT_EQ(half.data()[0], 127);  // (50 x 255 + 50 x 0) / 100, truncated
  const PixelBuffer grey = test::builtin_applied("desaturate", test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> {
    return {200, 100, 50, 255};
  }));
  // 12450 / 100 is 124.5, and the integer division truncates it to 124.
  EXPECT_EQ(grey.data()[0], (30 * 200 + 59 * 100 + 11 * 50) / 100);
  EXPECT_EQ(grey.data()[2], grey.data()[0]);
  const PixelBuffer flat = test::rgba_image(6, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {50, 60, 70, 255}; });
  // A flat image must survive untouched right up to its borders: averaging equal values gives the
  // same value, and sharpening has no difference to amplify.
  for (const char* name : {"sharpen", "box_blur", "gaussian_blur", "motion_blur", "unsharp_mask"}) {
    EXPECT_EQ(test::bytes(test::builtin_applied(name, flat)), test::bytes(flat)) << name;
  }
}

TEST(BuiltinFilterExecutor, CancelledAtTheFirstReportLeavesRowFiltersUntouched) {
  const PixelBuffer image = test::pattern_image(8, 8);
  for (const char* name : {"invert", "sharpen", "box_blur"}) {
    SCOPED_TRACE(name);
    PixelBuffer buffer = image;
    test::ProgressRecorder recorder;
    // Cancels at the very first report. The buffer can then be unchanged only if nothing has been
    // written to it before that report.
    recorder.cancel_at = 0;
    EXPECT_THROW(test::builtin_registry().apply(test::builtin_invocation(name), buffer, &recorder.progress), FilterCancelled);
    EXPECT_EQ(test::bytes(buffer), test::bytes(image));
  }
}

TEST(BuiltinFilterExecutor, BoxBlurPathsAgreeAndGaussianIsTheRenderer) {
  const PixelBuffer image = test::pattern_image(40, 31);
  // Radius 12 takes the weighted ring, 13 the exact running sums; compare each with a plain
  // average over the edge-replicated window.
  for (const int radius : {1, 12, 13, 30}) {
    SCOPED_TRACE(radius);
    const PixelBuffer out = test::builtin_applied("box_blur", image, {{"radius", std::int64_t{radius}}});
    // The strides keep the brute-force average affordable and still reach the last row, 30 = 6 x
    // 5, and the last column, 39 = 13 x 3, where edge replication matters.
    for (int y = 0; y < 31; y += 5) {
      for (int x = 0; x < 40; x += 3) {
        double s[4] = {0, 0, 0, 0};
        for (int dy = -radius; dy <= radius; ++dy) {
          for (int dx = -radius; dx <= radius; ++dx) {
            // At radius 30 the window is 61 x 61, larger than the 40 x 31 image, so clamping
            // counts edge pixels many times over.
            const std::uint8_t* p = image.pixel(std::clamp(x + dx, 0, 39), std::clamp(y + dy, 0, 30));
            // Colour is weighted by alpha, so transparent pixels lend no colour to the average.
            for (int c = 0; c < 3; ++c) s[c] += p[c] * p[3];
            s[3] += p[3];
          }
        }
        const std::uint8_t* o = out.pixel(x, y);
        // A window with no alpha at all has no colour to recover and must give 0, which also
        // avoids dividing by zero. The tolerance is half a level, for rounding, plus a little for
        // floating-point error.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], s[3] > 0 ? s[c] / s[3] : 0, 0.5 + 1e-9);
        // Alpha is divided by the full window area, 25 x 25 = 625 at radius 12, and not by a
        // weight sum.
        EXPECT_NEAR(o[3], s[3] / ((2 * radius + 1) * (2 * radius + 1)), 0.5 + 1e-9);
      }
    }
  }
  const PixelBuffer gaussian = test::builtin_applied("gaussian_blur", image, {{"radius", std::int64_t{3}}});
  EXPECT_EQ(test::bytes(gaussian), test::bytes(render_photoshop_gaussian_blur(image, {0, 0, 40, 31}, 3.0, nullptr).pixels));
}

TEST(BuiltinFilterExecutor, AddNoiseReadsItsChoicesExactly) {
  const PixelBuffer image = test::pattern_image(9, 9);
  const auto uniform = test::bytes(test::builtin_applied("add_noise", image));
  // The noise depends on the seed and not on hidden state, so a repeated run gives identical
  // bytes.
  EXPECT_EQ(uniform, test::bytes(test::builtin_applied("add_noise", image)));
  EXPECT_NE(uniform, test::bytes(test::builtin_applied("add_noise", image, {{"seed", std::int64_t{2}}})));
  EXPECT_NE(uniform, test::bytes(test::builtin_applied("add_noise", image, {{"distribution", std::string("gaussian")}})));
  FilterInvocation capital = test::builtin_invocation("add_noise");
  capital.parameters["distribution"] = std::string("Gaussian");
  // A choice with the wrong capitalisation is rejected; it does not fall back to the default
  // distribution.
  EXPECT_FALSE(test::builtin_registry().supports(capital));
  const PixelBuffer grey = test::rgba_image(9, 9, [](int, int) -> std::array<std::uint8_t, 4> { return {128, 128, 128, 9}; });
  // Starting from equal channels, monochromatic noise has to keep red, green and blue equal at
  // each pixel. Alpha, set to 9, must come through unchanged.
  const PixelBuffer mono = test::builtin_applied("add_noise", grey, {{"monochromatic", true}, {"amount", 20.0}});
  for (int i = 0; i < 81 * 4; i += 4) {
    EXPECT_EQ(mono.data()[i], mono.data()[i + 1]);
    EXPECT_EQ(mono.data()[i], mono.data()[i + 2]);
    EXPECT_EQ(mono.data()[i + 3], 9);
  }
}

}  // namespace
}  // namespace kestro

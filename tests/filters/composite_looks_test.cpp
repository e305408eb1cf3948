// The composite looks: their own steps on worked values, their phases and their mixes.
#include "filters/composite_looks.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(CompositeLooks, SplitToningAndFadeOnWorkedValues) {
  const PixelBuffer greys = test::rgba_image(3, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x == 0 ? 50 : x == 1 ? 150 : 250;
    return {v, v, v, 9};
  });
  PixelBuffer toned = greys;
  // The toning works in place, so greys is kept apart as the source. 50 becomes 61, 68, 78,
  // leaning to blue, and 150 becomes 171, 163, 166, leaning to red. Alpha stays 9.
  cinematic_split_tone(toned, nullptr);
  // Shadows: s = 110, h = 0; mid tones: s = 10, h = 54; highlights clip to white.
  EXPECT_EQ(test::bytes(toned), (std::vector<std::uint8_t>{61, 68, 78, 9, 171, 163, 166, 9, 255, 255, 255, 9}));
  PixelBuffer faded = test::rgba_image(2, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x == 0 ? 100 : 245;
    return {v, v, v, 9};
  });
  const PixelBuffer input = test::rgba_image(2, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x == 0 ? 50 : 0;
    return {v, v, v, 1};
  });
  // The two images carry different alphas, 9 and 1, so the 9 in the result shows that alpha comes
  // from the faded image and not from the input. The dark value rises from 100 to 108 and the
  // bright one falls from 245 to 224.
  vintage_fade_lift(faded, input, nullptr);
  EXPECT_EQ(test::bytes(faded), (std::vector<std::uint8_t>{108, 108, 108, 9, 224, 224, 224, 9}));
}

TEST(CompositeLooks, EachReportsItsPhasesAndMixesByAmount) {
  struct Case {
    const char* name;
    int phases;
  };
  // The counts fix the progress total, 1000 per phase: soft_glow must end on 6000 of 6000. Adding
  // or removing a step that counts as a phase means changing the number here.
  const Case cases[] = {{"soft_glow", 6}, {"punchy_color", 4}, {"noir", 5}, {"cinematic_matte", 5}, {"vintage_fade", 7}};
  const PixelBuffer image = test::pattern_image(12, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("kestro.filters.") + c.name;
    FilterInvocation invocation = test::builtin_registry().default_invocation(id, {}, {255, 255, 255});
    PixelBuffer looked = image;
    test::ProgressRecorder recorder;
    test::builtin_registry().apply(invocation, looked, &recorder.progress);
    // Without this check a look that did nothing would still pass the alpha and zero-amount checks
    // below.
    EXPECT_NE(test::bytes(looked), test::bytes(image));
    EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{c.phases * 1000, c.phases * 1000, 0}));
    // Progress may repeat a value but must not fall back when one phase hands over to the next.
    for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
      EXPECT_LE(std::get<0>(recorder.reports[i - 1]), std::get<0>(recorder.reports[i]));
    }
    // Alpha is never written.
    for (int i = 0; i < 120; ++i) EXPECT_EQ(looked.data()[i * 4 + 3], image.data()[i * 4 + 3]);
    // At amount 0 the weights are 100 for the original and 0 for the look, so the bytes must match
    // the input exactly.
    invocation.parameters["amount"] = std::int64_t{0};
    PixelBuffer none = image;
    test::builtin_registry().apply(invocation, none, nullptr);
    EXPECT_EQ(test::bytes(none), test::bytes(image));
  }
  // Noir's children read no colour.
  FilterInvocation noir = test::builtin_registry().default_invocation("kestro.filters.noir", {255, 0, 0}, {0, 0, 255});
  PixelBuffer coloured = image;
  test::builtin_registry().apply(noir, coloured, nullptr);
  PixelBuffer plain = image;
  test::builtin_registry().apply(test::builtin_registry().default_invocation("kestro.filters.noir", {}, {}), plain, nullptr);
  EXPECT_EQ(test::bytes(coloured), test::bytes(plain));
}

}  // namespace
}  // namespace kestro

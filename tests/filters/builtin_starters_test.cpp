// The fixed-setting starters of the ten built-in filters.
#include "filters/builtin_starters.h"

#include <gtest/gtest.h>

#include "filters/builtin_filters.h"
#include "filters/filter_registry.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

struct Starter {
  const char* name;
  void (*run)(PixelBuffer&);
  bool averages;  // a neighbourhood mean that carries no colour out of transparent pixels
};

const Starter kStarters[] = {
    {"invert", invert_starter, false},          {"desaturate", desaturate_starter, false},
    {"sepia", sepia_starter, false},            {"box_blur", box_blur_starter, true},
    {"sharpen", sharpen_starter, false},        {"unsharp_mask", unsharp_mask_starter, false},
    {"gaussian_blur", gaussian_blur_starter, true}, {"motion_blur", motion_blur_starter, true},
    {"add_noise", add_noise_starter, false},    {"high_pass", high_pass_starter, false},
};

TEST(BuiltinStarters, RefuseOtherDepthsAndLeaveSmallFormatsAlone) {
  for (const Starter& s : kStarters) {
    SCOPED_TRACE(s.name);
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    try {
      s.run(deep);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Starter built-in filters support UInt8 buffers only");
    }
    PixelBuffer gray(3, 2, PixelFormat::gray8());
    gray.clear(40);
    s.run(gray);
    EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(6, std::string(s.name) == "invert" ? 215 : 40));
  }
}

TEST(BuiltinStarters, BlursKeepFlatAndSinglePixelsAndCarryNoColourFromTransparency) {
  const PixelBuffer flat = test::rgba_image(7, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {33, 66, 99, 255}; });
  const PixelBuffer pixel = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {1, 2, 3, 255}; });
  const PixelBuffer clear = test::rgba_image(6, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 0, 90, 0}; });
  for (const char* name : {"box_blur", "sharpen", "unsharp_mask", "gaussian_blur", "motion_blur"}) {
    SCOPED_TRACE(name);
    const Starter& s = *std::find_if(std::begin(kStarters), std::end(kStarters),
                                     [&](const Starter& st) { return std::string(st.name) == name; });
    PixelBuffer a = flat;
    s.run(a);
    EXPECT_EQ(test::bytes(a), test::bytes(flat));
    PixelBuffer b = pixel;
    s.run(b);
    EXPECT_EQ(test::bytes(b), test::bytes(pixel));
    if (!s.averages) continue;
    PixelBuffer c = clear;
    s.run(c);
    EXPECT_EQ(test::bytes(c), std::vector<std::uint8_t>(6 * 6 * 4, 0));
  }
}

TEST(BuiltinStarters, RegistryRunsThemByIdentifier) {
  FilterRegistry registry;
  register_builtin_filters(registry);
  const PixelBuffer white = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {255, 255, 255, 9}; });
  PixelBuffer buffer = white;
  registry.apply("kestro.filters.sepia", buffer);
  EXPECT_EQ(test::bytes(buffer), (std::vector<std::uint8_t>{255, 255, 238, 9}));
  // Unsharp Mask leaves differences from its tent blur below 8 alone.
  const PixelBuffer gentle = test::rgba_image(9, 9, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(100 + x), 50, 50, 255};
  });
  buffer = gentle;
  registry.apply("kestro.filters.unsharp_mask", buffer);
  EXPECT_EQ(test::bytes(buffer), test::bytes(gentle));
}

}  // namespace
}  // namespace kestro

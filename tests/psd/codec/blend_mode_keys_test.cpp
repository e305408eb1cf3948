// Tests of the blend-mode key and descriptor-name mapping.
#include "psd/codec/blend_mode_keys.h"

#include <gtest/gtest.h>

namespace kestro::psd {
namespace {

// Checks the mapping from blend modes to four-byte keys and back, and the lookup by descriptor
// name with a fallback key. The helper copies exactly four characters, so its text must have at
// least that many, and short keys are padded with spaces.
std::array<char, 4> key(const char* text) { return {text[0], text[1], text[2], text[3]}; }

TEST(BlendModeKeys, EveryModeRoundTripsThroughItsKey) {
  for (int i = 0; i < 28; ++i) {
    const auto mode = static_cast<BlendMode>(i);
    EXPECT_EQ(blend_mode_from_key(blend_mode_key(mode)), mode) << i;
  }
  // 28 is the first value past the modes looped over above, and it gets the key of normal.
  EXPECT_EQ(blend_mode_key(static_cast<BlendMode>(28)), key("norm"));
  EXPECT_EQ(blend_mode_key(BlendMode::multiply), key("mul "));
}

TEST(BlendModeKeys, LegacyCodesAndDescriptorNames) {
  struct Case {
    const char* name;
    const char* fallback;
    BlendMode expected;
  };
  // The two rows with a "mul " fallback differ: "subtract" takes the fallback and gives multiply,
  // while "zzzz" gives normal in spite of it.
  const Case cases[] = {{"H   ", "norm", BlendMode::hue},
                        {"Dslv", "norm", BlendMode::dissolve},
                        {"blendSubtraction", "norm", BlendMode::subtract},
                        {"subtract", "mul ", BlendMode::multiply},
                        {"lum ", "norm", BlendMode::luminosity},
                        {"zzzz", "mul ", BlendMode::normal},
                        {"linearLight", "norm", BlendMode::linearLight}};
  for (const Case& c : cases) {
    EXPECT_EQ(blend_mode_from_descriptor_enum(c.name, key(c.fallback)), c.expected) << c.name;
  }
  EXPECT_EQ(blend_mode_from_key(key("xxxx")), BlendMode::normal);
}

}  // namespace
}  // namespace kestro::psd

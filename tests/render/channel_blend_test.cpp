// Tests that the per-mode blend used by row compositing is the colour library's blend.
#include "render/channel_blend.h"

#include <gtest/gtest.h>

#include <random>

namespace kestro::render_detail {
namespace {

TEST(ChannelBlend, EqualsBlendRgbForEveryMode) {
  // A fixed seed gives the same colours on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  // Starting at -1 makes both sides agree on a value below zero too.
  for (int value = -1; value <= 28; ++value) {
    const auto mode = static_cast<BlendMode>(value);
    SCOPED_TRACE(value);
    // One blend object serves all 2000 colour pairs of its mode, so it must carry nothing over
    // from one pixel to the next.
    const ChannelBlend blend(mode);
    for (int i = 0; i < 2000; ++i) {
      const Rgb8 s{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                   static_cast<std::uint8_t>(byte(random))};
      const Rgb8 d{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                   static_cast<std::uint8_t>(byte(random))};
      ASSERT_EQ(blend(s, d), blend_rgb(s, d, mode));
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail

// Tests of the channel-restriction wrapper and of running steps under a restriction.
#include "render/channel_restricted_target.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

// The target is constructed from the buffer, and members are initialised in order of declaration,
// so the buffer has to stay declared first.
struct RestrictedCanvas {
  RestrictedCanvas() : buffer(2, 1, PixelFormat::rgb8()), target(buffer, 0, 0) {}
  PixelBuffer buffer;
  Rgb8PixelBufferTarget target;
};

TEST(ChannelRestrictedTarget, KeepsExcludedChannels) {
  struct Case {
    const char* name;
    RgbColor before;
    float before_alpha;
    RgbColor paint;
    float paint_alpha;
    CompositeSample expected;
  };
  // Bit 1 excludes red. In the second case green is 0.6 * 128 = 76.8, stored as 77, and blue 0.6 *
  // 64 = 38.4, stored as 38, while red stays 37. In the third, red's premultiplied value is 200 *
  // 0.5 = 100; with alpha raised to 1 the stored red must become 100, since keeping 200 would
  // brighten the channel.
  const Case cases[] = {
      {"transparent pixel: red stays 0",
       {0, 0, 0},
       0.0f,
       {255, 255, 255},
       1.0f,
       {0, 255, 255, 1.0f}},
      {"opaque pixel: red unchanged", {37, 0, 0}, 1.0f, {255, 128, 64}, 0.6f, {37, 77, 38, 1.0f}},
      {"alpha 0.5 to 1: red keeps its premultiplied value",
       {200, 0, 0},
       0.5f,
       {0, 0, 0},
       1.0f,
       {100, 0, 0, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestrictedCanvas canvas;
    // Set up through the plain target, so that the restriction applies to the composite step
    // alone.
    canvas.target.store_color(0, 0, c.before, c.before_alpha);
    ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(canvas.target, 1);
    restricted.composite_color(0, 0, c.paint, c.paint_alpha, BlendMode::normal);
    const CompositeSample s = canvas.target.sample_color(0, 0);
    EXPECT_EQ(s.r, c.expected.r);
    EXPECT_EQ(s.g, c.expected.g);
    EXPECT_EQ(s.b, c.expected.b);
    EXPECT_FLOAT_EQ(s.alpha, c.expected.alpha);
  }
}

TEST(ChannelRestrictedTarget, NestedRestrictionsAndPassThroughOperations) {
  RestrictedCanvas canvas;
  ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(canvas.target, 1);
  // Restrictions add up: 1 (red) and 2 (green) give 3, which leaves only blue, bit 4, open to the
  // composite below.
  restricted.push_channel_restriction(2);
  EXPECT_EQ(restricted.excluded_channels, 3);
  restricted.store_color(0, 0, {10, 20, 30}, 1.0f);  // stores pass through unrestricted
  restricted.composite_color(0, 0, {255, 255, 255}, 1.0f, BlendMode::normal);
  EXPECT_EQ(canvas.target.sample_color(0, 0).r, 10);
  EXPECT_EQ(canvas.target.sample_color(0, 0).g, 20);
  EXPECT_EQ(canvas.target.sample_color(0, 0).b, 255);
  // Popping brings back the mask from before the push, not an empty one: green takes paint again
  // and red is still held.
  restricted.pop_channel_restriction();
  EXPECT_EQ(restricted.excluded_channels, 1);
  restricted.composite_color(0, 0, {255, 255, 255}, 1.0f, BlendMode::normal);
  EXPECT_EQ(canvas.target.sample_color(0, 0).r, 10);
  EXPECT_EQ(canvas.target.sample_color(0, 0).g, 255);
}

TEST(WithChannelRestriction, WrapsOrPushes) {
  RestrictedCanvas canvas;
  bool ran = false;
  // The callback is generic because the type of its argument depends on the mask. For 0 it gets
  // the plain target, with no wrapper to pay for on each pixel.
  with_channel_restriction(canvas.target, 0, [&](auto& t) {
    ran = std::is_same_v<std::decay_t<decltype(t)>, Rgb8PixelBufferTarget>;
  });
  EXPECT_TRUE(ran);
  with_channel_restriction(canvas.target, 4, [&](auto& t) {
    ran = std::is_same_v<std::decay_t<decltype(t)>, ChannelRestrictedTarget<Rgb8PixelBufferTarget>>;
  });
  EXPECT_TRUE(ran);

  ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(canvas.target, 1);
  // A target that can already restrict is not wrapped a second time. The callback gets the same
  // object with the masks joined, 1 + 2 = 3, and the old mask is back once the call returns.
  with_channel_restriction(restricted, 2, [&](auto& t) {
    ran = &t == &restricted && restricted.excluded_channels == 3;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(restricted.excluded_channels, 1);

  const Layer group = test::group_of(9, {});
  // A group mask around a restricted target passes the restriction on to the target inside it: the
  // callback sees the masked target itself, while the inner mask becomes 1 + 4 = 5.
  GroupMaskedTarget<ChannelRestrictedTarget<Rgb8PixelBufferTarget>> masked(
      restricted, {&group, std::nullopt, {}, {}});
  with_channel_restriction(
      masked, 4, [&](auto& t) { ran = &t == &masked && restricted.excluded_channels == 5; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(restricted.excluded_channels, 1);
}

}  // namespace
}  // namespace kestro::render_detail

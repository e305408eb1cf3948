// Tests of the effects reference point kept in a layer's "fxrp" block.
#include "model/effects_reference_point.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/layer_builders.h"

namespace kestro {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Checks the round trip between a pair of doubles and the 16-byte payload of an "fxrp" block among
// a layer's unknown PSD blocks. The payload is two big-endian doubles, x then y: 0x4029 followed
// by zeros is 12.5 and 0xc008 followed by zeros is -3. The setter writes to the first such block,
// while the getter takes the first one it can use and falls back to (0, 0).
const ByteVector kPoint{0x40, 0x29, 0, 0, 0, 0, 0, 0, 0xc0, 0x08, 0, 0, 0, 0, 0, 0};  // 12.5, -3

TEST(EffectsReferencePoint, SetAppendsOrRewritesTheFirstBlock) {
  Layer layer = test::pixel_layer(1);
  EXPECT_EQ(layer_effects_reference_point(layer), (std::pair{0.0, 0.0}));
  const std::uint64_t content = layer.content_revision();
  set_layer_effects_reference_point(layer, 12.5, -3);
  EXPECT_GT(layer.content_revision(), content);
  const std::vector<UnknownPsdBlock>& blocks = std::as_const(layer).unknown_psd_blocks();
  ASSERT_EQ(blocks.size(), 1u);
  // With no block to rewrite, the setter appends one with a short length field and ordinal -1.
  EXPECT_EQ(blocks[0], (UnknownPsdBlock{"fxrp", kPoint, false, -1}));
  EXPECT_EQ(layer_effects_reference_point(layer), (std::pair{12.5, -3.0}));

  // A short first block is skipped when reading and rewritten (and kept in place) when set.
  Layer mixed = test::pixel_layer(2);
  mixed.unknown_psd_blocks() = {{"lyid", {0, 0, 0, 1}, false, 0},
                                {"fxrp", ByteVector(8, 0), true, 1},
                                {"fxrp", kPoint, false, 2}};
  EXPECT_EQ(layer_effects_reference_point(mixed), (std::pair{12.5, -3.0}));
  set_layer_effects_reference_point(mixed, 1, 2);
  const std::vector<UnknownPsdBlock>& rewritten = std::as_const(mixed).unknown_psd_blocks();
  ASSERT_EQ(rewritten.size(), 3u);
  // The payload grows from 8 to 16 bytes while the block's length form and ordinal stay. Since it
  // comes before the untouched third block, the getter now returns (1, 2).
  EXPECT_EQ(rewritten[1].payload.size(), 16u);
  EXPECT_TRUE(rewritten[1].long_length);
  EXPECT_EQ(rewritten[1].ordinal, 1);
  EXPECT_EQ(layer_effects_reference_point(mixed), (std::pair{1.0, 2.0}));
}

TEST(EffectsReferencePoint, NonFiniteCoordinatesFromFilesAreIgnored) {
  const ByteVector infinite_x{0x7f, 0xf0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const ByteVector nan_y{0, 0, 0, 0, 0, 0, 0, 0, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0};
  Layer layer = test::pixel_layer(1);
  // One bad coordinate rules out the whole block, although the other coordinate is a valid 0.
  layer.unknown_psd_blocks() = {{"fxrp", infinite_x, false, 0}, {"fxrp", nan_y, false, 1}};
  EXPECT_EQ(layer_effects_reference_point(layer), (std::pair{0.0, 0.0}));
  layer.unknown_psd_blocks().push_back({"fxrp", kPoint, false, 2});
  EXPECT_EQ(layer_effects_reference_point(layer), (std::pair{12.5, -3.0}));
}

}  // namespace
}  // namespace kestro

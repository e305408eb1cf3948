// Tests of Photoshop layer ids kept in "lyid" blocks.
#include "model/photoshop_layer_id.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model/layer_builders.h"

namespace kestro {
namespace {

// Checks reading, setting and allocating the layer ids stored in "lyid" blocks. The helpers build
// on each other: a raw block, a block holding an id, then a layer carrying a list of blocks. Zero
// is never a valid id, a rule that shapes all three operations: reading skips it, setting rejects
// it and allocation starts at 1.
UnknownPsdBlock unknown_block(std::string key, std::vector<std::uint8_t> payload, std::int64_t ordinal = -1) {
  return {std::move(key), std::move(payload), false, ordinal};
}

// The payload is four bytes, highest first: 0x01020304 becomes 01 02 03 04.
UnknownPsdBlock lyid(std::uint32_t id, std::int64_t ordinal = -1) {
  return unknown_block("lyid", {std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8), std::uint8_t(id)},
               ordinal);
}

Layer with_blocks(std::uint64_t id, std::vector<UnknownPsdBlock> blocks) {
  Layer layer = test::pixel_layer(id);
  layer.unknown_psd_blocks() = std::move(blocks);
  return layer;
}

TEST(PhotoshopLayerId, ReadsTheFirstWellFormedNonZeroBlock) {
  // A zero id or a payload of the wrong length does not end the search; the next "lyid" block is
  // tried.
  const struct {
    const char* name;
    std::vector<UnknownPsdBlock> blocks;
    std::optional<std::uint32_t> id;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"zero then seven", {lyid(0), lyid(7)}, 7},
      {"short payload skipped", {unknown_block("lyid", {0, 0, 9}), lyid(0x01020304)}, 0x01020304},
      {"other keys ignored", {unknown_block("lyix", {0, 0, 0, 1})}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(photoshop_layer_id(with_blocks(1, c.blocks)), c.id);
  }
}

TEST(PhotoshopLayerId, SetReplacesEveryBlockAtTheFirstPlace) {
  Layer layer = with_blocks(1, {unknown_block("A", {}), lyid(3, 5), unknown_block("B", {}), lyid(4, 7)});
  // Taken before the change, so the test can show that setting an id advances the content
  // revision.
  const std::uint64_t revision = layer.content_revision();
  set_photoshop_layer_id(layer, 9);
  const std::vector<UnknownPsdBlock>& blocks = std::as_const(layer).unknown_psd_blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].key, "A");
  // The new block stands where the first "lyid" block was and keeps its ordinal, 5; the later one
  // with ordinal 7 is gone.
  EXPECT_EQ(blocks[1], lyid(9, 5));
  EXPECT_EQ(blocks[2].key, "B");
  EXPECT_GT(layer.content_revision(), revision);

  Layer fresh = with_blocks(2, {unknown_block("A", {})});
  set_photoshop_layer_id(fresh, 0x01000000);
  // With no block to replace, the new one goes at the end with ordinal -1.
  EXPECT_EQ(std::as_const(fresh).unknown_psd_blocks().back(), lyid(0x01000000, -1));

  try {
    set_photoshop_layer_id(fresh, 0);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Photoshop layer id 0 is reserved");
  }
  // The rejected call left the earlier id in place.
  EXPECT_EQ(photoshop_layer_id(fresh), 0x01000000u);
}

TEST(PhotoshopLayerId, NextIdOverATree) {
  const auto group = [](std::vector<Layer> children) {
    Layer g = with_blocks(50, {});
    for (Layer& child : children) g.add_child(std::move(child));
    return g;
  };
  // Normally the result is the largest id in the tree plus one, nested groups included: 4 and 9
  // give 10. With 0xFFFFFFFF taken, adding one would wrap to the reserved 0, so the smallest
  // unused id from 1 up is chosen: 1 when only 4 is also used, 3 when 1 and 2 are.
  const struct {
    const char* name;
    std::vector<Layer> layers;
    std::uint32_t next;
  } cases[] = {
      {"no ids", test::tree(test::pixel_layer(1)), 1},
      {"largest plus one", test::tree(with_blocks(1, {lyid(4)}), group(test::tree(with_blocks(2, {lyid(9)})))), 10},
      {"top value taken: first gap", test::tree(with_blocks(1, {lyid(4)}), group(test::tree(with_blocks(2, {lyid(0xFFFFFFFF)})))), 1},
      {"gap after 1 and 2", test::tree(with_blocks(1, {lyid(1)}), with_blocks(2, {lyid(2)}), with_blocks(3, {lyid(0xFFFFFFFF)})), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_photoshop_layer_id(c.layers), c.next);
  }
}

}  // namespace
}  // namespace kestro

// Vector mask blocks: the payload's size rules and flags, the payload written for a path,
// the vector-content keys and the mask plane derived from a vector mask.
#include "psd/vector_blocks/vector_mask_block.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd::test {
namespace {

// One 26-byte path record: selector 6 in the first two bytes and zeros after it. Behind an 8-byte
// header it makes a 34-byte payload, the shortest one these tests expect to parse.
Bytes fill_rule_record() {
  Bytes out = u16be(6);
  out.resize(26, 0);
  return out;
}

TEST(VectorMaskBlock, PayloadSizeAndFlags) {
  // 33 bytes is one short of the 8-byte header plus a single 26-byte record.
  EXPECT_FALSE(parse_vector_mask_block(Bytes(33, 0), 100, 100));
  struct Case {
    const char* name;
    Bytes header;
    bool invert, not_linked, disabled;
  };
  // The flags are the low three bits of the second word: 1 inverts, 2 unlinks, 4 disables. 0xFA
  // ends in binary 010, so only not_linked is set, and the bits above the third must not disturb
  // the result.
  const Case cases[] = {
      {"all flags", Bytes{0, 0, 0, 3, 0, 0, 0, 7}, true, true, true},
      {"version 2, upper bits", Bytes{0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFA}, false, true, false},
      {"invert only", Bytes{0, 0, 0, 3, 0, 0, 0, 1}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = parse_vector_mask_block(concat({c.header, fill_rule_record()}), 100, 100);
    ASSERT_TRUE(block);
    // A fill-rule record carries no knots, so it must not turn up as an empty subpath.
    EXPECT_TRUE(block->path.subpaths.empty());
    EXPECT_EQ(block->invert, c.invert);
    EXPECT_EQ(block->not_linked, c.not_linked);
    EXPECT_EQ(block->disabled, c.disabled);
  }
  // The length is right here (8 + 2 + 24 = 34), but the version word is 0 and the first record's
  // selector is 9.
  EXPECT_FALSE(parse_vector_mask_block(concat({Bytes(8, 0), u16be(9), Bytes(24, 0)}), 100, 100));
}

TEST(VectorMaskBlock, WrittenPayloads) {
  struct Case {
    const char* name;
    std::size_t knots;
    std::size_t size;
  };
  // Sizes are 8 header bytes plus 26 per record, rounded up to a multiple of 4. Without subpaths
  // there are two records: 8 + 52 = 60. A subpath adds one record of its own and one per knot, so
  // one knot gives 8 + 4 * 26 = 112, and two give 8 + 5 * 26 = 138, padded to 140.
  const Case cases[] = {{"no subpaths", 0, 60}, {"one knot", 1, 112}, {"two knots padded", 2, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorPath path;
    if (c.knots > 0) {
      PathSubpath s;
      s.anchors.resize(c.knots);
      path.subpaths.push_back(s);
    }
    const Bytes payload = vector_mask_block_payload(path, true, false, true, 50, 50);
    EXPECT_EQ(payload.size(), c.size);
    // Version 3, then flags 2 + 4 = 6: not linked and disabled are set, and the invert bit stays
    // clear for the one false argument.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 8), (Bytes{0, 0, 0, 3, 0, 0, 0, 6}));
    const auto back = parse_vector_mask_block(payload, 50, 50);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path.subpaths.size(), c.knots > 0 ? 1u : 0u);
    EXPECT_TRUE(back->disabled);
    EXPECT_TRUE(back->not_linked);
  }
}

TEST(VectorMaskBlock, VectorContentKeys) {
  for (const char* key : {"vmsk", "vsms", "vscg", "vstk", "vogk", "SoCo", "GdFl", "PtFl"}) {
    EXPECT_TRUE(is_vector_content_block_key(key)) << key;
  }
  // The match is on the whole key and its exact case: a longer key, a shortened one and other
  // capitals all fail.
  for (const char* key : {"vmskx", "VMSK", "SOCO", "vowv", "vms", ""}) {
    EXPECT_FALSE(is_vector_content_block_key(key)) << key;
  }
}

constexpr Rect kMaskCanvas{0, 0, 50, 40};

TEST(VectorMaskBlock, DerivedPlaneIsTheOutlineWithAMargin) {
  LayerVectorMask mask;
  PathSubpath square;
  // Both handles of each anchor lie on the anchor itself, so the edges are straight and the
  // outline covers whole pixels from 10 up to 20.
  for (const auto& [x, y] : {std::pair{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}, {10.0, 20.0}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  mask.path.subpaths = {square};
  const CoverageBuffer plane = vector_mask_derived_plane(mask, kMaskCanvas);
  // The window is 9..21 x 9..21; the plane keeps the covered pixels.
  EXPECT_EQ(plane.bounds, (Rect{10, 10, 10, 10}));
  // The plane is the outline's coverage whatever the invert flag says.
  mask.invert = true;
  const CoverageBuffer inverted = vector_mask_derived_plane(mask, kMaskCanvas);
  EXPECT_EQ(inverted.bounds, plane.bounds);
  EXPECT_EQ(kestro::test::stored_bytes(inverted.coverage), kestro::test::stored_bytes(plane.coverage));
  EXPECT_TRUE(vector_mask_derived_plane(LayerVectorMask{}, kMaskCanvas).coverage.empty());

  // Cut to the canvas, however far the path reaches; nothing when wholly outside it.
  mask.invert = false;
  // Only the two right-hand anchors move, so the plane still starts at 10 and its width is cut to
  // 50 - 10 = 40.
  mask.path.subpaths[0].anchors[1].x = mask.path.subpaths[0].anchors[2].x = 1e12;
  const CoverageBuffer wide = vector_mask_derived_plane(mask, kMaskCanvas);
  EXPECT_EQ(wide.bounds, (Rect{10, 10, 40, 10}));
  // The handles move along with the anchors; the leftmost point is now at 1000010, far right of
  // the canvas edge at 50.
  for (PathAnchor& a : mask.path.subpaths[0].anchors) a.x = a.in_x = a.out_x = a.x + 1e6;
  EXPECT_TRUE(vector_mask_derived_plane(mask, kMaskCanvas).coverage.empty());
}

}  // namespace
}  // namespace kestro::psd::test

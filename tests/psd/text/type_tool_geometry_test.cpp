// Tests of the type-tool geometry: transform, bounds, paragraph box, warp and trailing bounds.
#include "psd/text/type_tool_geometry.h"

#include <gtest/gtest.h>

#include "psd/text/type_tool_bytes.h"

namespace kestro::psd {
namespace {

using namespace test;

// Identity scale with a translation of (10.5, 20). These values are exact in binary and are
// written as 64-bit floats, so the tests can compare the transform with EXPECT_EQ instead of a
// tolerance.
constexpr std::array<double, 6> kTransform{1, 0, 0, 1, 10.5, 20};

DescriptorObject text_descriptor(std::initializer_list<std::pair<std::string, DescriptorValue>> items) {
  return object("TxLr", items);
}

// Only the style and the value vary. Both perspectives are fixed at 0, so a value of 0 means no
// distortion whatever style is named.
DescriptorObject warp_descriptor(const char* style, double value) {
  return object("warp", {{"warpStyle", enm(style, "warpStyle")},
                         {"warpValue", dbl(value)},
                         {"warpPerspective", dbl(0)},
                         {"warpPerspectiveOther", dbl(0)},
                         {"warpRotate", enm("Hrzn", "Ornt")}});
}

// Compares exactly, so callers pass values that come through the block unrounded. A failure is
// reported at these lines, not at the call.
void expect_bounds(const PsdTextBoundsD& got, double l, double t, double r, double b) {
  EXPECT_EQ(got.left, l);
  EXPECT_EQ(got.top, t);
  EXPECT_EQ(got.right, r);
  EXPECT_EQ(got.bottom, b);
}

TEST(TypeToolGeometry, ReadsTheTransformBoundsAndTail) {
  const auto payload = type_tool_payload(
      kTransform,
      text_descriptor({{"bounds", bounds_object(0, -20, 100, 5)}, {"TextIndex", lng(3)}, {"Ornt", enm("Vrtc", "Ornt")}}),
      warp_descriptor("warpNone", 0), tail_ints(1, 2, 3, 4));
  const auto g = extract_type_tool_geometry(payload);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->transform, kTransform);
  expect_bounds(g->bounds, 0, -20, 100, 5);
  expect_bounds(g->bounding_box, 0, -20, 100, 5);
  // The box does not reach above the origin: the bounds' top of -20 becomes 0, while the right
  // (100) and the bottom (5) stay.
  expect_bounds(g->box_bounds, 0, 0, 100, 5);
  EXPECT_EQ(g->tail_bounds, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(g->text_index, 3);
  EXPECT_TRUE(g->vertical);
  EXPECT_FALSE(g->warp);
}

TEST(TypeToolGeometry, DefaultsAndPartialBounds) {
  // Each item here is incomplete or has an unusual type: two edges are missing, the edges carry no
  // unit, and the orientation and index are not the enumeration and integer used above.
  const auto partial = type_tool_payload(
      kTransform,
      text_descriptor({{"bounds", obj(object("bounds", {{"Left", lng(10)}, {"Top ", dbl(20)}}))},
                       {"Ornt", txt("Vrtc")},
                       {"TextIndex", dbl(4)},
                       {"EngineData", raw_data("/ShapeType 1 /BoxBounds [ 0 0 ]")}}),
      std::nullopt, tail_ints(0, 0, 0, 0));
  const auto g = extract_type_tool_geometry(partial);
  ASSERT_TRUE(g);
  // A missing right edge takes the left (10) and a missing bottom takes the top (20), which leaves
  // the bounds with no area.
  expect_bounds(g->bounds, 10, 20, 10, 20);
  // The bounds are 10 - 10 = 0 wide, yet the box still comes out 1 wide.
  expect_bounds(g->box_bounds, 0, 0, 1, 20);
  // "Vrtc" counts only as an enumeration value, and an index only as an integer; otherwise both
  // keep their defaults.
  EXPECT_FALSE(g->vertical);
  EXPECT_EQ(g->text_index, 0);
  // Fewer than four box numbers: the box falls back on the bounds, which are empty.
  EXPECT_FALSE(extract_type_tool_text_box(partial));
}

TEST(TypeToolGeometry, ShortOrBrokenPayloads) {
  // The fields before the text descriptor take 2 + 6 * 8 + 2 + 4 = 56 bytes, so 55 is one short.
  // The second buffer ends up with 57, enough for those fields but not for a descriptor.
  const std::vector<std::uint8_t> fifty_five(55, 0);
  EXPECT_FALSE(extract_type_tool_geometry(fifty_five));
  std::vector<std::uint8_t> fifty_six(56, 0);
  fifty_six.push_back(0);
  EXPECT_FALSE(extract_type_tool_geometry(fifty_six));

  // The text box is found by its EngineData keys even behind 55 bytes that the geometry reader
  // refuses.
  std::vector<std::uint8_t> box_only(55, 0);
  const std::string box = "/BoxBounds [ 0 0 200.4 99.5 ] /ShapeType 1";
  box_only.insert(box_only.end(), box.begin(), box.end());
  EXPECT_EQ(extract_type_tool_text_box(box_only), (Rect{0, 0, 200, 100}));
  // Cuts off "/ShapeType 1", which is 12 characters long. The four box numbers remain, but without
  // the shape type they do not make box text.
  box_only.resize(box_only.size() - 12);
  EXPECT_FALSE(extract_type_tool_text_box(box_only));  // point text

  // A warp descriptor that does not read is dropped; the rest stays.
  auto bad_warp = type_tool_payload(kTransform, text_descriptor({{"bounds", bounds_object(0, 0, 5, 5)}}),
                                    std::nullopt, {0, 1, 0, 0, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF});
  // Sixteen zero bytes, the size of a tail, follow the broken warp.
  bad_warp.insert(bad_warp.end(), 16, 0);
  const auto g = extract_type_tool_geometry(bad_warp);
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->warp);
  EXPECT_EQ(g->bounds.right, 5);
}

TEST(TypeToolGeometry, BoxTextFallsBackOnTheDescriptorBounds) {
  const auto payload = type_tool_payload(
      kTransform,
      text_descriptor({{"bounds", bounds_object(0.4, 1.5, 80.6, 41.5)},
                       {"EngineData", raw_data("/BoxBounds [ 1 2 3 ] /ShapeType 1")}}),
      std::nullopt, tail_ints(0, 0, 0, 0));
  // BoxBounds has three numbers, so the descriptor's bounds are used. The size is rounded, not the
  // far edge: 80.6 - 0.4 = 80.2 gives 80, where rounding both edges would give 81.
  EXPECT_EQ(extract_type_tool_text_box(payload), (Rect{0, 2, 80, 40}));
}

// A block with a warp ends with its bounds as floats; read as integers they would be the
// floats' bit patterns.
TEST(TypeToolGeometry, WarpedBlocksEndWithFloatBounds) {
  const auto identity = type_tool_payload(kTransform, text_descriptor({{"bounds", bounds_object(0, -10, 50, 8)}}),
                                          warp_descriptor("warpArc", 0), tail_ints(0, 0, 0, 0));
  ASSERT_TRUE(extract_type_tool_geometry(identity));
  EXPECT_FALSE(extract_type_tool_geometry(identity)->warp);

  const auto warped = type_tool_payload(kTransform, text_descriptor({{"bounds", bounds_object(0, -10, 50, 8)}}),
                                        warp_descriptor("warpArc", 50), tail_floats(1.5f, -2.0f, 300.25f, 40.0f));
  const auto g = extract_type_tool_geometry(warped);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->warp);
  EXPECT_EQ(g->warp->style, "warpArc");
  EXPECT_EQ(g->warp->value, 50);
  // The warp takes its box from the text descriptor's bounds, not from the tail, whose top is -2
  // and right is 300.25.
  EXPECT_EQ(g->warp->top, -10);
  EXPECT_EQ(g->warp->right, 50);
  // The float tail is rounded to whole numbers: 1.5 becomes 2 and 300.25 becomes 300.
  EXPECT_EQ(g->tail_bounds, (std::array<std::int32_t, 4>{2, -2, 300, 40}));
}

}  // namespace
}  // namespace kestro::psd

// Tests of the editable-layer rule and the rectangle helpers.
#include "tools/editable_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tool_test_support.h"

namespace kestro {
namespace {

TEST(NormalizedRect, FlipsNegativeSizes) {
  // x = 10 with width -4 spans 6 to 10, so the left edge becomes 10 - 4 = 6 and the width 4;
  // likewise y becomes 10 - 6 = 4 with height 6.
  EXPECT_EQ(normalized_rect({10, 10, -4, -6}), (Rect{6, 4, 4, 6}));
  EXPECT_EQ(normalized_rect({1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  // Saturates instead of overflowing.
  const Rect extreme = normalized_rect({std::numeric_limits<std::int32_t>::min(), 0,
                                        std::numeric_limits<std::int32_t>::min(), 1});
  // Twice the 32-bit minimum lies below the type's range, so x stays at the minimum. The negated
  // width, 2147483648, is one more than the type can hold, so it stops at the maximum.
  EXPECT_EQ(extreme.x, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(extreme.width, std::numeric_limits<std::int32_t>::max());
}

TEST(EditableLayer, OnlyEightBitColourPixelLayers) {
  struct Case {
    const char* name;
    PixelFormat format;
    bool editable;
  };
  const Case cases[] = {{"rgba8", PixelFormat::rgba8(), true},
                        {"rgb8", PixelFormat::rgb8(), true},
                        {"gray8", PixelFormat::gray8(), false},
                        {"rgb16", PixelFormat::rgb16(), false},
                        {"rgbf32", PixelFormat::rgbf32(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ToolDocument doc(4, 4, c.format, std::vector<std::uint8_t>(12, 0));
    EXPECT_EQ(editable_layer(doc.document, doc.id) != nullptr, c.editable);
    // as_const selects the overload for a const document, which must follow the same rule as the
    // mutable one.
    EXPECT_EQ(editable_layer(std::as_const(doc.document), doc.id) != nullptr, c.editable);
  }
  test::ToolDocument doc(4, 4, PixelFormat::rgba8(), {0, 0, 0, 0});
  Layer group(doc.document.allocate_layer_id(), "Group", LayerKind::group);
  const std::uint64_t group_id = group.id();
  doc.document.add_layer(std::move(group));
  EXPECT_EQ(editable_layer(doc.document, group_id), nullptr);
  // An id that matches no layer gives null as well, just like a layer of the wrong kind.
  EXPECT_EQ(editable_layer(doc.document, 999), nullptr);
}

TEST(ClipEdges, NarrowsOnlyFiniteEdgesInsideTheClip) {
  const Rect clip{0, 0, 10, 8};
  // The last edges are inclusive: columns 0 to 3 make a width of 4, and rows 2 to 7, cut by the
  // clip, a height of 6.
  EXPECT_EQ(clip_edges(-5, 2, 3, 100, clip), (Rect{0, 2, 4, 6}));
  // Values such as 1e300 do not fit an int, and converting them directly is undefined, so they
  // have to be compared with the clip before any narrowing. NaN, tested below, gives an empty
  // rectangle.
  EXPECT_EQ(clip_edges(1e300, 0, 2e300, 1, clip), Rect{});
  EXPECT_EQ(clip_edges(-1e300, -1e300, 1e300, 1e300, clip), clip);
  EXPECT_EQ(clip_edges(std::nan(""), 0, 5, 5, clip), Rect{});
  EXPECT_EQ(clip_edges(4, 4, 3, 5, clip), Rect{});
}

}  // namespace
}  // namespace kestro

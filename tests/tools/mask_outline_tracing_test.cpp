// Tests of mask outline tracing.
#include "tools/mask_outline_tracing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestro {
namespace {

// A bordered mask from rows of '#' (inside) and '.' (outside).
struct BorderedMask {
  // Rows must be as long as the first one, and there must be at least one. The members are
  // initialised in the order of their declaration, so bytes can use stride and height only because
  // it is declared after them.
  explicit BorderedMask(const std::vector<std::string>& rows)
      : width(int(rows.at(0).size())),
        height(int(rows.size())),
        stride(std::size_t(width) + 2),
        bytes(stride * std::size_t(height + 2), 0) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The shift by one row and one column leaves a ring of zeros around the mask, so pixel (0,
        // 0) is at stride + 1.
        if (rows[y][x] == '#') bytes[std::size_t(y + 1) * stride + std::size_t(x + 1)] = 1;
      }
    }
  }
  std::vector<MaskLoop> trace() const {
    // The pointer is to the corner of the border, while width and height leave the border out.
    return trace_mask_outlines(bytes.data(), width, height, stride);
  }
  int width;
  int height;
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
};

std::vector<FitPoint> points(std::initializer_list<std::pair<int, int>> list) {
  std::vector<FitPoint> out;
  for (const auto& [x, y] : list) out.push_back({double(x), double(y)});
  return out;
}

TEST(TraceMaskOutlines, TracesLoopsWithTheirCornersAndBoxes) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::vector<FitPoint>> loops;
  };
  // Points are compared as exact sequences, so the start corner, the direction and the order of
  // loops all count. Outer loops start at the leftmost corner of their top edge and run right
  // first; the hole runs down first, the opposite way round. Points lie on pixel corners, so one
  // pixel spans 0 to 1.
  const Case cases[] = {
      {"single pixel", {"#"}, {points({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}},
      {"diagonal pixels stay apart",
       {"#.", ".#"},
       {points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), points({{1, 1}, {2, 1}, {2, 2}, {1, 2}})}},
      {"ring gives outer loop then hole",
       {"###", "#.#", "###"},
       {points({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), points({{1, 1}, {1, 2}, {2, 2}, {2, 1}})}},
      {"plus shape",
       {".#.", "###", ".#."},
       {points({{1, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 2}, {0, 2},
                {0, 1}, {1, 1}})}},
      {"large rectangle has four corners",
       {"......", ".####.", ".####.", "......"},
       {points({{1, 1}, {5, 1}, {5, 3}, {1, 3}})}},
      {"nothing inside", {"...", "..."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MaskLoop> loops = BorderedMask(c.rows).trace();
    ASSERT_EQ(loops.size(), c.loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) EXPECT_EQ(loops[i].points, c.loops[i]);
  }
}

TEST(TraceMaskOutlines, BoxSpansTheCorners) {
  // The shape has three pixels and lacks (3, 2), so the box's lower right corner (4, 3) is not a
  // corner of the loop. The size comes from the extremes: 4 - 2 and 3 - 1.
  const std::vector<MaskLoop> loops = BorderedMask({"....", "..##", "..#."}).trace();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].x, 2);
  EXPECT_EQ(loops[0].y, 1);
  EXPECT_EQ(loops[0].width, 2);
  EXPECT_EQ(loops[0].height, 2);
}

TEST(TraceMaskOutlines, AnyNonZeroValueIsInsideAndStrideMayBeWider) {
  // 2 x 1 mask, stride 6: values 1 and 255 form one region.
  std::vector<std::uint8_t> bytes(6 * 3, 0);
  // Row 1, column 1 is the mask's first pixel; columns 4 and 5 of each row are padding beyond the
  // border.
  bytes[6 + 1] = 1;
  bytes[6 + 2] = 255;
  const std::vector<MaskLoop> loops = trace_mask_outlines(bytes.data(), 2, 1, 6);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].points, points({{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
}

TEST(TraceMaskOutlines, EmptyForNullOrEmptyMasks) {
  // The bytes are all non-zero, so the empty results for zero width or height must come from the
  // size and not from the content.
  const std::vector<std::uint8_t> bytes(9, 1);
  EXPECT_TRUE(trace_mask_outlines(nullptr, 1, 1, 3).empty());
  EXPECT_TRUE(trace_mask_outlines(bytes.data(), 0, 1, 3).empty());
  EXPECT_TRUE(trace_mask_outlines(bytes.data(), 1, 0, 3).empty());
}

}  // namespace
}  // namespace kestro

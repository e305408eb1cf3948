// Tests of the selection outline the snapshot sends.
#include "editor/selection_outline.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;

Selection mask_selection(Rect bounds) {
  Selection selection;
  selection.active = true;
  selection.kind = "mask";
  selection.bounds = bounds;
  selection.coverage = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  return selection;
}

std::vector<FitPoint> corners(std::initializer_list<std::pair<double, double>> list) {
  std::vector<FitPoint> out;
  for (const auto& [x, y] : list) out.push_back({x, y});
  return out;
}

TEST(SelectionOutline, RingGivesOuterLoopAndHoleInDocumentPixels) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"set_selection","x":1,"y":1,"width":4,"height":4})");
  must(*editor, R"({"op":"set_selection","x":2,"y":2,"width":2,"height":2,"mode":"subtract"})");
  const json selection = snapshot(*editor)["selection"];
  EXPECT_EQ(selection["outlineApproximate"], false);
  const SelectionOutline& loops = *editor->current.selection.outline;
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0], corners({{1, 1}, {5, 1}, {5, 5}, {1, 5}}));
  EXPECT_EQ(loops[1], corners({{2, 2}, {2, 4}, {4, 4}, {4, 2}}));
  EXPECT_EQ(selection["outlineLoops"][1][3], json::parse(R"({"x":4.0,"y":2.0})"));
}

TEST(SelectionOutline, LargeSelectionsAreSampledAndMarkedApproximate) {
  struct Case {
    int width;
    int step;
    bool approximate;
  };
  for (const Case& c : {Case{1536, 1, false}, Case{1537, 2, true}, Case{3072, 2, true}}) {
    SCOPED_TRACE(c.width);
    Selection selection = mask_selection({10, 20, c.width, 3});
    selection.coverage.clear(255);
    update_selection_outline(selection);
    EXPECT_EQ(selection.outline_approximate, c.approximate);
    ASSERT_EQ(selection.outline->size(), 1u);
    // The far corners lie on the sampled grid: ceil(side / step) cells of `step` pixels.
    const double right = 10.0 + (c.width + c.step - 1) / c.step * c.step;
    const double bottom = 20.0 + (3 + c.step - 1) / c.step * c.step;
    EXPECT_EQ((*selection.outline)[0], corners({{10, 20}, {right, 20}, {right, bottom}, {10, bottom}}));
  }
}

TEST(SelectionOutline, EmptyCoverageCachesNoLoopsOnce) {
  Selection selection = mask_selection({0, 0, 4, 4});
  update_selection_outline(selection);
  ASSERT_TRUE(selection.outline);
  EXPECT_TRUE(selection.outline->empty());
  EXPECT_FALSE(selection.outline_approximate);
  const auto cached = selection.outline;
  selection.coverage.clear(255);
  update_selection_outline(selection);
  EXPECT_EQ(selection.outline, cached);
}

TEST(SelectionOutline, PointBudgetThinsLongLoopsAndDropsSurplusLoops) {
  // A comb: one base row and a tooth every other column, one loop of many corners, and a
  // separate pixel below it.
  Selection comb = mask_selection({0, 0, 1500, 5});
  for (int x = 0; x < 1500; ++x) {
    *comb.coverage.pixel(x, 0) = 255;
    if (x % 2 == 0) *comb.coverage.pixel(x, 1) = *comb.coverage.pixel(x, 2) = 255;
  }
  *comb.coverage.pixel(0, 4) = 255;
  update_selection_outline(comb);
  ASSERT_EQ(comb.outline->size(), 2u);
  EXPECT_EQ((*comb.outline)[0].size(), 2048u);  // half the budget of 4096
  EXPECT_EQ((*comb.outline)[1].size(), 4u);
  EXPECT_TRUE(comb.outline_approximate);

  // 2000 separate pixels: each of the first 897 gets its four points; once a 128th of the
  // budget falls below 4, each gets 3 until at most 2 points are left.
  Selection dots = mask_selection({0, 0, 1000, 8});
  for (int y = 0; y < 8; y += 2) {
    for (int x = 0; x < 1000; x += 2) *dots.coverage.pixel(x, y) = 255;
  }
  update_selection_outline(dots);
  ASSERT_EQ(dots.outline->size(), 897u + 169u);
  EXPECT_EQ(dots.outline->at(896).size(), 4u);
  EXPECT_EQ(dots.outline->at(897).size(), 3u);
  EXPECT_TRUE(dots.outline_approximate);
}

}  // namespace
}  // namespace kestro

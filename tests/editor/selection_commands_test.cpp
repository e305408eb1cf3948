// Tests of the selection commands and of combining selections.
#include "editor/selection_commands.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "host_editor.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// The selected pixels of the canvas, row by row: '#' full, '.' none, '+' partial.
std::vector<std::string> picture(const Editor& editor) {
  const Selection& s = editor.current.selection;
  std::vector<std::string> rows;
  for (int y = 0; y < editor.current.document.height(); ++y) {
    std::string row;
    for (int x = 0; x < editor.current.document.width(); ++x) {
      const float v = s.at(x, y);
      // A partly covered pixel shows as '+', and no expected picture below has one, so coverage
      // that is neither full nor none fails its case.
      row += v >= 1.0f ? '#' : v <= 0.0f ? '.' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

// One case of the table below. When `error` is empty the last command must succeed, and `kind`,
// `bounds` and `picture` describe the selection it leaves; otherwise those three stay blank and
// are not compared.
struct Case {
  const char* name;
  std::vector<std::string> commands;  // on a new 6 x 4 canvas
  std::string error;                  // of the last command
  std::string kind;
  Rect bounds;
  std::vector<std::string> picture;
};

TEST(SelectionCommands, BuildAndCombineSelections) {
  const std::vector<std::string> all = {"######", "######", "######", "######"};
  const std::vector<std::string> none = {"......", "......", "......", "......"};
  // Pixels count by their centres. In the triangle case row 0 (y = 0.5) is inside up to x = 5.25,
  // so the centres 0.5 to 4.5 give five pixels; row 3 ends at x = 0.75 and gives one. Bounds of a
  // combined mask enclose what is left selected: the two added pixels at (0, 0) and (4, 2) give 5
  // x 3. Having no selection counts as nothing selected for add, subtract and intersect, but as
  // everything selected for invert, which therefore ends empty.
  const Case cases[] = {
      {"rectangle defaults to the canvas from x", {R"({"op":"set_selection","x":2})"}, "", "rectangle",
       {2, 0, 4, 4}, {"..####", "..####", "..####", "..####"}},
      {"rectangle outside", {R"({"op":"set_selection","x":6})"}, "选区未覆盖画布。", "", {}, {}},
      {"bad mode", {R"({"op":"set_selection","mode":"xor"})"}, "选区模式无效。", "", {}, {}},
      {"select all", {R"({"op":"select_all","mode":"xor"})"}, "", "rectangle", {0, 0, 6, 4}, all},
      {"ellipse", {R"({"op":"set_ellipse_selection"})"}, "", "ellipse", {0, 0, 6, 4},
       {".####.", "######", "######", ".####."}},
      {"one-pixel ellipse", {R"({"op":"set_ellipse_selection","x":1,"y":1,"width":1,"height":1})"}, "",
       "ellipse", {1, 1, 1, 1}, {"......", ".#....", "......", "......"}},
      {"lasso triangle", {R"({"op":"set_lasso_selection","points":[{"x":0,"y":0},{"x":6,"y":0},{"x":0,"y":4}]})"},
       "", "lasso", {0, 0, 6, 4}, {"#####.", "####..", "##....", "#....."}},
      {"flat lasso is empty", {R"({"op":"set_lasso_selection","points":[{"x":0,"y":1},{"x":3,"y":1},{"x":5,"y":1}]})"},
       "", "empty", {0, 0, 0, 0}, none},
      {"lasso of two points", {R"({"op":"set_lasso_selection","points":[{"x":0},{"x":3}]})"},
       "笔迹/路径点数量无效。", "", {}, {}},
      {"lasso point not an object", {R"({"op":"set_lasso_selection","points":[1,2,3]})"},
       "笔迹/路径点必须为含 x、y 的对象。", "", {}, {}},
      {"lasso outside", {R"({"op":"set_lasso_selection","points":[{"x":-9,"y":0},{"x":-8,"y":0},{"x":-8,"y":2}]})"},
       "套索未覆盖画布。", "", {}, {}},
      {"add two disjoint rectangles",
       {R"({"op":"set_selection","width":1,"height":1})",
        R"({"op":"set_selection","x":4,"y":2,"width":1,"height":1,"mode":"add"})"},
       "", "mask", {0, 0, 5, 3}, {"#.....", "......", "....#.", "......"}},
      {"subtract", {R"({"op":"select_all"})", R"({"op":"set_selection","x":1,"width":4,"mode":"subtract"})"},
       "", "mask", {0, 0, 6, 4}, {"#....#", "#....#", "#....#", "#....#"}},
      {"intersect", {R"({"op":"set_selection","width":3})", R"({"op":"set_selection","x":2,"mode":"intersect"})"},
       "", "mask", {2, 0, 1, 4}, {"..#...", "..#...", "..#...", "..#..."}},
      {"subtract without a selection", {R"({"op":"set_selection","mode":"subtract"})"}, "", "empty",
       {0, 0, 0, 0}, none},
      {"intersect without a selection", {R"({"op":"set_ellipse_selection","mode":"intersect"})"}, "",
       "empty", {0, 0, 0, 0}, none},
      {"add without a selection", {R"({"op":"set_selection","width":2,"mode":"add"})"}, "", "mask",
       {0, 0, 2, 4}, {"##....", "##....", "##....", "##...."}},
      {"invert a rectangle", {R"({"op":"set_selection","y":1,"height":2})", R"({"op":"invert_selection"})"},
       "", "mask", {0, 0, 6, 4}, {"######", "......", "......", "######"}},
      {"invert everything", {R"({"op":"select_all"})", R"({"op":"invert_selection"})"}, "", "empty",
       {0, 0, 0, 0}, none},
      {"invert without a selection", {R"({"op":"invert_selection"})"}, "", "empty", {0, 0, 0, 0}, none},
      {"empty selection refuses painting", {R"({"op":"invert_selection"})", R"({"op":"fill"})"},
       "选区为空，当前操作不会产生效果。", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(6, 4);
    // Commands before the last only set the scene and have to succeed. Writing the test as i + 1 <
    // size keeps the last one out, and a case with a single command skips the loop.
    for (std::size_t i = 0; i + 1 < c.commands.size(); ++i) must(*editor, c.commands[i]);
    EXPECT_EQ(run(*editor, c.commands.back()), c.error);
    // A refused command has no resulting selection to describe, so the case ends with its message.
    if (!c.error.empty()) continue;
    const Selection& s = editor->current.selection;
    // This holds for the "empty" results too: a selection with no pixels left is still a
    // selection, which is why the fill in the last case is refused instead of covering the whole
    // canvas.
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.bounds, c.bounds);
    EXPECT_EQ(picture(*editor), c.picture);
  }
}

// Clearing ignores a mode that set_selection would refuse, puts the kind back to "rectangle" and
// drops the coverage. It is one undo step, so a single undo brings the ellipse back.
TEST(SelectionCommands, ClearSelectionMakesItInactive) {
  auto editor = new_canvas_editor(6, 4);
  must(*editor, R"({"op":"set_ellipse_selection"})");
  must(*editor, R"({"op":"clear_selection","mode":"xor"})");
  EXPECT_FALSE(editor->current.selection.active);
  EXPECT_EQ(editor->current.selection.kind, "rectangle");
  EXPECT_TRUE(editor->current.selection.coverage.empty());
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(editor->current.selection.kind, "ellipse");
}

// The lasso's coverage equals the even-odd test made at each pixel centre.
TEST(SelectionCommands, LassoMatchesTheEvenOddRuleAtPixelCentres) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(7);
  // Coordinates reach 3 pixels past each side of the 20 x 20 canvas, so polygons that are cut by
  // its edges are tested as well.
  std::uniform_real_distribution<double> coordinate(-3.0, 23.0);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    json command = {{"op", "set_lasso_selection"}, {"points", json::array()}};
    std::vector<std::pair<double, double>> pts;
    // Rounds run through 3 to 11 points, 3 being the fewest a lasso accepts.
    for (int i = 0; i < 3 + round % 9; ++i) {
      pts.emplace_back(coordinate(random), coordinate(random));
      command["points"].push_back({{"x", pts.back().first}, {"y", pts.back().second}});
    }
    auto editor = new_canvas_editor(20, 20);
    // A refused lasso, such as one that misses the canvas, leaves no coverage to compare, so the
    // round ends here.
    if (!test::run_json(*editor, command).empty()) continue;
    for (int py = 0; py < 20; ++py) {
      for (int px = 0; px < 20; ++px) {
        bool inside = false;
        // j trails i by one and starts at the last point, so the edge that closes the polygon is
        // tested too.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          const auto [xi, yi] = pts[i];
          const auto [xj, yj] = pts[j];
          // An edge counts only if its ends lie on different sides of the row's centre line. That
          // makes yj - yi nonzero before the division, and a corner exactly on the line is not
          // counted twice when the outline passes through it. The second half asks whether the
          // crossing lies to the right of the pixel's centre; an odd number of such crossings
          // means inside.
          if (((py + 0.5 < yj) != (py + 0.5 < yi)) &&
              px + 0.5 < (py + 0.5 - yi) * (xj - xi) / (yj - yi) + xi) {
            inside = !inside;
          }
        }
        ASSERT_EQ(editor->current.selection.at(px, py) == 1.0f, inside) << px << ", " << py;
      }
    }
  }
}

TEST(SelectionCommands, LassoRefusesTooMuchWork) {
  // 2951 x 3000 pixels times 60 points exceeds 500,000,000.
  auto editor = new_canvas_editor(3000, 3000);
  json command = {{"op", "set_lasso_selection"}, {"points", json::array()}};
  // The points zigzag between the top and bottom rows while x runs from 0 to 59 * 50 = 2950, so
  // the bounds are nearly the whole canvas and the work comes to 531,180,000.
  for (int i = 0; i < 60; ++i) command["points"].push_back({{"x", i * 50}, {"y", (i % 2) * 2999}});
  EXPECT_EQ(test::run_json(*editor, command), "套索路径过于复杂，请减少点数或选区范围。");
}

// Every command that takes "points" refuses a point without "x" or without "y" (which it
// once took as 0), through the C interface, leaving the document as it was; the same command
// with whole points succeeds, so the refusal is the points' own.
TEST(PointsReader, EveryCommandThatTakesPointsRefusesAPointWithoutXOrY) {
  // The command is split around its points so that one point can be damaged while everything else
  // stays the same.
  struct Case {
    const char* name;
    std::string head;  // the command up to its points
    std::string tail;  // after them
    std::vector<std::string> points;
  };
  const std::vector<std::string> stroke = {R"({"x":10,"y":12})", R"({"x":30,"y":20})"};
  const std::vector<std::string> curve = {R"({"x":0,"y":20})", R"({"x":128,"y":150})", R"({"x":255,"y":240})"};
  const Case cases[] = {
      {"stroke", R"({"op":"stroke","layerId":"1","points":[)", R"(],"size":6})", stroke},
      {"stroke on a mask", R"({"op":"stroke","layerId":"1","target":"mask","points":[)", R"(],"size":6})", stroke},
      {"clone", R"({"op":"clone","layerId":"1","points":[)", R"(],"size":6,"sourceX":40,"sourceY":30})", stroke},
      {"heal", R"({"op":"heal","layerId":"1","points":[)", R"(],"size":6,"sourceX":40,"sourceY":30})", stroke},
      {"lasso", R"({"op":"set_lasso_selection","points":[)", "]}",
       {R"({"x":5,"y":5})", R"({"x":50,"y":8})", R"({"x":20,"y":40})"}},
      {"adjust curves", R"({"op":"adjust","layerId":"1","kind":"curves","points":[)", "]}", curve},
      {"add a curves layer", R"({"op":"add_adjustment","kind":"curves","points":[)", "]}", curve},
      {"set curves", R"({"op":"set_adjustment","layerId":"2","kind":"curves","points":[)", "]}", curve},
  };
  const auto joined = [](const std::vector<std::string>& points) {
    std::string out;
    for (const std::string& point : points) out += (out.empty() ? "" : ",") + point;
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor host(64, 48);
    ASSERT_EQ(host.send(R"({"op":"fill","layerId":"1","color":"#4080c0"})"), "");
    // Gives clone and heal more than a flat colour to sample. Their source lies (30, 18) from the
    // stroke, so the sampled path passes (45, 32), close to this dab's centre.
    ASSERT_EQ(host.send(R"({"op":"stroke","layerId":"1","points":[{"x":45,"y":35}],"size":9,"color":"#ff0000"})"), "");
    ASSERT_EQ(host.send(R"({"op":"add_mask","layerId":"1"})"), "");
    // This becomes layer 2, which the "set curves" case turns from levels into curves; the mask
    // added above serves the "stroke on a mask" case.
    ASSERT_EQ(host.send(R"({"op":"add_adjustment","kind":"levels","black":10})"), "");
    // Taken once for the case: as each refusal must change nothing, all of them are compared with
    // this same state.
    const std::string snapshot = host.snapshot();
    const test::HostImage render = host.render();
    // Each point in turn loses "x", then "y"; the others stay whole.
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      // A case with two points sends four damaged commands, one with three sends six.
      for (const char* member : {"x", "y"}) {
        nlohmann::json point = nlohmann::json::parse(c.points[i]);
        point.erase(member);
        std::vector<std::string> points = c.points;
        points[i] = point.dump();
        const std::string command = c.head + joined(points) + c.tail;
        EXPECT_EQ(host.send(command), "笔迹/路径点必须为含 x、y 的对象。") << command;
        EXPECT_EQ(host.snapshot(), snapshot) << command;
        EXPECT_EQ(host.render(), render) << command;
      }
    }
    // The whole command goes last because it is the one that changes the document, which would no
    // longer match the saved snapshot and render.
    EXPECT_EQ(host.send(c.head + joined(c.points) + c.tail), "");
    EXPECT_NE(host.snapshot(), snapshot);
  }
}

}  // namespace
}  // namespace kestro

// Tests of "stroke", "fill", "clear_pixels" and "shape", sent as a host sends them.
#include "editor/paint_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "host_editor.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

using test::HostEditor;

// Distance squared from (x, y) to the segment (ax, ay)-(bx, by).
double distance_squared(double x, double y, double ax, double ay, double bx, double by) {
  // Projects the point onto the segment's line. Clamping t to 0..1 makes the nearer end count
  // beyond the ends, which gives a stroke its round caps. The two ends must differ, or the
  // division is 0 / 0.
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double ox = x - ax - t * dx, oy = y - ay - t * dy;
  return ox * ox + oy * oy;
}

TEST(StrokeCommand, HalfRedBrushIsOneAlphaInsideTheCapsuleAndTouchesNothingOutside) {
  HostEditor host(80, 60);
  ASSERT_EQ(host.send(R"({"op":"stroke","points":[{"x":15,"y":20},{"x":50,"y":22},{"x":30,"y":45}],)"
                      R"("color":"#ff0000","opacity":0.5,"size":12})"),
            "");
  int painted = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      // The stroke is the union of two capsules, so the nearer segment decides. Its radius is 12 /
      // 2 = 6, hence the limit of 36, and a pixel exactly on it is painted: (15, 14) lies 6 above
      // the first point.
      const double d = std::min(distance_squared(x, y, 15, 20, 50, 22), distance_squared(x, y, 50, 22, 30, 45));
      const EditColor c = host.at(x, y);
      if (d > 36.0) {
        ASSERT_EQ(c, (EditColor{0, 0, 0, 0})) << x << "," << y;
      } else {
        // Alpha is 0.5 x 255 = 127.5, rounded to 128. It holds around the joint at (50, 22) too,
        // where the segments overlap: opacity applies once to the whole stroke, not once for each
        // segment.
        ASSERT_EQ(c, (EditColor{255, 0, 0, 128})) << x << "," << y;
        ++painted;
      }
    }
  }
  EXPECT_GT(painted, 700);
}

TEST(FillCommand, OpacityScalesTheColourAlphaAndSelectionsLimitIt) {
  HostEditor host(20, 16);
  // The colour's own alpha 0x80 is 128, and 128 x 0.5 gives 64.
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#00000080","opacity":0.5})"), "");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(host.at(x, y).a, 64) << x << "," << y;
  }

  HostEditor ellipse(20, 16);
  ASSERT_EQ(ellipse.send(R"({"op":"set_ellipse_selection","x":2,"y":3,"width":12,"height":10})"), "");
  ASSERT_EQ(ellipse.send(R"({"op":"fill","color":"#3366ff"})"), "");
  // The corner pixels of the selection's 12 x 10 bounds lie outside the ellipse. For (2, 3),
  // measured from its middle (2.5, 3.5) to the centre (8, 8), (5.5 / 6)² + (4.5 / 5)² is about
  // 1.65, well over 1.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {13, 3}, {2, 12}, {13, 12}}) {
    EXPECT_EQ(ellipse.at(x, y).a, 0) << x << "," << y;
  }
  EXPECT_EQ(ellipse.at(8, 8), (EditColor{0x33, 0x66, 0xff, 255}));
  EXPECT_EQ(ellipse.at(15, 8).a, 0);  // outside the selection's bounds
}

TEST(ShapeCommand, HardRectangleLinesAndOutlines) {
  HostEditor host(30, 30);
  ASSERT_EQ(host.send(R"({"op":"shape","x":5,"y":6,"width":10,"height":8,"softness":0})"), "");
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The far edges are exclusive: x 5 with width 10 paints columns 5 to 14, and y 6 with height
      // 8 paints rows 6 to 13.
      const bool inside = x >= 5 && x < 15 && y >= 6 && y < 14;
      ASSERT_EQ(host.at(x, y).a, inside ? 255 : 0) << x << "," << y;
    }
  }

  HostEditor line(30, 30);
  // For a line, width and height are the offset to the other end: (3 + 10, 4 + 1) is (13, 5). That
  // end is painted itself, unlike a rectangle's far edge, and column 14 stays empty.
  ASSERT_EQ(line.send(R"({"op":"shape","kind":"line","x":3,"y":4,"width":10,"height":1,"size":1})"), "");
  EXPECT_EQ(line.at(3, 4).a, 255);
  EXPECT_EQ(line.at(13, 5).a, 255);
  EXPECT_EQ(line.at(14, 5).a, 0);

  HostEditor outline(30, 30);
  ASSERT_EQ(outline.send(R"({"op":"shape","x":5,"y":5,"width":10,"height":10,"fill":false,"size":1})"), "");
  EXPECT_EQ(outline.at(5, 9).a, 255);
  EXPECT_EQ(outline.at(9, 9).a, 0);
}

TEST(ClearPixelsCommand, AddsAlphaToAnOpaqueLayerAndKeepsItsColours) {
  HostEditor host(10, 8);
  // An rgb8 layer has no alpha to clear, so the command has to turn it into rgba8 first, with
  // alpha 255 wherever the selection does not reach.
  PixelBuffer opaque(10, 8, PixelFormat::rgb8());
  opaque.clear(77);
  host.layer().set_pixels(opaque);
  ASSERT_EQ(host.send(R"({"op":"set_selection","x":2,"y":2,"width":3,"height":3})"), "");
  ASSERT_EQ(host.send(R"({"op":"clear_pixels"})"), "");
  EXPECT_EQ(host.layer().pixels().format(), PixelFormat::rgba8());
  // The cleared pixel keeps 77 in its colours and loses only its alpha. Column 1 is just left of
  // the selection, which covers columns 2 to 4.
  EXPECT_EQ(host.at(3, 3), (EditColor{77, 77, 77, 0}));
  EXPECT_EQ(host.at(1, 3), (EditColor{77, 77, 77, 255}));
}

TEST(PaintCommands, EachIsOneUndoStepThatRestoresTheBytes) {
  const std::vector<std::string> commands = {
      R"({"op":"stroke","points":[{"x":3,"y":3},{"x":30,"y":20}],"size":7,"softness":50})",
      R"({"op":"stroke","points":[{"x":8,"y":3},{"x":8,"y":20}],"erase":true})",
      R"({"op":"fill","color":"#12345678"})",
      R"({"op":"clear_pixels","opacity":0.3})",
      R"({"op":"shape","kind":"ellipse","x":4,"y":4,"width":20,"height":12,"softness":40})",
      R"({"op":"clone","points":[{"x":30,"y":20},{"x":34,"y":22}],"size":5,"sourceX":8,"sourceY":6})",
      R"({"op":"heal","points":[{"x":20,"y":15},{"x":23,"y":16}],"size":6})",
  };
  HostEditor host(40, 30);
  // Erasing and clearing need existing pixels to change. Each command ends redone, so the next one
  // works on its result: clone and heal come last and find uneven pixels, where a flat grey would
  // leave a clone without effect.
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#808080"})"), "");
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::vector<std::uint8_t> before = host.bytes();
    const std::size_t undo_depth = host.editor().undo.size();
    ASSERT_EQ(host.send(command), "");
    const std::vector<std::uint8_t> after = host.bytes();
    EXPECT_NE(after, before);
    // A stroke of several points is still a single entry, so that one undo takes all of it back.
    EXPECT_EQ(host.editor().undo.size(), undo_depth + 1);
    ASSERT_EQ(host.send(R"({"op":"undo"})"), "");
    EXPECT_EQ(host.bytes(), before);
    ASSERT_EQ(host.send(R"({"op":"redo"})"), "");
    EXPECT_EQ(host.bytes(), after);
  }
}

TEST(PaintCommands, RefusalsLeaveTheEditorUnchanged) {
  struct Case {
    std::string command;
    std::string error;
  };
  // The rows fix which error comes first: a bad colour is reported even when the opacity is out of
  // range too. A point may lie up to 1000 pixels off the canvas, so on this one, 30 high, y 1031
  // is refused and 1030, sent at the end of the test, is accepted.
  const Case cases[] = {
      {R"({"op":"stroke","points":[{"x":-1000.5,"y":3}]})", "笔迹超出可编辑画布范围。"},
      {R"({"op":"stroke","points":[{"x":5,"y":3},{"x":5,"y":1031}]})", "笔迹超出可编辑画布范围。"},
      {R"({"op":"stroke","points":[]})", "笔迹/路径点数量无效。"},
      {R"({"op":"stroke"})", "笔迹/路径点数量无效。"},
      {R"({"op":"stroke","points":[{"x":1e300,"y":0}]})", "参数超出范围：x"},
      {R"({"op":"stroke","points":[{"x":1,"y":1}],"color":"red"})", "颜色必须为 #RRGGBB 或 #RRGGBBAA。"},
      {R"({"op":"stroke","points":[{"x":1,"y":1}],"color":"#zz0000","opacity":9})", "颜色必须为 #RRGGBB 或 #RRGGBBAA。"},
      {R"({"op":"fill","opacity":1.5})", "参数超出范围：opacity"},
      {R"({"op":"fill","size":1001})", "参数超出范围：size"},
      {R"({"op":"fill","softness":-1})", "参数超出范围：softness"},
      {R"({"op":"shape","kind":"star"})", "不支持的形状。"},
      {R"({"op":"shape","width":0})", "参数超出范围：width"},
      {R"({"op":"shape","x":70000})", "参数超出范围：x"},
      {R"({"op":"stroke","target":"mask","points":[{"x":1,"y":1}]})", "请先添加图层蒙版。"},
  };
  HostEditor host(30, 30);
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#808080"})"), "");
  const std::vector<std::uint8_t> before = host.bytes();
  const std::size_t undo_depth = host.editor().undo.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(host.send(c.command), c.error);
  }
  // These two checks have to come before the strokes below, which are accepted and change the
  // editor.
  EXPECT_EQ(host.bytes(), before);
  EXPECT_EQ(host.editor().undo.size(), undo_depth);
  // The edges of the allowed ranges are allowed.
  std::string many = R"({"op":"stroke","size":3,"points":[)";
  // Builds exactly 100,000 points, with x running through 0 to 30, and leaves the array open: one
  // more point makes the command too long, and closing it as it stands makes the longest one
  // accepted.
  for (int i = 0; i < 100000; ++i) many += (i ? "," : "") + std::string(R"({"x":)") + std::to_string(i % 31) + R"(,"y":0})";
  EXPECT_EQ(host.send(many + R"(,{"x":1,"y":0}]})"), "笔迹/路径点数量无效。");
  EXPECT_EQ(host.send(many + "]}"), "");
  EXPECT_EQ(host.send(R"({"op":"stroke","points":[{"x":-1000,"y":1030}]})"), "");
}

TEST(PaintCommands, AGrowthPastTheLayerLimitsIsRefusedBeforeItIsAllocated) {
  // Painting grows a layer to take in what it paints on the canvas: a layer moved 40,000
  // pixels to the left would grow to 40,030 pixels across.
  const std::string kLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
  struct Case {
    const char* name;
    int layer_x;
    std::string command;
    std::string error;
    Rect grown;
  };
  const Case cases[] = {
      {"fill", -40000, R"({"op":"fill"})", kLimit, {}},
      {"stroke", -40000, R"({"op":"stroke","points":[{"x":5,"y":5}]})", kLimit, {}},
      {"shape", -40000, R"({"op":"shape","width":4,"height":4})", kLimit, {}},
      // Erasing and clearing never grow a layer.
      {"erasing stroke", -40000, R"({"op":"stroke","erase":true,"points":[{"x":5,"y":5}]})", "",
       {-40000, 0, 30, 30}},
      {"clearing", -40000, R"({"op":"clear_pixels"})", "", {-40000, 0, 30, 30}},
      // 29,000 to the left grows to 29,030 pixels across, within the limit.
      {"fill within the limit", -29000, R"({"op":"fill"})", "", {-29000, 0, 29030, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostEditor host(30, 30);
    ASSERT_EQ(host.send(R"({"op":"fill","color":"#808080"})"), "");
    ASSERT_EQ(host.send(R"({"op":"move_layer","x":)" + std::to_string(c.layer_x) + "}"), "");
    // Taken after the fill and the move, which are steps of their own, so the difference below
    // belongs to the command alone.
    const std::size_t undo_depth = host.editor().undo.size();
    EXPECT_EQ(host.send(c.command), c.error);
    // A refused command adds no undo step. An accepted one adds one even if it reaches no pixel,
    // as the erasing stroke at x 5 does with the layer 40,000 pixels away.
    EXPECT_EQ(host.editor().undo.size(), undo_depth + (c.error.empty() ? 1 : 0));
    if (c.error.empty()) {
      EXPECT_EQ(host.layer().bounds(), c.grown);
    }
  }
}

TEST(PaintCommands, OpacityZeroPaintsNothing) {
  HostEditor host(20, 20);
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#808080"})"), "");
  const std::vector<std::uint8_t> before = host.bytes();
  for (const char* command :
       {R"({"op":"stroke","points":[{"x":3,"y":3},{"x":15,"y":9}],"opacity":0})",
        R"({"op":"stroke","points":[{"x":3,"y":3}],"erase":true,"opacity":0})",
        R"({"op":"fill","color":"#ff0000","opacity":0})", R"({"op":"clear_pixels","opacity":0})",
        R"({"op":"shape","color":"#ff0000","opacity":0})"}) {
    SCOPED_TRACE(command);
    // Opacity 0 is within the allowed range, so the command succeeds and must leave every byte
    // alone, erasing and clearing included.
    ASSERT_EQ(host.send(command), "");
    EXPECT_EQ(host.bytes(), before);
  }
}

TEST(PaintCommands, LayersWhosePixelsComeFromOtherDataAreRefused) {
  // Text, a vector shape and a smart object each mark a layer whose pixels are drawn from other
  // data, which painting would put out of step. An empty shape is enough: its presence decides,
  // not what it holds.
  const std::vector<std::function<void(Document&, Layer&)>> makers = {
      [](Document&, Layer& layer) { layer.metadata()["kestro.text"] = "Hello"; },
      [](Document&, Layer& layer) { layer.set_vector_shape(VectorShapeContent{}); },
      [](Document& document, Layer& layer) { test::make_smart_object(document, layer); },
  };
  for (const auto& make : makers) {
    HostEditor host(10, 10);
    make(host.document(), host.layer());
    // One host serves all five commands, since a refusal leaves the layer as it was. The "adjust"
    // command is held to the same rule as the painting ones.
    for (const char* command :
         {R"({"op":"stroke","points":[{"x":1,"y":1}]})", R"({"op":"fill"})", R"({"op":"clear_pixels"})",
          R"({"op":"shape"})", R"({"op":"adjust","kind":"invert"})"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(host.send(command), "此操作需要像素图层；请先明确选择栅格化。");
    }
  }
}

}  // namespace
}  // namespace kestro

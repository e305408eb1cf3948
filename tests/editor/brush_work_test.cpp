// Tests of the work bound of brush commands and batches: the measure in worked numbers, and
// the refusals a host sees through the C interface.
#include "editor/brush_work.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/command_limits.h"
#include "editor/command_protocol.h"
#include "editor/dazo_editor.h"
#include "editor_test_support.h"
#include "host_editor.h"

namespace kestro {
namespace {

using test::HostEditor;
using Points = std::vector<std::pair<double, double>>;

TEST(BrushWork, CountsTheDabsThatCanReachTheArea) {
  // Size 12: radius 6, dabs of 15 x 15 = 225 pixels every 1.8 pixels. Size 1: radius 0,
  // 3 x 3 = 9 pixels every pixel. Size 1000: radius 500, 1003 x 1003 = 1,006,009 pixels
  // every 150 pixels.
  struct Case {
    const char* name;
    Points points;
    int size;
    Rect area;
    std::uint64_t pixels;
  };
  const Case cases[] = {
      {"one dab", {{50, 50}}, 12, {0, 0, 100, 100}, 225},
      // ceil(10 / 1.8) = 6 dabs along the segment, one at its start.
      {"a short segment", {{10, 10}, {20, 10}}, 12, {0, 0, 100, 100}, 7 * 225},
      // Points closer than the spacing still make a dab each.
      {"close points", {{10, 10}, {10.5, 10}, {11, 10}}, 12, {0, 0, 100, 100}, 3 * 225},
      // A 100-pixel segment leaving a 10 x 10 area: of its 100 dabs only those up to x = 12
      // (2 pixels of reach) and one more count: dabs 1..13, and the one at the start.
      {"a segment leaving the area", {{0, 0}, {100, 0}}, 1, {0, 0, 10, 10}, 14 * 9},
      {"far off", {{-1000, -1000}, {-500, -1000}}, 1, {0, 0, 10, 10}, 0},
      // A dab 502 pixels above a canvas still reaches its box.
      {"big dabs at the reach", {{0, -502}, {100, -502}}, 1000, {0, 0, 2000, 2000}, 2 * 1'006'009},
      {"big dabs beyond the reach", {{0, -503}, {100, -503}}, 1000, {0, 0, 2000, 2000}, 0},
      {"empty area", {{5, 5}}, 12, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(brush_dab_pixels(c.points, c.size, c.area), c.pixels);
  }
}

// `count` points alternating between the two, as the text of a "points" array.
std::string alternating_points(int count, std::pair<int, int> a, std::pair<int, int> b) {
  const auto point = [](std::pair<int, int> p) {
    return R"({"x":)" + std::to_string(p.first) + R"(,"y":)" + std::to_string(p.second) + "}";
  };
  const std::string pair = point(a) + "," + point(b) + ",";
  std::string text;
  text.reserve(pair.size() * std::size_t(count) / 2 + pair.size());
  for (int i = 0; i + 1 < count; i += 2) text += pair;
  text += count % 2 ? point(a) : "";
  if (!text.empty() && text.back() == ',') text.pop_back();
  return "[" + text + "]";
}

// A brush command through those points, with the extra members.
std::string stroke_command(const std::string& op, int count, std::pair<int, int> a,
                           std::pair<int, int> b, const std::string& extra) {
  return R"({"op":")" + op + R"(",)" + extra + R"("points":)" + alternating_points(count, a, b) + "}";
}

TEST(BrushWork, EveryBrushCommandPastTheLimitIsRefusedAtOnce) {
  // 100,000 points at size 1000 across a 2000 x 2000 layer: about 1.9 x 10^12 dab pixels.
  const std::string kFar = R"("size":1000,)";
  const struct {
    const char* name;
    std::vector<std::string> setup;
    std::string op;
    std::string extra;
  } cases[] = {
      {"stroke", {}, "stroke", kFar},
      {"mask stroke", {R"({"op":"add_mask"})"}, "stroke", kFar + R"("target":"mask",)"},
      {"clone", {}, "clone", kFar + R"("sourceX":10,"sourceY":10,)"},
      {"heal from a source", {}, "heal", kFar + R"("sourceX":10,"sourceY":10,)"},
      {"spot heal", {}, "heal", kFar},
  };
  const std::string points = alternating_points(100000, {0, 0}, {2000, 2000});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostEditor host(2000, 2000);
    for (const std::string& line : c.setup) ASSERT_EQ(host.send(line), "");
    const std::uint64_t revision = host.editor().current.revision;
    EXPECT_EQ(host.send(R"({"op":")" + c.op + R"(",)" + c.extra + R"("points":)" + points + "}"),
              kBrushWorkMessage);
    EXPECT_EQ(host.editor().current.revision, revision);
    EXPECT_EQ(host.editor().undo.size(), c.setup.size());
  }
}

TEST(BrushWork, TheLimitIsInclusiveAndPreviewsKeepIt) {
  // Points 502 pixels above the canvas, 100 apart: one 1003 x 1003 dab each, none of
  // which touches a pixel, so the accepted strokes cost nothing to paint.
  // 497 x 1,006,009 = 499,986,473 is within the limit; 498 dabs make 500,992,482.
  ASSERT_EQ(kMaxBrushWork, 500'000'000u);
  HostEditor host(2000, 2000);
  ASSERT_EQ(host.send(R"({"op":"add_mask"})"), "");
  for (const std::string target : {"pixels", "mask"}) {
    SCOPED_TRACE(target);
    const std::string extra = R"("size":1000,"target":")" + target + R"(",)";
    EXPECT_EQ(host.send(stroke_command("stroke", 497, {0, -502}, {100, -502}, extra)), "");
    EXPECT_EQ(host.send(stroke_command("stroke", 498, {0, -502}, {100, -502}, extra)),
              kBrushWorkMessage);
  }
  int width = 0, height = 0;
  std::size_t length = 0;
  const std::string over = stroke_command("stroke", 498, {0, -502}, {100, -502}, R"("size":1000,)");
  DazoEditor* handle = reinterpret_cast<DazoEditor*>(&host.editor());
  EXPECT_EQ(dazo_editor_preview(handle, over.c_str(), 64, &width, &height, &length), nullptr);
  EXPECT_EQ(std::string(dazo_editor_last_error()), kBrushWorkMessage);
}

TEST(BrushWork, TheBrushCommandsOfABatchShareTheLimit) {
  // Two strokes of 300 dabs of 1,006,009 pixels: each alone is within the limit, together
  // they pass it, and the batch is refused before its second stroke runs.
  HostEditor host(2000, 2000);
  const std::string stroke = stroke_command("stroke", 300, {0, -502}, {100, -502}, R"("size":1000,)");
  ASSERT_EQ(host.send(stroke), "");
  const std::uint64_t revision = host.editor().current.revision;
  EXPECT_EQ(host.send(R"({"op":"batch","commands":[)" + stroke + "," + stroke + "]}"),
            kBrushWorkMessage);
  EXPECT_EQ(host.editor().current.revision, revision);
  EXPECT_EQ(host.send(R"({"op":"batch","commands":[)" + stroke + R"(,{"op":"add_layer"}]})"), "");
}

TEST(BrushWork, BatchLimitsCountEveryRewrittenLayer) {
  // On a 4 x 4 canvas a fill rewrites the 64 bytes of the layer; a one-point stroke of size
  // 12 measures 225 dab pixels.
  const std::string fill = R"({"op":"fill","color":"#ff0000"})";
  const std::string dab = R"({"op":"stroke","points":[{"x":2,"y":2}]})";
  const auto batch = [](std::vector<std::string> commands) {
    std::string text = R"({"op":"batch","commands":[)";
    for (std::size_t i = 0; i < commands.size(); ++i) text += (i ? "," : "") + commands[i];
    return json::parse(text + "]}");
  };
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    BatchLimits limits;
    std::string error;
  };
  const Case cases[] = {
      {"two fills within 128 bytes", {fill, fill}, {kMaxBrushWork, 128}, ""},
      {"two fills past 127 bytes", {fill, fill}, {kMaxBrushWork, 127}, kBatchWorkMessage},
      {"a layer and its fill", {R"({"op":"add_layer"})", fill}, {kMaxBrushWork, 128}, ""},
      {"a layer and its fill past 127 bytes", {R"({"op":"add_layer"})", fill}, {kMaxBrushWork, 127},
       kBatchWorkMessage},
      // Strokes count their dabs, not the layer they rewrite.
      {"strokes within 450 dab pixels", {dab, dab, fill}, {450, 64}, ""},
      {"strokes past 449 dab pixels", {dab, dab}, {449, 64}, kBrushWorkMessage},
      {"opacity rewrites nothing", {R"({"op":"set_opacity","opacity":0.5})"}, {0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Editor> editor = new_canvas_editor(4, 4);
    std::string error;
    try {
      run_batch(*editor, batch(c.commands), c.limits);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(editor->undo.size(), c.error.empty() ? 1u : 0u);
    EXPECT_EQ(editor->current.revision, c.error.empty() ? 2u : 1u);
  }
}

}  // namespace
}  // namespace kestro

// Layers parked wholly off the canvas through a canvas command and moved back: the document
// shows what the command alone leaves, and so does the file saved afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/document.h"
#include "model/layer.h"
#include "model/layer_mask.h"
#include "parked_layers.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

using nlohmann::json;

struct ParkedCase {
  const char* what;
  const char* file;
  std::uint64_t layer;
  std::array<int, 2> park;  // the offset the layer is parked by
  std::string command;
  // Where the command takes the offset: (a dx + c dy, b dx + d dy) for {a, b, c, d}.
  std::array<double, 4> linear;
};

// stroke-composite's "Plain" squares (layers 1 and 3) have a round cut-out in their raster
// masks, "Plain+Effects" (5 and 7) effects too, and two shapes are clipped to each. Before,
// parked by the offsets below, a crop of the whole canvas left layer 1's square without its
// cut-out and the layers clipped to it filling it (13,454 bytes by up to 255 levels); a crop
// to the middle did the same to layer 1 parked to the left (13,454 bytes); a turn by
// 36.87 degrees to layer 5 (15,473 bytes); a resize to twice the size left layer 3, parked
// farther out than a drawing window may reach, with no pixels at all (82,106 bytes); a resize
// to half the size put the cut-out of mask-density-layermask's layer 2, parked to the left at
// an odd x, a pixel off (48 bytes by up to 10 levels). A quarter turn and an adjustment's
// masks (raster and vector) came back as they were; they stay in the table.
std::vector<ParkedCase> parked_cases() {
  return {
      {"a cut-out shape under a crop of the whole canvas", "psd-tools/effects/stroke-composite.psd", 1, {240, 0},
       R"({"op":"crop","x":0,"y":0,"width":256,"height":256})", {1, 0, 0, 1}},
      {"a cut-out shape parked left under a crop to the middle", "psd-tools/effects/stroke-composite.psd", 1,
       {-1280, 0}, R"({"op":"crop","x":32,"y":32,"width":192,"height":192})", {1, 0, 0, 1}},
      {"a shape with effects under a free turn", "psd-tools/effects/stroke-composite.psd", 5, {1280, 0},
       json{{"op", "rotate"}, {"degrees", kThreeFourFive}}.dump(), {0.8, 0.6, -0.6, 0.8}},
      {"a shape with effects under a quarter turn", "psd-tools/effects/stroke-composite.psd", 7, {0, 1280},
       R"({"op":"rotate","degrees":90})", {0, 1, -1, 0}},
      {"a shape parked far out under a resize", "psd-tools/effects/stroke-composite.psd", 3, {20000, 0},
       R"({"op":"resize","width":512,"height":512})", {2, 0, 0, 2}},
      {"a masked shape parked left at an odd x under a resize", "psd-tools/mask-density-layermask.psd", 2,
       {-320, 0}, R"({"op":"resize","width":16,"height":16})", {0.5, 0, 0, 0.5}},
      {"an adjustment with a mask and a vector mask under a crop", "psd-tools/layers/curves-with-vectormask.psd", 1,
       {320, 0}, R"({"op":"crop","x":4,"y":4,"width":24,"height":24})", {1, 0, 0, 1}},
      {"an adjustment with a mask and a vector mask under a free turn", "psd-tools/layers/curves-with-vectormask.psd",
       1, {320, 0}, json{{"op", "rotate"}, {"degrees", kThreeFourFive}}.dump(), {0.8, 0.6, -0.6, 0.8}},
  };
}

TEST(ParkedShape, ComesBackAsTheCommandAloneLeavesIt) {
  const std::vector<std::string> follow_up = {R"({"op":"rotate","degrees":30})",
                                              R"({"op":"resize","width":150,"height":140})"};
  for (const ParkedCase& c : parked_cases()) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> file = corpus_bytes(c.file);
    HostEditor alone(file);
    HostEditor parked(file);
    ASSERT_TRUE(alone.is_open() && parked.is_open());
    ASSERT_EQ(alone.send(c.command), "");
    ASSERT_EQ(move_by(parked, c.layer, c.park[0], c.park[1]), "");
    // Wholly off the canvas: its pixels and its mask (an adjustment, which adjusts all of the
    // canvas, moves only its masks).
    const Layer& away = *parked.document().find_layer(c.layer);
    const Rect canvas = Rect::from_size(parked.document().width(), parked.document().height());
    ASSERT_TRUE(away.kind() == LayerKind::adjustment || intersect_rect(away.bounds(), canvas).empty());
    ASSERT_TRUE(!away.mask() || intersect_rect(away.mask()->bounds, canvas).empty());
    ASSERT_EQ(parked.send(c.command), "");
    const auto [back_x, back_y] = step_back(c.linear, c.park[0], c.park[1]);
    ASSERT_EQ(move_by(parked, c.layer, back_x, back_y), "");
    EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
    // Saved and opened again, turned and resized: as the command alone leaves it.
    const ReopenComparison comparison = compare_reopened(parked, false, follow_up, &alone);
    EXPECT_TRUE(comparison.within(0)) << comparison;
  }
}

// A feathered shape parked off the canvas is drawn with all its feather spreads to, as on the
// canvas, so that it lands where the command alone puts it: moved to the command's place for
// it, it shows what the command alone leaves. Before, layer_mask_data's layer 5 (a fill
// feathered by 2 pixels, with a raster mask) lost the two columns its feather spreads to beyond
// the side away from the canvas, and landed 2 pixels off: 6,809 bytes after a half turn, 4,097
// after a crop.
TEST(ParkedShape, AFeatheredShapeLandsWhereTheCommandAlonePutsIt) {
  constexpr std::uint64_t kLayer = 5;
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/layer_mask_data.psd");
  for (const std::string command : {R"({"op":"rotate","degrees":180})",
                                    R"({"op":"crop","x":25,"y":25,"width":150,"height":150})"}) {
    SCOPED_TRACE(command);
    HostEditor alone(file);
    HostEditor parked(file);
    ASSERT_TRUE(alone.is_open() && parked.is_open());
    ASSERT_EQ(alone.send(command), "");
    ASSERT_EQ(parked.send(R"({"op":"move_layer","layerId":"5","x":210,"y":139})"), "");
    ASSERT_EQ(parked.send(command), "");
    const std::array<std::int32_t, 2> place = psd::layer_place(*alone.document().find_layer(kLayer));
    ASSERT_EQ(parked.send(json{{"op", "move_layer"}, {"layerId", "5"}, {"x", place[0]}, {"y", place[1]}}.dump()), "");
    EXPECT_EQ(parked.document().find_layer(kLayer)->bounds(), alone.document().find_layer(kLayer)->bounds());
    EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
  }
}

// A canvas command that would carry a point of a parked shape's path past what a file of the new
// canvas holds (128 widths or heights from its origin) is refused and changes nothing; the shape
// moved back first then goes through the command as the command alone leaves it. Before, a crop
// to a window 8 times narrower than stroke-composite's emptied "Plain+Effects" parked 16 to 127
// widths out (its path flattened at the limit: 0 x 0 in the document and the saved file, and
// moving it back refused beyond 16 widths), with no warning: 1,100 bytes off the crop alone.
TEST(ParkedShape, ACommandThatWouldTakeAPathPastTheFileIsRefused) {
  constexpr std::uint64_t kLayer = 5;
  constexpr int kSide = 256;
  struct ReachCase {
    const char* what;
    std::array<int, 2> park;
    std::string command;
  };
  const std::vector<ReachCase> cases = {
      {"a crop, the shape 16 widths out", {16 * kSide, 0}, R"({"op":"crop","x":0,"y":0,"width":32,"height":256})"},
      {"a crop, the shape 127 widths out", {127 * kSide, 0}, R"({"op":"crop","x":0,"y":0,"width":32,"height":256})"},
      {"a crop, the shape 16 heights up", {0, -16 * kSide}, R"({"op":"crop","x":0,"y":100,"width":256,"height":20})"},
      // (x, y) turns to (256 - y, x): its top, 127.2 heights up, turns to 128.2 widths out.
      {"a quarter turn, the shape 127 heights up", {0, -32700}, R"({"op":"rotate","degrees":90})"},
      // A file holds a point from 128 widths left of the origin to a step less than 128 right of
      // it, half a canvas more on the left than on the right of the canvas's centre; a turn by
      // nearly half a turn, whose canvas stays 256 wide, carries the shape's left, 127.5 widths
      // out, to 128.6 widths right.
      {"a free turn, the shape 127 widths left", {-32700, 0}, R"({"op":"rotate","degrees":179.9})"},
  };
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/effects/stroke-composite.psd");
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.what);
    HostEditor alone(file);
    HostEditor parked(file);
    ASSERT_TRUE(alone.is_open() && parked.is_open());
    ASSERT_EQ(alone.send(c.command), "");
    ASSERT_EQ(move_by(parked, kLayer, c.park[0], c.park[1]), "");
    const HostImage before = parked.render();
    const std::string snapshot = parked.snapshot();
    EXPECT_EQ(parked.send(c.command),
              "画布变换后图层“Plain+Effects”的矢量路径将超出文件可保存的范围（新画布宽或高的 128 倍）。"
              "请将该图层移近画布，或裁剪更大的区域。");
    EXPECT_EQ(parked.render(), before);
    EXPECT_EQ(parked.snapshot(), snapshot);
    ASSERT_EQ(move_by(parked, kLayer, -c.park[0], -c.park[1]), "");
    ASSERT_EQ(parked.send(c.command), "");
    EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
    const ReopenComparison comparison = compare_reopened(parked, false, {}, &alone);
    EXPECT_TRUE(comparison.within(0)) << comparison;
  }
}

}  // namespace
}  // namespace kestro::test

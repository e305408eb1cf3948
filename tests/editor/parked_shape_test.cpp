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
#include "psd/text/text_place.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

using nlohmann::json;

// A turn whose sine and cosine are 3/5 and 4/5: it carries an offset of whole multiples of
// five pixels to whole pixels, so that a layer parked by such an offset comes back to the
// very place the turn alone gives it.
const double kThreeFourFive = std::atan2(3.0, 4.0) * 180.0 / 3.14159265358979323846;

std::string move_by(HostEditor& editor, std::uint64_t id, int dx, int dy) {
  const std::array<std::int32_t, 2> place = psd::layer_place(*editor.document().find_layer(id));
  return editor.send(json{{"op", "move_layer"}, {"layerId", std::to_string(id)}, {"x", place[0] + dx},
                          {"y", place[1] + dy}}
                         .dump());
}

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
    const int back_x = -int(std::lround(c.linear[0] * c.park[0] + c.linear[2] * c.park[1]));
    const int back_y = -int(std::lround(c.linear[1] * c.park[0] + c.linear[3] * c.park[1]));
    ASSERT_EQ(move_by(parked, c.layer, back_x, back_y), "");
    EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
    // Saved and opened again, turned and resized: as the command alone leaves it.
    const ReopenComparison comparison = compare_reopened(parked, false, follow_up, &alone);
    EXPECT_TRUE(comparison.within(0)) << comparison;
  }
}

}  // namespace
}  // namespace kestro::test

// Texts and placed images parked wholly off the canvas through a canvas command and moved back:
// the document shows what the command alone leaves, a placed image is as transformable and
// replaceable as the command alone leaves it, and the file saved afterwards shows the same.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/smart_object_predicates.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/layer_mask.h"
#include "parked_layers.h"
#include "reopen_comparison.h"

namespace kestro::test {
namespace {

using nlohmann::json;

// A host's rendering of a text or an image: stripes of colour with a band of partly
// transparent pixels, so that a pixel a step shifts or cuts shows.
std::vector<std::uint8_t> host_image(int width, int height) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgba.push_back(std::uint8_t(x * 2));
      rgba.push_back(std::uint8_t(y * 6));
      rgba.push_back(std::uint8_t(x * y));
      rgba.push_back((x / 7 + y / 5) % 3 != 0 ? 255 : 90);
    }
  }
  return rgba;
}

enum class Content { text, masked_text, placed_image };

// A 400 x 300 canvas with the layer (id 2): the text "Caption", 123 x 38 at (100, 100), or an
// 80 x 60 placed image at (200, 180); the masked text has a mask hiding its left part.
void add_content(HostEditor& editor, Content content) {
  if (content == Content::placed_image) {
    ASSERT_EQ(editor.put(R"({"op":"place_image","name":"Logo","fitToCanvas":false})", host_image(80, 60), 80, 60),
              "");
    ASSERT_EQ(editor.send(R"({"op":"move_layer","layerId":"2","x":200,"y":180})"), "");
    return;
  }
  ASSERT_EQ(editor.put(R"({"op":"set_text","text":"Caption","fontSize":30,"x":100,"y":100})",
                       host_image(123, 38), 123, 38),
            "");
  if (content == Content::masked_text) {
    std::vector<std::uint8_t> mask(40 * 30 * 4, 0);
    for (std::size_t i = 0; i < mask.size(); i += 4) mask[i + 3] = 255;
    ASSERT_EQ(editor.put(R"({"op":"put_mask","layerId":"2","x":90,"y":95})", mask, 40, 30), "");
  }
}

struct CommandCase {
  const char* what;
  std::string command;
  std::array<double, 4> linear;  // as in parked_shape_test.cpp
};

// Before, parked 800 pixels to the right, the text came back empty through the crops and the
// turn (4,674 to 4,675 pixels off by up to 255 levels), the placed image 0 x 0 (4,800 pixels),
// and after the turn no longer transformable nor replaceable as the turn alone leaves it; quarter
// turns and resizes brought both back as they were and stay in the table.
std::vector<CommandCase> command_cases() {
  return {
      {"a crop of the whole canvas", R"({"op":"crop","x":0,"y":0,"width":400,"height":300})", {1, 0, 0, 1}},
      {"a crop inside the canvas", R"({"op":"crop","x":20,"y":10,"width":300,"height":250})", {1, 0, 0, 1}},
      {"a free turn", json{{"op", "rotate"}, {"degrees", kThreeFourFive}}.dump(), {0.8, 0.6, -0.6, 0.8}},
      {"a quarter turn", R"({"op":"rotate","degrees":-90})", {0, -1, 1, 0}},
      {"a resize", R"({"op":"resize","width":200,"height":150})", {0.5, 0, 0, 0.5}},
  };
}

TEST(ParkedContent, TextsAndPlacedImagesComeBackAsTheCommandAloneLeavesThem) {
  constexpr std::uint64_t kLayer = 2;
  constexpr std::array<int, 2> kPark{800, 0};
  const std::vector<std::string> follow_up = {R"({"op":"rotate","degrees":90})",
                                              R"({"op":"resize","width":230,"height":170})"};
  for (const Content content : {Content::text, Content::masked_text, Content::placed_image}) {
    for (const CommandCase& c : command_cases()) {
      SCOPED_TRACE(std::string(c.what) + (content == Content::placed_image ? ", placed image"
                                          : content == Content::text      ? ", text"
                                                                          : ", masked text"));
      HostEditor alone(400, 300);
      HostEditor parked(400, 300);
      add_content(alone, content);
      add_content(parked, content);
      ASSERT_EQ(alone.send(c.command), "");
      ASSERT_EQ(move_by(parked, kLayer, kPark[0], kPark[1]), "");
      const Layer& away = *parked.document().find_layer(kLayer);
      const Rect canvas = Rect::from_size(parked.document().width(), parked.document().height());
      ASSERT_TRUE(intersect_rect(away.bounds(), canvas).empty());
      ASSERT_TRUE(!away.mask() || intersect_rect(away.mask()->bounds, canvas).empty());
      ASSERT_EQ(parked.send(c.command), "");
      const auto [back_x, back_y] = step_back(c.linear, kPark[0], kPark[1]);
      ASSERT_EQ(move_by(parked, kLayer, back_x, back_y), "");

      EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
      const Layer& reference = *alone.document().find_layer(kLayer);
      const Layer& back = *parked.document().find_layer(kLayer);
      EXPECT_EQ(back.bounds(), reference.bounds());
      EXPECT_EQ(simple_smart_object(back), simple_smart_object(reference));
      EXPECT_EQ(resizable_smart_object(parked.document(), back), resizable_smart_object(alone.document(), reference));
      // Saved and opened again, turned and resized: as the command alone leaves it.
      const ReopenComparison comparison = compare_reopened(parked, false, follow_up, &alone);
      EXPECT_TRUE(comparison.within(0)) << comparison;
    }
  }
}

// A placed image parked through a crop stays what it is: scaled from its source afterwards, it
// shows what the crop alone and the same scale show.
TEST(ParkedContent, APlacedImageParkedThroughACropScalesFromItsSource) {
  HostEditor alone(400, 300);
  HostEditor parked(400, 300);
  add_content(alone, Content::placed_image);
  add_content(parked, Content::placed_image);
  const std::string crop = R"({"op":"crop","x":20,"y":10,"width":300,"height":250})";
  const std::string scale = R"({"op":"transform_layer","layerId":"2","x":30,"y":40,"width":120,"height":90})";
  ASSERT_EQ(alone.send(crop), "");
  ASSERT_EQ(alone.send(scale), "");
  ASSERT_EQ(move_by(parked, 2, 0, 900), "");
  ASSERT_EQ(parked.send(crop), "");
  ASSERT_EQ(parked.send(scale), "");
  EXPECT_EQ(render_difference(alone.render(), parked.render()), RenderDifference{});
}

}  // namespace
}  // namespace kestro::test

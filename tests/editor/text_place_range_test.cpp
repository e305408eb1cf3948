// Where a text stands through commands, a save and a reopen, driven as a host drives the
// editor: a text without pixels stays within the range commands name places in, whatever
// carries it, and a file with a damaged text transform or path record opens with a warning.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "host_editor.h"
#include "model/vector_path.h"
#include "psd/psd_builder.h"
#include "psd/text/type_tool_bytes.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_mask_block.h"

namespace kestro {
namespace {

constexpr const char* kImportedText = "PSD 文字保留原始像素与文本数据；编辑时将使用本机字体重新排版。";

// A width x height image whose left half is opaque black, as a host sends drawn text.
std::vector<std::uint8_t> drawn_text(int width, int height) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) rgba[(std::size_t(y) * width + x) * 4 + 3] = 255;
  }
  return rgba;
}

// The first layer of the snapshot of the type.
json first_layer_of_type(test::HostEditor& editor, const std::string& type) {
  const json snapshot = json::parse(editor.snapshot());
  for (const json& layer : snapshot["layers"]) {
    if (layer["type"] == type) return layer;
  }
  return nullptr;
}

// x, y, width and height of the document's text layer as the snapshot gives them.
std::vector<json> text_place(test::HostEditor& editor) {
  const json layer = first_layer_of_type(editor, "text");
  if (!layer.is_object()) return {};
  return {layer["x"], layer["y"], layer["width"], layer["height"]};
}

std::vector<std::string> warnings_of(test::HostEditor& editor) {
  return json::parse(editor.snapshot())["warnings"].get<std::vector<std::string>>();
}

// A 400 x 300 canvas with a text drawn at (10, 10), then the commands. Every command keeps
// the text within the range, at the place the worked numbers give; saved and opened again
// (PSD and PSB) it stands there with no warning but the one every imported text gets, a
// retyped text without "x" and "y" lands on the same place in both, and undoing the last
// command puts the text back where it stood before it.
TEST(TextPlaceRange, CommandsKeepATextWithinTheRangeAndItReopensThere) {
  // Not a command: the text left without pixels, as a file may hold one.
  const std::string emptied = "emptied";
  const struct {
    const char* name;
    std::vector<std::string> commands;
    std::vector<json> before_last;  // where the text stands before the last command
    std::vector<json> place;        // and after it
  } cases[] = {
      // The issue's session: moved far out, emptied, then resized 400 x 300 -> 800 x 600,
      // which would carry it to (-120000, 45068).
      {"resize",
       {R"({"op":"move_layer","layerId":"2","x":-60000,"y":22534})", emptied,
        R"({"op":"resize","width":800,"height":600})"},
       {-60000, 22534, 0, 0},
       {-60000, 45068, 0, 0}},
      // A crop whose corner is (300, 0) would carry (-59900, 50) to (-60200, 50).
      {"crop",
       {R"({"op":"move_layer","layerId":"2","x":-59900,"y":50})", emptied,
        R"({"op":"crop","x":300,"y":0,"width":100,"height":300})"},
       {-59900, 50, 0, 0},
       {-60000, 50, 0, 0}},
      // A quarter turn clockwise takes (x, y) on a 400 x 300 canvas to (300 - y, x): the
      // corner of the text's box at (100, -60000) would go to (60300, 100).
      {"quarter turn",
       {R"({"op":"move_layer","layerId":"2","x":100,"y":-60000})", emptied, R"({"op":"rotate","degrees":90})"},
       {100, -60000, 0, 0},
       {60000, 100, 0, 0}},
      // A group holding only the emptied text stands at (0, 0); moved to (60000, 0) it carries
      // the text from (50000, 10) to (110000, 10).
      {"group moved",
       {R"({"op":"move_layer","layerId":"2","x":50000,"y":10})", emptied, R"({"op":"add_group"})",
        R"({"op":"move_to_group","layerId":"2","parentId":"3"})", R"({"op":"move_layer","layerId":"3","x":60000})"},
       {50000, 10, 0, 0},
       {60000, 10, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor host(400, 300);
    ASSERT_EQ(host.put(R"({"op":"set_text","text":"Hello","x":10,"y":10})", drawn_text(40, 20), 40, 20), "");
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
      if (i + 1 == c.commands.size()) {
        EXPECT_EQ(text_place(host), c.before_last);
      }
      if (c.commands[i] == emptied) {
        host.empty_pixels(2);
      } else {
        ASSERT_EQ(host.send(c.commands[i]), "") << c.commands[i];
      }
    }
    EXPECT_EQ(text_place(host), c.place);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      test::HostEditor reopened(host.write_psd(psb));
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(text_place(reopened), c.place);
      EXPECT_EQ(warnings_of(reopened), std::vector<std::string>{kImportedText});
      const json retyped = {{"op", "set_text"}, {"layerId", first_layer_of_type(reopened, "text")["id"]}, {"text", "Again"}};
      ASSERT_EQ(reopened.put(retyped.dump(), drawn_text(40, 20), 40, 20), "");
      EXPECT_EQ(text_place(reopened), (std::vector<json>{c.place[0], c.place[1], 40, 20}));
    }
    ASSERT_EQ(host.send(R"({"op":"undo"})"), "");
    EXPECT_EQ(text_place(host), c.before_last);
  }
}

// A turn by an angle carries a text past the range as a quarter turn does. Turned by 30
// degrees, the 400 x 300 canvas becomes 496 x 460 (its turned bounding box, rounded), and a
// point turns about the centre, (200, 150) before and (248, 230) after: the text's corner at
// (40000, 59000) would go to (248 + 39800 cos 30 - 58850 sin 30, 230 + 39800 sin 30 + 58850
// cos 30) = (5290.8, 71095.6).
TEST(TextPlaceRange, AnArbitraryTurnKeepsATextWithinTheRange) {
  test::HostEditor host(400, 300);
  ASSERT_EQ(host.put(R"({"op":"set_text","text":"Hello","x":10,"y":10})", drawn_text(40, 20), 40, 20), "");
  ASSERT_EQ(host.send(R"({"op":"move_layer","layerId":"2","x":40000,"y":59000})"), "");
  host.empty_pixels(2);
  ASSERT_EQ(host.send(R"({"op":"rotate","degrees":30})"), "");
  EXPECT_EQ(json::parse(host.snapshot())["width"], 496);
  const std::vector<json> place{5291, 60000, 0, 0};
  EXPECT_EQ(text_place(host), place);
  for (const bool psb : {false, true}) {
    test::HostEditor reopened(host.write_psd(psb));
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(text_place(reopened), place);
    EXPECT_EQ(warnings_of(reopened), std::vector<std::string>{kImportedText});
  }
}

// A 40 x 30 file with one text layer "Title" whose type-tool block has the transform; the
// layer's record stands at (left, top) and holds a w x h opaque raster (none for 0 x 0:
// at (-5000, 7) a placeholder for it would miss the canvas, so it shows nothing).
std::vector<std::uint8_t> text_file(const std::array<double, 6>& transform, std::int32_t left, std::int32_t top,
                                    std::int32_t width, std::int32_t height) {
  using namespace psd::test;
  psd::DescriptorObject descriptor = object(
      "TxLr", {{"Txt ", txt("Hi")}, {"EngineData", raw_data("/EngineDict << /Editor << /Text (Hi) >> >>")}});
  descriptor.set("bounds", bounds_object(0, -12, 20, 3));
  TestPsd psd;
  psd.width = 40;
  psd.height = 30;
  TestLayer layer = solid_layer(left, top, width, height, {0, 0, 0, 255}, "Title");
  layer.blocks.push_back({"TySh", type_tool_payload(transform, descriptor, std::nullopt, tail_ints(0, 0, 0, 0))});
  psd.layers = {layer};
  return build_psd(psd);
}

// A type-tool transform no text can stand by (not finite, an origin 2^31 or more out, a linear
// part that maps nothing) opens the text unturned at its record's corner (the nearest place
// within the range), with a warning naming the layer; move_layer moves it, and the file the
// document saves opens with it there and no such warning. A transform that only stands the
// text beyond the range keeps the warning it had. Moved to (10, 12), then
// cropped at (20, 20), the text stands at (-10, -8), with the pixels it had.
TEST(TextPlaceRange, ADamagedTextTransformOpensWithAWarningAndMoves) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string damaged =
      "文字图层“Title”的变换数据已损坏；文字已不旋转、不缩放地放在图层记录的位置（超出编辑范围时放在范围内最近处）。";
  const std::string beyond =
      "1 text layer that shows nothing was stored at a place beyond the editable range; it was moved to the "
      "nearest place within it.";
  const struct {
    const char* name;
    std::array<double, 6> transform;
    std::int32_t left, top, width, height;
    std::vector<json> opened;
    std::string warning;
  } cases[] = {
      {"not a number, no pixels", {nan, nan, nan, nan, nan, nan}, -5000, 7, 0, 0, {-5000, 7, 0, 0}, damaged},
      {"an infinite translation, no pixels", {1, 0, 0, 1, inf, 16}, -5000, 7, 0, 0, {-5000, 7, 0, 0}, damaged},
      {"a linear part of zeros, no pixels", {0, 0, 0, 0, 5, 16}, -5000, 7, 0, 0, {-5000, 7, 0, 0}, damaged},
      {"an origin of 1e30, no pixels", {1, 0, 0, 1, 1e30, 1e30}, -5000, 7, 0, 0, {-5000, 7, 0, 0}, damaged},
      {"an origin of -1e30, with pixels", {1, 0, 0, 1, 5, -1e30}, 5, 6, 8, 4, {5, 6, 8, 4}, damaged},
      {"not a number, record beyond the range", {nan, 0, 0, 1, 5, 16}, -90000, 7, 0, 0, {-60000, 7, 0, 0}, damaged},
      {"not a number, with pixels", {1, 0, 0, 1, 5, nan}, 5, 6, 8, 4, {5, 6, 8, 4}, damaged},
      // Its bounds start 12 above its origin.
      {"beyond the range", {1, 0, 0, 1, -70000, 16}, -5000, 7, 0, 0, {-60000, 4, 0, 0}, beyond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor host(text_file(c.transform, c.left, c.top, c.width, c.height));
    ASSERT_TRUE(host.is_open()) << host.open_error();
    EXPECT_EQ(text_place(host), c.opened);
    EXPECT_EQ(warnings_of(host), (std::vector<std::string>{c.warning, kImportedText}));
    ASSERT_EQ(host.send(R"({"op":"move_layer","layerId":"1","x":10,"y":12})"), "");
    EXPECT_EQ(text_place(host), (std::vector<json>{10, 12, c.width, c.height}));
    test::HostEditor reopened(host.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(text_place(reopened), (std::vector<json>{10, 12, c.width, c.height}));
    EXPECT_EQ(warnings_of(reopened), std::vector<std::string>{kImportedText});
    for (test::HostEditor* editor : {&host, &reopened}) {
      ASSERT_EQ(editor->send(R"({"op":"crop","x":20,"y":20,"width":20,"height":10})"), "");
      EXPECT_EQ(text_place(*editor), (std::vector<json>{-10, -8, c.width, c.height}));
    }
  }
}

// The outline of a 10 x 10 square at (5, 5) on a 20 x 20 canvas, its knot count set.
std::vector<std::uint8_t> square_outline(std::uint16_t count) {
  PathSubpath square;
  for (const auto& [x, y] : {std::pair{5.0, 5.0}, {15.0, 5.0}, {15.0, 15.0}, {5.0, 15.0}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  VectorPath path;
  path.subpaths = {square};
  std::vector<std::uint8_t> payload = psd::vector_mask_block_payload(path, false, false, false, 20, 20);
  // After the version and flags, the fill-rule and initial-fill records, the length
  // record's selector.
  payload[8 + 2 * 26 + 2] = std::uint8_t(count >> 8);
  payload[8 + 2 * 26 + 3] = std::uint8_t(count);
  return payload;
}

// A shape or a vector mask whose path records give a subpath more knots than follow opens as
// the layer's pixels, with a warning that names the layer; its blocks are kept, so the file it
// saves opens the same way. The same records with the right count open as a shape.
TEST(TextPlaceRange, ADamagedPathRecordOpensWithAWarningNamingTheLayer) {
  const std::string warning =
      "图层“Badge”的矢量路径数据已损坏，无法读取；图层只显示其像素，形状或矢量蒙版的数据原样保留但不生效。";
  const struct {
    const char* name;
    bool shape;
    std::uint16_t count;
    const char* type;
    bool warned;
  } cases[] = {
      {"a shape", true, 4, "vector", false},
      {"a shape, 65535 knots announced", true, 65535, "pixel", true},
      {"a shape, 5 knots announced", true, 5, "pixel", true},
      {"a vector mask, 65535 knots announced", false, 65535, "pixel", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    using namespace psd::test;
    TestPsd psd;
    psd.width = psd.height = 20;
    TestLayer layer = solid_layer(0, 0, 20, 20, {200, 10, 10, 255}, "Badge");
    if (c.shape) layer.blocks.push_back({"SoCo", psd::vector_fill_block_payload(VectorFill{}, nullptr)});
    layer.blocks.push_back({"vmsk", square_outline(c.count)});
    psd.layers = {layer};
    test::HostEditor host(build_psd(psd));
    ASSERT_TRUE(host.is_open()) << host.open_error();
    EXPECT_EQ(json::parse(host.snapshot())["layers"][0]["type"], c.type);
    EXPECT_EQ(warnings_of(host), c.warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
    test::HostEditor reopened(host.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(json::parse(reopened.snapshot())["layers"][0]["type"], c.type);
    EXPECT_EQ(warnings_of(reopened), warnings_of(host));
  }
}

}  // namespace
}  // namespace kestro

// Another program's text whose file holds no visible pixels, as the host meets it: the stand-in
// the editor shows for it (render, hit test, thumbnail), and the files it saves, which hold the
// file's own pixels and a merged image without the stand-in, and open again as shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "host_editor.h"
#include "support/corpus_bytes.h"
#include "support/psd_layer_records.h"

namespace kestro {
namespace {

using test::LayerEmptying;

// text.psd: a white 400 x 400 background and the point text "Line 1", "Line 2", "Line 3 and
// text" (layer 2, record 1) drawn 85 x 41 at (84, 110); another program emptied its pixels.
std::vector<std::uint8_t> emptied_text_file(LayerEmptying how) {
  return test::psd_file_with_layer_emptied(test::corpus_bytes("psd-tools/text.psd"), 1, how);
}

json text_layer(test::HostEditor& editor) {
  const json snapshot = json::parse(editor.snapshot());
  for (const json& layer : snapshot["layers"]) {
    if (layer["type"] == "text") return layer;
  }
  return nullptr;
}

// The transform at the start of a type-tool block: after its version, six big-endian doubles.
std::array<double, 6> type_tool_transform(const std::vector<std::uint8_t>& payload) {
  std::array<double, 6> out{};
  for (std::size_t i = 0; i < 6 && payload.size() >= 2 + 8 * (i + 1); ++i) {
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8; ++b) bits = (bits << 8) | payload[2 + 8 * i + b];
    std::memcpy(&out[i], &bits, sizeof bits);
  }
  return out;
}

Rect box_of(const json& layer) {
  return Rect{layer["x"].get<int>(), layer["y"].get<int>(), layer["width"].get<int>(), layer["height"].get<int>()};
}

// The pixels of the render that are not the white of the background; each must be opaque
// black. The first in reading order is written to `first`.
int ink_pixels(const test::HostImage& image, std::array<int, 2>& first, bool& all_black) {
  int count = 0;
  all_black = true;
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = image.width - 1; x >= 0; --x) {
      const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) continue;
      ++count;
      all_black = all_black && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
      first = {x, y};
    }
  }
  return count;
}

// The stand-in: the text in the capitals of the engine's 10 x 14 bitmap font from its
// corner, 12 pixels apart, lines 18 apart, as many lines as fit above its bottom 14 rows; it is
// at least as large as the raster it stands in for, and at least 14 x 29 + 8 = 414 by 28.
// Its ink, from the font's rows (set bits x 4 pixels): "LINE 1" 57 + 10 bits (268 pixels),
// "LINE 2" 57 + 14 (284), "LINE 3 AND TEXT" 57 + 15 + 53 + 53 (712): 414 x 28 holds the first
// line, 414 x 41 two, and a box 46 rows high or more all three (1264 pixels). A turn or resize
// of the canvas draws it anew over the box it took, which the file then holds; otherwise the
// file holds its own raster (85 x 41 at the text's corner, or the emptied record's nothing),
// moved as the text moved.
TEST(TextStandIn, IsShownAndNeverSaved) {
  struct Case {
    const char* name;
    LayerEmptying how;
    std::vector<std::string> commands;
    Rect box;                 // the stand-in's, in the canvas
    Rect written;             // the text record's rectangle in the saved file
    int ink;                  // the stand-in's ink pixels
    int ink_on_canvas;        // those of them on the canvas
    std::array<int, 2> first; // the first of them on the canvas
    bool unedited;            // the file's merged image is written back as it was
    std::array<double, 6> transform;  // of the type-tool block, the file's carried as the text went
  };
  const std::string move = R"({"op":"move_layer","layerId":"2","x":30,"y":40})";
  const std::string crop = R"({"op":"crop","x":10,"y":10,"width":380,"height":380})";
  const std::string turn = R"({"op":"rotate","degrees":90})";
  const std::string resize = R"({"op":"resize","width":600,"height":600})";
  const std::string add = R"({"op":"add_layer"})";
  const Case cases[] = {
      {"transparent, unedited", LayerEmptying::transparent, {}, {84, 110, 414, 41}, {84, 110, 85, 41}, 552, 552, {86, 114}, true, {1, 0, 0, 1, 83.8125, 119.72265625}},
      {"transparent, another layer added", LayerEmptying::transparent, {add}, {84, 110, 414, 41}, {84, 110, 85, 41}, 552, 552, {86, 114}, false, {1, 0, 0, 1, 83.8125, 119.72265625}},
      {"transparent, moved", LayerEmptying::transparent, {move}, {30, 40, 414, 41}, {30, 40, 85, 41}, 552, 552, {32, 44}, false, {1, 0, 0, 1, 29.8125, 49.72265625}},
      {"transparent, moved and undone", LayerEmptying::transparent, {move, R"({"op":"undo"})"}, {84, 110, 414, 41}, {84, 110, 85, 41}, 552, 552, {86, 114}, true, {1, 0, 0, 1, 83.8125, 119.72265625}},
      {"transparent, canvas cropped", LayerEmptying::transparent, {crop}, {74, 100, 414, 41}, {74, 100, 85, 41}, 552, 552, {76, 104}, false, {1, 0, 0, 1, 73.8125, 109.72265625}},
      {"transparent, canvas turned", LayerEmptying::transparent, {turn}, {249, 84, 414, 414}, {249, 84, 41, 414}, 1264, 1142, {251, 88}, false, {0, 1, -1, 0, 280.27734375, 83.8125}},
      {"transparent, canvas resized", LayerEmptying::transparent, {resize}, {126, 165, 621, 62}, {126, 165, 621, 62}, 1264, 1264, {128, 169}, false, {1.5, 0, 0, 1.5, 125.71875, 179.583984375}},
      // Off the canvas the text shows nothing, as the file does and a reader of it: its pixels
      // are the file's own, and its block is written here as for any moved text.
      {"transparent, moved off the canvas", LayerEmptying::transparent, {R"({"op":"move_layer","layerId":"2","x":-500,"y":10})"}, {-500, 10, 85, 41}, {-500, 10, 85, 41}, 0, 0, {0, 0}, false, {}},
      {"emptied, unedited", LayerEmptying::emptied, {}, {0, 0, 414, 28}, {0, 0, 0, 0}, 268, 268, {2, 4}, true, {1, 0, 0, 1, 83.8125, 119.72265625}},
      {"emptied, moved", LayerEmptying::emptied, {move}, {30, 40, 414, 28}, {30, 40, 0, 0}, 268, 268, {32, 44}, false, {1, 0, 0, 1, 113.8125, 159.72265625}},
      {"emptied, canvas cropped", LayerEmptying::emptied, {crop}, {-10, -10, 414, 28}, {-10, -10, 0, 0}, 268, 132, {8, 0}, false, {1, 0, 0, 1, 73.8125, 109.72265625}},
      {"emptied, canvas turned", LayerEmptying::emptied, {turn}, {372, 0, 414, 414}, {372, 0, 28, 414}, 1264, 348, {374, 4}, false, {0, 1, -1, 0, 280.27734375, 83.8125}},
      {"emptied, canvas resized", LayerEmptying::emptied, {resize}, {0, 0, 621, 42}, {0, 0, 621, 42}, 552, 552, {2, 4}, false, {1.5, 0, 0, 1.5, 125.71875, 179.583984375}},
  };
  const std::vector<std::uint8_t> sources[] = {emptied_text_file(LayerEmptying::emptied),
                                               emptied_text_file(LayerEmptying::transparent)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t>& source = sources[c.how == LayerEmptying::emptied ? 0 : 1];
    test::HostEditor editor(source);
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    for (const std::string& command : c.commands) ASSERT_EQ(editor.send(command), "") << command;

    // Shown: the render, the hit test and the thumbnail.
    EXPECT_EQ(box_of(text_layer(editor)), c.box);
    const test::HostImage shown = editor.render();
    std::array<int, 2> first{};
    bool black = false;
    EXPECT_EQ(ink_pixels(shown, first, black), c.ink_on_canvas);
    EXPECT_TRUE(black);
    if (c.ink_on_canvas > 0) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(dazo_editor_hit_test(editor.handle(), first[0] + 0.5, first[1] + 0.5), 2u);
      EXPECT_EQ(dazo_editor_hit_test(editor.handle(), first[0] - 0.5, first[1] + 0.5), 1u);
    }
    int width = 0;
    int height = 0;
    std::size_t length = 0;
    std::uint8_t* thumbnail = dazo_editor_render_layer(editor.handle(), "2", 1024, &width, &height, &length);
    ASSERT_NE(thumbnail, nullptr) << dazo_editor_last_error();
    EXPECT_EQ(width, c.box.width);
    EXPECT_EQ(height, c.box.height);
    int opaque = 0;
    for (std::size_t i = 3; i < length; i += 4) opaque += thumbnail[i] == 255;
    dazo_editor_free(thumbnail);
    EXPECT_EQ(opaque, c.ink);

    // Saved: the file's own pixels, none of which shows, and a merged image without the stand-in.
    const std::vector<std::uint8_t> file = editor.write_psd();
    ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
    const test::PsdFileParts parts = test::psd_file_parts(file);
    const bool added = std::find(c.commands.begin(), c.commands.end(), add) != c.commands.end();
    ASSERT_EQ(parts.records.size(), added ? 3u : 2u);
    const test::FileLayerRecord& record = parts.records[1];
    EXPECT_EQ(record.name, "Line 1 Line 2 Line 3 and text");
    EXPECT_EQ((Rect{record.left, record.top, record.width(), record.height()}), c.written);
    for (const auto& [id, plane] : record.planes) {
      EXPECT_EQ(plane.size(), std::size_t(c.written.width) * std::size_t(c.written.height)) << id;
      if (id == -1) {
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), std::ptrdiff_t(plane.size()));
      }
    }
    // The other program's type-tool data, its transform where the text went.
    const test::PsdFileParts source_parts = test::psd_file_parts(source);
    const std::vector<std::uint8_t>* block = record.block("TySh");
    const std::vector<std::uint8_t>* source_block = source_parts.records[1].block("TySh");
    ASSERT_TRUE(block != nullptr && source_block != nullptr);
    if (c.ink > 0) {
      EXPECT_EQ(type_tool_transform(*block), c.transform);
      EXPECT_TRUE(std::equal(block->begin() + 50, block->end(), source_block->begin() + 50, source_block->end()));
    }
    if (c.unedited) {
      EXPECT_TRUE(parts.image_data == source_parts.image_data);
    } else {
      EXPECT_EQ(parts.channels, 3);  // no transparency
      for (const std::vector<std::uint8_t>& plane : test::psd_file_merged_planes(parts, 3)) {
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 255), std::ptrdiff_t(plane.size()));
      }
    }

    // Opened again: as it was shown.
    test::HostEditor reopened(file);
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_TRUE(reopened.render() == shown);
    EXPECT_EQ(box_of(text_layer(reopened)), c.box);
    EXPECT_EQ(text_layer(reopened)["text"], text_layer(editor)["text"]);
  }
}

}  // namespace
}  // namespace kestro

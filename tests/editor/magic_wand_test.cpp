// Tests of the magic wand.
#include "editor/magic_wand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Paints layer 1 from rows of letters: 'a' (10, 10, 10, 255), 'b' (10, 10, 11, 255), 'c'
// (200, 0, 0, 255), 'd' (10, 10, 10, 254).
void paint(Editor& editor, const std::vector<std::string>& rows) {
  // Writes straight into the layer's pixels, with no command involved, so the rows must fit the
  // layer. 'b' differs from 'a' by 1 in blue and 'd' by 1 in alpha, which lets tolerance 0 and 1
  // be told apart; 'c' is 190 away in red.
  PixelBuffer& pixels = editor.current.document.find_layer(1)->pixels();
  for (int y = 0; y < int(rows.size()); ++y) {
    for (int x = 0; x < int(rows[y].size()); ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      const char c = rows[y][x];
      p[0] = c == 'c' ? 200 : 10;
      p[1] = c == 'c' ? 0 : 10;
      p[2] = c == 'b' ? 11 : c == 'c' ? 0 : 10;
      p[3] = c == 'd' ? 254 : 255;
    }
  }
}

// Draws any nonzero coverage as '#', so partial coverage is not told from full. Rows and columns
// count from the corner of the coverage buffer, not of the canvas.
std::vector<std::string> coverage_rows(const Selection& s) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.coverage.height(); ++y) {
    std::string row;
    for (int x = 0; x < s.coverage.width(); ++x) row += *s.coverage.pixel(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(MagicWand, SelectsMatchingPixels) {
  const std::vector<std::string> image = {"aacab", "ccccd", "abaaa"};
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> expected;
  };
  // Commands without x and y start from the 'a' at (0, 0), and those without "contiguous" select
  // the connected area only. At tolerance 1 the 'b' and 'd' pixels join in, so a difference in
  // alpha counts like one in colour. From (4, 2) the run goes left until the 'b' at x 1 and is
  // stopped above by the 'd'.
  const Case cases[] = {
      {"exact, everywhere", R"({"op":"wand","tolerance":0,"contiguous":false})",
       {"##.#.", ".....", "#.###"}},
      {"exact, connected", R"({"op":"wand","tolerance":0})", {"##...", ".....", "....."}},
      {"tolerance 1 admits near colours", R"({"op":"wand","tolerance":1,"contiguous":false})",
       {"##.##", "....#", "#####"}},
      {"seed elsewhere", R"({"op":"wand","x":4,"y":2,"tolerance":0})", {".....", ".....", "..###"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(5, 3);
    paint(*editor, image);
    must(*editor, c.command);
    const Selection& s = editor->current.selection;
    EXPECT_EQ(s.kind, "wand");
    // The bounds are those of the whole layer, however few pixels matched.
    EXPECT_EQ(s.bounds, (Rect{0, 0, 5, 3}));
    EXPECT_EQ(coverage_rows(s), c.expected);
  }
}

TEST(MagicWand, RgbLayersCompareAsOpaque) {
  // Pixels of an RGB layer are read in place with alpha 255.
  auto editor = new_canvas_editor(4, 1);
  Document& document = editor->current.document;
  PixelBuffer rgb(4, 1, PixelFormat::rgb8());
  // Three bytes per pixel: the third pixel is red and parts the last grey one from the first two.
  // The connected selection therefore ends after two pixels, and the other one picks up the
  // fourth.
  const std::uint8_t bytes[] = {10, 10, 10, 10, 10, 10, 200, 0, 0, 10, 10, 10};
  std::copy(std::begin(bytes), std::end(bytes), rgb.data().begin());
  const std::uint64_t id = document.allocate_layer_id();
  document.add_layer(Layer(id, "rgb", std::move(rgb)));
  // No layer is named, so the expected rows hold only if the layer just added is the active one.
  must(*editor, R"({"op":"wand","tolerance":0})");
  EXPECT_EQ(coverage_rows(editor->current.selection), (std::vector<std::string>{"##.."}));
  must(*editor, R"({"op":"wand","tolerance":0,"contiguous":false})");
  EXPECT_EQ(coverage_rows(editor->current.selection), (std::vector<std::string>{"##.#"}));
}

TEST(MagicWand, BoundsFollowTheLayerAndAreClippedOnlyWhenCombining) {
  auto editor = new_canvas_editor(5, 3);
  // The layer now spans x -2 to 2 and y 1 to 3, partly off the 5 x 3 canvas.
  must(*editor, R"({"op":"move_layer","x":-2,"y":1})");
  must(*editor, R"({"op":"wand","x":0,"y":2})");
  EXPECT_EQ(editor->current.selection.bounds, (Rect{-2, 1, 5, 3}));
  // Combining turns the selection into a canvas-clipped mask: x 0 to 2 and y 1 to 2 remain, hence
  // 3 x 2 at (0, 1).
  must(*editor, R"({"op":"wand","x":0,"y":2,"mode":"add"})");
  EXPECT_EQ(editor->current.selection.kind, "mask");
  EXPECT_EQ(editor->current.selection.bounds, (Rect{0, 1, 3, 2}));
}

TEST(MagicWand, ConnectedAreaEqualsAFloodFromTheSeed) {
  // Random two-colour images make regions that wind up and down and around holes; the
  // selection must be exactly the 4-connected area a pixel-by-pixel flood finds.
  constexpr int kWidth = 61, kHeight = 47;
  // The fixed seed gives the same images on every run and platform, since the standard fixes this
  // generator's sequence.
  std::mt19937 random(7);
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<std::string> image(kHeight, std::string(kWidth, 'a'));
    for (std::string& row : image) {
      // About 40 in 100 pixels are 'c'. The seed may fall on either letter, so both kinds of
      // region can be tested.
      for (char& c : row) c = random() % 100 < 40 ? 'c' : 'a';
    }
    const int sx = int(random() % kWidth), sy = int(random() % kHeight);
    std::vector<std::string> expected(kHeight, std::string(kWidth, '.'));
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    // Pixels are marked when pushed, not when popped, so each enters the stack at most once and
    // the loop ends.
    expected[sy][sx] = '#';
    while (!stack.empty()) {
      const auto [x, y] = stack.back();
      stack.pop_back();
      // Only the four side neighbours are visited; regions touching at a corner stay separate.
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
        if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
        if (expected[ny][nx] == '#' || image[ny][nx] != image[sy][sx]) continue;
        expected[ny][nx] = '#';
        stack.emplace_back(nx, ny);
      }
    }
    auto editor = new_canvas_editor(kWidth, kHeight);
    paint(*editor, image);
    must(*editor, R"({"op":"wand","tolerance":0,"x":)" + std::to_string(sx) + R"(,"y":)" +
                      std::to_string(sy) + "}");
    EXPECT_EQ(coverage_rows(editor->current.selection), expected);
  }
}

TEST(MagicWand, SampleMergedReadsTheComposite) {
  // Layer 1 half covers the canvas; a second layer at half opacity makes the merged image
  // differ from either layer. The merged seed colour includes the coverage.
  auto editor = new_canvas_editor(5, 3);
  paint(*editor, {"aacab", "ccccd", "abaaa"});
  must(*editor, R"({"op":"add_layer"})");
  Layer& top = editor->current.document.layers().back();
  // The top layer is cleared to transparent and then gets opaque (200, 0, 0) in column 0 only, the
  // colour of 'c'. The merged image thus reads "cacab", "ccccd", "cbaaa".
  top.pixels().clear(0);
  for (int y = 0; y < 3; ++y) {
    std::uint8_t* p = top.pixels().pixel(0, y);
    p[0] = 200;
    p[3] = 255;
  }
  // The seed is an 'a' of layer 1 seen through the top layer. The 'a' pixels in column 0 are
  // covered and no longer match, and the 'd' stays out because its alpha is 254.
  must(*editor, R"({"op":"wand","sampleMerged":true,"x":1,"y":0,"tolerance":0,"contiguous":false})");
  EXPECT_EQ(coverage_rows(editor->current.selection),
            (std::vector<std::string>{".#.#.", ".....", "..###"}));
  // Here the seed is red from the top layer, and it matches the 'c' pixels of layer 1 too: merged
  // colours are compared, whichever layer they come from.
  must(*editor, R"({"op":"wand","sampleMerged":true,"x":0,"y":0,"tolerance":0,"contiguous":false})");
  EXPECT_EQ(coverage_rows(editor->current.selection),
            (std::vector<std::string>{"#.#..", "####.", "#...."}));
}

TEST(MagicWand, Refusals) {
  struct Case {
    std::string command;
    std::string error;
  };
  // On a canvas 5 wide, x 5 is the first column outside. The same point gives a different message
  // when sampling the merged image, where the canvas is the limit and not the layer.
  const Case cases[] = {
      {R"({"op":"wand","x":5})", "请在图层像素内点选。"},
      {R"({"op":"wand","layerId":9})", "图层不存在。"},
      {R"({"op":"wand","tolerance":256})", "参数超出范围：tolerance"},
      {R"({"op":"wand","mode":"none"})", "选区模式无效。"},
      {R"({"op":"wand","sampleMerged":true,"x":5})", "请在画布内点选。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto editor = new_canvas_editor(5, 3);
    EXPECT_EQ(run(*editor, c.command), c.error);
  }
  // With its only layer deleted, the document has no active layer for the wand to read.
  auto editor = new_canvas_editor(5, 3);
  must(*editor, R"({"op":"delete_layer"})");
  EXPECT_EQ(run(*editor, R"({"op":"wand"})"), "请先选择图层。");
}

}  // namespace
}  // namespace kestro

// Tests of "flip_layer".
#include "editor/flip_command.h"

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "support/geometry_fixtures.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Runs flip_layer as JSON commands on a 10 by 6 canvas and checks the document left behind. A flip
// mirrors the layer's pixels and its mask, so the same flip twice must give back the starting
// document. A refused command must return its exact error text and leave both snapshot and
// document as they were.
TEST(FlipCommand, MirrorsOnEitherAxisAndTwiceRestores) {
  auto editor = new_canvas_editor(10, 6);
  Layer& layer = editor->current.document.add_layer(test::patterned_layer(2, {1, 1, 5, 3}));
  layer.set_mask(test::patterned_mask({0, 0, 4, 4}));
  const Document before = editor->current.document;
  const PixelBuffer pixels = layer.pixels();

  must(*editor, R"({"op":"flip_layer","axis":"horizontal"})");
  // The layer is 5 wide, so its first column now holds what column 4 held.
  EXPECT_EQ(editor->current.document.find_layer(2)->pixels().pixel(0, 0)[0], pixels.pixel(4, 0)[0]);
  // With no axis given the flip is horizontal, which is why this undoes the first one.
  must(*editor, R"({"op":"flip_layer"})");
  test::expect_same_document(editor->current.document, before);
  must(*editor, R"({"op":"flip_layer","axis":"vertical"})");
  EXPECT_EQ(editor->current.document.find_layer(2)->pixels().pixel(0, 0)[0], pixels.pixel(0, 2)[0]);
  EXPECT_EQ(editor->current.document.find_layer(2)->mask()->bounds, (Rect{0, 1, 4, 4}));  // 2 + 3 - 0 - 4
  must(*editor, R"({"op":"flip_layer","axis":"vertical"})");
  test::expect_same_document(editor->current.document, before);
}

TEST(FlipCommand, RefusesAnAxisItDoesNotKnowNamingIt) {
  auto editor = new_canvas_editor(10, 6);
  editor->current.document.add_layer(test::patterned_layer(2, {1, 1, 5, 3}));
  const std::string before = snapshot_text(*editor);
  const Document document = editor->current.document;
  struct Case {
    const char* command;
    const char* error;
  };
  // Names match exactly, including case and trailing spaces. An empty axis is refused although a
  // missing one is accepted, and a number fails on its type before its value matters.
  const Case cases[] = {
      {R"({"op":"flip_layer","axis":""})", "翻转方向无效："},
      {R"({"op":"flip_layer","axis":"diagonal"})", "翻转方向无效：diagonal"},
      {R"({"op":"flip_layer","axis":"Vertical"})", "翻转方向无效：Vertical"},
      {R"({"op":"flip_layer","axis":"horizontal "})", "翻转方向无效：horizontal "},
      {R"({"op":"flip_layer","axis":1})", "参数必须为文本：axis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
    test::expect_same_document(editor->current.document, document);
  }
}

TEST(FlipCommand, NeedsEditablePixels) {
  auto editor = new_canvas_editor(10, 6);
  // This metadata entry alone makes the layer count as text, which must be rasterized before it
  // can be flipped.
  editor->current.document.find_layer(1)->metadata()["kestro.text"] = "t";
  const std::string before = snapshot_text(*editor);
  EXPECT_EQ(run(*editor, R"({"op":"flip_layer"})"), "此操作需要像素图层；请先明确选择栅格化。");
  EXPECT_EQ(snapshot_text(*editor), before);
}

}  // namespace
}  // namespace kestro

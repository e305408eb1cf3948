// Tests of the canvas commands "crop", "resize" and "rotate".
#include "editor/canvas_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_test_support.h"
#include "support/geometry_fixtures.h"

namespace kestro {
namespace {

using test::must;
using test::run;

constexpr const char* kCanvasTooLarge =
    "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";

// An editor of width x height whose layer 1 holds patterned pixels, with a selection.
std::unique_ptr<Editor> patterned_editor(int width, int height) {
  auto editor = new_canvas_editor(width, height);
  Layer& layer = *editor->current.document.find_layer(1);
  layer.set_pixels(test::patterned_pixels(width, height, PixelFormat::rgba8()));
  must(*editor, R"({"op":"set_selection","x":1,"y":1,"width":2,"height":2})");
  return editor;
}

TEST(CanvasCommands, CropToTheRectangleInsideTheCanvas) {
  struct Case {
    const char* command;
    Rect kept;  // of the old canvas
  };
  for (const Case& c : {Case{R"({"op":"crop"})", {0, 0, 1, 1}},
                        Case{R"({"op":"crop","x":6,"y":-3,"width":10,"height":5.5})", {6, 0, 4, 3}},
                        Case{R"({"op":"crop","x":2,"y":1,"width":3,"height":4})", {2, 1, 3, 4}}}) {
    SCOPED_TRACE(c.command);
    auto editor = patterned_editor(10, 8);
    const PixelBuffer before = editor->current.document.find_layer(1)->pixels();
    must(*editor, c.command);
    const Document& document = editor->current.document;
    EXPECT_EQ(document.width(), c.kept.width);
    EXPECT_EQ(document.height(), c.kept.height);
    EXPECT_EQ(document.find_layer(1)->pixels().pixel(0, 0)[1],
              before.pixel(c.kept.x, c.kept.y)[1]);
    EXPECT_FALSE(editor->current.selection.active);
  }
}

TEST(CanvasCommands, RefusalsLeaveTheEditorAsItWas) {
  struct Case {
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {R"({"op":"crop","x":10,"y":0,"width":5,"height":5})", "裁剪区域无效。"},
      {R"({"op":"crop","width":30001})", "参数超出范围：width"},
      {R"({"op":"resize","width":0})", "参数超出范围：width"},
      {R"({"op":"resize","width":30000,"height":30000})", kCanvasTooLarge},
      {R"({"op":"rotate","degrees":361})", "参数超出范围：degrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto editor = patterned_editor(10, 8);
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
  }
}

TEST(CanvasCommands, RotationsPredictTheirCanvasBeforeTurning) {
  // Turned by 45 degrees, a 30000 x 2 canvas would need 21215 x 21215 pixels.
  auto wide = new_canvas_editor(30000, 2);
  const std::string before = snapshot_text(*wide);
  EXPECT_EQ(run(*wide, R"({"op":"rotate","degrees":45})"), kCanvasTooLarge);
  EXPECT_EQ(snapshot_text(*wide), before);
  must(*wide, R"({"op":"rotate"})");
  EXPECT_EQ(wide->current.document.width(), 2);
  EXPECT_EQ(wide->current.document.height(), 30000);

  auto editor = patterned_editor(30, 20);
  must(*editor, R"({"op":"rotate","degrees":0})");
  EXPECT_EQ(editor->current.document.width(), 30);
  EXPECT_FALSE(editor->current.selection.active);
}

TEST(CanvasCommands, ResizeResamplesAndUndoRestores) {
  auto editor = patterned_editor(10, 8);
  const Document before = editor->current.document;
  must(*editor, R"({"op":"resize","width":5})");
  EXPECT_EQ(editor->current.document.width(), 5);
  EXPECT_EQ(editor->current.document.height(), 8);
  EXPECT_EQ(editor->current.document.find_layer(1)->bounds(), (Rect{0, 0, 5, 8}));
  EXPECT_FALSE(editor->current.selection.active);
  const Document after = editor->current.document;
  must(*editor, R"({"op":"undo"})");
  test::expect_same_document(editor->current.document, before);
  EXPECT_TRUE(editor->current.selection.active);
  must(*editor, R"({"op":"redo"})");
  test::expect_same_document(editor->current.document, after);
}

TEST(CanvasCommands, ResizeRefusesLayersThatWouldPassTheBudgetBeforeAllocating) {
  // A layer far larger than the canvas grows with it: 4000 x 2000 pixels scaled by 100 in
  // each direction would need terabytes.
  auto editor = new_canvas_editor(40, 20);
  editor->current.document.find_layer(1)->set_pixels(PixelBuffer(4000, 2000, PixelFormat::rgba8()));
  EXPECT_EQ(run(*editor, R"({"op":"resize","width":4000,"height":2000})"),
            "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。");
  EXPECT_EQ(editor->current.document.width(), 40);
}

}  // namespace
}  // namespace kestro
